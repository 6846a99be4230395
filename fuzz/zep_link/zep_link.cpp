// The "more" page's own links: any text splits without failing, and a link that is followed rebuilds
// into the text it came from (its values hold neither ":" nor the part separator).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screens/more/ZepLink.h"

namespace {
void require(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto link = more::splitZepLink(text);
    if (link.kind != more::ZepLink::Kind::Link) return 0;
    for (const std::string* v : {&link.infotype, &link.title, &link.infoid}) {
        require(v->find(':') == std::string::npos);
        require(v->find("||||") == std::string::npos);
    }
    const std::string rebuilt =
        "||||infotype:" + link.infotype + "||||title:" + link.title + "||||infoid:" + link.infoid;
    const std::size_t first = text.find("||||");
    require(first != std::string::npos);
    require(text.compare(first, rebuilt.size(), rebuilt) == 0);
    return 0;
}

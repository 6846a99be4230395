// Any text as the open platform's token reply: parsed into pairs, and read by the reply-field rules of
// the app login; neither may crash, and a parsed reply's keys all come from pieces holding "=".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "social/tencent/TCCommon.h"
#include "social/tencent/TMWBDataUtility.h"

namespace {
struct Silent : WBApiDelegate {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto dict = TCCommon::createDicforAccesstoken(text);
    if (dict->count() > 0 && text.find('=') == std::string::npos) std::abort();
    (void)TCCommon::stringFromDictionary(dict);
    (void)TMWBDataUtility::parametersFromQuery(text);
    static auto delegate = std::make_shared<Silent>();
    (void)TMWBDataUtility::handleReplyFields(text, "secret", delegate);
    return 0;
}

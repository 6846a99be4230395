// The microblog client's query texts and code capture. Input: one byte choosing the mode, then the
// text. Mode 0: parseURLQueryString, URLDecodedString and, for valid UTF-8, escaping then unescaping.
// Mode 1: a redirect address, a line feed, then an address; the captured code, when there is one,
// comes from an address that begins with the redirect address and holds no "&" or "#".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"
#include "social/sina/NSString+WBEncode.h"
#include "social/sina/NSString+WBUtil.h"
#include "social/sina/SinaLoginViewController.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void queryText(const std::string& text) {
    auto dict = parseURLQueryString(text);
    dict->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        auto* k = ns::as<ns::String>(key);
        require(k && ns::as<ns::String>(value));
        require(k->str().find('&') == std::string::npos && k->str().find('=') == std::string::npos);
    });
    (void)URLDecodedString(text);
    if (!ns::utf8IsValid(text)) return;
    require(URLDecodedString(URLEncodedString(text)) == text);
    require(URLDecodedString(encodeAsURIComponent(text)) == text);
}

void capture(const std::string& input) {
    const std::size_t cut = input.find('\n');
    if (cut == std::string::npos) return;
    const std::string redirect = input.substr(0, cut), address = input.substr(cut + 1);
    auto code = authorizeCodeFromAddress(address, redirect);
    if (!code) return;
    require(!code->empty());
    require(!redirect.empty() && address.compare(0, redirect.size(), redirect) == 0);
    require(code->find('&') == std::string::npos && code->find('#') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        queryText(text);
    else
        capture(text);
    return 0;
}

/*
 * Turns parameter dictionaries into query strings and reply text back into dictionaries, and names
 * the URL scheme and keychain service of an app key. serializeURL relies on stringFromDictionary,
 * which in turn escapes string values through URLEncodedString. getImageFromDic is the one
 * function that changes its argument: it removes the picture it returns, so the remaining entries
 * can be handled as plain parameters.
 */
#include "social/tencent/TCCommon.h"

#include "platform/ns/PercentEscapes.h"
#include "platform/ns/String.h"
#include "platform/ui/graphics/Image.h"

std::string TCCommon::urlSchemeString(const std::string& appKey) { return "TC_" + appKey; }

std::string TCCommon::keychainServiceName(const std::string& appKey) {
    return urlSchemeString(appKey) + "_WeiBoServiceName";
}

std::string TCCommon::URLEncodedString(const std::string& text) {
    // The listed reserved characters are escaped too, so a value cannot break up the query:
    // "a&b=c" becomes "a%26b%3Dc". Text that cannot be escaped gives an empty string.
    return ns::escapeWithLegalCharacters(text, "", "\xEF\xBF\xBC!*'();:@&=+$,/?%#[]", ns::UTF8StringEncoding)
        .value_or("");
}

std::string TCCommon::stringFromDictionary(const ns::Ref<ns::Dictionary>& dict) {
    std::string out;
    if (!dict) return out;
    dict->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool&) {
        // After the first pair the output holds at least "=", so this puts "&" between pairs and
        // never in front.
        if (!out.empty()) out += "&";
        out += key ? key->description() : "(null)";
        out += "=";
        if (auto s = ns::as<ns::String>(value)) {
            out += URLEncodedString(s->str());
        } else {
            out += value ? value->description() : "(null)";
        }
    });
    return out;
}

std::string TCCommon::serializeURL(const std::string& baseURL, const ns::Ref<ns::Dictionary>& params,
                                   const std::string& httpMethod) {
    // The comparison is case-sensitive: "get" returns the URL without its parameters.
    if (httpMethod != "GET") return baseURL;
    return baseURL + (baseURL.find('?') != std::string::npos ? "&" : "?") + stringFromDictionary(params);
}

ns::Ref<ns::MutableDictionary> TCCommon::createDicforAccesstoken(const std::string& text) {
    auto dict = ns::MutableDictionary::dictionary();
    std::size_t start = 0;
    // The bound includes the end of the text so that the last piece is handled and the loop still
    // stops: for "a=1&b=2" of length 7 the pieces start at 0 and 4, then start becomes 8.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        std::size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            std::size_t second = piece.find('=', eq + 1);
            // The value ends at a second "=", so "a=b=c" stores "b" under "a". Nothing is
            // unescaped here.
            std::string value = piece.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
            dict->setObject(ns::String::make(value), piece.substr(0, eq));
        }
        start = end + 1;
    }
    return dict;
}

ns::Ref<ns::Data> TCCommon::getImageFromDic(const ns::Ref<ns::MutableDictionary>& dict) {
    if (!dict) return nullptr;
    ns::Id foundKey;
    ns::Ref<ns::Data> found;
    dict->enumerateKeysAndObjects([&](const ns::Id& key, const ns::Id& value, bool& stop) {
        if (auto image = std::dynamic_pointer_cast<ui::Image>(value)) {
            found = ui::imagePNGRepresentation(image);
        } else if (auto data = std::dynamic_pointer_cast<ns::Data>(value)) {
            found = data;
        } else {
            return;
        }
        foundKey = key;
        stop = true;
    });
    // The entry is removed only after the enumeration, since the dictionary must not change while
    // it is being walked. The key is remembered separately from the data, so an image that yields
    // no PNG is still taken out.
    if (foundKey) dict->removeObjectForKey(foundKey);
    return found;
}

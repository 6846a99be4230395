/*
 * Derives a response's MIME type, charset and length from its header dictionary. The
 * HTTPURLResponse constructor runs three parsers over the same dictionary, each using one
 * case-blind lookup; a missing header comes out as nullopt, or as -1 for the length.
 */
#include "platform/ns/URLResponse.h"

#include <strings.h>

#include "platform/ns/String.h"

namespace ns {

namespace {

std::optional<std::string> header(const Ref<Dictionary>& d, const std::string& name) {
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    d->enumerateKeysAndObjects([&](const Id& k, const Id& v, bool& stop) {
        const std::string* key = asString(k);
        if (key && ::strcasecmp(key->c_str(), name.c_str()) == 0) {
            // A matching key ends the search even if its value is not a string; the result is then
            // nullopt.
            if (const std::string* s = asString(v)) found = *s;
            stop = true;
        }
    });
    return found;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a);
}

std::optional<std::string> mimeOf(const Ref<Dictionary>& headers) {
    auto type = header(headers, "Content-Type");
    if (!type) return std::nullopt;
    // With no ';' the count is npos and the whole value is kept. "Text/HTML; charset=utf-8" ends
    // up as "text/html".
    std::string t = trim(type->substr(0, type->find(';')));
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> charsetOf(const Ref<Dictionary>& headers) {
    auto type = header(headers, "Content-Type");
    if (!type) return std::nullopt;
    std::string lowerType = *type;
    for (char& c : lowerType) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lowerType.find("charset=");
    if (at == std::string::npos) return std::nullopt;
    // The 8 skips "charset=". With no later ';' the count stays huge and substr clamps it to the
    // end.
    std::string name = trim(lowerType.substr(at + 8, lowerType.find(';', at) - at - 8));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty()) return std::nullopt;
    return name;
}

int64_t lengthOf(const Ref<Dictionary>& headers) {
    auto l = header(headers, "Content-Length");
    if (!l || l->empty()) return -1;
    char* end = nullptr;
    long long v = std::strtoll(l->c_str(), &end, 10);
    // Trailing text makes the length unknown: "12abc" gives -1.
    return (end && *end == '\0' && v >= 0) ? v : -1;
}

}  // namespace

// The base is initialised before the members, so the parsers read headerFields before the last
// initialiser moves it away.
HTTPURLResponse::HTTPURLResponse(Ref<ns::URL> url, int statusCode, Ref<Dictionary> headerFields)
    : URLResponse(std::move(url), mimeOf(headerFields), lengthOf(headerFields), charsetOf(headerFields)),
      statusCode_(statusCode),
      headerFields_(headerFields ? std::move(headerFields) : Dictionary::dictionary()) {}

std::optional<std::string> HTTPURLResponse::valueForHeader(const std::string& name) const {
    return header(headerFields_, name);
}

}  // namespace ns

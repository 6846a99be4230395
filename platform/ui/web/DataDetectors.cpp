/*
 * Scans text byte by byte for links and telephone numbers and gives each hit a ready address.
 * detectData tries linkAt and then phoneAt at the current byte, jumps past a hit, and otherwise
 * moves one byte on. Both matchers look at the byte before their start, so they refuse to begin in
 * the middle of a word or number. detectedAddressAt runs the same scan again and picks the first
 * item that overlaps a byte range; nothing is cached between calls.
 */
#include "platform/ui/web/DataDetectors.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
// Bytes a web or mail address may hold here: printable ASCII other than spaces and brackets.
bool isAddressByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != '<' && c != '>' && c != '"' && c != '\'';
}
bool isTrailingPunctuation(char c) {
    return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')' || c == ']';
}

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithCaseless(const std::string& s, std::size_t at, const char* prefix) {
    for (std::size_t k = 0; prefix[k]; ++k) {
        if (at + k >= s.size() || std::tolower(static_cast<unsigned char>(s[at + k])) != prefix[k]) return false;
    }
    return true;
}

// A telephone number at `i`: an optional "+", then digits with single "-", " " or brackets between
// them, 7 to 15 digits in all, not glued to letters or digits on either side.
std::optional<DetectedItem> phoneAt(const std::string& s, std::size_t i) {
    if (i > 0 && (isWordByte(s[i - 1]) || s[i - 1] == '+')) return std::nullopt;
    std::size_t j = i;
    std::string digits;
    if (s[j] == '+') {
        digits += '+';
        ++j;
    }
    if (j < s.size() && s[j] == '(') ++j;
    if (j >= s.size() || !isDigit(s[j])) return std::nullopt;
    std::size_t lastDigit = j;
    int count = 0;
    while (j < s.size()) {
        char c = s[j];
        if (isDigit(c)) {
            digits += c;
            ++count;
            lastDigit = j;
            ++j;
        } else if ((c == '-' || c == ' ' || c == ')' || c == '(') && j + 1 < s.size() &&
                   (isDigit(s[j + 1]) || (c == ')' && s[j + 1] == ' ' && j + 2 < s.size() && isDigit(s[j + 2])))) {
            // A separator is passed only when a digit follows, or a space and a digit after a
            // closing bracket, so "(555) 123-4567" is read whole while a trailing hyphen stays
            // outside.
            ++j;
        } else {
            break;
        }
    }
    std::size_t end = lastDigit + 1;
    // The count leaves out "+" and separators: "(555) 123-4567" has 10 digits and becomes
    // "tel:(555)%20123-4567".
    if (count < 7 || count > 15) return std::nullopt;
    if (end < s.size() && isWordByte(s[end])) return std::nullopt;
    // The number as the text writes it (a space escaped), so that whoever dials shows it so; the
    // dialler itself keeps only the digits.
    std::string written = "tel:";
    for (std::size_t k = i; k < end; ++k) written += s[k] == ' ' ? std::string("%20") : std::string(1, s[k]);
    return DetectedItem{i, end - i, written};
}

std::optional<DetectedItem> linkAt(const std::string& s, std::size_t i) {
    if (i > 0 && isAddressByte(s[i - 1]) && s[i - 1] != '(') return std::nullopt;
    bool web = startsWithCaseless(s, i, "http://") || startsWithCaseless(s, i, "https://");
    bool www = !web && startsWithCaseless(s, i, "www.");
    std::size_t j = i;
    while (j < s.size() && isAddressByte(s[j])) ++j;
    while (j > i && isTrailingPunctuation(s[j - 1])) --j;
    std::string text = s.substr(i, j - i);
    if (web) {
        if (text.find("://") + 3 >= text.size()) return std::nullopt;
        return DetectedItem{i, j - i, text};
    }
    if (www) {
        if (text.size() <= 4 || text.find('.', 4) == std::string::npos) return std::nullopt;
        return DetectedItem{i, j - i, "http://" + text};
    }
    // A mail address: name@domain.tld
    auto at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return std::nullopt;
    auto dot = text.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= text.size()) return std::nullopt;
    for (char c : text) {
        if (!(isWordByte(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == '@')) return std::nullopt;
    }
    return DetectedItem{i, j - i, "mailto:" + text};
}

}  // namespace

std::vector<DetectedItem> detectData(const std::string& text, unsigned types) {
    std::vector<DetectedItem> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::optional<DetectedItem> item;
        if (types & DataDetectorTypeLink) item = linkAt(text, i);
        if (!item && (types & DataDetectorTypePhoneNumber) && (isDigit(text[i]) || text[i] == '+' || text[i] == '('))
            item = phoneAt(text, i);
        if (item) {
            out.push_back(*item);
            i = item->offset + item->length;
        } else {
            ++i;
        }
    }
    return out;
}

std::optional<std::string> detectedAddressAt(const std::string& text, std::size_t offset, std::size_t length,
                                             unsigned types) {
    for (const auto& item : detectData(text, types)) {
        // A zero length is treated as one byte, so a bare position such as offset 5 tests whether
        // byte 5 lies in the item.
        if (item.offset < offset + std::max<std::size_t>(length, 1) && offset < item.offset + item.length)
            return item.address;
    }
    return std::nullopt;
}

}  // namespace ui

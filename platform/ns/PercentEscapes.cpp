/*
 * Escapes and unescapes text for URLs. The public escaping functions differ only in the predicate
 * they hand to one shared walk, which validates the text, gathers neighbouring characters to
 * escape into a run, converts the run to the target encoding and writes its bytes as hex.
 * Unescaping mirrors this, gathering consecutive escapes into bytes before decoding them. A failed
 * conversion gives up the whole result, so callers never receive partly converted text. The
 * ready-made character sets are built on first use and then shared.
 */
#include "platform/ns/PercentEscapes.h"

#include <memory>
#include <vector>

#include "platform/ns/StringEncoding.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Accepts both letter cases, although escaping writes upper case; -1 marks anything else.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Escapes each byte, even one in the ASCII range: in GB 18030 the second byte of a character can
// be one, and it must stay in the same run to decode again. The unsigned type keeps the table
// index from going negative: 0xE4 gives 14 and 4, so "%E4".
void appendEscaped(std::string& out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
}

bool isSupported(StringEncoding encoding) { return isSupportedEncoding(encoding); }

// The bytes of valid UTF-8 text in the encoding; false when the encoding has no form for a character.
bool encodeText(std::string_view utf8, StringEncoding encoding, std::string& out) {
    auto bytes = dataUsingEncoding(utf8, encoding);
    if (!bytes) return false;
    out.append(bytes->begin(), bytes->end());
    return true;
}

// Bytes in the encoding as UTF-8 text; nullopt when they are not valid text there.
std::optional<std::string> decodeBytes(std::string_view bytes, StringEncoding encoding) {
    return stringWithBytes(bytes, encoding);
}

// The characters of a caller's list: ASCII in a bitset, the rest listed.
struct CharList {
    std::bitset<128> ascii;
    std::vector<char32_t> other;

    explicit CharList(std::string_view utf8) {
        auto p = reinterpret_cast<const unsigned char*>(utf8.data());
        auto end = p + utf8.size();
        while (p < end) {
            // Takes p by reference and moves it past the character; the loop relies on that to
            // end.
            char32_t cp = decodeUTF8(p, end);
            if (cp < 128)
                ascii[cp] = true;
            else
                other.push_back(cp);
        }
    }
    bool contains(char32_t cp) const {
        if (cp < 128) return ascii[cp];
        for (char32_t c : other)
            if (c == cp) return true;
        return false;
    }
};

bool legacyEscapes(char32_t cp) {
    // Covers the control characters and space at the low end, and DEL with all non-ASCII at the
    // high end, so the switch only has to list printable ASCII.
    if (cp <= 0x20 || cp >= 0x7F) return true;
    switch (cp) {
        case '"':
        case '%':
        case '<':
        case '>':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

// Walks valid UTF-8 text character by character, escaping those `shouldEscape` picks as their bytes in
// the encoding. Runs of escaped characters are converted together (one converter per run, not per character).
template <class Pred>
std::optional<std::string> escape(std::string_view text, StringEncoding encoding, Pred shouldEscape) {
    // Checked before the walk, so an unsupported encoding fails even for empty text or text with
    // nothing to escape.
    if (!isSupported(encoding) || !utf8IsValid(text)) return std::nullopt;
    std::string out, bytes;
    out.reserve(text.size());
    const auto begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = begin + text.size();
    const unsigned char* runStart = nullptr;
    // Ends the pending run at runEnd and appends its escapes; without a run it succeeds and does
    // nothing. It has to be called before an unescaped character is appended, or the output order
    // would change.
    auto flush = [&](const unsigned char* runEnd) {
        if (!runStart) return true;
        bytes.clear();
        std::string_view run(reinterpret_cast<const char*>(runStart), static_cast<size_t>(runEnd - runStart));
        // Cleared once the view holds the range, so the next escaped character starts a new run.
        runStart = nullptr;
        if (!encodeText(run, encoding, bytes)) return false;
        appendEscaped(out, bytes);
        return true;
    };
    // For "a中文b", "a" is copied, "中" sets runStart, "文" extends the run, and "b" flushes six bytes
    // as "%E4%B8%AD%E6%96%87" before being copied itself.
    for (auto p = begin; p < end;) {
        auto start = p;
        char32_t cp = decodeUTF8(p, end);
        if (shouldEscape(cp)) {
            if (!runStart) runStart = start;
            continue;
        }
        if (!flush(start)) return std::nullopt;
        // Kept characters are copied as their UTF-8 bytes and never converted, so one with no form
        // in the target encoding causes no failure here.
        out.append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
    }
    // Text that ends in escaped characters still has a run pending.
    if (!flush(end)) return std::nullopt;
    return out;
}

}  // namespace

URLCharacterSet URLCharacterSet::withCharacters(std::string_view chars) {
    URLCharacterSet s;
    s.add(chars);
    return s;
}

URLCharacterSet& URLCharacterSet::add(std::string_view chars) {
    // Works on bytes, not characters: every byte of a non-ASCII UTF-8 character is 128 or more, so
    // such characters are ignored.
    for (unsigned char c : chars)
        if (c < 128) bits_[c] = true;
    return *this;
}

URLCharacterSet& URLCharacterSet::remove(std::string_view chars) {
    for (unsigned char c : chars)
        if (c < 128) bits_[c] = false;
    return *this;
}

namespace {
constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

// add returns a reference into the temporary set; returning by value copies it before the
// temporary dies. A reference return type would dangle.
URLCharacterSet unreservedPlus(std::string_view more) {
    return URLCharacterSet::withCharacters(kAlnum).add("-._~").add(kSubDelims).add(more);
}
}  // namespace

const URLCharacterSet& URLCharacterSet::unreserved() {
    static const URLCharacterSet s = URLCharacterSet::withCharacters(kAlnum).add("-._~");
    return s;
}
const URLCharacterSet& URLCharacterSet::queryAllowed() {
    static const URLCharacterSet s = unreservedPlus(":@/?");
    return s;
}
// Hands out the very same object, so a change to the query set also changes this one;
// passwordAllowed follows userAllowed likewise.
const URLCharacterSet& URLCharacterSet::fragmentAllowed() { return queryAllowed(); }
const URLCharacterSet& URLCharacterSet::pathAllowed() {
    static const URLCharacterSet s = unreservedPlus(":@/");
    return s;
}
const URLCharacterSet& URLCharacterSet::hostAllowed() {
    static const URLCharacterSet s = unreservedPlus(":[]");
    return s;
}
const URLCharacterSet& URLCharacterSet::userAllowed() {
    static const URLCharacterSet s = unreservedPlus("");
    return s;
}
const URLCharacterSet& URLCharacterSet::passwordAllowed() { return userAllowed(); }

std::optional<std::string> stringByAddingPercentEscapesUsingEncoding(std::string_view text, StringEncoding encoding) {
    // "%" is among the escaped characters, so text that is already escaped gets escaped again:
    // "%20" becomes "%2520".
    return escape(text, encoding, legacyEscapes);
}

std::optional<std::string> escapeWithLegalCharacters(std::string_view text, std::string_view charactersToLeaveUnescaped,
                                                     std::string_view legalURLCharactersToBeEscaped,
                                                     StringEncoding encoding) {
    const CharList leave(charactersToLeaveUnescaped), extra(legalURLCharactersToBeEscaped);
    return escape(text, encoding, [&](char32_t cp) {
        // Tested first, which is what lets this list win. With " " to leave and "/" to escape,
        // "a/b c" becomes "a%2Fb c".
        if (extra.contains(cp)) return true;
        return legacyEscapes(cp) && !leave.contains(cp);
    });
}

std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                              const URLCharacterSet& allowed) {
    return escape(text, UTF8StringEncoding, [&](char32_t cp) { return !allowed.contains(cp); });
}

std::optional<std::string> stringByReplacingPercentEscapesUsingEncoding(std::string_view text,
                                                                        StringEncoding encoding) {
    if (!isSupported(encoding) || !utf8IsValid(text)) return std::nullopt;
    std::string out, run;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            // Copying byte by byte cannot split a character wrongly, because the byte of "%" never
            // occurs inside a multi-byte UTF-8 character. A "+" stays a "+" and does not become a
            // space.
            out.push_back(text[i++]);
            continue;
        }
        // A run of consecutive escapes decodes as one piece: a character may span several of them.
        run.clear();
        while (i < text.size() && text[i] == '%') {
            // The bounds tests turn a cut-off escape into -1: in "%4" at the end of the text, i +
            // 2 equals the size, lo is -1 and the whole call fails.
            int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return std::nullopt;
            // "E4" gives 14 * 16 + 4 = 228, a single byte that may be only part of a character.
            run.push_back(static_cast<char>(hi * 16 + lo));
            i += 3;
        }
        auto decoded = decodeBytes(run, encoding);
        if (!decoded) return std::nullopt;
        out += *decoded;
    }
    return out;
}

std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text) {
    return stringByReplacingPercentEscapesUsingEncoding(text, UTF8StringEncoding);
}

}  // namespace ns

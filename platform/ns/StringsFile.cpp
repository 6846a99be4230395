/*
 * Turns the bytes of a strings table into a dictionary. Input that starts like a binary or XML
 * property list goes to PropertyList; the rest is first decoded to one UTF-8 string, then scanned
 * once from left to right. The scanning methods share a cursor that moves forward, and report
 * trouble by storing a reason through fail(). parse() turns that reason and the cursor's line into
 * the error text and returns null, dropping the entries read so far.
 */
#include "platform/ns/StringsFile.h"

#include "platform/ns/PropertyList.h"
#include "platform/ns/Unicode.h"

namespace ns {

namespace {

// The text as UTF-8, or nullopt for bytes that are neither UTF-16 with a mark nor UTF-8.
std::optional<std::string> decodeText(std::string_view b) {
    // Plain char may be signed, and then a byte such as 0xFF would compare as -1 and the mark
    // tests would not match.
    auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
        const bool little = u8(0) == 0xFF;
        std::u16string units;
        units.reserve(b.size() / 2);
        // Starts behind the two mark bytes. A last byte without a partner is dropped: with 7 bytes
        // the units at 2 and 4 are read and byte 6 is left.
        for (std::size_t i = 2; i + 1 < b.size(); i += 2) {
            units.push_back(little ? static_cast<char16_t>(u8(i) | (u8(i + 1) << 8))
                                   : static_cast<char16_t>((u8(i) << 8) | u8(i + 1)));
        }
        return fromUTF16(units);
    }
    // The UTF-8 mark must go, since the parser would take it for neither space nor a word.
    if (b.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF) b.remove_prefix(3);
    if (!utf8IsValid(b)) return std::nullopt;
    return std::string(b);
}

class Parser {
  public:
    explicit Parser(const std::string& text) : s_(text) {}

    // One round per entry. Text holding nothing but space and comments gives an empty dictionary.
    Ref<Dictionary> parse(std::string* error) {
        auto out = MutableDictionary::dictionary();
        for (;;) {
            skipSpace();
            // Must come before the end test: an unterminated comment moves the cursor to the end,
            // which would otherwise pass for a complete table.
            if (failed_) break;
            if (i_ >= s_.size()) return out;
            std::string key, value;
            if (!token(&key)) break;
            skipSpace();
            if (peek() == ';') {  // "key"; alone means the key is its own value
                ++i_;
                out->setObject(String::make(key), key);
                continue;
            }
            if (!expect('=')) break;
            skipSpace();
            if (!token(&value)) break;
            skipSpace();
            if (!expect(';')) break;
            out->setObject(String::make(value), key);
        }
        if (error) *error = "malformed strings table at line " + std::to_string(line()) + ": " + why_;
        return nullptr;
    }

  private:
    // At the end this gives '\0', which matches none of the characters asked for, so callers need
    // no bounds check.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    std::size_t line() const {
        std::size_t n = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) n += s_[k] == '\n';
        return n;
    }

    bool fail(std::string why) {
        why_ = std::move(why);
        failed_ = true;
        return false;
    }

    // Steps over c on a match; otherwise the cursor stays put, so line() points at the offending
    // character.
    bool expect(char c) {
        if (peek() != c) return fail(std::string("expected '") + c + "'");
        ++i_;
        return true;
    }

    void skipSpace() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                auto end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) {
                    fail("unterminated comment");
                    i_ = s_.size();
                    return;
                }
                i_ = end + 2;
            } else {
                return;
            }
        }
    }

    // Since '/' counts, a comment mark right after an unquoted word joins it: a//b is one word.
    static bool isWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '$' || c == '/' || c == ':' || c == '-';
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // An unquoted word needs at least one character, while "" is accepted as an empty string.
    // quoted() appends, so out must arrive empty.
    bool token(std::string* out) {
        if (peek() == '"') return quoted(out);
        std::size_t start = i_;
        while (i_ < s_.size() && isWordChar(s_[i_])) ++i_;
        if (i_ == start) return fail("expected a string");
        *out = s_.substr(start, i_ - start);
        return true;
    }

    bool quoted(std::string* out) {
        ++i_;                        // opening quote
        // Holds at most one unit. Both halves must be converted together: \UD83D\UDE00 becomes the
        // single character U+1F600. Anything else that follows flushes the lone half first, which
        // keeps the order of the text.
        std::u16string pendingHigh;  // a \U escape's high surrogate waiting for its partner
        auto flushHigh = [&] {
            if (!pendingHigh.empty()) out->append(fromUTF16(pendingHigh));
            pendingHigh.clear();
        };
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') {
                flushHigh();
                return true;
            }
            // Bytes are copied one by one; multi-byte UTF-8 survives because its bytes never equal
            // a quote or a backslash.
            if (c != '\\') {
                flushHigh();
                out->push_back(c);
                continue;
            }
            if (i_ >= s_.size()) break;
            char e = s_[i_++];
            if (e == 'U' || e == 'u') {
                unsigned v = 0;
                int digits = 0;
                // Takes one to four hex digits: \UE9z gives 14 * 16 + 9 = 0xE9 and leaves z as
                // text, and a fifth digit is text too.
                while (digits < 4 && i_ < s_.size() && hexValue(s_[i_]) >= 0) {
                    v = v * 16 + static_cast<unsigned>(hexValue(s_[i_++]));
                    ++digits;
                }
                if (digits == 0) return fail("bad \\U escape");
                char16_t unit = static_cast<char16_t>(v);
                if (!pendingHigh.empty() && unit >= 0xDC00 && unit <= 0xDFFF) {
                    pendingHigh.push_back(unit);
                    flushHigh();
                } else {
                    flushHigh();
                    if (unit >= 0xD800 && unit <= 0xDBFF)
                        pendingHigh.push_back(unit);
                    else
                        out->append(fromUTF16(std::u16string(1, unit)));
                }
                continue;
            }
            flushHigh();
            if (e >= '0' && e <= '7') {  // up to three octal digits
                unsigned v = static_cast<unsigned>(e - '0');
                // \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A. The largest, \777, is 511, too
                // big for push_back() of a single byte.
                for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                    v = v * 8 + (s_[i_++] - '0');
                appendUTF8(*out, v);
                continue;
            }
            switch (e) {
                case 'n':
                    out->push_back('\n');
                    break;
                case 't':
                    out->push_back('\t');
                    break;
                case 'r':
                    out->push_back('\r');
                    break;
                case 'a':
                    out->push_back('\a');
                    break;
                case 'b':
                    out->push_back('\b');
                    break;
                case 'f':
                    out->push_back('\f');
                    break;
                case 'v':
                    out->push_back('\v');
                    break;
                default:
                    out->push_back(e);
                    break;  // \" \\ \' and anything else stand for themselves
            }
        }
        // Also reached when a backslash is the very last character.
        return fail("unterminated string");
    }

    // A reference, so the text must outlive the parser.
    const std::string& s_;
    std::size_t i_ = 0;
    // skipSpace() returns nothing, so this flag is how parse() learns of its failure.
    bool failed_ = false;
    std::string why_;
};

}  // namespace

Ref<Dictionary> parseStringsFile(std::string_view bytes, std::string* error) {
    // Tested on the raw bytes, before decoding could refuse binary data. Shorter input is no
    // problem, as substr() clamps the count.
    if (bytes.substr(0, 6) == "bplist" || bytes.substr(0, 5) == "<?xml") {
        auto d = asRef<Dictionary>(PropertyList::read(bytes));
        if (!d && error) *error = "malformed strings table: not a property-list dictionary";
        return d;
    }
    // On success *error is left untouched, so callers should test the returned Ref.
    auto text = decodeText(bytes);
    if (!text) {
        if (error) *error = "malformed strings table: neither UTF-8 nor UTF-16 with a byte-order mark";
        return nullptr;
    }
    Parser p(*text);
    return p.parse(error);
}

}  // namespace ns

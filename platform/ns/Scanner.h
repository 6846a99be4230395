// Reads strings and numbers off the front of a text, as the platform's scanner does: each scan
// first passes over the characters to be skipped, and a scan that fails leaves the location where
// it was. Locations count UTF-16 units. A scanner belongs to one thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Object.h"

namespace ns {

/// A set of characters given by membership. When ns::CharacterSet arrives, overloads taking one
/// go beside the ones taking this.
using CharacterPredicate = std::function<bool(char32_t)>;

class Scanner final : public Object {
  public:
    explicit Scanner(std::string text);
    static Ref<Scanner> scannerWithString(std::string text) { return std::make_shared<Scanner>(std::move(text)); }

    /// The platform's whitespace and newline set: Unicode separators, tab, line feed through
    /// carriage return, and next line (U+0085).
    static bool isWhitespaceOrNewline(char32_t c);
    /// The set of the characters of a string.
    static CharacterPredicate charactersInString(std::string_view chars);

    const std::string& string() const { return utf8_; }

    /// In UTF-16 units; setting it beyond the end raises NSRangeException.
    std::size_t scanLocation() const { return location_; }
    void setScanLocation(std::size_t location);

    /// Whitespace and newlines unless changed; an empty predicate (or nullptr) skips nothing.
    const CharacterPredicate& charactersToBeSkipped() const { return skip_; }
    void setCharactersToBeSkipped(CharacterPredicate set) { skip_ = std::move(set); }
    void setCharactersToBeSkipped(std::string_view chars) { skip_ = charactersInString(chars); }
    void setCharactersToBeSkipped(std::nullptr_t) { skip_ = nullptr; }

    bool caseSensitive() const { return caseSensitive_; }
    void setCaseSensitive(bool sensitive) { caseSensitive_ = sensitive; }

    /// True when nothing but characters to be skipped remains.
    bool isAtEnd() const;

    bool scanString(std::string_view string, std::optional<std::string>* into = nullptr);
    /// Everything before the first occurrence of string (or up to the end); fails when that is
    /// nothing.
    bool scanUpToString(std::string_view string, std::optional<std::string>* into = nullptr);
    bool scanCharactersFromSet(const CharacterPredicate& set, std::optional<std::string>* into = nullptr);
    bool scanUpToCharactersFromSet(const CharacterPredicate& set, std::optional<std::string>* into = nullptr);

    /// Optional sign, then decimal digits. Overflow consumes every digit and saturates at the
    /// type's limits.
    bool scanInt(int* value = nullptr);
    bool scanInteger(long* value = nullptr);
    bool scanLongLong(long long* value = nullptr);
    /// Hexadecimal digits after an optional "0x" or "0X"; overflow saturates at UINT_MAX.
    bool scanHexInt(unsigned* value = nullptr);
    /// Optional sign, digits with an optional '.' fraction, optional exponent. Overflow gives
    /// ±HUGE_VAL, underflow 0.
    bool scanDouble(double* value = nullptr);
    bool scanFloat(float* value = nullptr);

    std::string description() const override;

  private:
    char32_t charAt(std::size_t i, std::size_t* units) const;
    std::size_t skipped(std::size_t from) const;
    std::size_t find(std::u16string_view needle, std::size_t from) const;
    std::size_t matchLength(std::u16string_view needle, std::size_t at) const;
    std::size_t runOf(const CharacterPredicate& set, bool inSet, std::size_t from) const;
    template <class T>
    bool scanSigned(T* value);
    std::string slice(std::size_t from, std::size_t to) const;

    std::string utf8_;
    std::u16string text_;
    std::size_t location_ = 0;
    CharacterPredicate skip_ = isWhitespaceOrNewline;
    bool caseSensitive_ = false;
};

}  // namespace ns

// The input bytes of the first JSON parser and a cursor over them. Appending drops the bytes
// already consumed, so a stream fed in pieces holds only what is still unread. When nothing is
// unread, appended bytes are read in place, and keepUnread (at the end of each parse call) copies
// what is left of them, so a whole document given at once is never copied. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ZJsonUTF8Stream {
  public:
    ZJsonUTF8Stream() = default;

    /// The bytes must stay valid until keepUnread.
    void appendData(const uint8_t* bytes, std::size_t length);
    /// Copies the unread bytes read in place, so that the caller's bytes may go.
    void keepUnread();

    /// The byte at the cursor; false at the end.
    bool getUnichar(unsigned char& ch) const {
        if (index_ >= length_) return false;
        ch = bytes_[index_];
        return true;
    }
    /// Advances first, then as getUnichar.
    bool getNextUnichar(unsigned char& ch) {
        ++index_;
        return getUnichar(ch);
    }
    /// The longest run from the cursor of bytes >= 0x20 other than '"' and '\\'; the cursor moves
    /// to the byte that ended it. False when the run reaches the end of the input. valid tells
    /// whether the run is well-formed UTF-8 (checked in the same pass).
    bool getStringFragment(std::string_view& fragment, bool& valid);
    void skip() { ++index_; }
    void skipWhitespace();
    bool haveRemainingCharacters(std::size_t n) const { return length_ - index_ >= n; }
    /// Moves past the given bytes when they stand at the cursor.
    bool skipCharacters(const char* chars, std::size_t n);
    std::string_view stringWithRange(std::size_t location, std::size_t length) const {
        return {reinterpret_cast<const char*>(bytes_ + location), length};
    }
    std::size_t index() const { return index_; }
    /// The buffered bytes, valid until the next append.
    const uint8_t* bytes() const { return bytes_; }
    std::size_t length() const { return length_; }
    void setIndex(std::size_t i) { index_ = i; }

  private:
    std::vector<uint8_t> data_;
    const uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
    std::size_t index_ = 0;
    bool inPlace_ = false;  // bytes_ is the caller's, not data_
};

/*
 * Holds the unread input of a parser whose document may arrive in pieces. appendData either points
 * bytes_ at the caller's memory or joins the new bytes to those kept in data_, and the reading
 * methods move index_ over whichever buffer that is. While inPlace_ is set, keepUnread must run
 * before the caller's bytes go.
 */
#include "json/zjson/ZJsonUTF8Stream.h"

#include <algorithm>
#include <cstring>

#include "json/JsonScan.h"

void ZJsonUTF8Stream::appendData(const uint8_t* bytes, std::size_t length) {
    // A zero length takes the other path, so an empty append never makes bytes_ point at the
    // caller's memory.
    if (index_ >= length_ && length) {
        data_.clear();
        bytes_ = bytes;
        length_ = length;
        index_ = 0;
        inPlace_ = true;
        return;
    }
    keepUnread();
    // Only bytes kept from an earlier append get here with index_ above 0, as keepUnread resets it
    // for the caller's. With 10 bytes held and 7 read, 3 stay and the new ones follow them.
    if (index_ > 0) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(std::min(index_, data_.size())));
        index_ = 0;
    }
    if (length) data_.insert(data_.end(), bytes, bytes + length);
    bytes_ = data_.data();
    length_ = data_.size();
}

void ZJsonUTF8Stream::keepUnread() {
    if (!inPlace_) return;
    // The cursor can stand past the end, since skip and getNextUnichar advance unchecked; the
    // minimum then makes this an empty copy.
    data_.assign(bytes_ + std::min(index_, length_), bytes_ + length_);
    bytes_ = data_.data();
    length_ = data_.size();
    index_ = 0;
    inPlace_ = false;
}

namespace {
// Bytes that end a plain run inside a string: control characters, '"' and '\\'.
struct StopTable {
    bool stop[256];
    constexpr StopTable() : stop() {
        for (int i = 0; i < 0x20; ++i) stop[i] = true;
        stop[static_cast<int>('"')] = true;
        stop[static_cast<int>('\\')] = true;
    }
};
constexpr StopTable kStop;
}  // namespace

namespace {
// The length of the well-formed UTF-8 sequence at p (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0.
inline std::size_t sequenceLength(const uint8_t* p, const uint8_t* end) {
    uint8_t c = p[0];
    auto cont = [&](std::size_t i, uint8_t lo = 0x80, uint8_t hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        bool second = c == 0xE0 ? cont(1, 0xA0) : c == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
        return second && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        bool second = c == 0xF0 ? cont(1, 0x90) : c == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
        return second && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}
}  // namespace

bool ZJsonUTF8Stream::getStringFragment(std::string_view& fragment, bool& valid) {
    std::size_t start = index_;
    const uint8_t* p = bytes_ + index_;
    const uint8_t* end = bytes_ + length_;
    valid = true;
    while (p < end) {
        uint8_t c = *p;
        if (c < 0x80) {
            if (kStop.stop[c]) break;
            p = jsonscan::skipPlainASCII(p + 1, end);
            continue;
        }
        // CJK text: three-byte sequences with an ordinary lead byte need only their continuations checked.
        if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
            (p[2] & 0xC0) == 0x80) {
            const uint8_t* q = jsonscan::skipThreeByteRuns(p, end, true);
            // When the fast scan makes no headway, stepping over the one sequence just checked
            // keeps the loop moving.
            p = q != p ? q : p + 3;
            continue;
        }
        std::size_t n = sequenceLength(p, end);
        if (n) {
            p += n;
        } else {
            // Only one byte is stepped over, so the scan still finds the byte that ends the run
            // and the caller learns of the damage through valid.
            valid = false;
            ++p;
        }
    }
    index_ = static_cast<std::size_t>(p - bytes_);
    // fragment is not set here and the cursor stays at the end, so reading the run again needs an
    // index saved beforehand.
    if (p == end) return false;
    fragment = stringWithRange(start, index_ - start);
    return true;
}

void ZJsonUTF8Stream::skipWhitespace() {
    while (index_ < length_) {
        uint8_t c = bytes_[index_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++index_;
    }
}

bool ZJsonUTF8Stream::skipCharacters(const char* chars, std::size_t n) {
    if (!haveRemainingCharacters(n) || std::memcmp(bytes_ + index_, chars, n) != 0) return false;
    index_ += n;
    return true;
}

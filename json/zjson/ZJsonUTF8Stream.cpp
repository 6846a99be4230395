#include "json/zjson/ZJsonUTF8Stream.h"

#include <cstring>

void ZJsonUTF8Stream::appendData(const uint8_t* bytes, std::size_t length) {
    if (index_ > 0) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(std::min(index_, data_.size())));
        index_ = 0;
    }
    if (length) data_.insert(data_.end(), bytes, bytes + length);
    bytes_ = data_.data();
    length_ = data_.size();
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

bool ZJsonUTF8Stream::getStringFragment(std::string_view& fragment) {
    std::size_t start = index_;
    const uint8_t* p = bytes_ + index_;
    const uint8_t* end = bytes_ + length_;
    while (p < end && !kStop.stop[*p]) ++p;
    index_ = static_cast<std::size_t>(p - bytes_);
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

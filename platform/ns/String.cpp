/*
 * Fills in the text object's UTF-16 length and hash on demand, and provides its content equality
 * and copies. Length and hash each start at a marker value and are worked out by the first call
 * that asks. In a MutableString, changed() puts both markers back, so the next call measures the
 * new text.
 */
#include "platform/ns/String.h"

#include "platform/ns/Unicode.h"

namespace ns {

Ref<String> String::withUTF8(std::string_view bytes) {
    if (!utf8IsValid(bytes)) return nullptr;
    return make(std::string(bytes));
}

std::size_t String::length() const {
    std::size_t n = length_.load(std::memory_order_relaxed);
    if (n == kUnknown) {
        // Threads that race here compute the same number from the same text, so a relaxed store is
        // enough and repeating the work does no harm.
        n = utf16Length(s_);
        length_.store(n, std::memory_order_relaxed);
    }
    return n;
}

int String::compare(const String& other) const { return compareUTF16(s_, other.s_); }

bool String::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const String*>(&other);
    return o && o->s_ == s_;
}

uint32_t String::hashOf(std::string_view s) {
    uint32_t h = 2166136261u;
    auto mix = [&h](uint16_t u) {
        h = (h ^ (u & 0xFF)) * 16777619u;
        h = (h ^ (u >> 8)) * 16777619u;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {  // ASCII fast path: the high byte is zero
            h = (h ^ c) * 16777619u;
            h = h * 16777619u;
            ++p;
            continue;
        }
        // U+1F600 splits into D83D and DE00, so the bytes 3D, D8, 00, DE are mixed in that order.
        char32_t cp = decodeUTF8(p, end);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            mix(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            mix(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            mix(static_cast<uint16_t>(cp));
        }
    }
    return h;
}

std::size_t String::hash() const {
    uint32_t h = hash_.load(std::memory_order_relaxed);
    if (h == 0) {
        h = hashOf(s_);
        hash_.store(h, std::memory_order_relaxed);
    }
    return h;
}

// Hands out this same object, which must already be owned by a shared_ptr, as make arranges.
Id String::copy() const { return std::const_pointer_cast<Object>(shared_from_this()); }
Id String::mutableCopy() const { return MutableString::make(s_); }
Id MutableString::copy() const { return String::make(s_); }

const std::string* asString(const Id& o) {
    auto* s = dynamic_cast<const String*>(o.get());
    return s ? &s->str() : nullptr;
}

}  // namespace ns

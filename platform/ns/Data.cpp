/*
 * Prints, compares, hashes and copies byte objects. Equality and hashing depend on the bytes
 * alone, so a Data and a MutableData with the same contents are equal and hash alike.
 */
#include "platform/ns/Data.h"

#include <string_view>

namespace ns {

std::string Data::description() const {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    out.reserve(bytes_.size() * 2 + bytes_.size() / 4 + 2);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 15];
    }
    return out + ">";
}

bool Data::isEqual(const Object& other) const {
    if (this == &other) return true;
    auto* o = dynamic_cast<const Data*>(&other);
    return o && o->bytes_ == bytes_;
}

std::size_t Data::hash() const {
    // Like the platform, hash only a prefix: data can be large.
    return std::hash<std::string_view>{}(view().substr(0, 80)) ^ bytes_.size();
}

// Bytes that do not change can be shared, so the copy is this very object; shared_from_this needs
// a shared_ptr to own it already.
Id Data::copy() const { return std::const_pointer_cast<Object>(shared_from_this()); }
Id Data::mutableCopy() const { return MutableData::make(bytes_); }
// Takes a snapshot of the bytes, so later edits here do not reach the copy.
Id MutableData::copy() const { return Data::make(bytes_); }

}  // namespace ns

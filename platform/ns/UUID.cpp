/*
 * Makes, parses, prints and compares 16-byte identifiers through libuuid.
 */
#include "platform/ns/UUID.h"

#include <uuid/uuid.h>

#include <cstring>

namespace ns {

Ref<UUID> UUID::uuid() {
    std::array<uint8_t, 16> b{};
    uuid_generate_random(b.data());
    return std::make_shared<UUID>(b);
}

Ref<UUID> UUID::withUUIDString(const std::string& text) {
    // Measured on the std::string, so text continuing past an embedded NUL is refused.
    if (text.size() != 36) return nullptr;
    std::array<uint8_t, 16> b{};
    if (uuid_parse(text.c_str(), b.data()) != 0) return nullptr;
    return std::make_shared<UUID>(b);
}

std::string UUID::UUIDString() const {
    // 36 characters and the terminating NUL.
    char out[37];
    uuid_unparse_upper(bytes_.data(), out);
    return out;
}

bool UUID::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const UUID*>(&other);
    return o && o->bytes_ == bytes_;
}

std::size_t UUID::hash() const {
    std::size_t h = 0;
    // Equal identifiers share these leading bytes, so the hash agrees with isEqual().
    std::memcpy(&h, bytes_.data(), sizeof h);
    return h;
}

}  // namespace ns

// How the chat app's archivable records keep their fields: text as string objects (nil left out),
// 32-bit fields cut to their low 32 bits and read back without sign extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ns/KeyedArchiver.h"
#include "platform/ns/String.h"

namespace wxcoding {

inline void encodeText(ns::KeyedArchiver& coder, const std::optional<std::string>& value, const std::string& key) {
    if (value) coder.encodeObject(ns::str(*value), key);
}

inline std::optional<std::string> decodeText(ns::KeyedUnarchiver& coder, const std::string& key) {
    const std::string* s = ns::asString(coder.decodeObjectForKey(key));
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

inline void encodeUInt32(ns::KeyedArchiver& coder, unsigned long value, const std::string& key) {
    coder.encodeInt(static_cast<int32_t>(static_cast<uint32_t>(value)), key);
}

inline unsigned long decodeUInt32(const ns::KeyedUnarchiver& coder, const std::string& key) {
    return static_cast<uint32_t>(coder.decodeInt64ForKey(key));
}

}  // namespace wxcoding

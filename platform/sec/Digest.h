// Message digests (MD5, SHA-1, SHA-256) of byte strings, as raw bytes, and the lower-case hex form the
// callers print. Stateless: any thread may call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sec {

using Bytes = std::vector<uint8_t>;

inline std::span<const uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

/// 16 bytes.
Bytes md5(std::span<const uint8_t> data);
/// 20 bytes.
Bytes sha1(std::span<const uint8_t> data);
/// 32 bytes.
Bytes sha256(std::span<const uint8_t> data);

inline Bytes md5(std::string_view data) { return md5(bytesOf(data)); }
inline Bytes sha1(std::string_view data) { return sha1(bytesOf(data)); }
inline Bytes sha256(std::string_view data) { return sha256(bytesOf(data)); }

/// Two lower-case hex digits per byte.
std::string toHex(std::span<const uint8_t> bytes);

}  // namespace sec

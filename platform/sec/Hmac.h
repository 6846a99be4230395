// Keyed message authentication (HMAC, RFC 2104) over SHA-1, as the signed requests use it.
// Stateless: any thread may call.
#pragma once

#include "platform/sec/Digest.h"

namespace sec {

/// 20 bytes. Any key length works: a key longer than the block is hashed first, as RFC 2104 says.
Bytes hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data);

inline Bytes hmacSha1(std::string_view key, std::string_view data) { return hmacSha1(bytesOf(key), bytesOf(data)); }

}  // namespace sec

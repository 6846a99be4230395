// Digests and Base64 of bytes for the microblog client: what its requests sign and send.
// Pure functions: any thread may call.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Data.h"

/// The MD5 digest as 32 upper-case hexadecimal digits (nil data counts as no bytes).
std::string MD5EncodedString(const ns::Ref<ns::Data>& data);
/// The 20-byte HMAC-SHA1 of the data keyed with the UTF-8 bytes of key.
ns::Ref<ns::Data> HMACSHA1EncodedDataWithKey(const ns::Ref<ns::Data>& data, const std::string& key);
/// Standard Base64; nil when the encoder gives nothing (no bytes).
std::optional<std::string> base64EncodedString(const ns::Ref<ns::Data>& data);

// The microblog SDK's Base64 methods, over the platform's codec: the standard and the web-safe
// alphabet, padding written or optional as each method says. Decoding skips white space (and the
// bytes 0xA0 and 0xFF), stops at a zero byte and fails (nil) on any other character outside the
// alphabet, on misplaced "=", on a dangling character and on non-zero unused bits, even in a text
// that fills the core's buffer exactly. An empty result is nil. Stateless: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Data.h"

class ZGBase64 {
  public:
    static ns::Ref<ns::Data> encodeData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> encodeBytes(const void* bytes, std::size_t length);
    static std::optional<std::string> stringByEncodingData(const ns::Ref<ns::Data>& data);
    static std::optional<std::string> stringByEncodingBytes(const void* bytes, std::size_t length);

    static ns::Ref<ns::Data> decodeData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> decodeBytes(const void* bytes, std::size_t length);
    static ns::Ref<ns::Data> decodeString(std::string_view text);

    static ns::Ref<ns::Data> webSafeEncodeData(const ns::Ref<ns::Data>& data, bool padded);
    static ns::Ref<ns::Data> webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingData(const ns::Ref<ns::Data>& data, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded);

    static ns::Ref<ns::Data> webSafeDecodeData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> webSafeDecodeBytes(const void* bytes, std::size_t length);
    static ns::Ref<ns::Data> webSafeDecodeString(std::string_view text);

    /// The encoded length of `length` bytes.
    static std::size_t encodedLength(std::size_t length, bool padded);

    enum class Charset { Standard, WebSafe };
    /// The cores: write at most destLen bytes and answer how many were written (0 on failure or when
    /// the output would not fit).
    static std::size_t baseEncode(const uint8_t* src, std::size_t srcLen, char* dest, std::size_t destLen,
                                  Charset charset, bool padded);
    static std::size_t baseDecode(const char* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                  Charset charset, bool requirePadding);

    static ns::Ref<ns::Data> baseEncode(const void* bytes, std::size_t length, Charset charset, bool padded);
    static ns::Ref<ns::Data> baseDecode(const void* bytes, std::size_t length, Charset charset, bool requirePadding);
};

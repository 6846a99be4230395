// Base64 of bytes and back: the standard alphabet ("+", "/", always padded) and the URL- and
// file-name-safe one ("-", "_", padding chosen by the caller). Stateless; any thread may call.
// Every failure (empty input, a foreign byte, bad padding, set spare bits) is a nil result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Base64.h"
#include "platform/ns/Data.h"

class ZGBase64_ZEP {
  public:
    static ns::Ref<ns::Data> encodeData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> encodeBytes(const void* bytes, std::size_t length);
    static std::optional<std::string> stringByEncodingData(const ns::Ref<ns::Data>& data);
    static std::optional<std::string> stringByEncodingBytes(const void* bytes, std::size_t length);
    static ns::Ref<ns::Data> decodeData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> decodeBytes(const void* bytes, std::size_t length);
    /// Nil for text that is not ASCII.
    static ns::Ref<ns::Data> decodeString(const std::optional<std::string>& text);

    static ns::Ref<ns::Data> webSafeEncodeData(const ns::Ref<ns::Data>& data, bool padded);
    static ns::Ref<ns::Data> webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingData(const ns::Ref<ns::Data>& data, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded);
    static ns::Ref<ns::Data> webSafeDecodeData(const ns::Ref<ns::Data>& data);
    static ns::Ref<ns::Data> webSafeDecodeBytes(const void* bytes, std::size_t length);
    static ns::Ref<ns::Data> webSafeDecodeString(const std::optional<std::string>& text);

    /// charset: 64 characters.
    static ns::Ref<ns::Data> baseEncode(const void* bytes, std::size_t length, const char* charset, bool padded);
    /// table: 256 entries, 99 for bytes outside the alphabet.
    static ns::Ref<ns::Data> baseDecode(const void* bytes, std::size_t length, const uint8_t* table,
                                        bool requirePadding);
    /// Bytes written, or 0 on failure, including an output that would not fit in destLen.
    static std::size_t baseEncode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                  const char* charset, bool padded);
    static std::size_t baseDecode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                  const uint8_t* table, bool requirePadding);

    static constexpr const char (&kStandardAlphabet)[65] = ns::kBase64Alphabet;
    static constexpr const char (&kWebSafeAlphabet)[65] = ns::kBase64WebSafeAlphabet;
    static const uint8_t* standardDecodingTable();
    static const uint8_t* webSafeDecodingTable();
};

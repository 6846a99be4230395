/*
 * Wraps the platform's base64 encoder and decoder for two alphabets. Calls funnel downwards: the
 * text and Data forms go to the byte forms, those pick an alphabet and a padding rule, and the
 * allocating baseEncode and baseDecode size a buffer, run the raw-buffer overload and trim the
 * result. A null from the bottom passes up through the layers to the caller. The decoding tables
 * are built once each and then shared.
 */
#include "core/ZGBase64_ZEP.h"

#include <vector>

namespace {

std::optional<std::string> asText(const ns::Ref<ns::Data>& d) {
    if (!d) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(d->bytes()), d->length());
}

bool isAscii(const std::string& s) {
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and pass the
    // test.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

const uint8_t* ZGBase64_ZEP::standardDecodingTable() {
    // The static local is initialised once, even with several threads calling, and keeps the
    // returned pointer valid after the call.
    static const auto table = ns::base64DecodingTable(kStandardAlphabet);
    return table.data();
}

const uint8_t* ZGBase64_ZEP::webSafeDecodingTable() {
    static const auto table = ns::base64DecodingTable(kWebSafeAlphabet);
    return table.data();
}

std::size_t ZGBase64_ZEP::baseEncode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                     const char* charset, bool padded) {
    return ns::base64Encode(src, srcLen, dest, destLen, charset, padded);
}

std::size_t ZGBase64_ZEP::baseDecode(const uint8_t* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                     const uint8_t* table, bool requirePadding) {
    return ns::base64Decode(src, srcLen, dest, destLen, table, requirePadding);
}

ns::Ref<ns::Data> ZGBase64_ZEP::baseEncode(const void* bytes, std::size_t length, const char* charset, bool padded) {
    // Four input bytes take 8 characters padded but 6 unpadded, so the size and the encoding must
    // use the same padded flag.
    std::vector<uint8_t> buffer(ns::base64EncodedLength(length, padded));
    std::size_t n =
        baseEncode(static_cast<const uint8_t*>(bytes), length, buffer.data(), buffer.size(), charset, padded);
    if (n == 0) return nullptr;
    buffer.resize(n);
    return ns::Data::make(std::move(buffer));
}

ns::Ref<ns::Data> ZGBase64_ZEP::baseDecode(const void* bytes, std::size_t length, const uint8_t* table,
                                           bool requirePadding) {
    // An upper bound: 4 characters give at most 3 bytes, and a partial group is rounded up. Eight
    // characters ending in "==" reserve 6 bytes but decode to 4.
    std::vector<uint8_t> buffer(((length + 3) / 4) * 3);
    std::size_t n =
        baseDecode(static_cast<const uint8_t*>(bytes), length, buffer.data(), buffer.size(), table, requirePadding);
    if (n == 0) return nullptr;
    // Cuts the unused tail, so that the Data's length is the decoded length.
    buffer.resize(n);
    return ns::Data::make(std::move(buffer));
}

ns::Ref<ns::Data> ZGBase64_ZEP::encodeBytes(const void* bytes, std::size_t length) {
    return baseEncode(bytes, length, kStandardAlphabet, true);
}
ns::Ref<ns::Data> ZGBase64_ZEP::encodeData(const ns::Ref<ns::Data>& data) {
    return data ? encodeBytes(data->bytes(), data->length()) : nullptr;
}
std::optional<std::string> ZGBase64_ZEP::stringByEncodingBytes(const void* bytes, std::size_t length) {
    return asText(encodeBytes(bytes, length));
}
std::optional<std::string> ZGBase64_ZEP::stringByEncodingData(const ns::Ref<ns::Data>& data) {
    // Nil data needs no check here: encodeData returns null for it, and asText turns that into
    // nullopt.
    return asText(encodeData(data));
}
ns::Ref<ns::Data> ZGBase64_ZEP::decodeBytes(const void* bytes, std::size_t length) {
    // Standard text must carry its padding: "QQ==" decodes to "A", while "QQ" gives nil.
    return baseDecode(bytes, length, standardDecodingTable(), true);
}
ns::Ref<ns::Data> ZGBase64_ZEP::decodeData(const ns::Ref<ns::Data>& data) {
    return data ? decodeBytes(data->bytes(), data->length()) : nullptr;
}
ns::Ref<ns::Data> ZGBase64_ZEP::decodeString(const std::optional<std::string>& text) {
    if (!text || !isAscii(*text)) return nullptr;
    return decodeBytes(text->data(), text->size());
}

ns::Ref<ns::Data> ZGBase64_ZEP::webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded) {
    // With padded false the closing "=" signs are left out, so "A" becomes "QQ" instead of "QQ==".
    return baseEncode(bytes, length, kWebSafeAlphabet, padded);
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeEncodeData(const ns::Ref<ns::Data>& data, bool padded) {
    return data ? webSafeEncodeBytes(data->bytes(), data->length(), padded) : nullptr;
}
std::optional<std::string> ZGBase64_ZEP::stringByWebSafeEncodingBytes(const void* bytes, std::size_t length,
                                                                      bool padded) {
    return asText(webSafeEncodeBytes(bytes, length, padded));
}
std::optional<std::string> ZGBase64_ZEP::stringByWebSafeEncodingData(const ns::Ref<ns::Data>& data, bool padded) {
    return asText(webSafeEncodeData(data, padded));
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeDecodeBytes(const void* bytes, std::size_t length) {
    // Padding is not demanded, since webSafeEncodeBytes may have left it out.
    return baseDecode(bytes, length, webSafeDecodingTable(), false);
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeDecodeData(const ns::Ref<ns::Data>& data) {
    return data ? webSafeDecodeBytes(data->bytes(), data->length()) : nullptr;
}
ns::Ref<ns::Data> ZGBase64_ZEP::webSafeDecodeString(const std::optional<std::string>& text) {
    if (!text || !isAscii(*text)) return nullptr;
    return webSafeDecodeBytes(text->data(), text->size());
}

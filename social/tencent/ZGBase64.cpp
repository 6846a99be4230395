/*
 * Offers Base64 for data objects, raw bytes and text on top of the platform's routines. The
 * convenience methods funnel into two allocating helpers, which size a buffer, run the core that
 * fills it and keep only what was written. A core answers 0 for a failure and for empty output
 * alike; the helpers turn that into null, and the string methods turn null into no value.
 */
#include "social/tencent/ZGBase64.h"

#include <vector>

#include "platform/ns/Base64.h"

namespace {

const char* alphabet(ZGBase64::Charset charset) {
    return charset == ZGBase64::Charset::Standard ? ns::kBase64Alphabet : ns::kBase64WebSafeAlphabet;
}

// Both tables are built on the first call, whichever alphabet is asked for, and last until the
// program ends, so the returned pointer stays valid. The language lets just one thread initialise
// them.
const uint8_t* table(ZGBase64::Charset charset) {
    static const auto standard = ns::base64DecodingTable(ns::kBase64Alphabet);
    static const auto webSafe = ns::base64DecodingTable(ns::kBase64WebSafeAlphabet);
    return (charset == ZGBase64::Charset::Standard ? standard : webSafe).data();
}

std::optional<std::string> asString(const ns::Ref<ns::Data>& data) {
    // Null becomes no value and not an empty string, so a caller can tell that nothing was
    // encoded.
    if (!data) return std::nullopt;
    return data->toString();
}

// Null data turns into a null pointer with length 0, which the allocating helpers refuse before
// any core runs.
const void* bytesOf(const ns::Ref<ns::Data>& d) { return d ? d->bytes() : nullptr; }
std::size_t lengthOf(const ns::Ref<ns::Data>& d) { return d ? d->length() : 0; }

}  // namespace

std::size_t ZGBase64::encodedLength(std::size_t length, bool padded) { return ns::base64EncodedLength(length, padded); }

std::size_t ZGBase64::baseEncode(const uint8_t* src, std::size_t srcLen, char* dest, std::size_t destLen,
                                 Charset charset, bool padded) {
    return ns::base64Encode(src, srcLen, reinterpret_cast<uint8_t*>(dest), destLen, alphabet(charset), padded);
}

// This codec refuses set spare bits even in a text that fills dest exactly.
std::size_t ZGBase64::baseDecode(const char* src, std::size_t srcLen, uint8_t* dest, std::size_t destLen,
                                 Charset charset, bool requirePadding) {
    return ns::base64Decode(reinterpret_cast<const uint8_t*>(src), srcLen, dest, destLen, table(charset),
                            requirePadding, true);
}

ns::Ref<ns::Data> ZGBase64::baseEncode(const void* bytes, std::size_t length, Charset charset, bool padded) {
    if (!bytes || length == 0) return nullptr;
    // The size matches the padding choice, since the core fails when the output does not fit: 4
    // bytes need 8 characters padded and 6 unpadded.
    std::string out(encodedLength(length, padded), '\0');
    std::size_t n = baseEncode(static_cast<const uint8_t*>(bytes), length, out.data(), out.size(), charset, padded);
    if (n == 0) return nullptr;
    return ns::Data::withBytes(out.data(), n);
}

ns::Ref<ns::Data> ZGBase64::baseDecode(const void* bytes, std::size_t length, Charset charset, bool requirePadding) {
    if (!bytes || length == 0) return nullptr;
    // An upper bound: the division drops an incomplete group of four, and the extra 3 bytes make
    // up for it. 6 unpadded characters get 6 bytes of room and decode to 4; 8 characters get 9 and
    // decode to at most 6.
    std::vector<uint8_t> out(length / 4 * 3 + 3);
    std::size_t n =
        baseDecode(static_cast<const char*>(bytes), length, out.data(), out.size(), charset, requirePadding);
    // A text of nothing but white space also ends here, as it decodes to no bytes.
    if (n == 0) return nullptr;
    out.resize(n);
    return ns::Data::make(std::move(out));
}

ns::Ref<ns::Data> ZGBase64::encodeData(const ns::Ref<ns::Data>& data) {
    return baseEncode(bytesOf(data), lengthOf(data), Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::encodeBytes(const void* bytes, std::size_t length) {
    return baseEncode(bytes, length, Charset::Standard, true);
}
std::optional<std::string> ZGBase64::stringByEncodingData(const ns::Ref<ns::Data>& data) {
    return asString(encodeData(data));
}
std::optional<std::string> ZGBase64::stringByEncodingBytes(const void* bytes, std::size_t length) {
    return asString(encodeBytes(bytes, length));
}
ns::Ref<ns::Data> ZGBase64::decodeData(const ns::Ref<ns::Data>& data) {
    return baseDecode(bytesOf(data), lengthOf(data), Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::decodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, Charset::Standard, true);
}
// Padding is required with the standard alphabet: "TQ==" gives the single byte 0x4D, while "TQ"
// gives null.
ns::Ref<ns::Data> ZGBase64::decodeString(std::string_view text) {
    return baseDecode(text.data(), text.size(), Charset::Standard, true);
}
ns::Ref<ns::Data> ZGBase64::webSafeEncodeData(const ns::Ref<ns::Data>& data, bool padded) {
    return baseEncode(bytesOf(data), lengthOf(data), Charset::WebSafe, padded);
}
ns::Ref<ns::Data> ZGBase64::webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded) {
    return baseEncode(bytes, length, Charset::WebSafe, padded);
}
std::optional<std::string> ZGBase64::stringByWebSafeEncodingData(const ns::Ref<ns::Data>& data, bool padded) {
    return asString(webSafeEncodeData(data, padded));
}
std::optional<std::string> ZGBase64::stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded) {
    return asString(webSafeEncodeBytes(bytes, length, padded));
}
ns::Ref<ns::Data> ZGBase64::webSafeDecodeData(const ns::Ref<ns::Data>& data) {
    return baseDecode(bytesOf(data), lengthOf(data), Charset::WebSafe, false);
}
ns::Ref<ns::Data> ZGBase64::webSafeDecodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, Charset::WebSafe, false);
}
// Padding is optional with the web-safe alphabet, so "TQ" gives 0x4D here and output encoded with
// `padded` false can be read back.
ns::Ref<ns::Data> ZGBase64::webSafeDecodeString(std::string_view text) {
    return baseDecode(text.data(), text.size(), Charset::WebSafe, false);
}

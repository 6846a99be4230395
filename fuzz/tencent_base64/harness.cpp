// Any bytes through the microblog SDK's Base64 decoders (both alphabets, both padding rules) and its
// cores with tight buffers: a decoding that succeeds must re-encode to the same data, and the cores never
// write past the length they are given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "social/tencent/ZGBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto charset : {ZGBase64::Charset::Standard, ZGBase64::Charset::WebSafe}) {
        for (bool requirePadding : {true, false}) {
            auto decoded = ZGBase64::baseDecode(data, size, charset, requirePadding);
            if (!decoded) continue;
            auto again = ZGBase64::baseEncode(decoded->bytes(), decoded->length(), charset, requirePadding);
            if (!again) std::abort();
            auto back = ZGBase64::baseDecode(again->bytes(), again->length(), charset, requirePadding);
            if (!back || !back->isEqual(*decoded)) std::abort();
        }
        // A buffer of exactly the decoded length (and one less) with a guard byte after it.
        std::vector<uint8_t> out(size / 4 * 3 + 4, 0xA5);
        std::size_t n =
            ZGBase64::baseDecode(reinterpret_cast<const char*>(data), size, out.data(), out.size() - 1, charset, false);
        if (out.back() != 0xA5) std::abort();
        if (n > 0) {
            std::vector<uint8_t> tight(n, 0);
            tight.push_back(0x5A);
            if (ZGBase64::baseDecode(reinterpret_cast<const char*>(data), size, tight.data(), n - 1, charset, false) !=
                0) {
                std::abort();
            }
            if (tight.back() != 0x5A) std::abort();
        }
        std::vector<char> enc(ZGBase64::encodedLength(size, true) + 1, '#');
        ZGBase64::baseEncode(data, size, enc.data(), enc.size() - 2, charset, true);
        if (enc.back() != '#') std::abort();
    }
    return 0;
}

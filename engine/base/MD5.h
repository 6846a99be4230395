// The engine's MD5 digest (RFC 1321). Stateless: the context is passed in. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zazengine {

struct MD5_CTX {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    unsigned char buffer[64];
};

class MD5 {
  public:
    MD5() = default;
    virtual ~MD5() = default;

    static void MD5Init(MD5_CTX* ctx);
    static void MD5Update(MD5_CTX* ctx, const unsigned char* data, size_t length);
    /// Pads, writes the 16-byte digest and zeroes the context.
    static void MD5Final(unsigned char digest[16], MD5_CTX* ctx);
    static void MD5Transform(uint32_t state[4], const unsigned char block[64]);

    /// 32 lower-case hexadecimal digits and a zero into out (at least 33 bytes). Nothing at all when out
    /// or data is null or length is 0.
    static void HexDigest(char* out, const unsigned char* data, size_t length);
};

}  // namespace zazengine

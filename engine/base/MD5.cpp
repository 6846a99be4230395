/*
 * Hashes a message in pieces: the context carries the running state, the bit count and any partial
 * 64-byte block from one update to the next, and each full block is mixed into the state.
 * Finishing sends the padding and length through the same update path. A context must be
 * initialised before its first update, and again after finishing, which leaves it zeroed.
 */
#include "engine/base/MD5.h"

#include <cstdio>
#include <cstring>

#include "engine/base/VString.h"

namespace zazengine {

namespace {

constexpr uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// c must stay within 1 to 31, because a shift by 32 is undefined; kS holds 4 to 23.
uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

void MD5::MD5Init(MD5_CTX* ctx) {
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xEFCDAB89;
    ctx->state[2] = 0x98BADCFE;
    ctx->state[3] = 0x10325476;
    ctx->count[0] = ctx->count[1] = 0;
}

void MD5::MD5Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t m[16];
    // Words are assembled low byte first, so the result depends on neither the host's byte order
    // nor the block's alignment.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16)
            f = (b & c) | (~b & d), g = i;
        else if (i < 32)
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (i < 48)
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else
            f = c ^ (b | ~d), g = (7 * i) % 16;
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kK[i] + m[g], kS[i]);
        a = t;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

void MD5::MD5Update(MD5_CTX* ctx, const unsigned char* data, size_t length) {
    // Bytes already waiting in the buffer: a count of 560 bits is 70 bytes, so index is 6.
    size_t index = (ctx->count[0] >> 3) & 0x3F;
    uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + uint64_t(length) * 8;
    ctx->count[0] = uint32_t(bits), ctx->count[1] = uint32_t(bits >> 32);
    size_t i = 0;
    size_t room = 64 - index;
    // With index 6 and length 200, 58 bytes complete the buffer, blocks at 58 and 122 are hashed
    // straight from data, and the last 14 bytes are kept.
    if (length >= room) {
        std::memcpy(ctx->buffer + index, data, room);
        MD5Transform(ctx->state, ctx->buffer);
        for (i = room; i + 63 < length; i += 64) MD5Transform(ctx->state, data + i);
        index = 0;
    }
    std::memcpy(ctx->buffer + index, data + i, length - i);
}

void MD5::MD5Final(unsigned char digest[16], MD5_CTX* ctx) {
    unsigned char bits[8];
    // The length is saved before padding, since MD5Update would count the padding too.
    for (int i = 0; i < 4; ++i) bits[i] = ctx->count[0] >> (8 * i), bits[4 + i] = ctx->count[1] >> (8 * i);
    static const unsigned char kPadding[64] = {0x80};
    size_t index = (ctx->count[0] >> 3) & 0x3F;
    // Padding ends at byte 56 of a block, leaving 8 for the length. An index of 60 takes 60 bytes,
    // spilling into a second block.
    MD5Update(ctx, kPadding, index < 56 ? 56 - index : 120 - index);
    MD5Update(ctx, bits, 8);
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(ctx->state[i / 4] >> (8 * (i % 4)));
    std::memset(ctx, 0, sizeof *ctx);
}

void MD5::HexDigest(char* out, const unsigned char* data, size_t length) {
    if (!out || !data || !length) return;
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, data, length);
    unsigned char digest[16];
    MD5Final(digest, &ctx);
    // Each pair's terminator is overwritten by the next pair.
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
    out[32] = 0;
    vstrlwr(out);
}

}  // namespace zazengine

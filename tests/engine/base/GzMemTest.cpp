// The gzip reader: members, header flags, pass-through, damage and the output bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "engine/base/GzMem.h"
#include "engine/base/VMem.h"

using namespace zazengine;

namespace {

// A gzip member written by zlib, with the header's optional fields (extra, name, comment, header CRC)
// when asked.
std::string gzipMember(const std::string& data, bool nameAndComment = false) {
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    gz_header h{};
    std::string name = "file.txt", comment = "made for a test";
    // The explicit length keeps the bytes after the embedded zero. The field also holds the gzip
    // magic 1f 8b, which must not be taken for a new member.
    std::string extra("ab\0\x1f\x8b", 5);  // skipped by its length, zero byte and all
    if (nameAndComment) {
        h.extra = reinterpret_cast<Bytef*>(extra.data());
        h.extra_len = uInt(extra.size());
        h.name = reinterpret_cast<Bytef*>(name.data());
        h.comment = reinterpret_cast<Bytef*>(comment.data());
        h.hcrc = 1;
        // zlib keeps pointers to h and to the strings until the header is written, so they are
        // declared outside this block. The call has to come after deflateInit2 and before the
        // first deflate.
        deflateSetHeader(&z, &h);
    }
    // The buffer has room for the worst case, so that one deflate call with Z_FINISH completes the
    // member.
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Result {
    int ok;
    std::string bytes;
};

// The output buffer belongs to the caller and is released with VFree. Its bytes are copied out by
// length first, as they may contain zeros.
Result gunzip(const std::string& in, int limit = kGzMemDefaultLimit) {
    unsigned char* out = nullptr;
    int length = 0;
    int ok = GunzipBuffer(reinterpret_cast<const unsigned char*>(in.data()), int(in.size()), &out, &length, limit);
    Result r{ok, ok ? std::string(reinterpret_cast<char*>(out), size_t(length)) : std::string()};
    if (ok) {
        EXPECT_EQ(out[length], 0) << "the output is followed by a zero byte";
    }
    VFree(out);
    return r;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // The i / 13 term shifts the letters every 13 places, so the text does not simply repeat after
    // 26. Index 13 gives 91 + 1 = 92, and 92 mod 26 = 14, the letter 'o'.
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 13) % 26);
    return s;
}

}  // namespace

TEST(GzMem, InflatesWhatWasCompressed) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"one member", gzipMember("hello, map"), "hello, map"},
        {"two members back to back", gzipMember("first ") + gzipMember("second"), "first second"},
        {"extra field, name, comment and header crc", gzipMember("flags", true), "flags"},
        {"exactly one chunk", gzipMember(pattern(1024)), pattern(1024)},
        {"one past a chunk", gzipMember(pattern(1025)), pattern(1025)},
        {"large", gzipMember(pattern(300000)), pattern(300000)},
        {"empty member", gzipMember(""), ""},
        {"not gzip comes back unchanged", "plain text body", "plain text body"},
        {"one byte, not gzip", "x", "x"},
        {"trailing bytes after the last member are dropped", gzipMember("body") + "\n", "body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = gunzip(c.input);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.bytes, c.expected);
    }
}

TEST(GzMem, DamagedStreamsFail) {
    std::string good = gzipMember(pattern(5000));
    std::string badCrc = good;
    // The trailer is a 4-byte CRC followed by a 4-byte length, so this changes the first CRC byte.
    badCrc[badCrc.size() - 8] ^= 0x55;
    std::string badData = good;
    // The plain header is 10 bytes long, so index 12 falls inside the deflate data.
    badData[12] ^= 0xFF;
    struct Case {
        const char* name;
        std::string input;
    } cases[] = {
        {"crc mismatch", badCrc},
        {"cut inside the data", good.substr(0, good.size() / 2)},
        {"cut inside the trailer", good.substr(0, good.size() - 2)},
        {"cut inside the header", good.substr(0, 6)},
        {"corrupt data", badData},
        {"method not deflate", std::string("\x1f\x8b\x07\x00\x00\x00\x00\x00\x00\x03", 10)},
        {"reserved flag bits", std::string("\x1f\x8b\x08\xe0\x00\x00\x00\x00\x00\x03", 10)},
    };
    // These inputs all begin with 1f 8b, so they count as gzip and must fail instead of passing
    // through unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gunzip(c.input).ok, 0);
    }
}

TEST(GzMem, OutputBeyondTheLimitFailsEarly) {
    std::string bomb = gzipMember(std::string(20 << 20, '\0'));
    EXPECT_LT(bomb.size(), 40000u);
    EXPECT_EQ(gunzip(bomb, 256000).ok, 0);
    // The limit is inclusive: 256,000 bytes still fit, one more does not.
    EXPECT_EQ(gunzip(gzipMember(pattern(256000)), 256000).ok, 1);
    EXPECT_EQ(gunzip(gzipMember(pattern(256001)), 256000).ok, 0);
}

TEST(GzMem, MissingArgumentsFail) {
    unsigned char* out = nullptr;
    int length = 0;
    // These bytes are not gzip and would pass through unchanged with complete arguments, so each 0
    // below comes from the missing or empty one.
    const unsigned char in[] = {1, 2, 3};
    EXPECT_EQ(GunzipBuffer(nullptr, 3, &out, &length), 0);
    EXPECT_EQ(GunzipBuffer(in, 0, &out, &length), 0);
    EXPECT_EQ(GunzipBuffer(in, 3, nullptr, &length), 0);
    EXPECT_EQ(GunzipBuffer(in, 3, &out, nullptr), 0);
}

// PNG and JPEG decoding of the fixtures in tests/fixtures/engine (scripts/gen-engine-fixtures.sh).
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/VImageDecode.h"
#include "tests/engine/draw/DrawFixture.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;

namespace {

std::string FixturePath(const std::string& name) { return td::sourceDir() + "/tests/fixtures/engine/" + name; }

// A missing fixture is reported but does not stop the test; the caller then gets an empty vector.
std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Decoded {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> alpha;
    bool ok = false;
};

// Copies the decoder's buffer into vectors and releases it, so callers have nothing to free.
// pixelCount must be the image's real pixel count, because that many pixels are read from the
// buffer before the size is compared.
Decoded DecodePng(const std::vector<uint8_t>& data, size_t pixelCount) {
    Decoded d;
    int size = int(data.size());
    // size goes in as the input length and comes back as the number of decoded bytes.
    uint8_t* out = DecodePngToBitmap(data.data(), &size);
    if (!out) return d;
    d.ok = true;
    d.pixels.resize(pixelCount);
    std::memcpy(d.pixels.data(), out, pixelCount * 4);
    // Four bytes per pixel mean colour only. A fifth byte per pixel is the alpha plane, stored
    // after all the colour pixels.
    if (size_t(size) > pixelCount * 4) d.alpha.assign(out + pixelCount * 4, out + size);
    EXPECT_TRUE(size_t(size) == pixelCount * 4 || size_t(size) == pixelCount * 5);
    VFree(out);
    return d;
}

// Packs opaque pixels as 0xAARRGGBB. Each argument must be at most 255, or it spills into the next
// channel.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

}  // namespace

TEST(DecodePng, ConvertsEveryAcceptedLayout) {
    const uint32_t red = Rgb(255, 0, 0), green = Rgb(0, 255, 0), blue = Rgb(0, 0, 255), black = Rgb(0, 0, 0);
    struct Case {
        const char* file;
        size_t pixels;
        std::vector<uint32_t> expected;
        std::vector<uint8_t> alpha;
    } cases[] = {
        {"rgba8.png",
         6,
         {red, green, blue, Rgb(10, 20, 30), Rgb(40, 50, 60), Rgb(70, 80, 90)},
         {0, 128, 255, 1, 254, 77}},
        {"rgb8.png", 6, {red, green, blue, Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9)}, {}},
        {"ga8.png", 2, {Grey(100), Grey(200)}, {}},  // grey and alpha: the alpha is dropped
        {"grey8.png", 4, {Grey(0), Grey(1), Grey(128), Grey(255)}, {}},
        {"grey16.png", 3, {Grey(0), Grey(128), Grey(255)}, {}},  // the high byte of each sample
        {"ga16.png", 2, {Grey(100), Grey(200)}, {}},
        {"grey4.png", 4, {Grey(0), Grey(255), Grey(119), Grey(255)}, {}},
        {"grey2.png", 4, {Grey(0), Grey(255), Grey(85), Grey(255)}, {}},
        {"grey1.png", 4, {Grey(0), Grey(255), Grey(0), Grey(255)}, {}},
        {"pal8.png", 4, {black, blue, red, blue}, {}},
        {"pal4.png", 4, {black, blue, red, blue}, {}},
        {"pal2.png", 4, {black, blue, red, blue}, {}},
        {"pal1.png", 4, {black, red, red, red}, {}},
    };
    // Short grey samples are scaled to the full range: 7 of 15 gives 119 and 1 of 3 gives 85. In
    // rgba8.png the first pixel has alpha 0 yet stays full red, so colour is neither cleared nor
    // multiplied by alpha.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        Decoded d = DecodePng(Fixture(k.file), k.pixels);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels, k.expected);
        EXPECT_EQ(d.alpha, k.alpha);
    }
}

TEST(DecodePng, InterlacedOnlyAtEightBitsPerPixel) {
    const uint32_t pal[4] = {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)};
    Decoded p = DecodePng(Fixture("pal8_interlaced.png"), 81);
    ASSERT_TRUE(p.ok);
    Decoded g = DecodePng(Fixture("grey8_interlaced.png"), 81);
    ASSERT_TRUE(g.ok);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // The palette index repeats along diagonals: (3, 2) gives 5 % 4 = 1, red. A pass
            // written to the wrong rows or columns breaks the pattern.
            EXPECT_EQ(p.pixels[size_t(y * 9 + x)], pal[(x + y) % 4]) << x << "," << y;
            // The largest value is 8 x 28 + 8 = 232, which fits a byte, and no two pixels share
            // one, so a misplaced pixel shows up.
            EXPECT_EQ(g.pixels[size_t(y * 9 + x)], Grey(uint32_t(x * 28 + y))) << x << "," << y;
        }
    EXPECT_FALSE(DecodePng(Fixture("rgb8_interlaced.png"), 81).ok);
    EXPECT_FALSE(DecodePng(Fixture("grey16_interlaced.png"), 81).ok);
}

TEST(DecodePng, Refusals) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"16 bits per sample", Fixture("rgb16.png")},
        {"dimensions beyond the limit, checked before allocating", Fixture("huge_dims.png")},
        {"not a PNG", Fixture("ycbcr.jpg")},
        {"empty", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int size = int(k.data.size());
        EXPECT_EQ(DecodePngToBitmap(k.data.data(), &size), nullptr);
    }
    // A positive length with a null pointer must be refused before anything is read.
    int size = 10;
    EXPECT_EQ(DecodePngToBitmap(nullptr, &size), nullptr);
}

TEST(DecodePng, EveryTruncationFailsInsideTheInput) {
    // Each prefix is copied to a buffer of its exact size, so a read past its end shows under asan.
    for (const char* file : {"rgba8.png", "pal8_interlaced.png", "grey2.png"}) {
        std::vector<uint8_t> whole = Fixture(file);
        // Up to the start of IEND the image cannot be complete: every shorter prefix fails.
        for (size_t n = 0; n + 12 < whole.size(); ++n) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
            int size = int(n);
            uint8_t* out = DecodePngToBitmap(part.empty() ? nullptr : part.data(), &size);
            EXPECT_EQ(out, nullptr) << file << " cut at " << n;
            // Normally null here; it releases the buffer if a prefix decodes against expectation.
            VFree(out);
        }
    }
}

TEST(DecodePng, RecordAndFileLoading) {
    std::vector<uint8_t> data = Fixture("rgba8.png");
    int size = int(data.size());
    tagVBitmap* b = DecodePngToBitmapRecord(data.data(), &size);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    ASSERT_NE(VBitmapAlpha(b), nullptr);
    // The plane has one byte per pixel, so index 1 is the second pixel of the top row.
    EXPECT_EQ(VBitmapAlpha(b)[1], 128);
    DeleteBitmap(b);

    CVBitmap bm;
    // A failed load leaves the wrapper empty, so the next load on the same object can succeed.
    EXPECT_EQ(bm.LoadImage(CVString(FixturePath("nowhere.png").c_str())), 0);
    ASSERT_EQ(bm.LoadImage(CVString(FixturePath("pal4.png").c_str())), 1);
    EXPECT_EQ(bm.GetBitmapSize().cx, 4);
    EXPECT_EQ(static_cast<uint32_t*>(bm.GetBits())[1], Rgb(0, 0, 255));
    EXPECT_EQ(bm.LoadImage(CVString(FixturePath("pal4.png").c_str())), 0);  // one is held
}

TEST(DecodeJpeg, ColourAndGrey) {
    std::vector<uint8_t> data = Fixture("ycbcr.jpg");
    int size = int(data.size()), w = 0, h = 0, bits = 0;
    uint8_t* out = DecodeJpegFromMemory(data.data(), &size, &w, &h, &bits);
    ASSERT_NE(out, nullptr);
    // On return size is the output length, 16 x 8 pixels of 4 bytes, so it must be set again
    // before the next decode.
    EXPECT_EQ(size, 16 * 8 * 4);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(bits, 32);
    auto* px = reinterpret_cast<uint32_t*>(out);
    // JPEG is lossy, so each channel may differ by up to 8, while the alpha byte must be exactly
    // 0xFF.
    auto near = [](uint32_t p, int r, int g, int b) {
        return p >> 24 == 0xFF && std::abs(int(p >> 16 & 0xFF) - r) <= 8 && std::abs(int(p >> 8 & 0xFF) - g) <= 8 &&
               std::abs(int(p & 0xFF) - b) <= 8;
    };
    EXPECT_TRUE(near(px[2 * 16 + 2], 255, 0, 0)) << std::hex << px[2 * 16 + 2];
    EXPECT_TRUE(near(px[5 * 16 + 13], 0, 0, 255)) << std::hex << px[5 * 16 + 13];
    VFree(out);

    data = Fixture("grey.jpg");
    size = int(data.size());
    // The width, height and depth outputs are optional and may be null.
    out = DecodeJpegFromMemory(data.data(), &size, nullptr, nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 8 * 8 * 4);
    px = reinterpret_cast<uint32_t*>(out);
    EXPECT_TRUE(near(px[0], 40, 40, 40)) << std::hex << px[0];
    EXPECT_TRUE(near(px[63], 200, 200, 200)) << std::hex << px[63];
    VFree(out);

    // Four components: colour from the first three bytes; the buffer keeps a width's worth of bytes per row.
    data = Fixture("cmyk.jpg");
    size = int(data.size());
    out = DecodeJpegFromMemory(data.data(), &size, nullptr, nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    // Each row counts 8 pixels of 4 bytes plus 8 more, so the size is 8 x 40 = 320.
    EXPECT_EQ(size, 8 * (8 * 4 + 8));
    EXPECT_EQ(reinterpret_cast<uint32_t*>(out)[0] >> 24, 0xFFu);
    VFree(out);
}

TEST(DecodeJpeg, Refusals) {
    std::vector<uint8_t> good = Fixture("ycbcr.jpg");
    std::vector<uint8_t> noEnd(good.begin(), good.end() - 1);
    // The 20 bytes removed include the end marker, which is put back below. The input then passes
    // the check on its last two bytes, and only the scan data is short.
    std::vector<uint8_t> cutMiddle(good.begin(), good.end() - 20);  // inside the scan data
    cutMiddle.push_back(0xFF), cutMiddle.push_back(0xD9);
    std::vector<uint8_t> badStart = good;
    // The first two bytes must be 0xFF 0xD8; changing the second alone is enough for a refusal.
    badStart[1] = 0xD7;
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool decodes;
    } cases[] = {
        {"no JFIF at bytes 6 to 9", Fixture("nojfif.jpg"), false},
        {"no final 0xFF 0xD9", noEnd, false},
        {"no start marker", badStart, false},
        {"RGB colour space", Fixture("rgb_colourspace.jpg"), false},
        {"a PNG", Fixture("rgb8.png"), false},
        {"too short", {0xFF, 0xD8, 0xFF, 0xD9}, false},
        {"scan data cut short, end marker restored: the library fills in", cutMiddle, true},
    };
    // The four-byte input has valid start and end markers but no bytes 6 to 9, so the length has
    // to be checked before the JFIF name is compared.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int size = int(k.data.size());
        uint8_t* out = DecodeJpegFromMemory(k.data.data(), &size, nullptr, nullptr, nullptr);
        EXPECT_EQ(out != nullptr, k.decodes);
        VFree(out);
    }
}

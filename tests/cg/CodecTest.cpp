/*
 * Decodes small PNG, JPEG and GIF pictures and compares their pixels with known colours or with a
 * whole decode of the same file. Inputs are fixtures or freshly encoded noise, and many are cut
 * short or have single bytes changed first. decodeImage takes the data in one go, while an
 * ImageSource can be fed growing prefixes and also reports a status, and the tests hold the two to
 * the same results. Partial pictures are measured by their transparent rows, which works because
 * the pictures used for that are opaque. Encoding is checked by decoding the result again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/cg/Context.h"
#include "platform/cg/ImageReuse.h"
#include "platform/cg/ImageSource.h"
#include "tests/cg/Support.h"

using cgtest::fixture;

namespace {

// The PNG chunk checksum, so that an edited header still passes its CRC.
uint32_t crc32(const uint8_t* p, std::size_t n) {
    // The register starts as all ones and is inverted at the end, as the PNG checksum requires;
    // leaving out either gives a different sum.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// The rows a partial image holds: those above the first transparent one (the fixtures are opaque).
std::size_t rowsDecoded(const ns::Ref<cg::Image>& image) {
    // Looks at column 0 alone. The result is 0 if even the first row is missing and the full
    // height if nothing is.
    std::size_t y = 0;
    while (y < image->height() && image->pixel(0, y)[3] != 0) ++y;
    return y;
}

const cg::RGBA8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

struct QuadCase {
    const char* file;
    // The largest difference allowed in a channel: 0 for lossless formats, 12 for JPEG, which does
    // not keep colours exactly.
    int tolerance;
};

class QuadrantDecode : public ::testing::TestWithParam<QuadCase> {};

// Every format and layout of the four-quadrant picture decodes to the same pixels.
TEST_P(QuadrantDecode, DecodesTheFourQuadrants) {
    auto image = cg::decodeImage(fixture(GetParam().file));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 16u);
    EXPECT_EQ(image->height(), 12u);
    int tol = GetParam().tolerance;
    // The four points lie well inside their quadrants, away from the middle lines where JPEG
    // blends neighbouring colours.
    EXPECT_PIXEL_NEAR(image, 2, 2, kRed, tol);
    EXPECT_PIXEL_NEAR(image, 13, 2, kGreen, tol);
    EXPECT_PIXEL_NEAR(image, 2, 9, kBlue, tol);
    EXPECT_PIXEL_NEAR(image, 13, 9, kWhite, tol);
}

INSTANTIATE_TEST_SUITE_P(Formats, QuadrantDecode,
                         ::testing::Values(QuadCase{"rgb.png", 0}, QuadCase{"rgb16.png", 0}, QuadCase{"palette.png", 0},
                                           QuadCase{"interlaced.png", 0}, QuadCase{"baseline.jpg", 12},
                                           QuadCase{"progressive.jpg", 12}, QuadCase{"simple.gif", 0},
                                           QuadCase{"interlaced.gif", 0}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             // Test names may hold letters, digits and underscores, so rgb.png
                             // becomes rgb_png. The cast is needed because isalnum is undefined
                             // for negative values, which a plain char can have.
                             for (auto& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(Decode, GreyAndAlphaPictures) {
    for (const char* f : {"grey.png", "grey.jpg"}) {
        auto image = cg::decodeImage(fixture(f));
        ASSERT_TRUE(image) << f;
        // The picture is dark at the top and light at the bottom. Equal channels show that grey
        // was spread over red, green and blue, and the loose limits leave room for JPEG loss.
        auto top = image->pixel(8, 0), bottom = image->pixel(8, 11);
        EXPECT_EQ(top[0], top[1]) << f;
        EXPECT_EQ(top[1], top[2]) << f;
        EXPECT_LT(top[0], 30) << f;
        EXPECT_GT(bottom[0], 225) << f;
        EXPECT_TRUE(image->isOpaque()) << f;
    }
    auto alpha = cg::decodeImage(fixture("alpha.png"));
    ASSERT_TRUE(alpha);
    EXPECT_FALSE(alpha->isOpaque());
    EXPECT_PIXEL_NEAR(alpha, 2, 2, kRed, 0);
    EXPECT_PIXEL_NEAR(alpha, 13, 2, (cg::RGBA8{0, 255, 0, 128}), 2);  // unpremultiplied back
    // Just the alpha is compared, since a fully transparent pixel has no colour to speak of.
    EXPECT_EQ(alpha->pixel(13, 9)[3], 0);
    auto gif = cg::decodeImage(fixture("transparent.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->pixel(13, 9)[3], 0);
    EXPECT_PIXEL_NEAR(gif, 2, 2, kRed, 0);
}

TEST(Decode, AnimatedGifFrames) {
    auto src = cg::ImageSource::createWithData(fixture("animated.gif"));
    ASSERT_TRUE(src);
    EXPECT_EQ(src->count(), 3u);
    const cg::RGBA8 colours[] = {kRed, kGreen, kBlue};
    for (std::size_t i = 0; i < 3; ++i) {
        auto frame = src->createImageAtIndex(i);
        ASSERT_TRUE(frame) << i;
        EXPECT_PIXEL_NEAR(frame, 4, 4, colours[i], 0);
    }
    // Indexes run from 0 to 2 here; one past the last gives null.
    EXPECT_FALSE(src->createImageAtIndex(3));
}

TEST(Decode, SizeIsReadableFromTheHeaderAlone) {
    for (const char* f : {"rgb.png", "baseline.jpg", "progressive.jpg", "simple.gif"}) {
        auto all = fixture(f);
        auto src = cg::ImageSource::createIncremental();
        // Enough bytes for the header, far too few for the pixels.
        std::size_t cut = std::string(f).ends_with(".jpg") ? all->length() / 2 : 30;
        // A PNG holds its size in bytes 16 to 23 and a GIF in bytes 6 to 9, so 30 bytes are enough
        // for both. A JPEG has tables before the frame header that gives the size, hence half the
        // file.
        src->updateData(ns::Data::withBytes(all->bytes(), std::min(cut, all->length())), false);
        auto props = src->propertiesAtIndex(0);
        ASSERT_TRUE(props) << f;
        EXPECT_EQ(props->pixelWidth, 16u) << f;
        EXPECT_EQ(props->pixelHeight, 12u) << f;
    }
}

TEST(Decode, NotImagesGiveNil) {
    // Besides empty and unrelated text, these include correct signatures with nothing usable after
    // them, so recognising the format must not be enough to yield an image.
    for (const char* text : {"", "hello", "\x89PNG\r\n\x1a\n garbage that is no chunk", "GIF89a", "\xff\xd8\xff\xe0"}) {
        EXPECT_FALSE(cg::decodeImage(ns::Data::withString(text))) << text;
    }
    EXPECT_FALSE(cg::decodeImage(nullptr));
    EXPECT_FALSE(cg::decodeImage(fixture("named/broken.png")));
}

// A header that claims a size beyond the memory limit is refused before any pixel memory is taken.
TEST(Decode, LyingSizesAreRefused) {
    auto png = fixture("rgb.png");
    std::vector<uint8_t> b = png->vector();
    b[16] = 0x00, b[17] = 0x01, b[18] = 0x00, b[19] = 0x00;  // width 65536
    b[20] = 0x00, b[21] = 0x01, b[22] = 0x00, b[23] = 0x00;  // height 65536
    // The checksum covers the chunk's type and its data, 4 + 13 = 17 bytes from offset 12, and is
    // stored after them at 29 to 32, high byte first. Without the new sum the file would be
    // refused as damaged and the size never put to the test.
    uint32_t crc = crc32(&b[12], 17);
    b[29] = crc >> 24, b[30] = (crc >> 16) & 0xff, b[31] = (crc >> 8) & 0xff, b[32] = crc & 0xff;
    EXPECT_FALSE(cg::decodeImage(ns::Data::make(b)));

    auto gif = fixture("simple.gif");
    std::vector<uint8_t> g = gif->vector();
    // Bytes 6 to 9 are the GIF's width and height, so the header now claims 65535 x 65535.
    g[6] = 0xff, g[7] = 0xff, g[8] = 0xff, g[9] = 0xff;
    EXPECT_FALSE(cg::decodeImage(ns::Data::make(g)));

    auto jpg = fixture("baseline.jpg");
    std::vector<uint8_t> j = jpg->vector();
    // Find the frame header and claim 30000 x 30000.
    for (std::size_t i = 2; i + 8 < j.size(); ++i) {
        if (j[i] == 0xFF && j[i + 1] == 0xC0) {
            // Height is in bytes 5 and 6 from the marker and width in bytes 7 and 8, high byte
            // first; 0x7530 is 30000.
            j[i + 5] = j[i + 7] = 0x75;
            j[i + 6] = j[i + 8] = 0x30;
            break;
        }
    }
    EXPECT_FALSE(cg::decodeImage(ns::Data::make(j)));
}

TEST(Decode, TruncatedFilesGiveNilOrTheRowsDecoded) {
    for (const char* f : {"tall.png", "tall.jpg", "arithmetic.jpg"}) {
        auto all = fixture(f);
        auto whole = cg::decodeImage(all);
        ASSERT_TRUE(whole);
        // Two thirds of the file keeps the header and some of the rows. The result has the full
        // size, with the missing rows left transparent.
        auto part = cg::decodeImage(ns::Data::withBytes(all->bytes(), all->length() * 2 / 3));
        ASSERT_TRUE(part) << f;
        EXPECT_EQ(part->width(), whole->width()) << f;
        EXPECT_EQ(part->height(), whole->height()) << f;
        std::size_t rows = rowsDecoded(part);
        EXPECT_LT(rows, whole->height()) << f;
        EXPECT_GT(rows, 0u) << f;
        for (std::size_t y = 0; y < rows; y += 7) {
            // No tolerance even for JPEG: a row present in the cut file must equal the same row of
            // the whole decode.
            EXPECT_PIXEL_NEAR(part, 10, y, whole->pixel(10, y), 0);
        }
        for (std::size_t y = rows; y < part->height(); y += 7) {
            EXPECT_PIXEL_NEAR(part, 10, y, (cg::RGBA8{0, 0, 0, 0}), 0);
        }
        // Twenty bytes end before the size is known, so there is no picture to make, not even an
        // empty one.
        EXPECT_FALSE(cg::decodeImage(ns::Data::withBytes(all->bytes(), 20))) << f;
    }
    auto gif = fixture("simple.gif");
    EXPECT_FALSE(cg::decodeImage(ns::Data::withBytes(gif->bytes(), gif->length() / 2)));
    // A progressive JPEG sends the whole picture coarsely and refines it in later scans, so no row
    // is final half way through the file. It gives null rather than rows that would still change.
    auto progressive = fixture("progressive.jpg");
    EXPECT_FALSE(cg::decodeImage(ns::Data::withBytes(progressive->bytes(), progressive->length() / 2)));
}

// Fed one byte more at a time, the partial image only grows, agrees with the whole decode on the
// rows it has, and is the whole image at the end.
TEST(IncrementalDecode, ByteByByteMatchesTheWholeDecode) {
    for (const char* f :
         {"tall.png", "tall.jpg", "arithmetic.jpg", "interlaced.png", "progressive.jpg", "simple.gif"}) {
        auto all = fixture(f);
        auto whole = cg::decodeImage(all);
        ASSERT_TRUE(whole) << f;
        auto src = cg::ImageSource::createIncremental();
        std::size_t lastRows = 0;
        bool sawPartial = false;
        for (std::size_t n = 1; n <= all->length(); ++n) {
            bool final = n == all->length();
            // Each call passes all the data so far, not just the new byte, and the last call alone
            // is marked final.
            src->updateData(ns::Data::withBytes(all->bytes(), n), final);
            auto image = src->createImageAtIndex(0);
            // Having no image yet is fine at any length but the full one.
            if (!image) {
                ASSERT_FALSE(final) << f;
                continue;
            }
            ASSERT_EQ(image->height(), whole->height()) << f << " at " << n;
            std::size_t rows = rowsDecoded(image);
            // A row once handed out must not disappear when more data comes.
            ASSERT_GE(rows, lastRows) << f << " at " << n;
            lastRows = rows;
            if (!final) {
                sawPartial = sawPartial || rows < whole->height();
                // An image that exists before the end has at least one row; with none decoded the
                // source must return null instead. This also keeps rows - 1 from wrapping below
                // zero.
                ASSERT_GT(rows, 0u) << f << " at " << n;
                std::size_t y = rows - 1;
                // The newest row is the one most likely to be unfinished, so it is the one
                // compared, exactly.
                ASSERT_TRUE(cgtest::near(image->pixel(5, y), whole->pixel(5, y), 0)) << f << " at " << n;
            } else {
                ASSERT_EQ(image->height(), whole->height());
                for (std::size_t y = 0; y < whole->height(); ++y) {
                    for (std::size_t x = 0; x < whole->width(); ++x) {
                        ASSERT_EQ(image->pixel(x, y), whole->pixel(x, y)) << f;
                    }
                }
            }
        }
        // These three files are stored row by row from the top and must be seen partly decoded on
        // the way. The interlaced, progressive and GIF ones must appear complete or not at all.
        bool rowWise =
            std::string(f) == "tall.png" || std::string(f) == "tall.jpg" || std::string(f) == "arithmetic.jpg";
        EXPECT_EQ(sawPartial, rowWise) << f;
    }
}

TEST(Encode, PngRoundTripIsExact) {
    for (const char* f : {"rgb.png", "alpha.png", "transparent.gif"}) {
        auto image = cg::decodeImage(fixture(f));
        ASSERT_TRUE(image);
        auto png = cg::pngRepresentation(image);
        ASSERT_TRUE(png);
        auto back = cg::decodeImage(png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->isOpaque(), image->isOpaque());
        for (std::size_t y = 0; y < image->height(); ++y) {
            for (std::size_t x = 0; x < image->width(); ++x) {
                auto a = image->pixel(x, y), b = back->pixel(x, y);
                // Under zero alpha the colour need not survive, so only the alpha has to match.
                // Other pixels may differ by one level.
                if (a[3] == 0) {
                    EXPECT_EQ(b[3], 0);
                } else {
                    EXPECT_TRUE(cgtest::near(a, b, 1)) << f << " " << x << "," << y;
                }
            }
        }
    }
}

// A picture with an alpha channel it never uses is opaque in fact (the layers count it as hiding what
// is below); one pixel short of opaque is not, and pixels put in place are looked at again.
TEST(Image, OpaqueInFactLooksAtEveryPixel) {
    // Six RGBA pixels that differ between calls just in the alpha of the last one, which a check
    // that stopped early would miss.
    auto straight = [](uint8_t lastAlpha) {
        std::vector<uint8_t> rgba(3 * 2 * 4, 200);
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        rgba.back() = lastAlpha;
        return rgba;
    };
    const uint32_t withAlpha = static_cast<uint32_t>(cg::AlphaInfo::Last);
    struct Case {
        const char* name;
        ns::Ref<cg::Image> image;
        bool opaque, opaqueInFact;
    } cases[] = {
        {"no alpha channel", cg::decodeImage(fixture("rgb.png")), true, true},
        {"alpha channel, every pixel opaque",
         cg::Image::create(3, 2, 8, 32, 12, nullptr, withAlpha, straight(255).data(), 24), false, true},
        {"the last pixel short of opaque",
         cg::Image::create(3, 2, 8, 32, 12, nullptr, withAlpha, straight(254).data(), 24), false, false},
        {"decoded with transparent pixels", cg::decodeImage(fixture("alpha.png")), false, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.image) << c.name;
        EXPECT_EQ(c.image->isOpaque(), c.opaque) << c.name;
        EXPECT_EQ(c.image->isOpaqueInFact(), c.opaqueInFact) << c.name;
    }
    // This image has already been found opaque in fact in the loop above, so a remembered answer
    // would now be wrong: replacing the pixels must cause a new look.
    auto image = cases[1].image;
    ASSERT_TRUE(cg::replaceImagePixels(*image, straight(0).data(), 12, withAlpha, 3, 2));
    EXPECT_FALSE(image->isOpaqueInFact());
}

TEST(Encode, JpegQualityTradesSizeForFidelity) {
    auto image = cg::decodeImage(fixture("tall.png"));
    ASSERT_TRUE(image);
    auto best = cg::jpegRepresentation(image, 1.0), worst = cg::jpegRepresentation(image, 0.0);
    ASSERT_TRUE(best);
    ASSERT_TRUE(worst);
    EXPECT_LT(worst->length(), best->length());
    auto back = cg::decodeImage(best);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 64u);
    EXPECT_PIXEL_NEAR(back, 32, 24, image->pixel(32, 24), 6);
    // Out-of-range and NaN qualities are clamped rather than refused.
    EXPECT_TRUE(cg::jpegRepresentation(image, NAN));
    // A quality above 1 still encodes, whereas a null image gives null.
    EXPECT_TRUE(cg::jpegRepresentation(image, 7));
    EXPECT_FALSE(cg::jpegRepresentation(nullptr, 1));
}

}  // namespace

namespace {

// 32×64 opaque noise: compressed, its rows arrive a few at a time.
ns::Ref<cg::Image> noise() {
    std::vector<uint32_t> words(32 * 64);
    uint32_t x = 12345;
    // A fixed seed makes the noise the same on every run. The multiplication wraps as unsigned
    // arithmetic does, and the shift drops the low bits, the least random ones of such a
    // generator. It also leaves the top byte zero, which the pixel format skips, so the picture
    // still counts as opaque.
    for (auto& w : words) w = (x = x * 1103515245u + 12345u) >> 8;
    return cg::Image::create(32, 64, 8, 32, 32 * 4, cg::ColorSpace::deviceRGB(),
                             static_cast<uint32_t>(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                             reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
}

// A missing pattern fails the test but does not stop it, and the result is then the length of the
// data. The cast in the comparison matters for marker bytes above 0x7f, which are negative where
// char is signed.
std::size_t find(const std::vector<uint8_t>& b, std::string_view what, std::size_t from = 0) {
    auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), what.begin(), what.end(),
                          [](uint8_t a, char c) { return a == static_cast<uint8_t>(c); });
    EXPECT_NE(it, b.end()) << what;
    return static_cast<std::size_t>(it - b.begin());
}

// n must not exceed the length of the data.
std::vector<uint8_t> head(const std::vector<uint8_t>& b, std::size_t n) { return {b.begin(), b.begin() + n}; }

// Takes its own copy, so the caller's bytes stay as they were for the other rows.
std::vector<uint8_t> with(std::vector<uint8_t> b, std::size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

}  // namespace

// Final data that ends early says so, keeps the header's size with the rows not read transparent,
// and damaged data is an error; only data read to its end is complete.
TEST(ImageSource, TellsTruncatedAndDamagedDataFromComplete) {
    using Status = cg::ImageSourceStatus;
    // None means no image, Whole that even the last row is decoded, Partial that the picture
    // starts correctly but its last row is transparent.
    enum Shape { None, Whole, Partial };
    auto png = cg::pngRepresentation(noise())->vector();
    // idat points at the chunk's type; the length stands in the four bytes before it. Reading the
    // lower two suffices below 65536 bytes, and the noise is just 64 rows of 97 bytes, 6208 in
    // all, before compression. The data starts at idat + 4 and its checksum at idat + 4 +
    // idatLength.
    std::size_t idat = find(png, "IDAT"), idatLength = (std::size_t(png[idat - 2]) << 8) | png[idat - 1];
    auto jpg = cg::jpegRepresentation(noise(), 0.9)->vector();
    // The table is searched for from the frame header on, so that a cut inside it comes after the
    // size is known but before any pixel.
    std::size_t sof = find(jpg, "\xff\xc0"), dht = find(jpg, "\xff\xc4", sof), sos = find(jpg, "\xff\xda");
    // Arithmetic-coded: its decoder cannot wait for more data, yet a cut file must read as one.
    auto arith = fixture("arithmetic.jpg")->vector();
    std::size_t arithSos = find(arith, "\xff\xda");
    auto gif = fixture("simple.gif")->vector();
    // Takes off the trailer byte, adds a byte that starts no known GIF record, and puts the
    // trailer back, so the stray record is the one thing wrong.
    auto gifWithStrayRecord = head(gif, gif.size() - 1);
    gifWithStrayRecord.insert(gifWithStrayRecord.end(), {0x99, 0x3b});
    // Status and shape vary independently: a PNG without its 12-byte end chunk is Incomplete yet
    // Whole, while a JPEG cut in its tables is Incomplete with no image. A cut before the size is
    // known is UnexpectedEOF, a cut after it Incomplete. The checksum rows flip one bit with ^ 1,
    // so the new byte is sure to differ.
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        Status status;
        Shape shape;
    } rows[] = {
        {"png whole", png, Status::Complete, Whole},
        {"png cut in the header", head(png, 20), Status::UnexpectedEOF, None},
        {"png cut in the pixel data", head(png, idat + 4 + idatLength / 2), Status::Incomplete, Partial},
        {"png without its end chunk", head(png, png.size() - 12), Status::Incomplete, Whole},
        {"png with a wrong pixel data checksum", with(png, idat + 4 + idatLength, png[idat + 4 + idatLength] ^ 1),
         Status::InvalidData, None},
        {"png with a wrong header checksum", with(png, 29, png[29] ^ 1), Status::InvalidData, None},
        {"jpeg whole", jpg, Status::Complete, Whole},
        {"jpeg cut before its frame header", head(jpg, sof), Status::UnexpectedEOF, None},
        {"jpeg cut in the header after the size", head(jpg, dht + 6), Status::Incomplete, None},
        {"jpeg cut in the scan", head(jpg, sos + (jpg.size() - sos) / 2), Status::Incomplete, Partial},
        // The last rows wait for the bytes after them, which the end marker would have been.
        {"jpeg cut after the last marker", head(jpg, jpg.size() - 2), Status::Incomplete, Partial},
        {"jpeg of an unknown sample precision", with(jpg, sof + 4, 7), Status::InvalidData, None},
        {"arithmetic jpeg whole", arith, Status::Complete, Whole},
        {"arithmetic jpeg cut in the scan", head(arith, arithSos + (arith.size() - arithSos) / 2), Status::Incomplete,
         Partial},
        {"arithmetic jpeg cut after the last marker", head(arith, arith.size() - 2), Status::Incomplete, Partial},
        {"gif whole", gif, Status::Complete, Whole},
        {"gif cut in the header", head(gif, 8), Status::UnexpectedEOF, None},
        {"gif cut in the frame", head(gif, gif.size() / 2), Status::Incomplete, None},
        {"gif without its trailer", head(gif, gif.size() - 1), Status::Incomplete, Whole},
        {"gif with a record of no known type", gifWithStrayRecord, Status::InvalidData, None},
    };
    for (const auto& r : rows) {
        std::string name = r.name;
        // The start of a row's name selects the intact file to compare with, and any other name
        // falls to the GIF, so a new row must be named after its format.
        auto whole = cg::decodeImage(ns::Data::make(name.starts_with("png")          ? png
                                                    : name.starts_with("jpeg")       ? jpg
                                                    : name.starts_with("arithmetic") ? arith
                                                                                     : gif));
        ASSERT_TRUE(whole) << r.name;
        auto src = cg::ImageSource::createWithData(ns::Data::make(r.bytes));
        EXPECT_EQ(src->status(), r.status) << r.name;
        auto image = src->createImageAtIndex(0);
        // Asked again because decoding could come upon the damage later than the first look did;
        // the status must be right from the start and stay so.
        EXPECT_EQ(src->status(), r.status) << r.name << " after decoding";
        ASSERT_EQ(image != nullptr, r.shape != None) << r.name;
        if (r.status == Status::Incomplete) {
            // The incremental path reports the same bytes, not yet final, alike.
            auto incremental = cg::ImageSource::createIncremental();
            incremental->updateData(ns::Data::make(r.bytes), false);
            EXPECT_EQ(incremental->status(), Status::Incomplete) << r.name;
        }
        // Rows of shape None are done here, as the check above has settled that no image is due.
        if (!image) continue;
        ASSERT_EQ(image->width(), whole->width()) << r.name;
        ASSERT_EQ(image->height(), whole->height()) << r.name;
        std::size_t last = whole->height() - 1;
        EXPECT_EQ(image->pixel(3, 0), whole->pixel(3, 0)) << r.name;
        if (r.shape == Whole) {
            EXPECT_EQ(image->pixel(3, last), whole->pixel(3, last)) << r.name;
        } else {
            std::size_t decoded = rowsDecoded(image);
            EXPECT_GT(decoded, 0u) << r.name;
            EXPECT_LT(decoded, whole->height()) << r.name;
            // Rows that were not read are zero in colour as well as in alpha.
            EXPECT_EQ(image->pixel(3, last), (cg::RGBA8{0, 0, 0, 0})) << r.name;
        }
    }
}

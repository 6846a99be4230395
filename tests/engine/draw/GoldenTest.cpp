// Scenes that exercise every drawing primitive, compared exactly with the reference images in
// tests/golden/engine/. scripts/regen-engine-goldens.sh rewrites the references on purpose (after the
// properties checked in the other drawing tests still hold and the new images were looked at).
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/draw/DrawFixture.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;

namespace {

std::string GoldenPath(const std::string& name) { return td::sourceDir() + "/tests/golden/engine/" + name + ".png"; }

// RGBA rows: 0xAARRGGBB words become R, G, B, A bytes.
bool WritePng(const std::string& path, Canvas& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_init_io(p, f);
    png_set_IHDR(p, info, png_uint_32(c.W()), png_uint_32(c.H()), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<uint8_t> row(size_t(c.W()) * 4);
    for (int y = 0; y < c.H(); ++y) {
        for (int x = 0; x < c.W(); ++x) {
            uint32_t v = c.At(x, y);
            row[size_t(x) * 4 + 0] = uint8_t(v >> 16), row[size_t(x) * 4 + 1] = uint8_t(v >> 8);
            row[size_t(x) * 4 + 2] = uint8_t(v), row[size_t(x) * 4 + 3] = uint8_t(v >> 24);
        }
        png_write_row(p, row.data());
    }
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return std::fclose(f) == 0;
}

// The reference read with libpng's simplified reader (independent of the engine's decoder).
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    pixels->resize(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) return false;
    *w = int(image.width), *h = int(image.height);
    return true;
}

void CompareWithGolden(const std::string& name, Canvas& c) {
    if (std::getenv("TD_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePng(GoldenPath(name), c));
        return;
    }
    int w = 0, h = 0;
    std::vector<uint32_t> want;
    ASSERT_TRUE(ReadPng(GoldenPath(name), &w, &h, &want)) << "missing reference " << GoldenPath(name);
    ASSERT_EQ(w, c.W());
    ASSERT_EQ(h, c.H());
    std::vector<uint32_t> got = c.Pixels();
    int differing = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && differing++ == 0) firstX = int(i % size_t(w)), firstY = int(i / size_t(w));
    if (differing) {
        std::string actual = ::testing::TempDir() + name + ".actual.png";
        WritePng(actual, c);
        ADD_FAILURE() << name << ": " << differing << " pixels differ, first at " << firstX << "," << firstY
                      << "; this run's image is " << actual;
    }
}

_VPoint Pt(int x, int y) { return {x, y}; }

}  // namespace

// The worked example of the line rasteriser and the dotted patterns, enlarged by nothing.
TEST(Golden, WorkedExamples) {
    Canvas c(12, 10);
    RasterLine(c.dc, 0, 0, 4, 1, 0xFFFFFFFF);
    RasterLine(c.dc, 2, 3, 5, 3, 0xFFFFFFFF);
    RasterDottedLine(c.dc, 0, 5, 6, 5, 0xFFFFFFFF);
    RasterDottedLine(c.dc, 8, 0, 8, 7, 0xFFFFFFFF);
    RasterLine(c.dc, 6, 6, 11, 9, 0xFF00FF00);
    CompareWithGolden("worked_examples", c);
}

TEST(Golden, Lines) {
    Canvas c(128, 128, 0xFF101820);
    for (int k = 0; k < 24; ++k) {
        double a = k * M_PI / 12;
        int x = 64 + int(std::lround(58 * std::cos(a))), y = 64 + int(std::lround(58 * std::sin(a)));
        uint32_t colour = 0xFF000000u | uint32_t(80 + k * 7) << 16 | uint32_t(255 - k * 9) << 8 | 0xC0;
        RasterLine(c.dc, 64, 64, x, y, colour);
    }
    RasterDottedLine(c.dc, 2, 2, 125, 2, 0xFFFFFF00);
    RasterDottedLine(c.dc, 2, 4, 2, 125, 0xFFFFFF00);
    RasterDottedLine(c.dc, 6, 6, 40, 30, 0xFFFF8000);
    // Far outside the bitmap: only the visible stretch is drawn (fixed point and float clippers).
    RasterLine(c.dc, -100000, 110, 100000, 100, 0xFFFF4040);
    RasterLine(c.dc, 20, -50000, 30, 50000, 0xFF40FF40);
    RasterLine(c.dc, -300, -200, 1000, 600, 0xFF4040FF);
    // A smaller clip rectangle protects its outside, neighbours included.
    c.dc->clip = {90, 90, 120, 120};
    RasterLine(c.dc, 80, 95, 127, 115, 0xFFFFFFFF);
    CompareWithGolden("lines", c);
}

TEST(Golden, Polygons) {
    Canvas c(160, 120, 0xFF202020);
    c.UsePen(VPS_NULL, 1, 0);
    auto fill = [&](uint32_t colour, std::vector<_VPoint> pts, int opacity = 255) {
        c.UseBrush(VBS_SOLID, colour);
        Polygon(c.dc, pts.data(), int(pts.size()), opacity);
    };
    fill(0xFF3080FF, {Pt(5, 5), Pt(35, 5), Pt(35, 25), Pt(5, 25)});  // aligned rectangle
    fill(0xFFFF8030, {Pt(45, 5), Pt(75, 12), Pt(52, 38)});
    // Five-pointed star: the centre has winding 2, clamped to full.
    std::vector<_VPoint> star;
    for (int k = 0; k < 5; ++k) {
        double a = -M_PI / 2 + k * 4 * M_PI / 5;
        star.push_back(Pt(115 + int(std::lround(25 * std::cos(a))), 30 + int(std::lround(25 * std::sin(a)))));
    }
    fill(0xFFFFE040, star);
    // A square with a hole of opposite winding, and two overlapping opposite squares that cancel.
    fill(0xFF40C060, {Pt(5, 45), Pt(45, 45), Pt(45, 85), Pt(5, 85), Pt(5, 45), Pt(15, 55), Pt(15, 75), Pt(35, 75),
                      Pt(35, 55), Pt(15, 55)});
    fill(0xFFC040C0, {Pt(55, 45), Pt(85, 45), Pt(85, 75), Pt(55, 75), Pt(55, 45), Pt(70, 55), Pt(70, 85), Pt(100, 85),
                      Pt(100, 55), Pt(70, 55)});
    // Half opacity over the others, and a ring reaching far beyond the 24.8 range.
    fill(0xFFFFFFFF, {Pt(20, 30), Pt(140, 60), Pt(60, 110)}, 128);
    fill(0xFF00C0C0, {Pt(110, 90), Pt(2000000000, 95), Pt(110, 118)});
    CompareWithGolden("polygons", c);
}

TEST(Golden, StrokesAndEllipses) {
    Canvas c(160, 120, 0xFFF0F0F0);
    std::vector<_VPoint> zig = {Pt(10, 20), Pt(40, 50), Pt(70, 15), Pt(100, 50), Pt(100, 50), Pt(150, 20)};
    DrawThickPolyline(c.dc, zig.data(), int(zig.size()), 2, 0xFF000080, 255);
    for (auto& p : zig) p.y += 35;
    DrawThickPolyline(c.dc, zig.data(), int(zig.size()), 5, 0xFF008000, 255);
    std::vector<_VPoint> turn = {Pt(10, 100), Pt(60, 100), Pt(30, 75)};
    DrawThickPolyline(c.dc, turn.data(), int(turn.size()), 9, 0xFF800000, 160);
    c.UseBrush(VBS_SOLID, 0xFFFFC000);
    c.UsePen(VPS_SOLID, 3, 0xFF402000);
    Ellipse(c.dc, {80, 70, 150, 112});
    c.UseBrush(VBS_NULL, 0);
    c.UsePen(VPS_SOLID, 1, 0xFF0000FF);
    Ellipse(c.dc, {70, 62, 158, 118});
    c.UseBrush(VBS_SOLID, 0xFF00A0FF);
    c.UsePen(VPS_NULL, 1, 0);
    Ellipse(c.dc, {120, 2, 158, 40}, 128);
    CompareWithGolden("strokes", c);
}

TEST(Golden, Blits) {
    Canvas c(128, 96, 0xFF303030);
    // An 8 x 8 source: checker of two colours with a gradient, and an alpha plane fading left to right.
    std::vector<uint32_t> px(64);
    std::vector<uint8_t> alpha(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool dark = (x + y) % 2;
            px[size_t(y * 8 + x)] =
                0xFF000000u | uint32_t(dark ? 40 : 220) << 16 | uint32_t(x * 30) << 8 | uint32_t(y * 30);
            alpha[size_t(y * 8 + x)] = uint8_t(x * 36);
        }
    tagVBitmap* plain = CreateBitmap(8, 8, 32, px.data());
    tagVBitmap* masked = CreateBitmapEx(8, 8, 32, px.data(), alpha.data());
    BitBlt(c.dc, 2, 2, 8, 8, plain, 0, 0, SRCCOPY);
    BitBlt(c.dc, -3, 14, 8, 8, plain, 0, 0, SRCCOPY);   // cut at the left edge
    BitBlt(c.dc, 124, 90, 8, 8, plain, 0, 0, SRCCOPY);  // cut at the bottom right
    BitBlt(c.dc, 14, 2, 8, 8, masked, 0, 0, SRCCOPY);   // through the alpha plane
    StretchBlt(c.dc, 30, 2, 40, 24, plain, 0, 0, 8, 8, SRCCOPY);
    StretchBlt(c.dc, 74, 2, 5, 3, plain, 0, 0, 8, 8, SRCCOPY);
    StretchBlt(c.dc, 30, 30, 60, 60, masked, 0, 0, 8, 8, SRCCOPY);
    StretchBlt(c.dc, 95, 30, 40, 40, plain, -4, 0, 8, 8, SRCCOPY);  // source partly off its left edge
    CompareWithGolden("blits", c);
    DeleteBitmap(plain);
    DeleteBitmap(masked);
}

// One-pixel and dotted lines, and the region-code clipping that feeds them.
#include <map>
#include <utility>

#include "tests/engine/draw/DrawFixture.h"

using namespace zazengine;

namespace {

using PixelMap = std::map<std::pair<int, int>, uint32_t>;

// Every pixel of the canvas: the listed ones with their value, all others still black.
void ExpectPixels(Canvas& c, const PixelMap& expected) {
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) {
            auto it = expected.find({x, y});
            // A pixel missing from the map must still be opaque black, so a stray write anywhere
            // on the canvas fails, and an empty map demands an untouched canvas.
            uint32_t want = it == expected.end() ? 0xFF000000u : it->second;
            EXPECT_EQ(c.At(x, y), want) << "pixel " << x << "," << y;
        }
}

// Expected grey for white drawn over black at a weight out of 1024. The shift truncates: 1024
// gives 255, 768 gives 191, 512 gives 127 and 256 gives 63, so the two shares of a split step add
// up to 254, not 255.
uint32_t W(uint32_t weight) { return Grey((255 * weight) >> 10); }

}  // namespace

// A sloped line shares each step between two neighbouring pixels. From (0, 0) to (4, 1) the minor
// axis advances 1024 / 4 = 256 per step, so at x = 1 row 1 gets 256 and row 0 the remaining 768.
// Swapping the ends must give the same pixels, and the steep case is the same table with x and y
// exchanged.
TEST(RasterLine, WorkedExamples) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        PixelMap pixels;
    } cases[] = {
        {"horizontal", 2, 5, 5, 5, {{{2, 5}, W(1024)}, {{3, 5}, W(1024)}, {{4, 5}, W(1024)}, {{5, 5}, W(1024)}}},
        {"45 degrees", 1, 1, 4, 4, {{{1, 1}, W(1024)}, {{2, 2}, W(1024)}, {{3, 3}, W(1024)}, {{4, 4}, W(1024)}}},
        {"45 degrees rising", 1, 4, 4, 1, {{{1, 4}, W(1024)}, {{2, 3}, W(1024)}, {{3, 2}, W(1024)}, {{4, 1}, W(1024)}}},
        {"shallow (s = 256)",
         0,
         0,
         4,
         1,
         {{{0, 0}, W(1024)},
          {{1, 1}, W(256)},
          {{1, 0}, W(768)},
          {{2, 0}, W(512)},
          {{2, 1}, W(512)},
          {{3, 0}, W(256)},
          {{3, 1}, W(768)},
          {{4, 1}, W(1024)}}},
        {"given right to left",
         4,
         1,
         0,
         0,
         {{{0, 0}, W(1024)},
          {{1, 1}, W(256)},
          {{1, 0}, W(768)},
          {{2, 0}, W(512)},
          {{2, 1}, W(512)},
          {{3, 0}, W(256)},
          {{3, 1}, W(768)},
          {{4, 1}, W(1024)}}},
        {"steep: minor axis is x",
         0,
         0,
         1,
         4,
         {{{0, 0}, W(1024)},
          {{1, 1}, W(256)},
          {{0, 1}, W(768)},
          {{0, 2}, W(512)},
          {{1, 2}, W(512)},
          {{0, 3}, W(256)},
          {{1, 3}, W(768)},
          {{1, 4}, W(1024)}}},
        {"coinciding ends draw the point and its right neighbour", 3, 3, 3, 3, {{{3, 3}, W(1024)}, {{4, 3}, W(1024)}}},
        {"entirely left of the bitmap", -10, 2, -3, 5, {}},
        {"entirely below the bitmap", 1, 9, 6, 12, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(8, 8);
        RasterLine(c.dc, k.x1, k.y1, k.x2, k.y2, 0xFFFFFFFF);
        ExpectPixels(c, k.pixels);
    }
}

TEST(RasterLine, PenAlphaIsIgnoredAndWrittenPixelsAreOpaque) {
    // The background has alpha 0, so the 0xFF alpha expected below can only come from the line
    // itself.
    Canvas c(4, 1, 0x00000000);
    RasterLine(c.dc, 0, 0, 3, 0, 0x40FF8000);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, 0), 0xFFFF8000u);
}

TEST(RasterLine, EndAtBitmapWidthIsClippedButThatColumnNeverWritten) {
    Canvas c(6, 2);
    RasterLine(c.dc, 0, 0, 6, 0, 0xFFFFFFFF);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(c.At(x, 0), W(1024));
    // With rows packed back to back, a write at x = 6 of row 0 would land on this pixel.
    EXPECT_EQ(c.At(0, 1), 0xFF000000u);
}

TEST(RasterLine, ClipRectangleProtectsNeighboursToo) {
    Canvas c(8, 8);
    // Right and bottom are exclusive, so columns and rows 2 to 5 may change. The first line passes
    // x = 4 at y = 1.7, between rows 1 and 2: only its row 2 share may be drawn.
    c.dc->clip = {2, 2, 6, 6};
    RasterLine(c.dc, 0, 0, 7, 3, 0xFFFFFFFF);
    RasterLine(c.dc, 0, 7, 7, 0, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (x < 2 || x >= 6 || y < 2 || y >= 6) {
                EXPECT_EQ(c.At(x, y), 0xFF000000u) << x << "," << y;
            }
    // This point lies on the second line (x + y = 7) and inside the clip, so the test cannot pass
    // by drawing nothing.
    EXPECT_NE(c.At(3, 4), 0xFF000000u);
}

TEST(RasterLine, FarOutsideSegmentsDrawOnlyTheirVisiblePart) {
    // Ends far beyond the 2046-pixel fixed-point range take the float clipper.
    Canvas c(32, 32);
    // The ends are 4,000,000,000 apart, more than a 32-bit int holds.
    RasterLine(c.dc, -2000000000, 16, 2000000000, 16, 0xFFFFFFFF);
    RasterLine(c.dc, 5, -2000000000, 5, 2000000000, 0xFFFFFFFF);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(c.At(x, 16), W(1024)) << x;
    for (int y = 0; y < 32; ++y) EXPECT_EQ(c.At(5, y), W(1024)) << y;
    EXPECT_EQ(c.At(0, 0), 0xFF000000u);
}

// The vertical line is 7 steps long, not a multiple of 3, which shows where counting starts: rows
// 7, 4 and 1 are lit and row 0 stays dark.
TEST(RasterDottedLine, DrawsEveryThirdStep) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        PixelMap pixels;
    } cases[] = {
        {"horizontal counts from the start", 0, 0, 6, 0, {{{0, 0}, W(1024)}, {{3, 0}, W(1024)}, {{6, 0}, W(1024)}}},
        {"vertical counts down to the end", 0, 0, 0, 7, {{{0, 1}, W(1024)}, {{0, 4}, W(1024)}, {{0, 7}, W(1024)}}},
        {"coinciding ends draw the point only", 2, 2, 2, 2, {{{2, 2}, W(1024)}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(8, 8);
        RasterDottedLine(c.dc, k.x1, k.y1, k.x2, k.y2, 0xFFFFFFFF);
        ExpectPixels(c, k.pixels);
    }
}

// The box includes its right and bottom edges, 320 and 480. At slope 7.5 the first case enters y =
// 0 at x = -100 + 3000 / 7.5 = 300 and leaves x = 320 at y = -3000 + 420 x 7.5 = 150. The last
// case has one end left of the box and the other above it, so no shared side rejects it at once;
// it crosses x = 0 at y = -5.
TEST(ClipLine, RegionCodeClipping) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        int result;
        _VPoint a, b;
    } cases[] = {
        {"float path, slope 7.5", -100, -3000, 700, 3000, 1, {300, 0}, {320, 150}},
        {"inside stays", 10, 20, 30, 40, 1, {10, 20}, {30, 40}},
        {"on the box edge is inside", 0, 0, 320, 480, 1, {0, 0}, {320, 480}},
        {"both left", -5, 0, -1, 100, 0, {}, {}},
        {"both below", 0, 500, 300, 481, 0, {}, {}},
        {"vertical through", 7, -50, 7, 600, 1, {7, 0}, {7, 480}},
        {"fixed point left edge", -10, 0, 10, 20, 1, {0, 10}, {10, 20}},
        {"misses the corner", -10, 5, 5, -10, 0, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starting values outside the box, so an output left unwritten cannot match an expected
        // point.
        _VPoint a{-1, -1}, b{-1, -1};
        ASSERT_EQ(ClipLine(0, 0, 320, 480, k.x1, k.y1, k.x2, k.y2, &a, &b), k.result);
        // For a rejected line only the result is checked, not the output points.
        if (!k.result) continue;
        EXPECT_EQ(a.x, k.a.x);
        EXPECT_EQ(a.y, k.a.y);
        EXPECT_EQ(b.x, k.b.x);
        EXPECT_EQ(b.y, k.b.y);
    }
}

TEST(DrawLine, PenDecidesTheRasteriser) {
    struct Case {
        const char* name;
        int style, width;
        int lit;  // pixels changed on a horizontal line from (1, 4) to (7, 4)
    } cases[] = {
        {"solid width 1", VPS_SOLID, 1, 7},
        {"dotted whatever the width", VPS_DOT, 4, 3},
        {"null pen", VPS_NULL, 1, 0},
        {"unknown style", 3, 1, 0},
        {"thick solid covers rows around the line", VPS_SOLID, 3, 7 * 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(10, 10);
        c.UsePen(k.style, k.width, 0xFFFFFFFF);
        MoveTo(c.dc, 1, 4);
        LineTo(c.dc, 7, 4);
        // The current position must move to the line's end for every pen, including those that
        // draw nothing.
        EXPECT_EQ(c.dc->current.x, 7);
        int lit = 0, full = 0;
        for (uint32_t p : c.Pixels()) lit += p != 0xFF000000u, full += p == 0xFFFFFFFFu;
        // A thick stroke may light more than 7 x 3 pixels, so only a minimum of fully white ones
        // is required. The other pens are counted exactly: dots from x = 1 to 7 fall on 1, 4 and
        // 7.
        if (k.width > 1 && k.style == VPS_SOLID) {
            EXPECT_GE(full, k.lit);
        } else
            EXPECT_EQ(lit, k.lit);
    }
}

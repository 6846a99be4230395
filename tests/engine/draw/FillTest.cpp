// Anti-aliased polygon filling, thick outlines and ellipses.
#include <cmath>
#include <vector>

#include "tests/engine/draw/DrawFixture.h"

using namespace zazengine;

namespace {

// Sum of white coverage over the canvas, in pixels (255 per full pixel).
double CoveredPixels(Canvas& c) {
    double sum = 0;
    for (uint32_t p : c.Pixels()) sum += double(p & 0xFF) / 255.0;
    return sum;
}

int Fill(Canvas& c, std::vector<_VPoint> pts, uint32_t colour = 0xFFFFFFFF, int opacity = 255) {
    for (auto& p : pts) p.x *= 256, p.y *= 256;
    return FillPolygonAA(c.dc, pts.data(), int(pts.size()), colour, opacity);
}

}  // namespace

TEST(FillPolygonAA, AlignedRectangleIsExact) {
    Canvas c(12, 10);
    ASSERT_EQ(Fill(c, {{2, 3}, {9, 3}, {9, 8}, {2, 8}}, 0xFF336699), 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
            EXPECT_EQ(c.At(x, y), inside ? 0xFF336699u : 0xFF000000u) << x << "," << y;
        }
}

TEST(FillPolygonAA, OpacityAndHalfCoverage) {
    struct Case {
        const char* name;
        int opacity;
        uint32_t inside;
    } cases[] = {
        {"opacity 0 draws nothing", 0, 0xFF000000},
        {"opacity 255 writes the colour unchanged", 255, 0xFFFFFFFF},
        {"opacity 128: coverage 128, (255 x 128) >> 8 per channel", 128, Grey(127)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(4, 4);
        Fill(c, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 0xFFFFFFFF, k.opacity);
        EXPECT_EQ(c.At(1, 1), k.inside);
    }
    // A rectangle edge through the middle of a pixel column covers it by half.
    Canvas c(4, 2);
    std::vector<_VPoint> half = {{0, 0}, {2 * 256 + 128, 0}, {2 * 256 + 128, 512}, {0, 512}};
    FillPolygonAA(c.dc, half.data(), 4, 0xFFFFFFFF, 255);
    EXPECT_EQ(c.At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(2, 0), Grey(127));  // coverage 128 blended: (255 x 128) >> 8
    EXPECT_EQ(c.At(3, 0), 0xFF000000u);
}

TEST(FillPolygonAA, RingOutsideTheClipBoxChangesNothing) {
    Canvas c(8, 8, 0xFF123456);
    EXPECT_EQ(Fill(c, {{20, 20}, {30, 20}, {30, 30}}), 0);
    c.dc->clip = {0, 0, 4, 4};
    EXPECT_EQ(Fill(c, {{5, 5}, {7, 5}, {7, 7}}), 0);
    for (uint32_t p : c.Pixels()) EXPECT_EQ(p, 0xFF123456u);
}

TEST(FillPolygonAA, OppositeRingsCancelWhereTheyOverlap) {
    // One ring of two squares: the first clockwise, the second (overlapping it) counter-clockwise.
    Canvas c(12, 8);
    std::vector<_VPoint> ring = {{1, 1}, {7, 1}, {7, 7}, {1, 7}, {1, 1}, {4, 1}, {4, 7}, {10, 7}, {10, 1}, {4, 1}};
    for (auto& p : ring) p.x *= 256, p.y *= 256;
    FillPolygonAA(c.dc, ring.data(), int(ring.size()), 0xFFFFFFFF, 255);
    for (int y = 1; y < 7; ++y) {
        for (int x = 1; x < 4; ++x) EXPECT_EQ(c.At(x, y), 0xFFFFFFFFu) << x << "," << y;
        for (int x = 4; x < 7; ++x) EXPECT_EQ(c.At(x, y), 0xFF000000u) << x << "," << y;
        for (int x = 7; x < 10; ++x) EXPECT_EQ(c.At(x, y), 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST(FillPolygonAA, HoleByOppositeWinding) {
    Canvas c(10, 10);
    std::vector<_VPoint> ring = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}};
    for (auto& p : ring) p.x *= 256, p.y *= 256;
    FillPolygonAA(c.dc, ring.data(), int(ring.size()), 0xFFFFFFFF, 255);
    EXPECT_EQ(c.At(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(5, 5), 0xFF000000u);
    EXPECT_EQ(c.At(8, 8), 0xFFFFFFFFu);
    EXPECT_NEAR(CoveredPixels(c), 64 - 16, 0.01);
}

TEST(FillPolygonAA, CoverageTotalsMatchArea) {
    struct Case {
        const char* name;
        std::vector<_VPoint> pts;  // in 24.8
        double area;
    } cases[] = {
        {"right triangle", {{256, 256}, {256 * 17, 256}, {256, 256 * 13}}, 16 * 12 / 2.0},
        {"thin sliver", {{0, 512}, {256 * 30, 600}, {256 * 30, 700}}, 30 * (100.0 / 256) / 2},
        {"diamond off the grid", {{2000, 100}, {3900, 2000}, {2000, 3900}, {100, 2000}}, 2 * 1900.0 * 1900 / 65536},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(32, 32);
        FillPolygonAA(c.dc, k.pts.data(), int(k.pts.size()), 0xFFFFFFFF, 255);
        // Each pixel loses under 1/255 to truncation in the blend.
        EXPECT_NEAR(CoveredPixels(c), k.area, 0.02 * k.area + 1.0);
    }
}

TEST(FillPolygonAA, RingEnclosingTheClipBoxFillsIt) {
    Canvas c(16, 16);
    c.dc->clip = {2, 3, 14, 12};
    Fill(c, {{-100, -50}, {300, -60}, {310, 400}, {-90, 410}});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inClip = x >= 2 && x < 14 && y >= 3 && y < 12;
            EXPECT_EQ(c.At(x, y), inClip ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST(FillPolygonAA, VerticesNearTheIntegerLimitsDrawTheVisiblePart) {
    // Pixel coordinates beyond +-8,388,607 overflow 32-bit 24.8; Polygon keeps them in 64 bits.
    Canvas c(16, 16);
    c.UseBrush(VBS_SOLID, 0xFFFFFFFF);
    c.UsePen(VPS_NULL, 1, 0);
    _VPoint huge[] = {
        {-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}};
    ASSERT_EQ(Polygon(c.dc, huge, 4), 1);
    for (uint32_t p : c.Pixels()) EXPECT_EQ(p, 0xFFFFFFFFu);

    // A triangle whose far vertex lies 2e9 pixels away: its on-screen edge is x = 8 exactly.
    Canvas d(16, 16);
    d.UseBrush(VBS_SOLID, 0xFFFFFFFF);
    d.UsePen(VPS_NULL, 1, 0);
    _VPoint far[] = {{8, -2000000000}, {8, 2000000000}, {2000000000, 0}};
    Polygon(d.dc, far, 3);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(d.At(7, y), 0xFF000000u) << y;
        EXPECT_EQ(d.At(8, y), 0xFFFFFFFFu) << y;
        EXPECT_EQ(d.At(15, y), 0xFFFFFFFFu) << y;
    }
}

TEST(FillPolygonAA, RowsWithMoreEdgesThanTwiceTheWidthStayExact) {
    // A comb of 1-pixel teeth walked twice: each row crosses 4 x width edges. Overlap counts 2, clamped.
    const int w = 64;
    std::vector<_VPoint> ring;
    for (int pass = 0; pass < 2; ++pass)
        for (int x = 0; x < w; x += 2) {
            ring.push_back({x * 256, 0});
            ring.push_back({x * 256, 8 * 256});
            ring.push_back({(x + 1) * 256, 8 * 256});
            ring.push_back({(x + 1) * 256, 0});
        }
    Canvas c(w, 8);
    FillPolygonAA(c.dc, ring.data(), int(ring.size()), 0xFFFFFFFF, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(c.At(x, y), x % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
}

TEST(Polygon, BrushAndPenChooseFillAndOutline) {
    struct Case {
        const char* name;
        int brushStyle, penStyle;
        int result;
        bool inside, outline;
    } cases[] = {
        {"both", VBS_SOLID, VPS_SOLID, 1, true, true},
        {"null brush only outlines", VBS_NULL, VPS_SOLID, 1, false, true},
        {"null pen only fills", VBS_SOLID, VPS_NULL, 1, true, false},
        {"both null draw nothing", VBS_NULL, VPS_NULL, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(12, 12);
        c.UseBrush(k.brushStyle, 0xFF00FF00);
        c.UsePen(k.penStyle, 1, 0xFFFF0000);
        _VPoint square[] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}};
        EXPECT_EQ(Polygon(c.dc, square, 4), k.result);
        EXPECT_EQ(c.At(5, 5), k.inside ? 0xFF00FF00u : 0xFF000000u);
        EXPECT_EQ(c.At(5, 2), k.outline ? 0xFFFF0000u : (k.inside ? 0xFF00FF00u : 0xFF000000u));
    }
}

TEST(Ellipse, RadiusZeroDrawsNothingAndOutlinesAreThin) {
    Canvas c(40, 40);
    c.UseBrush(VBS_SOLID, 0xFFFFFFFF);
    EXPECT_EQ(Ellipse(c.dc, {10, 10, 10, 30}), 0);
    EXPECT_EQ(Ellipse(c.dc, {10, 10, 11, 30}), 0);  // |right - left| / 2 is 0
    for (uint32_t p : c.Pixels()) EXPECT_EQ(p, 0xFF000000u);

    // Outline only, pen of width 1: half a pixel on each side of the ring.
    c.UseBrush(VBS_NULL, 0);
    c.UsePen(VPS_SOLID, 1, 0xFFFFFFFF);
    ASSERT_EQ(Ellipse(c.dc, {4, 4, 36, 36}), 1);
    EXPECT_EQ(c.At(20, 20), 0xFF000000u);
    // Coverage of the stroke is about its length: 2 pi r x 1 pixel.
    EXPECT_NEAR(CoveredPixels(c), 2 * M_PI * 16, 6.0);
}

TEST(Ellipse, FilledCircleIsSymmetricAndCoversItsArea) {
    Canvas c(64, 64);
    c.UseBrush(VBS_SOLID, 0xFFFFFFFF);
    c.UsePen(VPS_NULL, 1, 0);
    ASSERT_EQ(Ellipse(c.dc, {2, 2, 62, 62}), 1);
    EXPECT_NEAR(CoveredPixels(c), M_PI * 30 * 30, 0.01 * M_PI * 900);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Mirror images differ by at most the rounding of the ring's single-precision points.
            int a = int(c.At(x, y) & 0xFF), b = int(c.At(63 - x, y) & 0xFF), d = int(c.At(x, 63 - y) & 0xFF);
            EXPECT_NEAR(a, b, 12) << x << "," << y;
            EXPECT_NEAR(a, d, 12) << x << "," << y;
        }
    // A huge ellipse draws (500 points) and covers the whole small canvas.
    Canvas h(8, 8);
    h.UseBrush(VBS_SOLID, 0xFFFFFFFF);
    h.UsePen(VPS_NULL, 1, 0);
    ASSERT_EQ(Ellipse(h.dc, {-100000, -100000, 100000, 100000}), 1);
    for (uint32_t p : h.Pixels()) EXPECT_EQ(p, 0xFFFFFFFFu);
}

TEST(DrawThickPolyline, CoversTheStrokeArea) {
    struct Case {
        const char* name;
        std::vector<_VPoint> pts;
        int width;
        double length;
    } cases[] = {
        {"horizontal", {{10, 20}, {50, 20}}, 4, 40},
        {"diagonal", {{10, 10}, {40, 40}}, 6, 30 * M_SQRT2},
        {"right-angle join", {{10, 10}, {40, 10}, {40, 40}}, 4, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(64, 64);
        DrawThickPolyline(c.dc, k.pts.data(), int(k.pts.size()), k.width, 0xFFFFFFFF, 255);
        double half = (k.width + 1) >> 1;
        // Body plus two round-ish caps (about a half-width disc); the join adds little.
        double expected = k.length * 2 * half + M_PI * half * half;
        EXPECT_NEAR(CoveredPixels(c), expected, 0.12 * expected);
    }
    // Points that coincide in whole pixels collapse; one remaining point draws nothing.
    Canvas c(8, 8);
    _VPoint same[] = {{3, 3}, {3, 3}, {3, 3}};
    EXPECT_EQ(DrawThickPolyline(c.dc, same, 3, 5, 0xFFFFFFFF, 255), 0);
    for (uint32_t p : c.Pixels()) EXPECT_EQ(p, 0xFF000000u);
}

TEST(FillPolygonAA, MillionVertexRing) {
    // A circle of radius 20 as a million points in 24.8: many edges per cell, area still right.
    const int n = 1000000;
    std::vector<_VPoint> ring(n);
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        ring[size_t(i)] = {int(std::lround((32 + 20 * std::cos(a)) * 256)),
                           int(std::lround((32 + 20 * std::sin(a)) * 256))};
    }
    Canvas c(64, 64);
    ASSERT_EQ(FillPolygonAA(c.dc, ring.data(), n, 0xFFFFFFFF, 255), 1);
    EXPECT_NEAR(CoveredPixels(c), M_PI * 400, 0.01 * M_PI * 400);
    EXPECT_EQ(c.At(32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(2, 2), 0xFF000000u);
}

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/map/MapEntry.h"
#include "engine/map/MapStatus.h"

using namespace zazengine;

namespace {

// A 320 x 480 window at (10, 20), level 10 (256 units a pixel, tiles of 65,536 units): 3 x 3 tiles.
MapStatus statusAt(int32_t cx, int32_t cy, int level = 10) {
    MapStatus s{};
    s.level = level;
    s.unitsPerPixel = GetUnitsPerPixel(level);
    s.screenWidth = 320;
    s.screenHeight = 480;
    s.windowRect = {10, 20, 330, 500};
    s.centre = {cx, cy};
    UpdateMapStatus(s, 320 / 256 + 2, 480 / 256 + 2);
    s.UpdatePixelOffset();
    return s;
}

// The view bounds a move sets before it asks whether the grid must be rebuilt.
void panTo(MapStatus& s, int32_t cx, int32_t cy) {
    s.centre = {cx, cy};
    int32_t u = s.unitsPerPixel;
    s.viewBound = {cx - u * (s.screenWidth / 2), cy + u * (s.screenHeight / 2), cx + u * (s.screenWidth / 2),
                   cy - u * (s.screenHeight / 2)};
}

constexpr int32_t T = 65536;

}  // namespace

TEST(MapStatus, UnitsPerPixelAndTileIndices) {
    EXPECT_EQ(GetUnitsPerPixel(18), 1);
    EXPECT_EQ(GetUnitsPerPixel(10), 256);
    EXPECT_EQ(GetUnitsPerPixel(3), 32768);
    struct Case {
        int32_t edge, index;
    };
    for (const Case& c : {Case{0, 0}, Case{T - 1, 0}, Case{T, 1}, Case{-1, -1}, Case{-T, -2}, Case{-T - 1, -2},
                          Case{INT32_MIN, INT32_MIN / T - 1}}) {
        EXPECT_EQ(TileIndexOf(c.edge, T), c.index) << c.edge;
    }
}

TEST(MapStatus, UpdateComputesViewGridAndOffset) {
    MapStatus s = statusAt(100000, 200000);
    EXPECT_EQ(s.viewBound.left, 100000 - 160 * 256);
    EXPECT_EQ(s.viewBound.top, 200000 + 240 * 256);
    EXPECT_EQ(s.viewBound.right, 100000 + 160 * 256);
    EXPECT_EQ(s.viewBound.bottom, 200000 - 240 * 256);
    EXPECT_EQ(s.gridColumn, 0);  // left 59,040
    EXPECT_EQ(s.gridRow, 3);     // top 261,440
    EXPECT_EQ(s.gridBound.left, 0);
    EXPECT_EQ(s.gridBound.right, 3 * T);
    EXPECT_EQ(s.gridBound.top, 4 * T);
    EXPECT_EQ(s.gridBound.bottom, 1 * T);
    EXPECT_EQ(s.pixelOffset.x, 59040 / 256);
    EXPECT_EQ(s.pixelOffset.y, (4 * T - 261440) / 256);
    EXPECT_EQ(s.IsOutOfBound(), 0);
}

TEST(MapStatus, CentreIsClampedThenKeptInsideTheTileLimits) {
    // Clamped to (29,360,128, 40,683,700) first; the grid then reaches past the top limit
    // (486 tiles), so the centre comes down until the view's top half fits under it.
    MapStatus s = statusAt(40000000, 50000000);
    EXPECT_EQ(s.centre.x, 29360128);
    EXPECT_EQ(s.centre.y, 486 * T - 240 * 256);
    EXPECT_EQ(s.gridRow, 485);
    EXPECT_EQ(s.gridBound.top, 486 * T);
    EXPECT_EQ(s.gridBound.bottom, (486 - 3) * T);

    MapStatus south = statusAt(0, -50000000);  // clamped to -40,683,700, then up to the bottom limit
    EXPECT_EQ(south.gridBound.bottom, -486 * T);
    EXPECT_EQ(south.centre.y, -486 * T + 240 * 256);
    EXPECT_EQ(south.gridRow, -484);
    EXPECT_EQ(south.gridBound.top, -483 * T);
}

TEST(MapStatus, ASouthernViewKeepsItsCentre) {
    // Its grid top lies below y = 0: that alone must not move it to the northern limit.
    MapStatus s = statusAt(12000000, -3000000);
    EXPECT_EQ(s.centre.y, -3000000);
    EXPECT_EQ(s.gridRow, -45);
    EXPECT_EQ(s.gridBound.top, -44 * T);
    EXPECT_LE(s.viewBound.top, s.gridBound.top);
    EXPECT_GE(s.viewBound.bottom, s.gridBound.bottom);
    EXPECT_EQ(s.IsOutOfBound(), 0);
}

TEST(MapStatus, OutOfBoundExactlyWhenTheViewLeavesTheGrid) {
    // Left edge on a tile edge: the grid has one spare column east, none west.
    const int32_t cx = 160 * 256, cy = 200000;
    struct Case {
        int32_t dx, dy;
        int out;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{-1, 0, 1}, Case{3 * T - 1 - 160 * 256 * 2, 0, 0}, Case{3 * T - 160 * 256 * 2, 0, 1},
          Case{0, 4 * T - 1 - 200000 - 240 * 256, 0}, Case{0, 4 * T - 200000 - 240 * 256, 1}}) {
        MapStatus s = statusAt(cx, cy);
        panTo(s, cx + c.dx, cy + c.dy);
        EXPECT_EQ(s.IsOutOfBound(), c.out) << c.dx << ", " << c.dy;
    }
    MapStatus zeroed{};
    zeroed.unitsPerPixel = 1;
    EXPECT_EQ(zeroed.IsOutOfBound(), 0);
}

TEST(MapStatus, ScreenAndMapConversions) {
    MapStatus s = statusAt(100000, 200000);
    _VPoint c = ScreenToMap(s, 160 + 10, 240 + 20);
    EXPECT_EQ(c.x, 100000);
    EXPECT_EQ(c.y, 200000);
    _VPoint corner = MapToScreenInt(s, {s.gridBound.left, s.gridBound.top});
    EXPECT_EQ(corner.x, 10 - s.pixelOffset.x);
    EXPECT_EQ(corner.y, 20 - s.pixelOffset.y);
    // Negative differences: -1 - (-d / u), exact multiples included.
    struct Case {
        int32_t d, px;
    };
    for (const Case& k :
         {Case{0, 0}, Case{255, 0}, Case{256, 1}, Case{-1, -1}, Case{-255, -1}, Case{-256, -2}, Case{-257, -2}}) {
        _VPoint p = MapToScreenInt(s, {s.gridBound.left + k.d, s.gridBound.top - k.d});
        EXPECT_EQ(p.x, k.px + corner.x) << k.d;
        EXPECT_EQ(p.y, k.px + corner.y) << k.d;
        _VPoint q = MapToScreenDouble(s, s.gridBound.left + k.d, s.gridBound.top - k.d);
        EXPECT_EQ(q.x, p.x) << k.d;
        EXPECT_EQ(q.y, p.y) << k.d;
    }
    _VPoint h = MapToScreen(s, {1234599, -99});
    _VPoint i = MapToScreenInt(s, {12345, 0});
    EXPECT_EQ(h.x, i.x);
    EXPECT_EQ(h.y, i.y);
    _VPoint nan = MapToScreenDouble(s, std::nan(""), 1e308);
    EXPECT_EQ(nan.x, 0 - (s.pixelOffset.x - 10));
    EXPECT_EQ(nan.y, INT32_MIN);
}

TEST(MapStatus, NoScaleLaysOutNothing) {
    MapStatus s{};
    s.viewBound.left = 500;
    s.UpdatePixelOffset();
    EXPECT_EQ(s.pixelOffset.x, 0);
    // Past level 18 a pixel holds less than a unit: the status keeps its layout instead of dividing by 0.
    s.level = 25;
    s.centre = {50000000, 0};
    s.screenWidth = 320;
    UpdateMapStatus(s, 3, 3);
    EXPECT_EQ(s.centre.x, 29360128);
    EXPECT_EQ(s.viewBound.left, 500);
    _VPoint p = MapToScreenInt(s, {1, 2});
    EXPECT_EQ(p.x, 0);
}

TEST(MapEntry, BoundRectInHundredthsSaturates) {
    MapStatus saved = GetMapStatus();
    GetMapStatus().gridBound = {-123, 30000000, 21474837, -40000000};
    int32_t l, b, r, t;
    GetMapBoundRect(&l, &b, &r, &t);
    EXPECT_EQ(l, -12300);
    EXPECT_EQ(t, INT32_MAX);
    EXPECT_EQ(r, INT32_MAX);
    EXPECT_EQ(b, INT32_MIN);
    GetMapStatus().gridBound = {1, 2, 3, 4};
    GetMapBoundRect(&l, &b, &r, &t);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(b, 400);
    EXPECT_EQ(r, 300);
    EXPECT_EQ(t, 200);
    GetMapStatus() = saved;
}

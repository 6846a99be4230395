/*
 * Checks the conversions between three systems: latitude and longitude, the flat map of doubles
 * whose y grows southwards, and the engine's integer points, counted from the middle of the flat
 * map with y growing northwards. Expected values are either worked out by hand or come from
 * converting there and back. The functions are called directly, with no engine or fixture, so the
 * tests don't depend on each other or on their order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "mapsdk/MapGeometry.h"

using zazengine::_VPoint;
using zazengine::_VRect;

TEST(MapGeometry, WorldConstants) {
    const ZAZFlatSize& world = worldMapSize();
    EXPECT_GT(world.width, 4.0e7);
    EXPECT_GT(world.height, 3.0e7);
    EXPECT_EQ(worldMapRect().origin.x, 0);
    EXPECT_EQ(worldMapRect().size.width, world.width);
    // The null rectangle is placed nowhere: in nothing, meeting nothing, and its engine point saturates.
    const ZAZFlatRect& none = nullMapRect();
    EXPECT_TRUE(std::isinf(none.origin.x));
    EXPECT_FALSE(MapRectContainsPoint(worldMapRect(), none.origin));
    EXPECT_FALSE(MapRectIntersectsRect(worldMapRect(), none));
    EXPECT_FALSE(MapRectIntersectsRect(none, none));
    _VPoint p = MapPointToEnginePoint(none.origin);
    // Both limits appear because the engine's y runs the other way: an origin too far along both
    // flat axes ends at the largest x and the smallest y.
    EXPECT_EQ(p.x, INT32_MAX);
    EXPECT_EQ(p.y, INT32_MIN);
}

TEST(MapGeometry, ContainsTakesLeftAndTopEdgesOnly) {
    const ZAZFlatRect r{{10, 20}, {30, 40}};
    struct Case {
        double x, y;
        bool in;
    };
    // The rectangle covers x from 10 up to but not including 40, and y from 20 up to but not
    // including 60. Rectangles side by side therefore never both claim a point on their common
    // edge. NaN fails every ordered comparison and must come out as outside.
    for (const Case& c : {Case{10, 20, true}, Case{39.999, 59.999, true}, Case{40, 30, false}, Case{20, 60, false},
                          Case{9.999, 30, false}, Case{20, 19.999, false}, Case{NAN, 30, false}}) {
        EXPECT_EQ(MapRectContainsPoint(r, {c.x, c.y}), c.in) << c.x << ", " << c.y;
    }
}

TEST(MapGeometry, IntersectionNeedsOverlap) {
    const ZAZFlatRect a{{0, 0}, {10, 10}};
    struct Case {
        ZAZFlatRect b;
        bool meets;
    };
    // Touching is not meeting: a box starting at x = 10 only shares the right edge of `a`, and one
    // from -5 with width 5 ends at x = 0. Widened to 5.5 it reaches 0.5 and overlaps.
    for (const Case& c :
         {Case{{{10, 0}, {5, 5}}, false}, Case{{{0, 10}, {5, 5}}, false}, Case{{{9.5, 9.5}, {5, 5}}, true},
          Case{{{2, 2}, {1, 1}}, true}, Case{{{-5, -5}, {5, 20}}, false}, Case{{{-5, -5}, {5.5, 20}}, true}}) {
        EXPECT_EQ(MapRectIntersectsRect(a, c.b), c.meets) << c.b.origin.x << ", " << c.b.origin.y;
        // The answer must not depend on the order of the arguments.
        EXPECT_EQ(MapRectIntersectsRect(c.b, a), c.meets);
    }
    ZAZFlatRect moved = MapRectOffset(a, 3, -4);
    EXPECT_EQ(moved.origin.x, 3);
    EXPECT_EQ(moved.origin.y, -4);
    EXPECT_EQ(moved.size.width, 10);
}

TEST(MapGeometry, EnginePointsAndRects) {
    // The engine's origin is the truncated half of the world size. Using the untruncated half here
    // could put the expected values off by a fraction.
    double hw = std::trunc(worldMapSize().width / 2), hh = std::trunc(worldMapSize().height / 2);
    // x is 100.7 past the middle and y 200.2 above it; the fractions are dropped, giving 100 and
    // 200. The way back adds x to the middle and subtracts y from it.
    _VPoint e = MapPointToEnginePoint({hw + 100.7, hh - 200.2});
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.y, 200);
    ZAZFlatPoint back = EnginePointToMapPoint({-5, 7});
    EXPECT_EQ(back.x, hw - 5);
    EXPECT_EQ(back.y, hh - 7);
    // An engine rectangle has its top above its bottom in value: the width is 3000 - (-1000) =
    // 4000 and the height 2000 - (-4000) = 6000. All edges are whole numbers, so the round trip
    // must be exact.
    const _VRect r{-1000, 2000, 3000, -4000};
    ZAZFlatRect flat = EngineRectToMapRect(r);
    EXPECT_EQ(flat.size.width, 4000);
    EXPECT_EQ(flat.size.height, 6000);
    _VRect again = MapRectToEngineRect(flat);
    EXPECT_EQ(again.left, r.left);
    EXPECT_EQ(again.top, r.top);
    EXPECT_EQ(again.right, r.right);
    EXPECT_EQ(again.bottom, r.bottom);
}

TEST(MapGeometry, CoordinatesRoundTripWithinTheTruncation) {
    // The places cover both signs of latitude and longitude, the zero point, and a longitude half
    // a degree from the 180 degree edge.
    struct Place {
        double latitude, longitude;
    };
    // Over China, then around the world. A map unit is about a metre: 1e-4 degree is ten of them.
    for (const Place& p : {Place{39.9042, 116.4074}, Place{31.2304, 121.4737}, Place{22.5431, 114.0579},
                           Place{43.8256, 87.6168}, Place{0, 0}, Place{-33.8688, 151.2093}, Place{51.5074, -0.1278},
                           Place{-54.8019, -68.3030}, Place{64.1466, -21.9426}, Place{-0.5, 179.5}}) {
        ZAZFlatPoint flat = MapPointForCoordinate({p.latitude, p.longitude});
        EXPECT_TRUE(MapRectContainsPoint(worldMapRect(), flat)) << p.latitude << ", " << p.longitude;
        ZAZCoordinate c = CoordinateForMapPoint(flat);
        EXPECT_NEAR(c.latitude, p.latitude, 1e-4) << p.latitude << ", " << p.longitude;
        EXPECT_NEAR(c.longitude, p.longitude, 1e-4) << p.latitude << ", " << p.longitude;
    }
    // North is up: a place further north has a smaller y.
    EXPECT_LT(MapPointForCoordinate({40, 116}).y, MapPointForCoordinate({30, 116}).y);
}

TEST(MapGeometry, RegionsAndRects) {
    const ZAZCoordRegion beijing{{39.9, 116.4}, {0.2, 0.3}};
    ZAZFlatRect r = RegionToMapRect(beijing);
    EXPECT_GT(r.size.width, 0);
    EXPECT_GT(r.size.height, 0);
    // Both functions turn a flat rectangle into a region and are held to the same tolerances,
    // which are wider for latitude than for longitude.
    for (const ZAZCoordRegion& g : {MapRectToRegion(r), RegionForMapRect(r)}) {
        EXPECT_NEAR(g.span.latitudeDelta, 0.2, 1e-3);
        EXPECT_NEAR(g.span.longitudeDelta, 0.3, 1e-4);
        EXPECT_NEAR(g.center.longitude, 116.4, 1e-4);
        EXPECT_NEAR(g.center.latitude, 39.9, 2e-3);
    }
}

TEST(MapGeometry, HugeAndMissingValuesSaturate) {
    // A merchant record's coordinate may be anything: the result is a number, never undefined behaviour.
    for (double bad : {1e308, -1e308, double(NAN), double(INFINITY)}) {
        ZAZFlatPoint p = MapPointForCoordinate({bad, bad});
        EXPECT_FALSE(std::isnan(p.x)) << bad;
        EXPECT_FALSE(std::isnan(p.y)) << bad;
        // Called just to run with such input; its result isn't checked.
        ZAZCoordinate c = CoordinateForMapPoint({bad, bad});
        (void)c;
        _VPoint e = MapPointToEnginePoint({bad, bad});
        // Converting an out-of-range double or NaN to an integer is undefined in C++, so the value
        // has to be limited first. Huge values end at one of the int32 limits; 0 is accepted as
        // well, since NaN lies on neither side.
        EXPECT_TRUE(e.x == INT32_MAX || e.x == INT32_MIN || e.x == 0) << bad;
    }
}

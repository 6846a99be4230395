// Mercator band projections, the polar offset and the GPS datum offset.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/VCoordTransform.h"

using namespace zazengine;

namespace {

double Poly(const double* c, double b) {
    double t = std::fabs(b) / c[9];
    double y = c[2] + c[3] * t + c[4] * t * t + c[5] * t * t * t + c[6] * t * t * t * t + c[7] * t * t * t * t * t +
               c[8] * t * t * t * t * t * t;
    return b < 0 ? -y : y;
}

// Rows of the to-Mercator table that the boundary cases land in.
const double kBand1[10] = {
    0.0008277824516172526, 111320.7020463578, 647795574.6671607,  -4082003173.641316, 10774905663.51142,
    -15171875531.51559,    12053065338.62167, -5124939663.577472, 913311935.9512032,  67.5};
const double kBand5[10] = {
    -0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
    2351.343141331292,      1.58060784298199,  8.77738589078284, 0.37238884252424,  7.45};

}  // namespace

TEST(Mercator, BandBoundariesAndZeroes) {
    _VDPoint m;
    LatLonToMercator(m, {10, 75});  // 75 is not above 75: band 1
    EXPECT_EQ(m.y, Poly(kBand1, 75));
    EXPECT_EQ(m.x, kBand1[0] + kBand1[1] * 10);
    LatLonToMercator(m, {0, 0});  // 0 floors to 1e-7: band 5, and y is its c2
    EXPECT_EQ(m.y, 0.00369383431289);
    EXPECT_EQ(m.x, kBand5[0]);  // longitude 0 gives c0, not 0
    LatLonToMercator(m, {-120, -10});
    EXPECT_EQ(m.x, -(kBand5[0] + kBand5[1] * 120));
    EXPECT_EQ(m.y, Poly(kBand5, -10));
}

TEST(Mercator, InverseClampsAndFloors) {
    _VDPoint a, b;
    struct Case {
        const char* name;
        _VDPoint in, same;
    } cases[] = {
        {"y = 0 is read as 1e-6", {1000, 0}, {1000, 1e-6}},
        {"y = -5e-7 is read as -1e-6", {1000, -5e-7}, {1000, -1e-6}},
        {"x beyond the limit is clamped", {3e7, 5e6}, {20037508.342, 5e6}},
        {"y beyond the limit is clamped", {0, -9e7}, {0, -20037508.342}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MercatorToLatLon(a, k.in);
        MercatorToLatLon(b, k.same);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
}

TEST(Mercator, RoundTripWithinTwoMetres) {
    // Up to 74 degrees; the band tables do not invert beyond (the engine never goes there).
    const _VDPoint places[] = {{116.404, 39.915}, {121.47, 31.23}, {0.5, 0.5}, {-73.98, 40.75},
                               {151.2, -33.87},   {30, 70},        {10, 72.5}, {-170, -62}};
    for (const _VDPoint& p : places) {
        _VDPoint m, back;
        LatLonToMercator(m, p);
        MercatorToLatLon(back, m);
        EXPECT_NEAR(back.x, p.x, 2e-5) << p.x << "," << p.y;
        EXPECT_NEAR(back.y, p.y, 2e-5) << p.x << "," << p.y;
    }
    // Beijing lies about 12.96 million metres east and 4.83 million north.
    _VDPoint m;
    LatLonToMercator(m, {116.404, 39.915});
    EXPECT_NEAR(m.x, 12958000, 5000);
    EXPECT_NEAR(m.y, 4825000, 5000);
}

TEST(PolarOffset, OriginAndNullOutput) {
    _VDPoint out;
    ASSERT_EQ(PolarOffsetTransform({0, 0}, &out), 1);
    EXPECT_EQ(out.x, 0.0065);
    EXPECT_EQ(out.y, 0.006);
    EXPECT_EQ(PolarOffsetTransform({1, 1}, nullptr), 0);
    PolarOffsetTransform({116.404, 39.915}, &out);
    EXPECT_NEAR(out.x - 116.404, 0.0065, 0.0005);
    EXPECT_NEAR(out.y - 39.915, 0.006, 0.0005);
}

TEST(SeriesSin, ReducesWholeTurns) {
    EXPECT_NEAR(SeriesSin(-M_PI / 2), -1.0, 1e-6);
    EXPECT_EQ(SeriesSin(7), SeriesSin(7 - 6.28318530717959));
    EXPECT_NEAR(SeriesSin(4.0), std::sin(4.0), 1e-6);
    EXPECT_EQ(SeriesSin(0), 0.0);
}

TEST(OffsetGpsCoord, RefusalsAndBoundaries) {
    const uint32_t unit = 3686400;
    struct Case {
        const char* name;
        double lng, lat;
        int32_t height;
        int result;
    } cases[] = {
        {"longitude 72.0 is outside", 72.0, 30, 0, kOffsetGpsRefused},
        {"height 5001", 116, 40, 5001, kOffsetGpsRefused},
        {"height 5000 is accepted", 116, 40, 5000, 0},
        {"latitude above the box", 116, 56, 0, kOffsetGpsRefused},
        {"latitude below the box", 116, 0.5, 0, kOffsetGpsRefused},
        {"east edge", 137.8, 40, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        uint32_t lng = uint32_t(k.lng * unit), lat = uint32_t(k.lat * unit);
        uint32_t outLng = 1, outLat = 1;
        EXPECT_EQ(OffsetGpsCoord(0, lng, lat, k.height, 0, 0, &outLng, &outLat), k.result);
        if (k.result) {
            EXPECT_EQ(outLng, 0u);
            EXPECT_EQ(outLat, 0u);
        } else {
            EXPECT_EQ(outLng, lng);  // initialising passes the position through
            EXPECT_EQ(outLat, lat);
        }
    }
}

TEST(OffsetGpsCoord, LocationLogicSequenceAndSpeedRefusal) {
    const uint32_t unit = 3686400;
    uint32_t lng = uint32_t(116.404 * unit), lat = uint32_t(39.915 * unit);
    uint32_t outLng = 0, outLat = 0;
    ASSERT_EQ(OffsetGpsCoord(0, lng, lat, 0, 0, 0, &outLng, &outLat), 0);
    ASSERT_EQ(OffsetGpsCoord(1, lng, lat, 0, 0, 0, &outLng, &outLat), 0);
    // The datum offset in Beijing is a few hundred metres: about 0.006 degrees east and 0.001 north.
    double dLng = (double(outLng) - lng) / unit, dLat = (double(outLat) - lat) / unit;
    EXPECT_NEAR(dLng, 0.0062, 0.001);
    EXPECT_NEAR(dLat, 0.0014, 0.001);
    // The same input again moves only by the generator's fraction of a metre.
    uint32_t again = 0, againLat = 0;
    OffsetGpsCoord(1, lng, lat, 0, 0, 0, &again, &againLat);
    EXPECT_NEAR(double(again), double(outLng), 40);

    // 200 s after the first fix, a jump of one degree is too fast.
    ASSERT_EQ(OffsetGpsCoord(0, lng, lat, 0, 0, 1000, &outLng, &outLat), 0);
    EXPECT_EQ(OffsetGpsCoord(1, lng + unit, lat, 0, 0, 201000, &outLng, &outLat), kOffsetGpsRefused);
    EXPECT_EQ(outLng, 0u);
    ASSERT_EQ(OffsetGpsCoord(0, lng, lat, 0, 0, 1000, &outLng, &outLat), 0);
    EXPECT_EQ(OffsetGpsCoord(1, lng + unit / 1000, lat, 0, 0, 201000, &outLng, &outLat), 0);
}

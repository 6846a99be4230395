/*
 * Checks the rectangle and affine-transform functions against results worked out by hand. Union
 * and intersection run from a table of pairs, while the other tests call one function per line on
 * small literals. Whole-number results are compared exactly, and those that pass through a
 * rotation or an inversion within 1e-12. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/cg/Geometry.h"

using namespace cg;

namespace {

struct RectPairCase {
    Rect a, b;
    Rect intersection, unionRect;
    bool intersects;
};

TEST(Geometry, IntersectionAndUnionTable) {
    const RectPairCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, kRectNull, {0, 0, 25, 25}, false},
        // Touching edges meet in an empty rectangle, which does not count as intersecting.
        {{0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 10}, {0, 0, 20, 10}, false},
        // Negative sizes are standardised first.
        {{10, 10, -10, -10}, {0, 0, 5, 5}, {0, 0, 5, 5}, {0, 0, 10, 10}, true},
        // The null rectangle absorbs in unions and nulls intersections.
        {kRectNull, {1, 2, 3, 4}, kRectNull, {1, 2, 3, 4}, false},
    };
    for (const auto& c : cases) {
        Rect i = rectIntersection(c.a, c.b);
        EXPECT_TRUE(rectEqualToRect(i, c.intersection)) << stringFromRect(i);
        EXPECT_TRUE(rectEqualToRect(rectUnion(c.a, c.b), c.unionRect)) << stringFromRect(rectUnion(c.a, c.b));
        EXPECT_EQ(rectIntersectsRect(c.a, c.b), c.intersects) << stringFromRect(c.a);
    }
}

TEST(Geometry, InsetIntegralAndEdges) {
    EXPECT_EQ(rectInset({0, 0, 10, 10}, 2, 3), Rect(2, 3, 6, 4));
    // A negative inset grows the rectangle on both sides: x goes from 0 to -2 and the width from
    // 10 to 14.
    EXPECT_EQ(rectInset({0, 0, 10, 10}, -2, 0), Rect(-2, 0, 14, 10));
    EXPECT_TRUE(rectIsNull(rectInset({0, 0, 10, 10}, 6, 0)));  // would leave a negative width
    // The near edges round down and the far edges round up. Here x spans 0.5 to 2.5 and becomes 0
    // to 3, and y spans 1.2 to 4.1 and becomes 1 to 5, so the height is 4 although 2.9 alone would
    // round to 3.
    EXPECT_EQ(rectIntegral({0.5, 1.2, 2.0, 2.9}), Rect(0, 1, 3, 4));
    EXPECT_EQ(rectIntegral({-0.5, -0.5, 1, 1}), Rect(-1, -1, 2, 2));
    // With width -4 the rectangle covers x from 6 to 10, and the getters answer for that span, not
    // for the stored origin.
    Rect r{10, 20, -4, 6};
    EXPECT_EQ(rectGetMinX(r), 6);
    EXPECT_EQ(rectGetMidX(r), 8);
    EXPECT_EQ(rectGetMaxX(r), 10);
    EXPECT_EQ(rectGetMinY(r), 20);
    EXPECT_EQ(rectGetMidY(r), 23);
    EXPECT_EQ(rectGetMaxY(r), 26);
    EXPECT_EQ(rectGetWidth(r), 4);
}

TEST(Geometry, NullEmptyAndContainment) {
    EXPECT_TRUE(rectIsEmpty(kRectNull));
    EXPECT_TRUE(rectIsEmpty({5, 5, 0, 3}));
    EXPECT_FALSE(rectIsEmpty({5, 5, 1, 3}));
    EXPECT_FALSE(rectIsNull(kRectZero));
    // Min edges are inside, max edges outside.
    EXPECT_TRUE(rectContainsPoint({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(rectContainsPoint({0, 0, 10, 10}, {10, 5}));
    EXPECT_FALSE(rectContainsPoint(kRectNull, {0, 0}));
    EXPECT_TRUE(rectContainsRect({0, 0, 10, 10}, {0, 0, 10, 10}));
    // The inner rectangle ends at x = 1 + 10 = 11, one past the outer edge.
    EXPECT_FALSE(rectContainsRect({0, 0, 10, 10}, {1, 1, 10, 1}));
    Rect slice, rest;
    rectDivide({0, 0, 10, 4}, &slice, &rest, 3, 0);
    EXPECT_EQ(slice, Rect(0, 0, 3, 4));
    EXPECT_EQ(rest, Rect(3, 0, 7, 4));
    // An amount larger than the rectangle is cut down to it: of 30 only the height of 4 is taken,
    // and the rest keeps its width with height 0.
    rectDivide({0, 0, 10, 4}, &slice, &rest, 30, 3);
    EXPECT_EQ(slice, Rect(0, 0, 10, 4));
    EXPECT_EQ(rest, Rect(0, 0, 10, 0));
    EXPECT_EQ(stringFromRect({1, 2.5, 3, 4}), "{{1, 2.5}, {3, 4}}");
}

TEST(Geometry, TransformsComposeAsThePlatformDoes) {
    AffineTransform t = affineTransformMakeTranslation(10, 20);
    t = affineTransformScale(t, 2, 3);  // scale first, then translate
    Point p = pointApplyAffineTransform({1, 1}, t);
    EXPECT_EQ(p, (Point{12, 23}));
    AffineTransform r = affineTransformMakeRotation(M_PI / 2);
    Point q = pointApplyAffineTransform({1, 0}, r);
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);
    // The first argument is applied first: (1,1) scales to (2,2), then moves to (7,2). The other
    // order would give (12,2).
    AffineTransform c = affineTransformConcat(affineTransformMakeScale(2, 2), affineTransformMakeTranslation(5, 0));
    EXPECT_EQ(pointApplyAffineTransform({1, 1}, c), (Point{7, 2}));
    AffineTransform inv = affineTransformInvert(c);
    Point back = pointApplyAffineTransform({7, 2}, inv);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // A singular transform cannot be inverted and comes back unchanged.
    AffineTransform singular = affineTransformMakeScale(0, 1);
    EXPECT_EQ(affineTransformInvert(singular), singular);
    EXPECT_TRUE(affineTransformIsIdentity(kAffineTransformIdentity));
    // The result is the box around the turned corners, which span x from -1 to 0 and y from 0 to
    // 2, so width and height change places.
    Rect box = rectApplyAffineTransform({0, 0, 2, 1}, affineTransformMakeRotation(M_PI / 2));
    EXPECT_NEAR(box.origin.x, -1, 1e-12);
    EXPECT_NEAR(box.size.width, 1, 1e-12);
    EXPECT_NEAR(box.size.height, 2, 1e-12);
}

}  // namespace

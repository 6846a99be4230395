// The result classes: a route's point storage (indexes outside the arrays read as empty and are ignored when
// written; a rebuild frees what was held), a line owning its points, and properties that keep the value
// they are given even when it is the one they hold. Run under asan, the cases also show that every point
// array has exactly one owner.
#include <gtest/gtest.h>

#include <memory>

#include "mapsdk/ZAZSearchResults.h"

namespace {

std::unique_ptr<ZAZFlatPoint[]> points(int n, double x) {
    auto p = std::make_unique<ZAZFlatPoint[]>(size_t(n));
    for (int i = 0; i < n; ++i) p[size_t(i)] = {x + i, -x};
    return p;
}

}  // namespace

TEST(ZAZRouteStorage, IndexesOutsideTheArraysReadAsEmpty) {
    ZAZRoute route;
    for (int i : {-1, 0, 1}) {
        EXPECT_EQ(route.getPointsNum(i), 0) << "a new route, index " << i;
        EXPECT_EQ(route.getPoints(i), nullptr);
    }
    route.setPointsNum(4, 0);  // no storage yet: ignored
    route.setPoints(points(4, 1), 0);
    EXPECT_EQ(route.pointsCount(), 0);

    route.setPointsCount(2);
    route.setPoints(points(3, 10), 1);
    route.setPointsNum(3, 1);
    struct Case {
        int index, num;
        bool array;
    } cases[] = {{-1, 0, false}, {0, 0, false}, {1, 3, true}, {2, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(route.getPointsNum(c.index), c.num) << "index " << c.index;
        EXPECT_EQ(route.getPoints(c.index) != nullptr, c.array) << "index " << c.index;
    }
    EXPECT_EQ(route.getPoints(1)[2].x, 12);

    // Writes outside 0..count-1 or with a negative count change nothing.
    route.setPointsNum(9, 2);
    route.setPointsNum(9, -1);
    route.setPointsNum(-5, 1);
    route.setPoints(points(2, 50), 2);
    route.setPoints(points(2, 50), -1);
    EXPECT_EQ(route.getPointsNum(1), 3);
    EXPECT_EQ(route.getPoints(1)[0].x, 10);
}

TEST(ZAZRouteStorage, ACountOfZeroKeepsTheArraysAndANewCountFreesThem) {
    ZAZRoute route;
    route.setPointsCount(1);
    route.setPoints(points(2, 7), 0);
    route.setPointsNum(2, 0);
    for (int n : {0, -3}) {
        route.setPointsCount(n);
        EXPECT_EQ(route.pointsCount(), 1);
        ASSERT_NE(route.getPoints(0), nullptr);
        EXPECT_EQ(route.getPoints(0)[1].x, 8);
    }
    route.setPointsCount(3);  // rebuilt: every entry empty again, the old array freed
    EXPECT_EQ(route.pointsCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(route.getPoints(i), nullptr);
        EXPECT_EQ(route.getPointsNum(i), 0);
    }
    route.setPoints(points(1, 1), 0);
    route.setPoints(points(1, 2), 0);  // replacing an array frees the one held
    EXPECT_EQ(route.getPoints(0)[0].x, 2);
}

TEST(ZAZLinePoints, TheLineOwnsItsPoints) {
    { ZAZLine never; }  // points never set: nothing to free
    ZAZLine line;
    line.setPoints(points(5, 1));
    line.setPointsCount(5);
    line.setPoints(points(2, 9));
    line.setPointsCount(2);
    EXPECT_EQ(line.points()[1].x, 10);
}

TEST(SearchResultProperties, SettingTheHeldValueKeepsIt) {
    auto node = std::make_shared<ZAZPlanNode>();
    node->setName(ns::str("西湖"));
    ZAZPlanResult plan;
    plan.setStartNode(node);
    std::weak_ptr<ZAZPlanNode> watch = node;
    node.reset();
    plan.setStartNode(plan.startNode());
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(plan.startNode()->name()->str(), "西湖");
    node = std::make_shared<ZAZPlanNode>();
    node->setName(node->name());
    EXPECT_EQ(node->name(), nullptr);
    EXPECT_EQ(node->pt().latitude, 0) << "coordinates start at {0, 0}";
    plan.setStartNode(nullptr);
    EXPECT_TRUE(watch.expired());
}

// Route answers drawn on the map: transit marks (start, end, boarding and alighting per ride) and one
// polyline of walk 0, ride 0, ..., the last walk; driving and walking marks (start, steps with their
// arrows, end) and the first route's polyline; the plans kept; errors and answers without plans drawing
// nothing; broken answers drawing what exists.
#include <climits>
#include <cmath>
#include <functional>

#include "platform/ui/Renderer.h"
#include "tests/screens/map/routedrawing/RouteDrawingFixture.h"

namespace {

/// A transit plan of `lines` rides: walk i (two runs of points) leads to ride i (three points); the last
/// walk leads to the end. Ride i's type is types[i] (bus when missing), its stops at (31 + i, 121) and
/// (31.5 + i, 121); the tips are "walk i" and "ride i".
ns::Ref<ZAZTransitRoutePlan> transitPlan(int lines, Numbers& numbers, const std::vector<int>& types = {}) {
    auto plan = std::make_shared<ZAZTransitRoutePlan>();
    plan->setStartPt({30.1, 120.1});
    plan->setEndPt({30.9, 120.9});
    std::vector<ns::Id> walks, rides;
    for (int i = 0; i <= lines; ++i) {
        walks.push_back(routeOf({numbers.take(2), numbers.take(1)}, "walk " + std::to_string(i)));
        if (i == lines) break;
        const int type = i < int(types.size()) ? types[i] : 0;
        rides.push_back(lineOf(numbers.take(3), type, "ride " + std::to_string(i), {31.0 + i, 121}, {31.5 + i, 121}));
    }
    plan->setRoutes(listOf(walks));
    plan->setLines(listOf(rides));
    return plan;
}

using Where = std::pair<double, double>;
Where at(const ns::Ref<RouteAnnotation>& mark) { return {mark->coordinate().latitude, mark->coordinate().longitude}; }

ns::Ref<ZAZStep> stepOf(const ZAZCoordinate& pt, const std::string& content, int degree) {
    auto step = std::make_shared<ZAZStep>();
    step->setPt(pt);
    step->setContent(ns::str(content));
    step->setDegree(degree);
    return step;
}

ns::Ref<ZAZPlanNode> nodeAt(const ZAZCoordinate& pt) {
    auto node = std::make_shared<ZAZPlanNode>();
    node->setPt(pt);
    return node;
}

/// A driving result: the first plan's first route has two runs of points and steps of degrees 0, 3 and
/// 11; a second route and a second plan carry points and steps that must not be drawn.
ns::Ref<ZAZPlanResult> drivingResult(Numbers& numbers) {
    auto first = routeOf({numbers.take(4), numbers.take(2)});
    first->setSteps(listOf({stepOf({30.2, 120.2}, "go north", 0), stepOf({30.3, 120.3}, "turn right", 3),
                            stepOf({30.4, 120.4}, "bear left", 11)}));
    auto second = routeOf({{{900, 0}, {901, 0}}});
    second->setSteps(listOf({stepOf({35, 125}, "elsewhere", 6)}));
    auto plan = std::make_shared<ZAZRoutePlan>();
    plan->setRoutes(listOf({first, second}));
    auto other = std::make_shared<ZAZRoutePlan>();
    other->setRoutes(listOf({routeOf({{{800, 0}}})}));
    auto result = resultOf({plan, other});
    result->setStartNode(nodeAt({30.1, 120.1}));
    result->setEndNode(nodeAt({30.9, 120.9}));
    return result;
}

}  // namespace

TEST_F(RouteDrawingTest, ATransitPlanOfLRidesGivesTwoPlusTwoLMarksAndOnePolylineInRouteOrder) {
    for (int lines : {1, 2, 3}) {
        SCOPED_TRACE(lines);
        map->removeAnnotations(map->annotations());
        map->removeOverlays(map->overlays());
        Numbers numbers;
        auto plan = transitPlan(lines, numbers, {0, 1, 4});
        auto given = ns::MutableArray::withVector({plan, transitPlan(1, numbers)});
        auto result = std::make_shared<ZAZPlanResult>();
        result->setPlans(given);

        ZAZList kept = routedrawing::onTransitRouteResult(*map, result, 0);

        // A copy of the list, holding the same plans: the answer's list may change afterwards.
        ASSERT_TRUE(kept);
        given->removeAllObjects();
        ASSERT_EQ(kept->count(), 2u);
        EXPECT_EQ(kept->objectAtIndex(0), plan);
        // Start, end, then each ride's boarding stop (named by the ride) and alighting stop (named by the
        // walk that follows it); rail stops (any non-zero ride type) are type 3, bus stops type 2.
        std::vector<std::string> expected = {"0:起点", "1:终点", "2:ride 0", "2:walk 1"};
        if (lines > 1) expected.insert(expected.end(), {"3:ride 1", "3:walk 2"});
        if (lines > 2) expected.insert(expected.end(), {"3:ride 2", "3:walk 3"});
        EXPECT_EQ(markTexts(), expected);
        auto m = marks();
        ASSERT_EQ(m.size(), size_t(2 + 2 * lines));
        EXPECT_EQ(at(m[0]), (Where{30.1, 120.1}));
        EXPECT_EQ(at(m[1]), (Where{30.9, 120.9}));
        for (int i = 0; i < lines; ++i) {
            EXPECT_EQ(at(m[2 + 2 * i]), (Where{31.0 + i, 121}));
            EXPECT_EQ(at(m[3 + 2 * i]), (Where{31.5 + i, 121}));
        }
        // Walk 0, ride 0, walk 1, ..., ride L-1, walk L: the points were numbered in that order, and the
        // second plan's points (numbered after them) are not drawn.
        EXPECT_EQ(polylineNumbers(), upTo(3 * (lines + 1) + 3 * lines));
    }
}

TEST_F(RouteDrawingTest, ATransitPlanWithoutRidesDrawsTheStartTheEndAndAnEmptyPolyline) {
    Numbers numbers;
    auto result = resultOf({transitPlan(0, numbers)});
    ASSERT_TRUE(routedrawing::onTransitRouteResult(*map, result, 0));
    EXPECT_EQ(markTexts(), (std::vector<std::string>{"0:起点", "1:终点"}));
    EXPECT_EQ(polylineNumbers(), std::vector<int>{});
}

TEST_F(RouteDrawingTest, ADrivingOrWalkingPlanDrawsTheStartItsFirstRoutesStepsWithArrowsAndTheEnd) {
    Numbers numbers;
    auto result = drivingResult(numbers);
    ZAZList kept = routedrawing::onDrivingOrWalkingRouteResult(*map, result, 0);

    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->count(), 2u);
    EXPECT_EQ(markTexts(), (std::vector<std::string>{"0:起点", "4:go north", "4:turn right", "4:bear left", "1:终点"}));
    auto m = marks();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(at(m[0]), (Where{30.1, 120.1}));
    EXPECT_EQ(at(m[2]), (Where{30.3, 120.3}));
    EXPECT_EQ(at(m[4]), (Where{30.9, 120.9}));
    // The step's degree counts in twelfths of a turn.
    EXPECT_EQ(m[1]->degree(), 0);
    EXPECT_EQ(m[2]->degree(), 90);
    EXPECT_EQ(m[3]->degree(), 330);
    // Only the first plan's first route is drawn.
    EXPECT_EQ(polylineNumbers(), upTo(6));
}

TEST_F(RouteDrawingTest, ErrorsAndAnswersWithoutPlansDrawNothingAndOnlyTransit100IsToasted) {
    Numbers numbers;
    auto transit = resultOf({transitPlan(1, numbers)});
    auto driving = drivingResult(numbers);
    auto emptyPlans = resultOf({});
    auto nilPlans = std::make_shared<ZAZPlanResult>();
    nilPlans->setStartNode(nodeAt({30, 120}));
    using Handler = std::function<ZAZList(ZAZMapView&, const ns::Ref<ZAZPlanResult>&, int)>;
    const Handler onTransit = routedrawing::onTransitRouteResult;
    const Handler onRoad = routedrawing::onDrivingOrWalkingRouteResult;
    struct Case {
        const char* name;
        Handler handler;
        ns::Ref<ZAZPlanResult> result;
        int error;
        std::vector<std::string> toasts;
    } cases[] = {
        {"transit 100", onTransit, transit, 100, {routedrawing::kNoRouteToast}},
        {"transit 100 without a result", onTransit, nullptr, 100, {routedrawing::kNoRouteToast}},
        {"transit 4", onTransit, transit, 4, {}},
        {"transit -1", onTransit, transit, -1, {}},
        {"driving 100", onRoad, driving, 100, {}},
        {"driving 2", onRoad, driving, 2, {}},
        {"transit, empty plans", onTransit, emptyPlans, 0, {}},
        {"transit, nil plans", onTransit, nilPlans, 0, {}},
        {"transit, no result", onTransit, nullptr, 0, {}},
        {"driving, empty plans", onRoad, emptyPlans, 0, {}},
        {"driving, nil plans", onRoad, nilPlans, 0, {}},
        {"driving, no result", onRoad, nullptr, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZTAlertCenter::resetForTesting();
        EXPECT_FALSE(c.handler(*map, c.result, c.error));
        EXPECT_TRUE(map->annotations().empty());
        EXPECT_TRUE(map->overlays().empty());
        EXPECT_EQ(toasts(), c.toasts);
    }
}

TEST_F(RouteDrawingTest, BrokenAnswersDrawMarksAndPointsOnlyForWhatExists) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        bool transit;
        std::function<ns::Ref<ZAZPlanResult>()> make;
        std::vector<std::string> marks;
        std::vector<int> numbers;
    } cases[] = {
        {"two rides, one walk",
         true,
         [] {
             Numbers n;
             auto plan = transitPlan(2, n);
             plan->setRoutes(listOf({plan->routes()->objectAtIndex(0)}));
             return resultOf({plan});
         },
         // Walk 0 (0-2), ride 0 (3-5), ride 1 (9-11); the alighting stops have no walk to name them.
         {"0:起点", "1:终点", "2:ride 0", "2:-", "2:ride 1", "2:-"},
         {0, 1, 2, 3, 4, 5, 9, 10, 11}},
        {"nil lines",
         true,
         [] {
             Numbers n;
             auto plan = transitPlan(1, n);
             plan->setLines(nullptr);
             return resultOf({plan});
         },
         {"0:起点", "1:终点"},
         {}},
        {"nil routes",
         true,
         [] {
             Numbers n;
             auto plan = transitPlan(1, n);
             plan->setRoutes(nullptr);
             return resultOf({plan});
         },
         {"0:起点", "1:终点", "2:ride 0", "2:-"},
         {3, 4, 5}},
        {"nil tips, a ride without stops, a ride that is no line",
         true,
         [] {
             Numbers n;
             auto plan = transitPlan(2, n);
             auto first = ns::asRef<ZAZLine>(plan->lines()->objectAtIndex(0));
             first->setTip(nullptr);
             ns::asRef<ZAZRoute>(plan->routes()->objectAtIndex(1))->setTip(nullptr);
             auto second = ns::asRef<ZAZLine>(plan->lines()->objectAtIndex(1));
             second->setGetOnStopPoiInfo(nullptr);
             plan->setLines(listOf({first, second, ns::str("not a ride")}));
             return resultOf({plan});
         },
         // Three "rides": the walks still follow each of them, the third adds no points of its own.
         {"0:起点", "1:终点", "2:-", "2:-", "2:walk 2"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"runs and rides without their points",
         true,
         [] {
             Numbers n;
             auto plan = transitPlan(1, n);
             auto walk = std::make_shared<ZAZRoute>();
             walk->setPointsCount(2);
             walk->setPointsNum(5, 0);  // a count without an array
             walk->setPointsNum(-3, 1);
             auto ride = ns::asRef<ZAZLine>(plan->lines()->objectAtIndex(0));
             ride->setPoints(nullptr);
             plan->setRoutes(listOf({walk, plan->routes()->objectAtIndex(1)}));
             return resultOf({plan});
         },
         {"0:起点", "1:终点", "2:ride 0", "2:walk 1"},
         {6, 7, 8}},
        {"a first plan of another kind", true, [] { return resultOf({std::make_shared<ZAZRoutePlan>()}); }, {}, {}},
        {"nil steps, nil nodes",
         false,
         [] {
             Numbers n;
             auto result = drivingResult(n);
             ns::asRef<ZAZRoute>(ns::asRef<ZAZRoutePlan>(result->plans()->objectAtIndex(0))->routes()->objectAtIndex(0))
                 ->setSteps(nullptr);
             result->setStartNode(nullptr);
             return result;
         },
         {"1:终点"},
         {0, 1, 2, 3, 4, 5}},
        {"steps that are no steps, a degree past the range",
         false,
         [] {
             Numbers n;
             auto result = drivingResult(n);
             auto route = ns::asRef<ZAZRoute>(
                 ns::asRef<ZAZRoutePlan>(result->plans()->objectAtIndex(0))->routes()->objectAtIndex(0));
             route->setSteps(listOf({ns::str("not a step"), stepOf({30, 120}, "far", INT_MAX)}));
             return result;
         },
         {"0:起点", "4:far", "1:终点"},
         {0, 1, 2, 3, 4, 5}},
        {"a plan without routes",
         false,
         [] {
             auto result = resultOf({std::make_shared<ZAZRoutePlan>()});
             result->setStartNode(nodeAt({30, 120}));
             result->setEndNode(nodeAt({31, 121}));
             return result;
         },
         {"0:起点", "1:终点"},
         {}},
        {"a first plan of another kind",
         false,
         [] {
             Numbers n;
             auto result = resultOf({transitPlan(1, n)});
             result->setEndNode(nodeAt({31, 121}));
             return result;
         },
         {"1:终点"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transit ? "transit: " : "driving: ") + c.name);
        map->removeAnnotations(map->annotations());
        map->removeOverlays(map->overlays());
        auto result = c.make();
        ZAZList kept = c.transit ? routedrawing::onTransitRouteResult(*map, result, 0)
                                 : routedrawing::onDrivingOrWalkingRouteResult(*map, result, 0);
        EXPECT_TRUE(kept);  // the plans are kept for the lists, which read them as carefully
        EXPECT_EQ(markTexts(), c.marks);
        if (c.marks.empty()) {
            EXPECT_TRUE(map->overlays().empty());
        } else {
            EXPECT_EQ(polylineNumbers(), c.numbers);
        }
        map->updateMap();  // the marks and the line are placed without harm
    }
    // A degree beyond what the arrow can hold is held at the largest it can.
    map->removeAnnotations(map->annotations());
    Numbers n;
    auto result = drivingResult(n);
    ns::asRef<ZAZRoute>(ns::asRef<ZAZRoutePlan>(result->plans()->objectAtIndex(0))->routes()->objectAtIndex(0))
        ->setSteps(listOf({stepOf({30, 120}, "max", INT_MAX), stepOf({30, 120}, "min", INT_MIN)}));
    routedrawing::onDrivingOrWalkingRouteResult(*map, result, 0);
    auto m = marks();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[1]->degree(), INT32_MAX);
    EXPECT_EQ(m[2]->degree(), INT32_MIN);

    // Points and stops that are not numbers are kept as they come; the map places none of them.
    map->removeAnnotations(map->annotations());
    map->removeOverlays(map->overlays());
    Numbers k;
    auto plan = transitPlan(1, k);
    auto ride = ns::asRef<ZAZLine>(plan->lines()->objectAtIndex(0));
    ride->setPoints(std::unique_ptr<ZAZFlatPoint[]>(new ZAZFlatPoint[3]{{nan, nan}, {1e300, -1e300}, {nan, 4}}));
    ride->getOnStopPoiInfo()->setPt({nan, nan});
    plan->setStartPt({nan, 120});
    ASSERT_TRUE(routedrawing::onTransitRouteResult(*map, resultOf({plan}), 0));
    map->updateMap();
    auto lines = polylines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->pointCount(), 9u);
    EXPECT_TRUE(std::isfinite(lines[0]->boundingMapRect().size.width));
    EXPECT_EQ(marks().size(), 4u);
}

TEST_F(RouteDrawingTest, AHundredThousandPointsMakeOnePolylineOfThemAll) {
    auto walk = routeOf({Numbers{}.take(40000), Numbers{40000}.take(20000)});
    auto plan = std::make_shared<ZAZTransitRoutePlan>();
    plan->setRoutes(listOf({walk, routeOf({Numbers{100000}.take(1)})}));
    plan->setLines(listOf({lineOf(Numbers{60000}.take(40000), 0, "ride", {30, 120}, {30.1, 120})}));
    ASSERT_TRUE(routedrawing::onTransitRouteResult(*map, resultOf({plan}), 0));
    EXPECT_EQ(polylineNumbers(), upTo(100001));
}

// The answer handled, its marks and line placed on the map with their views and the road painted. How long
// that takes is the benchmark's to say (bench/map_annotations.cpp, from the answer to the shown window): a
// bound on the clock here measured the machine's load as much as the code, and failed on a busy one.
TEST_F(RouteDrawingTest, ARouteOfFiveThousandPointsIsDrawnWholeWithItsMarks) {
    const ZAZFlatRect visible = map->visibleMapRect();
    // A winding road across the screen, as a route's shape comes: many short steps.
    Points road;
    for (int i = 0; i < 5000; ++i) {
        const double t = i / 5000.0;
        road.push_back({visible.origin.x + visible.size.width * (0.1 + 0.8 * t),
                        visible.origin.y + visible.size.height * (0.5 + 0.3 * std::sin(t * 6 * M_PI))});
    }
    auto route = routeOf({Points(road.begin(), road.begin() + 2500), Points(road.begin() + 2500, road.end())});
    auto plan = std::make_shared<ZAZRoutePlan>();
    plan->setRoutes(listOf({route}));
    auto result = resultOf({plan});
    result->setStartNode(nodeAt(CoordinateForMapPoint(road.front())));
    result->setEndNode(nodeAt(CoordinateForMapPoint(road.back())));

    ASSERT_TRUE(routedrawing::onDrivingOrWalkingRouteResult(*map, result, 0));

    auto lines = polylines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->pointCount(), 5000u);
    auto view = map->viewForOverlay(lines[0]);
    ASSERT_TRUE(view);
    EXPECT_EQ(marks().size(), 2u);
    for (const auto& mark : marks()) EXPECT_TRUE(map->viewForAnnotation(mark));
    // The line's view draws the road: the middle of its first bend is painted.
    auto picture = ui::Renderer::renderView(*view, 1);
    ASSERT_TRUE(picture);
    const cg::Point bend = view->pointForMapPoint(road[416]);
    EXPECT_GT(picture->pixel(std::size_t(bend.x), std::size_t(bend.y))[3], 0);
}

// Geometry elements and the search control's builders: what each overlay kind turns into (groups, styles,
// labels, indices, angles), joined route lines, the plan and alternative fallbacks, the step views and the
// box of the POI markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/GeoElement.h"
#include "engine/services/CSearchControl.h"
#include "tests/engine/overlay/OverlayHelpers.h"

namespace zazengine {
// Stores hand-made results in a search control and compares the elements its builders return with
// tables of expected rows. SetResult files a result under a type number, such as 11 for the POI
// list, 14 for transit or 20 for driving, and the matching builder reads it afterwards, so storing
// must come first. Rows are compared by position, which makes the order of the elements part of
// what is tested. This operator lets vectors of points be compared; it stands in the namespace of
// the point type because the vector's own comparison finds it there by argument-dependent lookup.
inline bool operator==(const _VPoint& a, const _VPoint& b) { return a.x == b.x && a.y == b.y; }
}  // namespace zazengine

using namespace zazengine;
using overlay::Line;
using overlay::Poi;

namespace {

// Rows are filled by position, so the order of these fields is the order of the numbers in each
// table. In {1, 8, 20, 0, 90, "right 20m"} the kind is 1, the group 8, the style 20, the index 0
// and the angle 90.
struct Expect {
    int kind;
    int group;
    int style;
    int index;
    int angle;
    std::string label;
};

void expectElements(const tagVectorData& out, const std::vector<Expect>& table) {
    // Checked first because the loop indexes the elements by the table's size. A failed assertion
    // leaves this helper only; the calling test carries on after it.
    ASSERT_EQ(out.elements.GetSize(), int(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        const Attribute& a = out.elements[int(i)].attr;
        SCOPED_TRACE(i);
        EXPECT_EQ(a.kind, table[i].kind);
        EXPECT_EQ(a.group, table[i].group);
        EXPECT_EQ(a.style, table[i].style);
        EXPECT_EQ(a.index, table[i].index);
        EXPECT_EQ(a.angle, table[i].angle);
        EXPECT_EQ(a.label.Compare(table[i].label.c_str()), 0);
    }
}

// Reads part 0 alone, which is enough for joined lines; points in further parts would go
// unnoticed.
std::vector<_VPoint> points(const CGeoElement& e) {
    std::vector<_VPoint> out;
    for (int k = 0; k < e.geometry.GetPartPointCount(0); ++k) out.push_back(e.geometry.GetPoint(0, k));
    return out;
}

// The angle is a code, not degrees: the route tests expect code 3 to become 90 and code 7 to
// become 210, 30 degrees a step.
tag_CarRouteKeyPt keyPoint(int angleCode, int x, int y, const char* text) {
    tag_CarRouteKeyPt k;
    k.angle = angleCode;
    k.point = CComplexPt(x, y);
    k.instructionWithDistance = CVString(text);
    return k;
}

tag_Link link(CComplexPt line) {
    tag_Link l;
    l.line = line;
    return l;
}

// A driving result: four links (the third without points), three key points, start and end.
tag_CarRouteRst driving() {
    tag_CarRouteRst r;
    r.total = 1;
    r.route.links.SetAtGrow(0, link(Line({{0, 0}, {100, 0}})));
    // Starts at (100, 100) while the link before ends at (100, 0). The gap makes the joining
    // visible.
    r.route.links.SetAtGrow(1, link(Line({{100, 100}, {200, 100}})));
    r.route.links.SetAtGrow(2, link(CComplexPt()));
    r.route.links.SetAtGrow(3, link(Line({{300, 300}})));
    r.route.keyPoints.SetAtGrow(0, keyPoint(0, 0, 0, "start 10m"));
    r.route.keyPoints.SetAtGrow(1, keyPoint(3, 100, 0, "right 20m"));
    r.route.keyPoints.SetAtGrow(2, keyPoint(7, 200, 100, "left 30m"));
    r.start.point = CComplexPt(-5, -5);
    std::snprintf(r.start.name, sizeof r.start.name, "A");
    r.end.point = CComplexPt(305, 305);
    std::snprintf(r.end.name, sizeof r.end.name, "B");
    return r;
}

// The x coordinate also goes into the uids, so a marker can be traced to its stop: x = 1010 gives
// "on1010" and "off1010". Boarding lies at y = 10 and alighting at y = 20.
tag_BusTransStop changePoint(int x, const char* on, const char* off) {
    tag_BusTransStop c;
    c.getOnPoint = CComplexPt(x, 10);
    c.getOffPoint = CComplexPt(x, 20);
    c.walkLine = Line({{x, 0}, {x, 5}});
    c.boardingText = CVString(on);
    c.alightingText = CVString(off);
    std::snprintf(c.getOnUid, sizeof c.getOnUid, "on%d", x);
    std::snprintf(c.getOffUid, sizeof c.getOffUid, "off%d", x);
    return c;
}

// A transit result of two plans; plan 0 has one alternative of two rides (bus, then subway).
tag_BusRouteRst transit() {
    tag_BusRouteRst r;
    for (int p = 0; p < 2; ++p) {
        tag_BusRoute plan;
        CVArray<tag_BusLine> rides;
        CVArray<tag_BusTransStop> stops;
        const int rideCount = p == 0 ? 2 : 1;
        for (int j = 0; j < rideCount; ++j) {
            tag_BusLine ride;
            // The second ride gets type 1, the subway, which is what turns its stop markers from
            // style 15 to 16.
            ride.lineType = j == 1 ? 1 : 0;
            // The x values identify plan and ride: plan 1, ride 0 starts at 1000 * 2 + 0 = 2000.
            ride.line = Line({{1000 * (p + 1) + j, 0}, {1000 * (p + 1) + j, 50}});
            rides.SetAtGrow(j, ride);
        }
        // One change point more than rides, since there is a walk before the first ride, between
        // rides and after the last one.
        for (int c = 0; c <= rideCount; ++c)
            stops.SetAtGrow(c, changePoint(1000 * (p + 1) + 10 * c, ("on" + std::to_string(c)).c_str(),
                                           ("off" + std::to_string(c)).c_str()));
        // Alternative 0 is the sole one in each plan, so a request for alternative 3 has to fall
        // back.
        plan.rides.SetAtGrow(0, rides);
        plan.stops.SetAtGrow(0, stops);
        r.plans.SetAtGrow(p, plan);
    }
    r.start.point = CComplexPt(1, 1);
    std::snprintf(r.start.uid, sizeof r.start.uid, "s-uid");
    std::snprintf(r.start.name, sizeof r.start.name, "S");
    r.end.point = CComplexPt(2, 2);
    std::snprintf(r.end.uid, sizeof r.end.uid, "e-uid");
    std::snprintf(r.end.name, sizeof r.end.name, "E");
    return r;
}

}  // namespace

TEST(GeoElements, NewAttributeAndSelfAssignment) {
    Attribute a;
    EXPECT_EQ(a.uid[0], 0);
    for (int v : {a.index, a.group, a.kind, a.style, a.x, a.y}) EXPECT_EQ(v, 0);
    EXPECT_EQ(a.angle, -1);
    EXPECT_TRUE(a.label.IsEmpty());

    CGeoElement e;
    e.attr.SetUid("0123456789abcdef0123456789abcdefXYZ");  // longer than the field
    e.attr.label = CVString("label");
    e.attr.style = 7;
    e.geometry = Line({{1, 2}, {3, 4}});
    CGeoElement& same = e;
    e = same;
    // The field keeps 31 characters and the terminator: of the 35 given, the last "f" and "XYZ"
    // are cut off.
    EXPECT_EQ(std::string(e.attr.uid), "0123456789abcdef0123456789abcde");
    // An assignment that cleared its target before copying would have lost the style, label and
    // points here.
    EXPECT_EQ(e.attr.style, 7);
    EXPECT_EQ(e.attr.label.Compare("label"), 0);
    EXPECT_EQ(e.geometry.GetPartPointCount(0), 2);
    EXPECT_TRUE(e.geometry.GetPoint(0, 1) == _VPoint({3, 4}));
}

TEST(GeometryBuilders, PoiMarkersSkipLinesAndNumberTheRest) {
    CSearchControl search;
    tag_PoiSearchRst list;
    list.pageCount = 1;
    list.pois.SetAtGrow(0, Poi("line 15", 2, 500, 500));  // a bus line first: no marker
    list.pois.SetAtGrow(1, Poi("A", 0, 100, 900, "uid-a"));
    list.pois.SetAtGrow(2, Poi("metro 1", 4, -800, 0));
    list.pois.SetAtGrow(3, Poi("C", 1, 300, 200, "uid-c"));
    list.centrePois.SetAtGrow(0, Poi("D", 0, -50, 1200, "uid-d"));
    search.SetResult(&list, 11);

    tagVectorData out;
    EXPECT_EQ(search.BuildPoiMarkers(out), 1);
    // The style numbers the markers made, 1 and 2, while the index keeps the place in the list, 1
    // and 3, because lines stand at 0 and 2. The entry from the second list goes to group 5 with
    // style 12.
    expectElements(out, {{1, 3, 1, 1, -1, "A"}, {1, 3, 2, 3, -1, "C"}, {1, 5, 12, 0, -1, "D"}});
    EXPECT_EQ(std::string(out.elements[0].attr.uid), "uid-a");
    EXPECT_EQ(std::string(out.elements[2].attr.uid), "uid-d");
    // The box of every entry of both lists, lines too: min x, min y, max x, max y.
    EXPECT_EQ(out.box[0], -800);
    EXPECT_EQ(out.box[1], 0);
    EXPECT_EQ(out.box[2], 500);
    EXPECT_EQ(out.box[3], 1200);

    // Index 2 is the metro line, accepted as the third entry, and takes style 2 because one place,
    // "A", precedes it. "C" at index 3 also gets 2, as the metro line does not count. Indices 4
    // and -1 are out of range.
    struct Focus {
        int index;
        int result;
        int style;
    };
    // A line is refused only among the first two entries; one further down is marked where it stands, with
    // the number after the places before it.
    for (Focus f : {Focus{0, 0, 0}, Focus{1, 1, 1}, Focus{2, 1, 2}, Focus{3, 1, 2}, Focus{4, 0, 0}, Focus{-1, 0, 0}}) {
        tagVectorData one;
        EXPECT_EQ(search.BuildPoiMarkerAt(one, f.index), f.result) << f.index;
        // The result doubles as the expected number of elements: a refusal must leave the output
        // empty.
        ASSERT_EQ(one.elements.GetSize(), f.result) << f.index;
        if (f.result) {
            EXPECT_EQ(one.elements[0].attr.style, f.style);
        }
    }

    CSearchControl empty;
    tagVectorData none;
    // A stale value, so that the zeros below show the builder resetting the box even when it has
    // no list to measure. It still returns 1 in that case.
    none.box[0] = 9;
    EXPECT_EQ(empty.BuildPoiMarkers(none), 1);
    EXPECT_EQ(none.elements.GetSize(), 0);
    for (int v : none.box) EXPECT_EQ(v, 0);
}

TEST(GeometryBuilders, SinglePoiAndBusLine) {
    CSearchControl search;
    tagVectorData out;
    // The POI is passed in directly, so no stored result is needed, and the caller's group number
    // 42 goes straight into the element.
    EXPECT_EQ(search.BuildSinglePoiMarker(Poi("shop", 0, 10, 20), 42, out), 1);
    expectElements(out, {{1, 42, 22, 0, -1, "shop"}});

    tagVectorData bus;
    EXPECT_EQ(search.BuildBusLineElements(bus), 0) << "no bus line result";
    tag_BusLineRst lines;
    tag_BusLineDetail line;
    line.line = Line({{0, 0}, {10, 10}});
    for (int i = 0; i < 2; ++i) {
        tag_BusStationInfo st;
        std::snprintf(st.name, sizeof st.name, "st%d", i);
        st.point = CComplexPt(i, i);
        line.stations.SetAtGrow(i, st);
    }
    lines.lines.SetAtGrow(0, line);
    search.SetResult(&lines, 18);
    EXPECT_EQ(search.BuildBusLineElements(bus), 1);
    // The line comes first and its stations follow in list order, in group 9.
    expectElements(bus, {{2, 0, 61, 0, -1, ""}, {1, 9, 14, 0, -1, "st0"}, {1, 9, 14, 0, -1, "st1"}});
}

TEST(GeometryBuilders, DrivingRouteJoinsItsLinks) {
    CSearchControl search;
    tagVectorData out;
    EXPECT_EQ(search.BuildDrivingRouteElements(out), 0);
    EXPECT_EQ(search.BuildWalkingRouteElements(out), 0);
    tag_CarRouteRst r = driving();
    search.SetResult(&r, 20);
    // The same route is filed as driving (20) and as walking (31), so one table can serve both
    // builders.
    search.SetResult(&r, 31);
    for (int walking = 0; walking < 2; ++walking) {
        tagVectorData route;
        EXPECT_EQ(walking ? search.BuildWalkingRouteElements(route) : search.BuildDrivingRouteElements(route), 1);
        // Four links, then three key points, then start and end. The link without points keeps its
        // row, so the count stays one element per link.
        expectElements(route, {{2, 0, 63, 0, -1, ""},
                               {2, 0, 63, 0, -1, ""},
                               {2, 0, 63, 0, -1, ""},
                               {2, 0, 63, 0, -1, ""},
                               {1, 8, 20, 0, 0, "start 10m"},
                               {1, 8, 20, 0, 90, "right 20m"},
                               {1, 8, 20, 0, 210, "left 30m"},
                               {1, 1, 17, 0, -1, "A"},
                               {1, 2, 18, 0, -1, "B"}});
        EXPECT_EQ(points(route.elements[0]), (std::vector<_VPoint>{{0, 0}, {100, 0}}));
        // The end of the link before, (100, 0), is put in front of this link's own two points,
        // which closes the gap.
        EXPECT_EQ(points(route.elements[1]), (std::vector<_VPoint>{{100, 0}, {100, 100}, {200, 100}}));
        EXPECT_EQ(route.elements[2].geometry.GetPartCount(), 0);
        // The last link has no end point to take over from the empty one, so it starts with its
        // own point.
        EXPECT_EQ(points(route.elements[3]), (std::vector<_VPoint>{{300, 300}})) << "after a link without points";
    }
}

TEST(GeometryBuilders, DrivingStepViews) {
    CSearchControl search;
    tag_CarRouteRst r = driving();
    search.SetResult(&r, 20);
    tagVectorData step0;
    EXPECT_EQ(search.BuildDrivingStepElements(step0, 0), 1);
    // Step n shows link n + 1 and the key points n and n + 1: step 0 gives link 1, which is also
    // the element's index, between "start" and "right". The line is joined to link 0 as in the
    // full route.
    expectElements(step0, {{2, 0, 66, 1, -1, ""}, {1, 8, 20, 0, 0, "start 10m"}, {1, 8, 20, 0, 90, "right 20m"}});
    EXPECT_EQ(points(step0.elements[0]), (std::vector<_VPoint>{{100, 0}, {100, 100}, {200, 100}}));

    tagVectorData first;
    // Step -1 is the stretch before the first step: link 0 with the first key point alone.
    EXPECT_EQ(search.BuildDrivingStepElements(first, -1), 1);
    expectElements(first, {{2, 0, 66, 0, -1, ""}, {1, 8, 20, 0, 0, "start 10m"}});

    // With four links, step 3 would need link 4; -2 lies below the lowest step, -1.
    for (int missing : {3, 4, -2}) {
        tagVectorData none;
        EXPECT_EQ(search.BuildDrivingStepElements(none, missing), 0) << missing;
        EXPECT_EQ(none.elements.GetSize(), 0);
    }
}

TEST(GeometryBuilders, TransitPlansFallBackToTheFirst) {
    CSearchControl search;
    tagVectorData out;
    EXPECT_EQ(search.BuildTransitRouteElements(out, 0, 0), 0);
    tag_BusRouteRst r = transit();
    search.SetResult(&r, 14);
    // The three walks come first, then each ride with its boarding and alighting stop, then the
    // two ends: 3 + 2 * 3 + 2 = 11. Ride j boards at change point j and alights at j + 1, hence
    // "on0" with "off1" and "on1" with "off2".
    const std::vector<Expect> plan0 = {
        {2, 0, 62, 0, -1, ""},     {2, 0, 62, 0, -1, ""},     {2, 0, 62, 0, -1, ""},  {2, 0, 61, 0, -1, ""},
        {1, 8, 15, 0, -1, "on0"},  {1, 8, 15, 0, -1, "off1"}, {2, 0, 61, 0, -1, ""},  {1, 8, 16, 0, -1, "on1"},
        {1, 8, 16, 0, -1, "off2"}, {1, 1, 17, 0, -1, "S"},    {1, 2, 18, 0, -1, "E"},
    };
    struct Case {
        int plan;
        int alternative;
    };
    // Plans 7, -1 and 9 do not exist and give plan 0; alternatives 3 and 9 give alternative 0. The
    // return value is still 1.
    for (Case c : {Case{0, 0}, Case{7, 0}, Case{-1, 0}, Case{0, 3}, Case{9, 9}}) {
        tagVectorData route;
        EXPECT_EQ(search.BuildTransitRouteElements(route, c.plan, c.alternative), 1);
        SCOPED_TRACE(c.plan * 100 + c.alternative);
        expectElements(route, plan0);
        EXPECT_EQ(std::string(route.elements[4].attr.uid), "on1000");
        EXPECT_EQ(std::string(route.elements[5].attr.uid), "off1010");
        EXPECT_EQ(std::string(route.elements[9].attr.uid), "s-uid");
    }
    tagVectorData second;
    EXPECT_EQ(search.BuildTransitRouteElements(second, 1, 0), 1);
    // Plan 1 has a single ride: two walks, the ride with its two stops, and the two ends.
    EXPECT_EQ(second.elements.GetSize(), 2 + 3 + 2);
}

TEST(GeometryBuilders, TransitStepViews) {
    CSearchControl search;
    tag_BusRouteRst r = transit();
    search.SetResult(&r, 14);
    struct Case {
        int kind;
        int step;
        int result;
        std::vector<Expect> elements;
    };
    // Kind 1 is a walk and kind 0 a ride. The first and last walks take the route's end marker on
    // their outer side; the middle one runs from "off1" in bus style 15 to "on1" in subway style
    // 16. Two rides and three walks make ride 2 and walk 3 the first steps that do not exist.
    const std::vector<Case> table = {
        {1, 0, 1, {{2, 0, 68, 0, -1, ""}, {1, 1, 17, 0, -1, "S"}, {1, 8, 15, 0, -1, "on0"}}},
        {1, 1, 1, {{2, 0, 68, 1, -1, ""}, {1, 8, 15, 0, -1, "off1"}, {1, 8, 16, 0, -1, "on1"}}},
        {1, 2, 1, {{2, 0, 68, 2, -1, ""}, {1, 2, 18, 0, -1, "E"}, {1, 8, 16, 0, -1, "off2"}}},
        {0, 1, 1, {{2, 0, 67, 1, -1, ""}, {1, 8, 16, 0, -1, "on1"}, {1, 8, 16, 0, -1, "off2"}}},
        {0, 2, 0, {}},
        {1, 3, 0, {}},
    };
    for (const Case& c : table) {
        tagVectorData out;
        SCOPED_TRACE(c.kind * 10 + c.step);
        EXPECT_EQ(search.BuildTransitStepElements(out, 0, 0, c.kind, c.step), c.result);
        expectElements(out, c.elements);
    }
}

TEST(GeometryBuilders, DetailMarkerByExpectedType) {
    CSearchControl search;
    tagVectorData out;
    EXPECT_EQ(search.BuildDetailMarker(out, 0), 1) << "no search yet: nothing to mark";
    EXPECT_EQ(out.elements.GetSize(), 0);
    // Refused before it went out (no address without a URL builder): the search expects nothing new.
    EXPECT_EQ(search.ReverseGeocode(1, 2), 0);
    EXPECT_EQ(search.BuildDetailMarker(out, 0), 1) << "a refused search marks nothing";
    EXPECT_EQ(out.elements.GetSize(), 0);
    // A point-and-title reply awaited, none stored yet.
    search.ExpectPointTitle();
    // Zero is returned once a kind of result is expected but not there; before that, having
    // nothing to mark counts as success.
    EXPECT_EQ(search.BuildDetailMarker(out, 0), 0) << "no point-and-title result";
    // A reverse geocode answered (here from the manager's last answer of that point).
    int status = -1, type = 0;
    const char kReverse[] = R"({"result":{"type":44,"error":0},"content":{"address":"a","business":"b",)"
                            R"("point":{"x":"0","y":"0"},"surround_poi":[]}})";
    // The size includes the literal's terminator, which is not part of the reply.
    ASSERT_NE(search.Manager().ProcessReply(kReverse, int(sizeof(kReverse)) - 1, &status, &type), nullptr);
    // Succeeds without a URL builder because the manager already holds an answer for the point (0,
    // 0), unlike the request for (1, 2) above.
    EXPECT_EQ(search.ReverseGeocode(0, 0), 1);
    EXPECT_EQ(search.GetExpectedType(), 44);
    // The control now expects type 44, yet no list of places has been stored under it.
    EXPECT_EQ(search.BuildDetailMarker(out, 0), 0) << "a reverse geocode without surrounding places";
    tag_PoiSearchRst reverse;
    reverse.pois.SetAtGrow(0, Poi("near", 0, 7, 8, "n-uid"));
    search.SetResult(&reverse, 44);
    EXPECT_EQ(search.BuildDetailMarker(out, 1), 0) << "bad index";
    EXPECT_EQ(search.BuildDetailMarker(out, 0), 1);
    expectElements(out, {{1, 13, 24, 0, -1, "near"}});
    EXPECT_EQ(std::string(out.elements[0].attr.uid), "n-uid");
}

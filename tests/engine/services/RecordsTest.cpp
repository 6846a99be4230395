// Result records: what construction leaves, how copies and self-assignment behave, and that partly filled
// records destroy cleanly (the asan build watches the last).
#include <cstring>

#include "ReplyFixture.h"

using namespace zazengine;

namespace {

// Checks the whole buffer and does not stop at the first zero, so leftover bytes behind an empty
// string fail as well. Callers pass sizeof of the field, which works because the fields are arrays
// and not pointers.
bool allZero(const char* field, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (field[i]) return false;
    return true;
}

// The name goes through an unbounded strcpy, so it must fit the field. The nested bus line is
// there so that a copy of the record has an inner array to carry along.
tag_PoiInfo samplePoi(const char* name) {
    tag_PoiInfo p;
    std::strcpy(p.name, name);
    std::strcpy(p.uid, "u1");
    p.point = CComplexPt(100, 200);
    p.distance = 42;
    tag_BusLineInfo line;
    std::strcpy(line.name, "15");
    p.busLines.SetAtGrow(0, line);
    return p;
}

}  // namespace

// Start values are not uniformly zero: distance, cityId, the three request indices and sourceType
// begin at -1 and routeKind at 3, so a constructor that only cleared the memory would fail here.
TEST(SearchRecords, ConstructionGivesTheDocumentedStartValues) {
    tag_PoiInfo poi;
    EXPECT_EQ(poi.distance, -1);
    EXPECT_EQ(poi.poiType, 0);
    EXPECT_EQ(poi.point.GetType(), 0);
    EXPECT_TRUE(allZero(poi.name, sizeof(poi.name)) && allZero(poi.tel, sizeof(poi.tel)));
    EXPECT_EQ(poi.busLines.GetSize(), 0);

    tag_OfflineTask task;
    EXPECT_EQ(task.cityId, -1);
    EXPECT_TRUE(task.name.IsEmpty());
    EXPECT_EQ(task.files.GetSize(), 0);

    tag_RouteAddrRst addr;
    EXPECT_EQ(addr.routeKind, 3);
    EXPECT_EQ(addr.startCount, 0);

    tag_RequestInfo request;
    EXPECT_EQ(request.requestType, 0);
    EXPECT_EQ(request.indices[0], -1);
    EXPECT_EQ(request.indices[1], -1);
    EXPECT_EQ(request.indices[2], -1);

    tag_PoiExtInfo ext;
    EXPECT_EQ(ext.sourceType, -1);

    tag_PoiSearchRst rst;
    EXPECT_EQ(rst.pois.GetSize(), 0);
    EXPECT_TRUE(rst.clientTag.IsEmpty());
    EXPECT_TRUE(allZero(rst.keyword, sizeof(rst.keyword)));

    tag_BusLineDetail detail;
    EXPECT_TRUE(allZero(detail.company, sizeof(detail.company)));
    // Pins the layout: adding a field to this record or changing its alignment fails here.
    EXPECT_EQ(sizeof(tag_PoiBkgBaseData), 148u);
}

TEST(SearchRecords, CityAssignmentKeepsTheTargetsUid) {
    tag_MapCityInfo source;
    source.code = 179;
    source.level = 12;
    std::strcpy(source.name, "hz");
    std::strcpy(source.uid, "source-uid");
    source.centre = CComplexPt(1, 2);
    tag_MapCityInfo target;
    // The target gets a uid of its own first, which lets the last check tell a kept uid from one
    // that was copied or cleared.
    std::strcpy(target.uid, "target-uid");
    target = source;
    EXPECT_EQ(target.code, 179);
    EXPECT_EQ(target.level, 12);
    EXPECT_STREQ(target.name, "hz");
    EXPECT_EQ(target.centre.GetPoint(0, 0).y, 2);
    EXPECT_STREQ(target.uid, "target-uid");
    // Copy construction skips the uid just as assignment does, but a new record has none to keep,
    // so the result is empty and not "source-uid".
    tag_MapCityInfo copy(source);
    EXPECT_STREQ(copy.uid, "") << "a copy starts empty and keeps its own uid";
    target = target;
    EXPECT_STREQ(target.uid, "target-uid");
    EXPECT_EQ(target.code, 179);
}

TEST(SearchRecords, CopiesAreDeepAndSelfAssignmentChangesNothing) {
    tag_PoiSearchRst rst;
    rst.total = 9;
    std::strcpy(rst.keyword, "kw");
    rst.pois.SetAtGrow(0, samplePoi("a"));
    rst.pois.SetAtGrow(1, samplePoi("b"));
    rst.seResults.SetAtGrow(0, CVString("se"));
    // Three stale entries against two in the source: assignment has to shrink the array, and a
    // copy that only overwrote elements would leave a third one behind.
    tag_PoiSearchRst copy;
    copy.pois.SetAtGrow(0, samplePoi("stale"));
    copy.pois.SetAtGrow(1, samplePoi("stale"));
    copy.pois.SetAtGrow(2, samplePoi("stale"));
    copy = rst;
    ASSERT_EQ(copy.pois.GetSize(), 2);
    EXPECT_STREQ(copy.pois[1].name, "b");
    EXPECT_EQ(copy.pois[0].busLines.GetSize(), 1);
    // Changing the source after the copy shows that no storage is shared: the copy must still read
    // "a" and the x of 100 that samplePoi set.
    rst.pois[0].name[0] = 'z';
    rst.pois[0].point = CComplexPt(7, 7);
    EXPECT_STREQ(copy.pois[0].name, "a");
    EXPECT_EQ(copy.pois[0].point.GetPoint(0, 0).x, 100);

    // The reference makes this a self-assignment. An operator that emptied its target before
    // reading the source would lose both arrays here.
    tag_PoiSearchRst& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.total, 9);
    EXPECT_EQ(copy.pois.GetSize(), 2);
    EXPECT_EQ(copy.seResults.GetSize(), 1);

    // Rides are an array of arrays, so copying the outer level is not enough; the inner text must
    // stay "ride" after the original changes.
    tag_BusRoute plan;
    plan.rides.SetSize(1);
    tag_BusLine ride;
    ride.text = CVString(u"ride");
    plan.rides[0].SetAtGrow(0, ride);
    plan.walkTotals.SetAtGrow(0, 30);
    tag_BusRoute planCopy(plan);
    plan.rides[0][0].text = CVString(u"changed");
    EXPECT_EQ(planCopy.rides[0][0].text.Compare(u"ride"), 0);
    EXPECT_EQ(planCopy.walkTotals[0], 30);

    tag_BusLineDetail line;
    std::strcpy(line.name, "15");
    line.stations.SetSize(3);
    tag_BusLineDetail lineCopy(line);
    lineCopy = lineCopy;
    EXPECT_EQ(lineCopy.stations.GetSize(), 3);
    EXPECT_STREQ(lineCopy.name, "15");

    tag_RouteAddrRst addr;
    addr.routeKind = 1;
    addr.startPoints.SetSize(2);
    tag_RouteAddrRst addrCopy;
    addrCopy = addr;
    EXPECT_EQ(addrCopy.routeKind, 1);
    EXPECT_EQ(addrCopy.startPoints.GetSize(), 2);
}

// Records live on the heap so that each pass runs its destructors at the delete, with sizes from
// nothing up to three plans.
TEST(SearchRecords, PartlyFilledRecordsDestroyCleanly) {
    for (int fill = 0; fill < 4; ++fill) {
        auto* rst = new tag_BusRouteRst();
        rst->plans.SetSize(fill);
        for (int p = 0; p < fill; ++p) {
            rst->plans[p].rides.SetSize(p);
            rst->plans[p].stops.SetSize(p + 1);
            // Plan p has p rides entries, so plan 0 has no element 0 to resize. With fill at 3 the
            // plans hold 0, 1 and 2 entries in rides and 1, 2 and 3 in stops.
            if (p) rst->plans[p].rides[0].SetSize(2);
        }
        rst->start.point = CComplexPt(1, 1);
        delete rst;
        auto* car = new tag_CarRouteRst();
        car->route.keyPoints.SetSize(fill);
        car->route.links.SetSize(fill * 2);
        car->text = CVString(u"x");
        delete car;
    }
}

// The notifier's converters over records that the reply parsers made from the map service's answers, and
// over records changed to hold the edge cases: page counts, multi-keyword pages, guarded and unguarded
// points, truncation before projection, transit plans of uneven lists, suggestions without repeats, empty
// driving answers, a bus line's round trip, and damaged records converted as far as they go.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/VCoordTransform.h"
#include "engine/services/CSearchControl.h"
#include "mapsdk/ZAZNotifier.h"
#include "tests/engine/services/ReplyFixture.h"

using namespace zazengine;

namespace {

// Shares the helpers for reading converted objects. Most tests fill an engine record by parsing a
// recorded reply or by hand, run one converter, and compare the SDK object with the record's own
// fields.
class ResultConversion : public ReplyTest {
  protected:
    void SetUp() override {
        ReplyTest::SetUp();
        // The capacity is static and so outlives a test; it is set before each one because the
        // expected page counts rest on 10 entries a page.
        CSearchControl::s_pageCapacity = 10;
    }
    // Called with a reference type such as ns::Ref<ZAZPoiInfo> and casts to what it points to. An
    // object of another type records a failure and gives null without ending the test.
    template <class T>
    T object(const ns::Id& o) {
        auto r = std::dynamic_pointer_cast<typename T::element_type>(o);
        EXPECT_TRUE(r);
        return r;
    }
    // The coordinate a converter should give for a point in map units. The projection returns
    // longitude in x and latitude in y, so the two are swapped for ZAZCoordinate. Points stored in
    // hundredths must be divided by 100 before they come here.
    static ZAZCoordinate projected(int x, int y) {
        _VDPoint ll{};
        MercatorToLatLon(ll, {double(x), double(y)});
        return {ll.y, ll.x};
    }
    // Nil becomes "(nil)", so a text that was never set can be told from one set to the empty
    // string.
    static std::string str(const ZAZText& t) { return t ? t->str() : "(nil)"; }
    // A nil list reads as an empty vector, so a test that cares about the difference has to check
    // for nil itself.
    static std::vector<std::string> strings(const ZAZList& list) {
        std::vector<std::string> out;
        if (list)
            for (const ns::Id& o : *list) out.push_back(*ns::asString(o));
        return out;
    }
};

// Builds a geometry of a single part, which is the part 0 the converters read for a road.
CComplexPt line(const std::vector<_VPoint>& points) {
    CVPointArray part;
    part.SetSize(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) part[int(i)] = points[i];
    CComplexPt g;
    g.AddPart(&part);
    return g;
}

// A change point where getting on and getting off share one place. The name is copied without a
// length check, so it must fit the record's field.
tag_BusTransStop stop(const char* on, _VPoint onPt) {
    tag_BusTransStop s;
    std::strcpy(s.getOnName, on);
    s.getOnPoint = CComplexPt(onPt.x, onPt.y);
    s.getOffPoint = CComplexPt(onPt.x, onPt.y);
    s.walkDistance = 10;
    return s;
}

}  // namespace

TEST_F(ResultConversion, PoiPagesCountTheirPagesByTheCapacity) {
    tag_PoiSearchRst r;
    ASSERT_EQ(CJsonReplyParser::ParsePoiList(fixture("poi_lists", "list_in_city").get(), &r), 1);
    ASSERT_GT(r.pois.GetSize(), 1);
    std::string city = gbk("杭州市");  // the request manager's part
    // The extra byte copies the terminator, which ends the name inside its fixed field.
    std::memcpy(r.city.name, city.c_str(), city.size() + 1);
    // The total is divided by the capacity of 10 and rounded up: 25 needs 3 pages, 20 fills
    // exactly 2, and 0 has none.
    struct Case {
        int total, pages;
    } cases[] = {{25, 3}, {20, 2}, {0, 0}, {1, 1}};
    for (const Case& c : cases) {
        // Only the total changes between cases while the POIs stay the same, which shows that the
        // current count comes from the list and the page count from the total.
        r.total = c.total;
        // The converter appends to the array it is given, so each conversion starts with a new
        // one.
        auto out = ns::MutableArray::array();
        ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &r, 11));
        ASSERT_EQ(out->count(), 1u);
        auto page = object<ns::Ref<ZAZPoiResult>>(out->firstObject());
        EXPECT_EQ(page->pageNum(), c.pages) << "total " << c.total;
        EXPECT_EQ(page->totalPoiNum(), c.total);
        EXPECT_EQ(page->currPoiNum(), r.pois.GetSize());
        EXPECT_EQ(int(page->poiInfoList()->count()), r.pois.GetSize());
        auto first = object<ns::Ref<ZAZPoiInfo>>(page->poiInfoList()->firstObject());
        EXPECT_EQ(str(first->name()), utf8(r.pois[0].name));
        EXPECT_EQ(str(first->uid()), utf8(r.pois[0].uid));
        EXPECT_EQ(str(first->city()), "杭州市") << "the answer's city, shared by its POIs";
    }
    EXPECT_FALSE(ZAZNotifier::getPoiResult(*ns::MutableArray::array(), nullptr, 11));
}

TEST_F(ResultConversion, MultiKeywordPagesKeepTheirPlacesAndVanishWhenAllAreEmpty) {
    tag_MultiPoiRst parsed;
    ASSERT_EQ(CJsonReplyParser::ParseMultiPoiList(fixture("poi_lists", "multi_keyword").get(), &parsed), 1);
    ASSERT_GE(parsed.lists.GetSize(), 1);
    // The same POI three times: the test needs a count that differs from those of its neighbours,
    // not three different places.
    CVArray<tag_PoiInfo> three;
    for (int i = 0; i < 3; ++i) three.SetAtGrow(i, parsed.lists[0][0]);

    tag_MultiPoiRst r;
    r.pageIndex = 2;
    // Only the middle of three keyword lists is filled. The empty ones must still yield a page
    // each, or the middle answer would move to another keyword's index.
    r.lists.SetSize(3);
    r.lists[1] = three;
    r.totals.SetAtGrow(0, 4);
    r.totals.SetAtGrow(1, 31);  // no third total: a shorter totals list reads as 0
    auto out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &r, 45));
    ASSERT_EQ(out->count(), 3u);
    auto untouched = object<ns::Ref<ZAZPoiResult>>(out->objectAtIndex(0));
    EXPECT_EQ(untouched->poiInfoList(), nullptr);
    // Its total of 4 is in the record but is not copied, since the list is empty.
    EXPECT_EQ(untouched->totalPoiNum(), 0) << "an empty keyword list gives an untouched page";
    auto middle = object<ns::Ref<ZAZPoiResult>>(out->objectAtIndex(1));
    EXPECT_EQ(middle->currPoiNum(), 3);
    EXPECT_EQ(middle->totalPoiNum(), 31);
    // A total of 31 at 10 a page needs 4 pages.
    EXPECT_EQ(middle->pageNum(), 4);
    EXPECT_EQ(middle->pageIndex(), 2);
    EXPECT_EQ(object<ns::Ref<ZAZPoiInfo>>(middle->poiInfoList()->firstObject())->uid(), nullptr)
        << "multi-keyword POIs carry no uid";
    EXPECT_EQ(object<ns::Ref<ZAZPoiResult>>(out->objectAtIndex(2))->poiInfoList(), nullptr);

    // A totals list shorter than the keyword lists: the missing totals are 0.
    r.totals.SetSize(0);
    out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &r, 45));
    EXPECT_EQ(object<ns::Ref<ZAZPoiResult>>(out->objectAtIndex(1))->totalPoiNum(), 0);

    tag_MultiPoiRst empty;
    // With every keyword empty the placeholders go as well: the conversion succeeds and appends
    // nothing.
    empty.lists.SetSize(2);
    out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &empty, 45));
    EXPECT_EQ(out->count(), 0u);
}

TEST_F(ResultConversion, CityListsAndUnknownTypes) {
    tag_CityListRst r;
    ASSERT_EQ(CJsonReplyParser::ParseCityListReply(fixture("cities", "city_list").get(), &r), 1);
    auto out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &r, 7));
    ASSERT_EQ(out->count(), 1u);
    auto page = object<ns::Ref<ZAZPoiResult>>(out->firstObject());
    ASSERT_EQ(int(page->cityList()->count()), r.cities.GetSize());
    auto city = object<ns::Ref<ZAZCityListInfo>>(page->cityList()->firstObject());
    EXPECT_EQ(str(city->city()), "杭州市");
    EXPECT_EQ(city->num(), 30);

    tag_CityListRst none;
    out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &none, 7));
    EXPECT_EQ(out->count(), 1u) << "a city list answer is appended even when empty";

    out = ns::MutableArray::array();
    // A type the converter does not know is not a failure; it returns true and leaves the array
    // alone.
    EXPECT_TRUE(ZAZNotifier::getPoiResult(*out, &none, 99));
    EXPECT_EQ(out->count(), 0u);
}

TEST_F(ResultConversion, PointsAreTruncatedBeforeTheProjection) {
    tag_PoiSearchRst r;
    tag_PoiInfo poi;
    // POI points are stored in hundredths of a map unit. Dividing by 100 and cutting towards zero
    // gives -1 and 2; rounding down would give -2 for the first.
    poi.point = CComplexPt(-150, 250);
    r.pois.SetAtGrow(0, poi);
    tag_PoiInfo noPoint;  // no part at all: the coordinate stays unset
    r.pois.SetAtGrow(1, noPoint);
    auto out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &r, 21));
    auto list = object<ns::Ref<ZAZPoiResult>>(out->firstObject())->poiInfoList();
    ZAZCoordinate pt = object<ns::Ref<ZAZPoiInfo>>(list->objectAtIndex(0))->pt();
    EXPECT_DOUBLE_EQ(pt.longitude, projected(-1, 2).longitude) << "-150 becomes -1, not -2";
    EXPECT_DOUBLE_EQ(pt.latitude, projected(-1, 2).latitude);
    // Makes sure the two roundings really give different longitudes, so the match above means
    // something.
    EXPECT_NE(pt.longitude, projected(-2, 2).longitude);
    ZAZCoordinate none = object<ns::Ref<ZAZPoiInfo>>(list->objectAtIndex(1))->pt();
    EXPECT_EQ(none.latitude, 0);
    EXPECT_EQ(none.longitude, 0);
}

TEST_F(ResultConversion, StationsAreGuardedButTurnPointsAreNot) {
    // A point with one coordinate 0: a station keeps its zero coordinate, a turn point is converted.
    tag_CarRouteRst r;
    // The total must not be 0, since a driving answer without one gets an empty plan list and
    // there would be no step to look at.
    r.total = 1;
    // One coordinate of 0 is enough for the guard on stations. The turn point below has the very
    // same point, so the two results differ by the guard alone.
    r.start.point = CComplexPt(0, 500000);
    r.end.point = CComplexPt(300000, 500000);
    tag_CarRouteKeyPt key;
    key.point = CComplexPt(0, 500000);
    key.angle = 3;
    key.instructionWithDistance = CVString(u"turn left 50m");
    r.route.keyPoints.SetAtGrow(0, key);
    ZAZPlanResult plan;
    ASSERT_TRUE(ZAZNotifier::getRouteResult(plan, &r, 3));
    EXPECT_EQ(plan.startNode()->pt().latitude, 0);
    // The end has both coordinates set and is converted: 300000 and 500000 in hundredths are 3000
    // and 5000 map units.
    EXPECT_DOUBLE_EQ(plan.endNode()->pt().latitude, projected(3000, 5000).latitude);
    auto route =
        object<ns::Ref<ZAZRoute>>(object<ns::Ref<ZAZRoutePlan>>(plan.plans()->firstObject())->routes()->firstObject());
    auto step = object<ns::Ref<ZAZStep>>(route->steps()->firstObject());
    // The same point as the start, but converted, so its latitude is that of 5000 map units and
    // not 0.
    EXPECT_DOUBLE_EQ(step->pt().latitude, projected(0, 5000).latitude);
    EXPECT_NE(step->pt().latitude, 0);
    EXPECT_EQ(step->degree(), 3);
    EXPECT_EQ(str(step->content()), "turn left 50m");
}

TEST_F(ResultConversion, DrivingAndWalkingAnswers) {
    // Both kinds of answer are parsed into the same record type and go through the same converter,
    // so the same checks hold for both.
    for (const char* name : {"driving", "walking"}) {
        tag_CarRouteRst r;
        Json j = fixture("car_routes", name);
        ASSERT_EQ(std::string(name) == "driving" ? CJsonReplyParser::ParseDriving(j.get(), &r)
                                                 : CJsonReplyParser::ParseWalking(j.get(), &r),
                  1);
        ZAZPlanResult plan;
        ASSERT_TRUE(ZAZNotifier::getRouteResult(plan, &r, 3));
        ASSERT_EQ(plan.plans()->count(), 1u) << name;
        auto routePlan = object<ns::Ref<ZAZRoutePlan>>(plan.plans()->firstObject());
        EXPECT_EQ(routePlan->distance(), r.route.distance);
        auto route = object<ns::Ref<ZAZRoute>>(routePlan->routes()->firstObject());
        // Here pointsCount() is the number of road links, not of points; getPointsNum(i) gives the
        // points within link i.
        ASSERT_EQ(route->pointsCount(), r.route.links.GetSize());
        for (int i = 0; i < route->pointsCount(); ++i) {
            EXPECT_EQ(route->getPointsNum(i), r.route.links[i].line.GetPartPointCount(0));
            _VPoint p = r.route.links[i].line.GetPoint(0, 0);
            // The stored point is in hundredths, so it is divided by 100 before the change to map
            // points. No trip through degrees takes place, which is why exact equality can be
            // asked for.
            ZAZFlatPoint expected = EnginePointToMapPoint({p.x / 100, p.y / 100});
            ASSERT_NE(route->getPoints(i), nullptr);
            EXPECT_EQ(route->getPoints(i)[0].x, expected.x);
            EXPECT_EQ(route->getPoints(i)[0].y, expected.y);
        }
        EXPECT_EQ(int(route->steps()->count()), r.route.keyPoints.GetSize());
        EXPECT_EQ(str(plan.startNode()->name()), utf8(r.start.name));

        // The route is still in the record; the total alone decides that no plan is made.
        r.total = 0;
        ZAZPlanResult none;
        ASSERT_TRUE(ZAZNotifier::getRouteResult(none, &r, 4));
        ASSERT_NE(none.plans(), nullptr);
        EXPECT_EQ(none.plans()->count(), 0u) << "total 0: an empty plan list, nodes still set";
        EXPECT_NE(none.startNode(), nullptr);
        EXPECT_NE(none.endNode(), nullptr);
    }
    ZAZPlanResult missing;
    EXPECT_FALSE(ZAZNotifier::getRouteResult(missing, nullptr, 3));
}

TEST_F(ResultConversion, TransitPlansFromTheServiceAnswer) {
    tag_BusRouteRst r;
    ASSERT_EQ(CJsonReplyParser::ParseTransit(fixture("transit", "three_plans").get(), &r), 1);
    ZAZPlanResult plan;
    ASSERT_TRUE(ZAZNotifier::getTransitRouteResult(plan, &r));
    // Each plan of the record holds several alternatives, one ride list apiece. The SDK result is
    // flat, with one transit plan per alternative, so the expected count is the sum over all
    // plans.
    int alternatives = 0;
    for (int i = 0; i < r.plans.GetSize(); ++i) alternatives += r.plans[i].rides.GetSize();
    ASSERT_EQ(int(plan.plans()->count()), alternatives);
    auto first = object<ns::Ref<ZAZTransitRoutePlan>>(plan.plans()->firstObject());
    const tag_BusRoute& route = r.plans[0];
    EXPECT_EQ(int(first->lines()->count()), route.rides[0].GetSize());
    EXPECT_EQ(int(first->routes()->count()), route.stops[0].GetSize());
    // Rides, change points and walking totals are parallel lists with the alternative as their
    // index, here 0.
    EXPECT_EQ(first->distance(), route.walkTotals[0]);
    EXPECT_EQ(first->startPt().latitude, plan.startNode()->pt().latitude);
    auto ride = object<ns::Ref<ZAZLine>>(first->lines()->firstObject());
    EXPECT_EQ(str(ride->title()), utf8(route.rides[0][0].name));
    EXPECT_EQ(ride->pointsCount(), route.rides[0][0].line.GetPartPointCount(0));
    EXPECT_NE(ride->points(), nullptr);
    // A ride lies between two change points: ride 0 is boarded at point 0 and left at point 1,
    // while its tip is the boarding text of point 0.
    EXPECT_EQ(str(ride->getOnStopPoiInfo()->name()), utf8(route.stops[0][0].getOnName));
    EXPECT_EQ(str(ride->getOffStopPoiInfo()->name()), utf8(route.stops[0][1].getOffName));
    EXPECT_EQ(str(ride->tip()), utf8(route.stops[0][0].boardingText));
    auto walk = object<ns::Ref<ZAZRoute>>(first->routes()->firstObject());
    // The walks are routes of type 2, one for each change point, with the distance taken from that
    // point.
    EXPECT_EQ(walk->type(), 2);
    EXPECT_EQ(walk->distance(), route.stops[0][0].walkDistance);

    tag_BusRouteRst none;
    ZAZPlanResult empty;
    ASSERT_TRUE(ZAZNotifier::getTransitRouteResult(empty, &none));
    // Unlike the driving answer with total 0, which gives an empty list, a transit answer without
    // alternatives leaves the list unset.
    EXPECT_EQ(empty.plans(), nullptr) << "no alternative: plans stay nil";
    EXPECT_FALSE(ZAZNotifier::getTransitRouteResult(empty, nullptr));
}

TEST_F(ResultConversion, TransitRidesPairWithTheirChangePoints) {
    // A ride needs the change point after it, so the lines are the smaller of the rides and the
    // points less one, and never below 0: 2 rides with 2 points give 1 line. The walks follow the
    // points alone.
    struct Case {
        int rides, stops, lines, routes;
    } cases[] = {{2, 3, 2, 3}, {2, 2, 1, 2}, {2, 0, 0, 0}, {0, 3, 0, 3}, {1, 5, 1, 5}};
    for (const Case& c : cases) {
        tag_BusRoute route;
        route.rides.SetSize(1);
        route.stops.SetSize(1);
        for (int i = 0; i < c.rides; ++i) route.rides[0].SetAtGrow(i, tag_BusLine());
        // Neither coordinate is 0, so the guard for unset station points does not come into play.
        for (int i = 0; i < c.stops; ++i) route.stops[0].SetAtGrow(i, stop("s", {100 * (i + 1), 100}));
        ZAZTransitRoutePlan plan;
        ZAZNotifier::getTransitRoutePlan(plan, route, 0);
        EXPECT_EQ(int(plan.lines()->count()), c.lines) << c.rides << " rides, " << c.stops << " change points";
        EXPECT_EQ(int(plan.routes()->count()), c.routes) << c.rides << " rides, " << c.stops << " change points";
    }
    // An alternative without a change-point list converts its distance only.
    tag_BusRoute uneven;
    // Alternative 1 has a ride list but no change-point list, so its index is valid in one list
    // and past the end of the other.
    uneven.rides.SetSize(2);
    uneven.stops.SetSize(1);
    ZAZTransitRoutePlan plan;
    ZAZNotifier::getTransitRoutePlan(plan, uneven, 1);
    EXPECT_EQ(plan.lines(), nullptr);
}

TEST_F(ResultConversion, AnAlternativeWithoutAWalkingTotalHasDistanceZero) {
    tag_BusRouteRst r;
    r.plans.SetSize(1);
    tag_BusRoute& route = r.plans[0];
    // Two alternatives but a single walking total: the second index lies past the end of the
    // totals and must read as 0.
    route.rides.SetSize(2);
    route.stops.SetSize(2);
    route.walkTotals.SetAtGrow(0, 270);  // the second alternative was skipped when the totals were made
    ZAZPlanResult plan;
    ASSERT_TRUE(ZAZNotifier::getTransitRouteResult(plan, &r));
    ASSERT_EQ(plan.plans()->count(), 2u);
    EXPECT_EQ(object<ns::Ref<ZAZTransitRoutePlan>>(plan.plans()->objectAtIndex(0))->distance(), 270);
    EXPECT_EQ(object<ns::Ref<ZAZTransitRoutePlan>>(plan.plans()->objectAtIndex(1))->distance(), 0);
}

TEST_F(ResultConversion, SuggestionsWithoutRepeats) {
    tag_SuggestionResult r;
    for (const char16_t* s : {u"a", u"b", u"a"}) r.suggestions.SetAtGrow(r.suggestions.GetSize(), CVString(s));
    // Each first part belongs to the suggestion at the same index. When the second "a" is dropped,
    // its "z" goes with it, so both lists keep the same length and order.
    for (const char16_t* s : {u"x", u"y", u"z"}) r.firstParts.SetAtGrow(r.firstParts.GetSize(), CVString(s));
    ZAZSuggestionResult out;
    ZAZNotifier::getSuggestionResult(out, &r);
    EXPECT_EQ(strings(out.keyList()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(strings(out.cityList()), (std::vector<std::string>{"x", "y"}));

    r.firstParts.SetSize(1);  // fewer cities than suggestions: the missing ones are empty
    ZAZSuggestionResult shorter;
    ZAZNotifier::getSuggestionResult(shorter, &r);
    // "b" has no city any more but still gets an entry, since a missing one would break the
    // pairing by index.
    EXPECT_EQ(strings(shorter.cityList()), (std::vector<std::string>{"x", ""}));

    tag_SuggestionResult parsed;
    ASSERT_EQ(CJsonReplyParser::ParseSuggestion(fixture("suggestion", "wensan").get(), &parsed), 1);
    ZAZSuggestionResult service;
    ZAZNotifier::getSuggestionResult(service, &parsed);
    ASSERT_NE(service.keyList(), nullptr);
    // Equal counts also mean that this recorded answer holds no repeats, so nothing was dropped
    // from it.
    EXPECT_EQ(int(service.keyList()->count()), parsed.suggestions.GetSize());

    ZAZSuggestionResult none;
    tag_SuggestionResult noEntries;
    ZAZNotifier::getSuggestionResult(none, &noEntries);
    EXPECT_EQ(none.keyList(), nullptr) << "no entries: nothing set";
}

TEST_F(ResultConversion, AddressesOfGeocodesAndReverseGeocodes) {
    tag_PoiSearchRst reverse;
    int status = 0;
    ASSERT_EQ(CJsonReplyParser::ParseReverseGeocode(fixture("geocode", "reverse_geocode").get(), &reverse, &status), 1);
    ZAZAddrInfo info;
    ASSERT_TRUE(ZAZNotifier::getAddrInfo(info, &reverse));
    EXPECT_EQ(str(info.strAddr()), utf8(reverse.address));
    ASSERT_NE(info.addressComponent(), nullptr);
    EXPECT_EQ(str(info.addressComponent()->city()), utf8(reverse.cityName));
    // Projected without the division by 100 that POI points need.
    EXPECT_DOUBLE_EQ(info.geoPt().latitude, projected(reverse.pointX, reverse.pointY).latitude)
        << "the reverse geocode's point is in map units already";
    ASSERT_NE(info.poiList(), nullptr);
    EXPECT_EQ(int(info.poiList()->count()), reverse.pois.GetSize());
    auto poi = object<ns::Ref<ZAZPoiInfo>>(info.poiList()->firstObject());
    // The POIs of a reverse geocode take their city from the address, not from a field of their
    // own.
    EXPECT_EQ(poi->city(), info.addressComponent()->city());
    EXPECT_EQ(poi->uid(), nullptr);

    tag_PoiSearchRst blank;
    ZAZAddrInfo empty;
    ASSERT_TRUE(ZAZNotifier::getAddrInfo(empty, &blank));
    EXPECT_EQ(empty.strAddr(), nullptr) << "an empty address leaves strAddr nil";
    EXPECT_EQ(empty.poiList(), nullptr);
    // The component itself is made even for a blank answer; only the texts in it stay nil.
    EXPECT_EQ(empty.addressComponent()->streetName(), nullptr);

    tag_GeocodeRst geocode;
    ASSERT_EQ(CJsonReplyParser::ParseGeocode(fixture("geocode", "geocode").get(), &geocode, &status), 1);
    ZAZAddrInfo forward;
    ASSERT_TRUE(ZAZNotifier::getGeocodeInfo(forward, &geocode));
    EXPECT_DOUBLE_EQ(forward.geoPt().longitude, projected(geocode.x, geocode.y).longitude);
    // A forward geocode yields a point but no address parts, so the component stays nil.
    EXPECT_EQ(forward.addressComponent(), nullptr);
    EXPECT_FALSE(ZAZNotifier::getGeocodeInfo(forward, nullptr));
    EXPECT_FALSE(ZAZNotifier::getAddrInfo(forward, nullptr));
}

TEST_F(ResultConversion, AmbiguousRouteCandidates) {
    tag_RouteAddrRst r;
    ASSERT_EQ(CJsonReplyParser::ParseRouteAddr(fixture("route_addr", "candidates").get(), &r), 1);
    r.routeKind = 1;
    ZAZRouteAddrResult out;
    EXPECT_EQ(ZAZNotifier::getRouteAddrResult(out, &r), 1);
    // Nil is counted as 0 here, so this holds whether or not the reply had such candidates. The
    // two checks further down tell nil from an empty list.
    EXPECT_EQ(out.startPoiList() ? int(out.startPoiList()->count()) : 0, r.startPoints.GetSize());
    EXPECT_EQ(out.endCityList() ? int(out.endCityList()->count()) : 0, r.endCities.GetSize());
    EXPECT_EQ(out.startCityList() == nullptr, r.startCities.GetSize() == 0) << "empty lists stay nil";
    EXPECT_EQ(out.endPoiList() == nullptr, r.endPoints.GetSize() == 0);
    ZAZRouteAddrResult none;
    EXPECT_EQ(ZAZNotifier::getRouteAddrResult(none, nullptr), -1);
}

TEST_F(ResultConversion, ABusLineGoesThroughTheProjectionAndBack) {
    tag_BusLineRst r;
    ASSERT_EQ(CJsonReplyParser::ParseBusLineList(fixture("bus_lines", "line_15").get(), &r), 1);
    ASSERT_GE(r.lines.GetSize(), 1);
    const tag_BusLineDetail& line = r.lines[0];
    ZAZBusLineResult out;
    ZAZNotifier::getBusLineResult(out, &r);
    EXPECT_EQ(str(out.mBusName()), utf8(line.name));
    // The helper would give "(nil)" for an unset text, so this shows that the company was set to
    // an empty string.
    EXPECT_EQ(str(out.mCompany()), "") << "set even when empty";
    auto route = out.mBusRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->type(), 3);
    // For a bus line the counts are those of the geometry's parts, and only the points of part 0
    // are compared below.
    ASSERT_EQ(route->pointsCount(), line.line.GetPartCount());
    for (int i = 0; i < route->getPointsNum(0); ++i) {
        _VPoint p = line.line.GetPoint(0, i);
        ZAZFlatPoint direct = EnginePointToMapPoint({p.x / 100, p.y / 100});
        // The points go to degrees and back, which costs a little precision, so they are compared
        // within one map point and not exactly as for a driving route.
        EXPECT_NEAR(route->getPoints(0)[i].x, direct.x, 1.0) << "point " << i;
        EXPECT_NEAR(route->getPoints(0)[i].y, direct.y, 1.0) << "point " << i;
    }
    ASSERT_EQ(int(route->steps()->count()), line.stations.GetSize());
    auto last = object<ns::Ref<ZAZStep>>(route->steps()->lastObject());
    // The route ends at its last station, so the end point must be that of the last step.
    EXPECT_EQ(route->endPt().latitude, last->pt().latitude);

    ZAZBusLineResult untouched;
    tag_BusLineRst noLines;
    ZAZNotifier::getBusLineResult(untouched, &noLines);
    EXPECT_EQ(untouched.mBusRoute(), nullptr);
}

TEST_F(ResultConversion, DamagedRecordsConvertAsFarAsTheyGo) {
    tag_PoiSearchRst r;
    tag_PoiInfo poi;
    // Fills the whole field and leaves no terminator, so the reader has to stop at the field's
    // size. The expected text is exactly that long.
    std::memset(poi.name, 'n', sizeof(poi.name));  // no terminator
    // Copies the four bytes and the terminator of the literal. The address is not compared; it
    // only has to get through the conversion without upsetting the other fields.
    std::memcpy(poi.addr, "\xB5\xFF\xFF\x81", 5);  // a character, then bytes with no character
    // The extreme values of the type; the projection only has to return a finite latitude for
    // them, and no exact value is expected.
    poi.point = CComplexPt(INT32_MIN, INT32_MAX);
    r.pois.SetAtGrow(0, poi);
    std::memset(r.city.name, 'c', sizeof(r.city.name));
    auto out = ns::MutableArray::array();
    ASSERT_TRUE(ZAZNotifier::getPoiResult(*out, &r, 11));
    auto info =
        object<ns::Ref<ZAZPoiInfo>>(object<ns::Ref<ZAZPoiResult>>(out->firstObject())->poiInfoList()->firstObject());
    EXPECT_EQ(str(info->name()), std::string(sizeof(poi.name), 'n')) << "read no further than the field";
    EXPECT_EQ(str(info->city()).size(), sizeof(r.city.name));
    EXPECT_TRUE(std::isfinite(info->pt().latitude));

    // A road of a million points and a road of an empty part.
    std::vector<_VPoint> many(1000000, _VPoint{12345600, 6543200});
    tag_CarRoute route;
    tag_Link big, empty;
    big.line = line(many);
    // A part without points is not the same as no part: the link stays in the route, with a count
    // of 0 and no point array.
    CVPointArray none;
    empty.line.AddPart(&none);
    route.links.SetAtGrow(0, big);
    // The empty link follows the big one and must keep its own index, so that links and point
    // arrays still match.
    route.links.SetAtGrow(1, empty);
    ZAZRoute out2;
    ZAZNotifier::getRouteInfo(out2, route);
    EXPECT_EQ(out2.getPointsNum(0), 1000000);
    // The last of the million points, to show that the road was converted to its end: 12345600 in
    // hundredths is 123456.
    EXPECT_EQ(out2.getPoints(0)[999999].x, EnginePointToMapPoint({123456, 65432}).x);
    EXPECT_EQ(out2.getPointsNum(1), 0);
    EXPECT_EQ(out2.getPoints(1), nullptr);
    // The road has no turn points, so the step list is left nil and not made empty.
    EXPECT_EQ(out2.steps(), nullptr);
}

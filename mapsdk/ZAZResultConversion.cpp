// The notifier's converters: engine result records into the SDK's result objects. Texts come from GBK fields
// (read no further than the field, terminator or not) or UTF-16 engine strings; record geometry is in
// hundredths of map units and is divided (truncating toward zero) before projection. Lists of a record are
// read only as far as each goes, so lists of different lengths never index past one.
#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/face/Search.h"
#include "engine/face/View.h"
#include "mapsdk/ZAZNotifier.h"
#include "platform/ns/Unicode.h"

using namespace zazengine;

namespace {

// Missing or empty input gives an empty string object, not nil, so callers such as textIfAny can
// dereference the result without a check.
ZAZText textOfUnits(const char16_t* units, int n) {
    if (!units || n <= 0) return ns::String::make({});
    return ns::String::make(ns::fromUTF16(std::u16string_view(units, size_t(n))));
}

ZAZText text(const CVString& s) { return textOfUnits(s.GetData(), s.GetLength()); }

template <size_t N>
ZAZText text(const char (&field)[N]) {
    // The field is bound as an array, so N is its full size and a field filled to the last byte
    // without a terminator stops there. The conversion runs twice: the first pass, with no output
    // buffer, returns the number of units, and the second fills a buffer of exactly that size.
    int bytes = int(strnlen(field, N));
    int n = bytes > 0 ? VMultiByteToWideChar(kCodePageGbk, field, bytes, nullptr) : 0;
    if (n <= 0) return ns::String::make({});
    std::u16string units(size_t(n), u'\0');
    VMultiByteToWideChar(kCodePageGbk, field, bytes, units.data());
    return textOfUnits(units.data(), n);
}

// Nil for an empty text: the fields the converters set only when they hold something.
template <class Field>
ZAZText textIfAny(const Field& field) {
    ZAZText t = text(field);
    return t->empty() ? nullptr : t;
}

// Takes whole map units, already divided where the source is in hundredths. The projection leaves
// longitude in x and latitude in y, while the coordinate takes latitude first, hence the swap.
ZAZCoordinate projected(double x, double y) {
    _VDPoint lonLat{};
    MercatorToLatLon(lonLat, {x, y});
    return {lonLat.y, lonLat.x};
}

_VPoint firstPoint(const CComplexPt& geometry) { return geometry.GetPoint(0, 0); }

// The division is done on integers before the widening to double, so 12345 is projected as 123 and
// not as 123.45.
ZAZCoordinate coordinate(_VPoint p) { return projected(double(p.x / 100), double(p.y / 100)); }

// Set only when both numbers are non-zero: a missing point keeps the property at {0, 0}.
template <class Set>
void setGuarded(const CComplexPt& geometry, Set set) {
    // The test looks at the raw hundredths, before the division: 50, 50 counts as present although
    // it is projected from 0, 0, and a point with just one zero number counts as missing.
    _VPoint p = firstPoint(geometry);
    if (p.x != 0 && p.y != 0) set(coordinate(p));
}

// Looks at the counts and not at the values, so unlike setGuarded it accepts a stored point of 0,
// 0. The part count is tested first so that part 0 is not asked about when there is none.
bool hasFirstPoint(const CComplexPt& geometry) {
    return geometry.GetPartCount() > 0 && geometry.GetPartPointCount(0) > 0;
}

// A part past the end has size 0, which lets callers ask for part 0 of an empty geometry.
int partSize(const CComplexPt& geometry, int part) {
    return part < geometry.GetPartCount() ? geometry.GetPartPointCount(part) : 0;
}

// One part as flat map points, each divided by 100 first; `roundTrip` sends each through the projection and
// back (a bus line's shape), truncating to whole units.
std::unique_ptr<ZAZFlatPoint[]> polyline(const CComplexPt& geometry, int part, bool roundTrip = false) {
    int n = partSize(geometry, part);
    // Null stands for an empty part; callers take the matching count from partSize, so both must
    // keep reading the same part.
    if (n <= 0) return nullptr;
    auto points = std::make_unique<ZAZFlatPoint[]>(size_t(n));
    const CVPointArray* src = geometry.GetPart(part);
    for (int i = 0; i < n; ++i) {
        _VPoint p{(*src)[i].x / 100, (*src)[i].y / 100};
        // The way there and back is in floating point, so 12345 may return as 12344.9999 and be
        // cut to 12344: a shape made this way can differ by a unit from one made without the flag.
        if (roundTrip) {
            _VDPoint lonLat{}, back{};
            MercatorToLatLon(lonLat, {double(p.x), double(p.y)});
            LatLonToMercator(back, lonLat);
            p = {VSaturate32(back.x), VSaturate32(back.y)};
        }
        points[size_t(i)] = EnginePointToMapPoint(p);
    }
    return points;
}

// Rounds up: with a capacity of 10, a total of 20 gives 2 pages, 21 gives 3 and 0 gives 0. The
// capacity is the engine's shared setting as it stands at conversion time, and one below 1 gives 0
// pages instead of a division by zero.
int pageCount(int total) {
    int capacity = CSearchControl::s_pageCapacity;
    if (capacity < 1) return 0;
    return total / capacity + (total % capacity ? 1 : 0);
}

// Name and, when asked for, uid are set even when empty; address, phone and postcode become nil
// instead. The city is the caller's, as the record of a single point is not asked for one, and may
// be nil.
ns::Ref<ZAZPoiInfo> poiInfo(const tag_PoiInfo& poi, const ZAZText& city, bool withUid) {
    auto info = std::make_shared<ZAZPoiInfo>();
    info->setName(text(poi.name));
    if (withUid) info->setUid(text(poi.uid));
    info->setAddress(textIfAny(poi.addr));
    info->setPhone(textIfAny(poi.tel));
    info->setPostcode(textIfAny(poi.zip));
    info->setCity(city);
    info->setEpoitype(poi.poiType);
    if (hasFirstPoint(poi.point)) info->setPt(coordinate(firstPoint(poi.point)));
    return info;
}

// Keeps two counts apart: the points in this page and the engine's total over all pages. The last
// page of 45 results at a capacity of 10 has a current count of 5, a total of 45 and a page number
// count of 5.
ns::Ref<ZAZPoiResult> poiPage(const CVArray<tag_PoiInfo>& pois, const ZAZText& city, bool withUid, int pageIndex,
                              int total) {
    auto list = ns::MutableArray::array(size_t(pois.GetSize()));
    for (int i = 0; i < pois.GetSize(); ++i) list->addObject(poiInfo(pois[i], city, withUid));
    auto page = std::make_shared<ZAZPoiResult>();
    page->setPoiInfoList(list);
    page->setPageIndex(pageIndex);
    page->setCurrPoiNum(pois.GetSize());
    page->setTotalPoiNum(total);
    page->setPageNum(pageCount(total));
    return page;
}

// A node is made even when the record holds neither name nor point, so callers can read its point
// without a nil check.
ns::Ref<ZAZPlanNode> planNode(const tag_RouteNode& node) {
    auto n = std::make_shared<ZAZPlanNode>();
    n->setName(text(node.name));
    setGuarded(node.point, [&](ZAZCoordinate c) { n->setPt(c); });
    return n;
}

}  // namespace

// The type alone decides which structure the untyped record is read as, so it must be the type the
// engine delivered the record with. False means there was no record; a type not handled here
// returns true and leaves the output as it was.
bool ZAZNotifier::getPoiResult(ns::MutableArray& out, const void* record, int type) {
    if (!record) return false;
    switch (type) {
        case 11:
        case 12:
        case 21: {
            const auto& r = *static_cast<const tag_PoiSearchRst*>(record);
            out.addObject(poiPage(r.pois, textIfAny(r.city.name), true, r.pageIndex, r.total));
            return true;
        }
        // This page carries just the city list; its point list and counts are not set.
        case 7: {
            const auto& r = *static_cast<const tag_CityListRst*>(record);
            auto cities = ns::MutableArray::array(size_t(r.cities.GetSize()));
            for (int i = 0; i < r.cities.GetSize(); ++i) {
                auto c = std::make_shared<ZAZCityListInfo>();
                c->setCity(text(r.cities[i].name));
                c->setNum(r.cities[i].num);
                cities->addObject(c);
            }
            auto page = std::make_shared<ZAZPoiResult>();
            page->setCityList(cities);
            out.addObject(page);
            return true;
        }
        case 45: {
            const auto& r = *static_cast<const tag_MultiPoiRst*>(record);
            ZAZText city = textIfAny(r.city.name);
            bool any = false;
            for (int i = 0; i < r.lists.GetSize(); ++i) {
                const CVArray<tag_PoiInfo>& pois = r.lists[i];
                // An empty list still adds a blank page, so that a page's position matches its
                // keyword's: lists of 3, 0 and 2 points give three pages with the middle one
                // blank.
                if (pois.GetSize() < 1) {
                    out.addObject(std::make_shared<ZAZPoiResult>());
                    continue;
                }
                any = true;
                // A totals list shorter than the keyword lists counts the rest as 0.
                int total = i < r.totals.GetSize() ? r.totals[i] : 0;
                out.addObject(poiPage(pois, city, false, r.pageIndex, total));
            }
            // When all lists are empty the blank pages are dropped, so the caller sees an empty
            // array. This clears the whole array, including anything it held before the call.
            if (!any) out.removeAllObjects();
            return true;
        }
        default:
            return true;
    }
}

bool ZAZNotifier::getAddrInfo(ZAZAddrInfo& out, const tag_PoiSearchRst* r) {
    if (!r) return false;
    out.setStrAddr(textIfAny(r->address));
    auto component = std::make_shared<ZAZGeocoderAddressComponent>();
    component->setStreetNumber(textIfAny(r->streetNumber));
    component->setStreetName(textIfAny(r->street));
    component->setDistrict(textIfAny(r->district));
    component->setProvince(textIfAny(r->province));
    component->setCity(textIfAny(r->cityName));
    out.setAddressComponent(component);
    // These numbers are projected as they stand, without the division by 100 that coordinate()
    // applies to record geometry.
    out.setGeoPt(projected(double(r->pointX), double(r->pointY)));
    // The points take their city from the component, so it has to be filled first. With no points
    // the list property is left unset.
    if (r->pois.GetSize() > 0) {
        auto list = ns::MutableArray::array(size_t(r->pois.GetSize()));
        for (int i = 0; i < r->pois.GetSize(); ++i) list->addObject(poiInfo(r->pois[i], component->city(), false));
        out.setPoiList(list);
    }
    return true;
}

// Fills just the address and the point; the address component and point list of the output are not
// touched.
bool ZAZNotifier::getGeocodeInfo(ZAZAddrInfo& out, const tag_GeocodeRst* r) {
    if (!r) return false;
    out.setStrAddr(textIfAny(r->address));
    out.setGeoPt(projected(double(r->x), double(r->y)));
    return true;
}

bool ZAZNotifier::getTransitRouteResult(ZAZPlanResult& out, const tag_BusRouteRst* r) {
    if (!r) return false;
    out.setStartNode(planNode(r->start));
    out.setEndNode(planNode(r->end));
    long count = 0;
    // Each ride list of each alternative becomes a plan of its own, so two alternatives with 3 and
    // 2 ride lists give 5 plans, in record order.
    for (int i = 0; i < r->plans.GetSize(); ++i) count += r->plans[i].rides.GetSize();
    // Without rides the result still succeeds, with both nodes set and the plans left unset rather
    // than empty.
    if (count == 0) return true;
    auto plans = ns::MutableArray::array(size_t(count));
    for (int i = 0; i < r->plans.GetSize(); ++i) {
        const tag_BusRoute& route = r->plans[i];
        for (int j = 0; j < route.rides.GetSize(); ++j) {
            auto plan = std::make_shared<ZAZTransitRoutePlan>();
            // Read back from the nodes set above, so those must be in place before this loop; a
            // node without a point passes on 0, 0.
            plan->setStartPt(out.startNode()->pt());
            plan->setEndPt(out.endNode()->pt());
            getTransitRoutePlan(*plan, route, j);
            plans->addObject(plan);
        }
    }
    out.setPlans(plans);
    return true;
}

void ZAZNotifier::getTransitRoutePlan(ZAZTransitRoutePlan& out, const tag_BusRoute& route, int j) {
    // The walking totals are filled only for the alternatives the reply's text builder handled: a skipped
    // one has no entry and reads as 0.
    out.setDistance(j >= 0 && j < route.walkTotals.GetSize() ? route.walkTotals[j] : 0);
    // Rides and stops are parallel lists, so j must exist in both. Otherwise the plan keeps the
    // distance set above and gets no lines or routes.
    if (j < 0 || j >= route.rides.GetSize() || j >= route.stops.GetSize()) return;
    const CVArray<tag_BusLine>& rides = route.rides[j];
    const CVArray<tag_BusTransStop>& stops = route.stops[j];
    auto lines = ns::MutableArray::array();
    // Ride k runs from stop k to stop k + 1, so n rides need n + 1 stops. With 2 rides and 3 stops
    // both lines are made; with 2 stops the second ride has no end and is left out.
    for (int k = 0; k < rides.GetSize() && k + 1 < stops.GetSize(); ++k) {
        auto line = std::make_shared<ZAZLine>();
        getBusLine(*line, rides[k]);
        getStationInfo(*line, stops[k], stops[k + 1]);
        lines->addObject(line);
    }
    auto routes = ns::MutableArray::array(size_t(stops.GetSize()));
    // Each stop gives one walk, the first and last included, so a complete plan has one more walk
    // than lines.
    for (int m = 0; m < stops.GetSize(); ++m) {
        auto walk = std::make_shared<ZAZRoute>();
        getBusTrans(*walk, stops[m]);
        routes->addObject(walk);
    }
    out.setLines(lines);
    out.setRoutes(routes);
}

void ZAZNotifier::getBusLine(ZAZLine& out, const tag_BusLine& ride) {
    out.setDistance(ride.distance);
    out.setViaStopsNum(ride.stopCount);
    out.setType(ride.lineType);
    out.setTitle(text(ride.name));
    int n = partSize(ride.line, 0);
    // Count and points are set together or not at all, so the count does not promise points that
    // are absent.
    if (n >= 1) {
        out.setPointsCount(n);
        out.setPoints(polyline(ride.line, 0));
    }
}

// A stop holds both sides of a change: where the ride before it is left and where the next one is
// boarded. A line therefore takes its boarding data from the stop before the ride and its leaving
// data from the stop after it.
void ZAZNotifier::getStationInfo(ZAZLine& out, const tag_BusTransStop& start, const tag_BusTransStop& end) {
    auto on = std::make_shared<ZAZPoiInfo>();
    on->setName(text(start.getOnName));
    setGuarded(start.getOnPoint, [&](ZAZCoordinate c) { on->setPt(c); });
    auto off = std::make_shared<ZAZPoiInfo>();
    off->setName(text(end.getOffName));
    setGuarded(end.getOffPoint, [&](ZAZCoordinate c) { off->setPt(c); });
    out.setGetOnStopPoiInfo(on);
    out.setGetOffStopPoiInfo(off);
    if (!start.boardingText.IsEmpty()) out.setTip(text(start.boardingText));
}

void ZAZNotifier::getBusTrans(ZAZRoute& out, const tag_BusTransStop& stop) {
    out.setDistance(stop.walkDistance);
    out.setType(2);
    if (!stop.alightingText.IsEmpty()) out.setTip(text(stop.alightingText));
    // The walk at a stop runs from where the last ride was left to where the next is boarded, so
    // the get-off point is its start and the get-on point its end. Either stays unset when
    // missing.
    setGuarded(stop.getOffPoint, [&](ZAZCoordinate c) { out.setStartPt(c); });
    int n = partSize(stop.walkLine, 0);
    if (n >= 1) {
        // On a route this is the number of polylines, here one, and setPointsNum gives the points
        // in each. On ZAZLine the setter of the same name takes the number of points itself.
        out.setPointsCount(1);
        out.setPoints(polyline(stop.walkLine, 0), 0);
        out.setPointsNum(n, 0);
    }
    setGuarded(stop.getOnPoint, [&](ZAZCoordinate c) { out.setEndPt(c); });
}

bool ZAZNotifier::getRouteResult(ZAZPlanResult& out, const tag_CarRouteRst* r, int /*type*/) {
    if (!r) return false;
    out.setStartNode(planNode(r->start));
    out.setEndNode(planNode(r->end));
    auto plans = ns::MutableArray::array();
    // The total only tells whether there is a route: the record holds a single one, so a total of
    // 3 still gives one plan. With none the plan list is empty but set, unlike the transit
    // result's.
    if (r->total > 0) {
        auto plan = std::make_shared<ZAZRoutePlan>();
        getDrivingRoutePlan(*plan, r->route);
        plans->addObject(plan);
    }
    out.setPlans(plans);
    return true;
}

void ZAZNotifier::getDrivingRoutePlan(ZAZRoutePlan& out, const tag_CarRoute& route) {
    out.setDistance(route.distance);
    // The whole drive is one route, so the plan and its route report the same distance.
    auto road = std::make_shared<ZAZRoute>();
    getRouteInfo(*road, route);
    out.setRoutes(ns::Array::withObjects({road}));
}

void ZAZNotifier::getRouteInfo(ZAZRoute& out, const tag_CarRoute& route) {
    out.setDistance(route.distance);
    int links = route.links.GetSize();
    if (links > 0) {
        out.setPointsCount(links);
        for (int i = 0; i < links; ++i) {
            const CComplexPt& line = route.links[i].line;
            int n = partSize(line, 0);
            // A link without a shape keeps its slot with 0 points, so that polyline i stays the
            // shape of link i: links of 4, 0 and 3 points give a count of 3, with points set at 0
            // and 2.
            out.setPointsNum(n > 0 ? n : 0, i);
            if (n > 0) out.setPoints(polyline(line, 0), i);
        }
    }
    int keys = route.keyPoints.GetSize();
    if (keys > 0) {
        auto steps = ns::MutableArray::array(size_t(keys));
        for (int i = 0; i < keys; ++i) {
            const tag_CarRouteKeyPt& k = route.keyPoints[i];
            auto step = std::make_shared<ZAZStep>();
            // Not guarded as the plan nodes are: a key point at 0, 0 is projected like any other,
            // and each key point yields a step.
            step->setPt(coordinate(firstPoint(k.point)));
            step->setDegree(k.angle);
            step->setContent(text(k.instructionWithDistance));
            steps->addObject(step);
        }
        out.setSteps(steps);
    }
}

// Returns the record's routeKind, or -1 when there is no record. A list with no candidates leaves
// its property unset, so the caller can tell which end still needs a choice.
int ZAZNotifier::getRouteAddrResult(ZAZRouteAddrResult& out, const tag_RouteAddrRst* r) {
    if (!r) return -1;
    auto points = [](const CVArray<tag_RPAddrPoi>& list) {
        auto a = ns::MutableArray::array(size_t(list.GetSize()));
        getRouteAddrList(*a, list);
        return a;
    };
    auto cities = [](const CVArray<tag_CityInfo>& list) {
        auto a = ns::MutableArray::array(size_t(list.GetSize()));
        getRouteCityList(*a, list);
        return a;
    };
    if (r->startPoints.GetSize() > 0) out.setStartPoiList(points(r->startPoints));
    if (r->startCities.GetSize() > 0) out.setStartCityList(cities(r->startCities));
    if (r->endPoints.GetSize() > 0) out.setEndPoiList(points(r->endPoints));
    if (r->endCities.GetSize() > 0) out.setEndCityList(cities(r->endCities));
    return r->routeKind;
}

// Appends to the array it is given. Here an empty address is an empty string, not nil as in
// poiInfo, and the point is projected without a check for zeros.
void ZAZNotifier::getRouteAddrList(ns::MutableArray& out, const CVArray<tag_RPAddrPoi>& list) {
    for (int i = 0; i < list.GetSize(); ++i) {
        auto info = std::make_shared<ZAZPoiInfo>();
        info->setName(text(list[i].name));
        info->setAddress(text(list[i].addr));
        info->setPt(coordinate(firstPoint(list[i].point)));
        out.addObject(info);
    }
}

void ZAZNotifier::getRouteCityList(ns::MutableArray& out, const CVArray<tag_CityInfo>& list) {
    for (int i = 0; i < list.GetSize(); ++i) {
        auto city = std::make_shared<ZAZCityListInfo>();
        city->setNum(list[i].num);
        city->setCity(text(list[i].name));
        out.addObject(city);
    }
}

void ZAZNotifier::getSuggestionResult(ZAZSuggestionResult& out, const tag_SuggestionResult* r) {
    if (!r || r->suggestions.GetSize() < 1) return;
    auto keys = ns::MutableArray::array();
    auto cities = ns::MutableArray::array();
    std::unordered_set<std::string> seen;
    for (int i = 0; i < r->suggestions.GetSize(); ++i) {
        ZAZText key = text(r->suggestions[i]);
        // A repeated text is skipped before either list grows, so keys and cities stay in step and
        // the first city wins: A, B, A with X, Y, Z gives A, B and X, Y. The city is looked up by
        // the position in the record, not by the position in the output.
        if (!seen.insert(key->str()).second) continue;
        keys->addObject(key);
        // A first-parts list shorter than the suggestions leaves the missing cities empty.
        cities->addObject(i < r->firstParts.GetSize() ? text(r->firstParts[i]) : ns::String::make({}));
    }
    out.setKeyList(keys);
    out.setCityList(cities);
}

void ZAZNotifier::getBusLineResult(ZAZBusLineResult& out, const tag_BusLineRst* r) {
    // With no line in the record the output is left untouched; with several, the first alone is
    // converted.
    if (!r || r->lines.GetSize() < 1) return;
    const tag_BusLineDetail& line = r->lines[0];
    out.setMCompany(text(line.company));
    out.setMBusName(text(line.name));
    out.setMStartTime(text(line.startTime));
    out.setMEndTime(text(line.endTime));
    auto route = std::make_shared<ZAZRoute>();
    route->setType(3);
    int parts = line.line.GetPartCount();
    route->setPointsCount(parts);
    for (int p = 0; p < parts; ++p) {
        int n = partSize(line.line, p);
        // A part without points still records its 0, so part numbers match those of the engine's
        // geometry.
        route->setPointsNum(n, p);
        if (n > 0) route->setPoints(polyline(line.line, p, true), p);
    }
    int stations = line.stations.GetSize();
    auto steps = ns::MutableArray::array(size_t(stations > 0 ? stations : 0));
    for (int i = 0; i < stations; ++i) {
        auto step = std::make_shared<ZAZStep>();
        step->setPt(coordinate(firstPoint(line.stations[i].point)));
        step->setContent(text(line.stations[i].name));
        steps->addObject(step);
    }
    route->setSteps(steps);
    // The ends come from the first and last station, not from the shape; a single station serves
    // as both. The test also keeps the index stations - 1 from going below 0.
    if (stations > 0) {
        route->setStartPt(coordinate(firstPoint(line.stations[0].point)));
        route->setEndPt(coordinate(firstPoint(line.stations[stations - 1].point)));
    }
    out.setMBusRoute(route);
}

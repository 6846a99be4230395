// The result model of the SDK's searches: value objects that the notifier's converters fill and hand to the
// search delegate, which keeps what it wants (the notifier drops its own references after the call). Object
// properties are references (nil = null), values plain, coordinates {latitude, longitude} in degrees. Route
// and line shapes are point arrays owned by exactly one ZAZRoute or ZAZLine and freed with it. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "mapsdk/MapGeometry.h"
#include "platform/ns/Array.h"
#include "platform/ns/String.h"

// A property: `name()` reads it, `setter(value)` replaces it (a reference is shared, so setting the value a
// property already holds keeps the object alive).
#define ZAZ_PROPERTY(Type, name, setter)                 \
  public:                                                \
    const Type& name() const { return m_##name; }        \
    void setter(const Type& value) { m_##name = value; } \
                                                         \
  private:                                               \
    Type m_##name{};

using ZAZText = ns::Ref<ns::String>;
using ZAZList = ns::Ref<ns::Array>;

/// Structured address of a reverse geocode.
class ZAZGeocoderAddressComponent : public ns::Object {
    ZAZ_PROPERTY(ZAZText, streetNumber, setStreetNumber)
    ZAZ_PROPERTY(ZAZText, streetName, setStreetName)
    ZAZ_PROPERTY(ZAZText, district, setDistrict)
    ZAZ_PROPERTY(ZAZText, city, setCity)
    ZAZ_PROPERTY(ZAZText, province, setProvince)
};

/// Result of a geocode or reverse geocode.
class ZAZAddrInfo : public ns::Object {
    ZAZ_PROPERTY(ns::Ref<ZAZGeocoderAddressComponent>, addressComponent, setAddressComponent)
    ZAZ_PROPERTY(ZAZText, strAddr, setStrAddr)
    ZAZ_PROPERTY(ZAZCoordinate, geoPt, setGeoPt)
    ZAZ_PROPERTY(ZAZList, poiList, setPoiList)  // ZAZPoiInfo
};

/// A city offered when a keyword or a route end is found in several cities.
class ZAZCityListInfo : public ns::Object {
    ZAZ_PROPERTY(ZAZText, city, setCity)
    ZAZ_PROPERTY(int, num, setNum)
};

/// One POI; also a stop of a transit ride and a route-end candidate. epoitype: 0 ordinary, 1 bus station,
/// 2 bus line, 3 subway station, 4 subway line.
class ZAZPoiInfo : public ns::Object {
    ZAZ_PROPERTY(ZAZText, name, setName)
    ZAZ_PROPERTY(ZAZText, uid, setUid)
    ZAZ_PROPERTY(ZAZText, address, setAddress)
    ZAZ_PROPERTY(ZAZText, city, setCity)
    ZAZ_PROPERTY(ZAZText, phone, setPhone)
    ZAZ_PROPERTY(ZAZText, postcode, setPostcode)
    ZAZ_PROPERTY(int, epoitype, setEpoitype)
    ZAZ_PROPERTY(ZAZCoordinate, pt, setPt)
};

/// One page of POIs, or a city list.
class ZAZPoiResult : public ns::Object {
    ZAZ_PROPERTY(int, totalPoiNum, setTotalPoiNum)
    ZAZ_PROPERTY(int, currPoiNum, setCurrPoiNum)
    ZAZ_PROPERTY(int, pageNum, setPageNum)
    ZAZ_PROPERTY(int, pageIndex, setPageIndex)
    ZAZ_PROPERTY(ZAZList, poiInfoList, setPoiInfoList)  // ZAZPoiInfo
    ZAZ_PROPERTY(ZAZList, cityList, setCityList)        // ZAZCityListInfo
};

class ZAZSuggestionResult : public ns::Object {
    ZAZ_PROPERTY(ZAZList, keyList, setKeyList)    // ns::String, without repeats
    ZAZ_PROPERTY(ZAZList, cityList, setCityList)  // ns::String, at the same positions
};

/// Start or end of a route: search input and result. A latitude and a longitude both above 0 make the
/// point usable.
class ZAZPlanNode : public ns::Object {
    ZAZ_PROPERTY(ZAZText, name, setName)
    ZAZ_PROPERTY(ZAZCoordinate, pt, setPt)
};

/// One transit ride. Its points (pointsCount of them) are owned by the line.
class ZAZLine : public ns::Object {
    ZAZ_PROPERTY(int, viaStopsNum, setViaStopsNum)
    ZAZ_PROPERTY(int, distance, setDistance)
    ZAZ_PROPERTY(int, type, setType)  // 1 subway, else bus
    ZAZ_PROPERTY(ZAZText, title, setTitle)
    ZAZ_PROPERTY(ZAZText, tip, setTip)
    ZAZ_PROPERTY(ns::Ref<ZAZPoiInfo>, getOnStopPoiInfo, setGetOnStopPoiInfo)
    ZAZ_PROPERTY(ns::Ref<ZAZPoiInfo>, getOffStopPoiInfo, setGetOffStopPoiInfo)
    ZAZ_PROPERTY(int, pointsCount, setPointsCount)

  public:
    const ZAZFlatPoint* points() const { return m_points.get(); }
    /// The line takes the array over (any earlier one is freed); the count is set apart.
    void setPoints(std::unique_ptr<ZAZFlatPoint[]> points) { m_points = std::move(points); }

  private:
    std::unique_ptr<ZAZFlatPoint[]> m_points;
};

/// A turn instruction or a station; degree × 30 is a turn marker's angle (0 for stations).
class ZAZStep : public ns::Object {
    ZAZ_PROPERTY(ZAZCoordinate, pt, setPt)
    ZAZ_PROPERTY(ZAZText, content, setContent)
    ZAZ_PROPERTY(int, degree, setDegree)
};

/// A drawable route: a driving or walking road route (type 0), a walk of a transit plan (2) or a bus line (3).
/// Its shape is pointsCount point arrays, each owned by the route.
class ZAZRoute : public ns::Object {
    ZAZ_PROPERTY(int, distance, setDistance)
    ZAZ_PROPERTY(int, type, setType)
    ZAZ_PROPERTY(ZAZCoordinate, startPt, setStartPt)
    ZAZ_PROPERTY(ZAZCoordinate, endPt, setEndPt)
    ZAZ_PROPERTY(ZAZText, tip, setTip)
    ZAZ_PROPERTY(ZAZList, steps, setSteps)  // ZAZStep

  public:
    int pointsCount() const { return m_pointsCount; }
    /// Points of array `index`; 0 without storage or for an index outside 0..pointsCount-1.
    int getPointsNum(int index) const;
    /// Array `index`, or null under the same conditions.
    const ZAZFlatPoint* getPoints(int index) const;

    /// n > 0: frees the arrays held and makes room for n empty ones; n <= 0 changes nothing.
    void setPointsCount(int n);
    /// Ignored for a negative count, without storage or for an index out of range.
    void setPointsNum(int count, int index);
    /// The route takes the array over (freeing one held at that index); ignored (the array freed) without
    /// storage or for an index out of range.
    void setPoints(std::unique_ptr<ZAZFlatPoint[]> points, int index);

  private:
    bool holds(int index) const { return m_points && index >= 0 && index < m_pointsCount; }

    int m_pointsCount = 0;
    std::unique_ptr<int[]> m_pointsNum;
    std::unique_ptr<std::unique_ptr<ZAZFlatPoint[]>[]> m_points;
};

/// One transit alternative: one walk per change point, the rides between them.
class ZAZTransitRoutePlan : public ns::Object {
    ZAZ_PROPERTY(int, distance, setDistance)
    ZAZ_PROPERTY(ZAZText, content, setContent)
    ZAZ_PROPERTY(ZAZCoordinate, startPt, setStartPt)
    ZAZ_PROPERTY(ZAZCoordinate, endPt, setEndPt)
    ZAZ_PROPERTY(ZAZList, routes, setRoutes)  // ZAZRoute
    ZAZ_PROPERTY(ZAZList, lines, setLines)    // ZAZLine
};

/// A driving or walking plan: one route.
class ZAZRoutePlan : public ns::Object {
    ZAZ_PROPERTY(int, distance, setDistance)
    ZAZ_PROPERTY(ZAZList, routes, setRoutes)  // ZAZRoute
};

/// Candidates for an ambiguous start or end.
class ZAZRouteAddrResult : public ns::Object {
    ZAZ_PROPERTY(ZAZList, startPoiList, setStartPoiList)    // ZAZPoiInfo
    ZAZ_PROPERTY(ZAZList, startCityList, setStartCityList)  // ZAZCityListInfo
    ZAZ_PROPERTY(ZAZList, endPoiList, setEndPoiList)
    ZAZ_PROPERTY(ZAZList, endCityList, setEndCityList)
};

/// Result of a route search: plans, or (error 4) only the candidates of an ambiguous start or end.
class ZAZPlanResult : public ns::Object {
    ZAZ_PROPERTY(ns::Ref<ZAZPlanNode>, startNode, setStartNode)
    ZAZ_PROPERTY(ns::Ref<ZAZPlanNode>, endNode, setEndNode)
    ZAZ_PROPERTY(ZAZList, plans, setPlans)  // ZAZTransitRoutePlan, or ZAZRoutePlan
    ZAZ_PROPERTY(ns::Ref<ZAZRouteAddrResult>, routeAddrResult, setRouteAddrResult)
};

/// Detail of one bus line.
class ZAZBusLineResult : public ns::Object {
    ZAZ_PROPERTY(ZAZText, mCompany, setMCompany)
    ZAZ_PROPERTY(ZAZText, mBusName, setMBusName)
    ZAZ_PROPERTY(int, mIsMonTicket, setMIsMonTicket)
    ZAZ_PROPERTY(ZAZText, mStartTime, setMStartTime)
    ZAZ_PROPERTY(ZAZText, mEndTime, setMEndTime)
    ZAZ_PROPERTY(ns::Ref<ZAZRoute>, mBusRoute, setMBusRoute)
};

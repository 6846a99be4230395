// The search control's geometry builders: the stored POI, bus line and route results turned into geometry
// elements for the vector layers. Consecutive lines of a route are joined: the previous line's last point
// goes before the next line's first, so that they meet on the map.
#include <algorithm>

#include "engine/services/CSearchControl.h"

namespace zazengine {

namespace {

// Listed POIs take their running number as style, so the group is what tells the twelfth listed
// POI (group 3, style 12) from a second-list marker (group 5, style 12).
enum : int {
    kGroupStart = 1,
    kGroupEnd = 2,
    kGroupListed = 3,
    kGroupSecondList = 5,
    kGroupKeyPoint = 8,
    kGroupStation = 9,
    kGroupResultPoint = 13,
};

// A whole route and a single step have separate line styles: a driving or walking link is 63 in
// the full route and 66 as a step, a ride 61 or 67, a transit walk 62 or 68.
enum : int {
    kStyleSecondList = 12,
    kStyleStation = 14,
    kStyleBusStop = 15,
    kStyleSubwayStop = 16,
    kStyleStart = 17,
    kStyleEnd = 18,
    kStyleKeyPoint = 20,
    kStyleSinglePoi = 22,
    kStyleResultPoint = 24,
    kStyleRide = 61,
    kStyleWalk = 62,
    kStyleLink = 63,
    kStyleStepLink = 66,
    kStyleStepRide = 67,
    kStyleStepWalk = 68,
};

CGeoElement point(const CComplexPt& where, int group, int style, const CVString& label) {
    CGeoElement e;
    e.attr.kind = kElemPoint;
    e.attr.group = group;
    e.attr.style = style;
    e.attr.label = label;
    e.geometry = where;
    return e;
}

CGeoElement line(const CComplexPt& where, int style) {
    CGeoElement e;
    e.attr.kind = kElemLine;
    e.attr.style = style;
    e.geometry = where;
    return e;
}

bool hasPoints(const CComplexPt& g) { return g.GetPartCount() > 0 && g.GetPartPointCount(0) > 0; }

// The last point of the last part; false when the geometry has none.
bool lastPoint(const CComplexPt& g, _VPoint& out) {
    const int parts = g.GetPartCount();
    if (parts < 1) return false;
    // An empty last part gives false even when earlier parts have points. With two parts of 4 and
    // 3 points, the point read is GetPoint(1, 2).
    const int n = g.GetPartPointCount(parts - 1);
    if (n < 1) return false;
    out = g.GetPoint(parts - 1, n - 1);
    return true;
}

// Puts the previous line's last point before this element's first point.
void joinAfter(const CComplexPt& previous, CGeoElement& e) {
    _VPoint last;
    // Either side may be empty, and then the element stays as it was. A previous line ending at
    // (5, 5) and an element of (6, 6), (7, 7) give (5, 5), (6, 6), (7, 7).
    if (!lastPoint(previous, last) || !hasPoints(e.geometry)) return;
    if (CVPointArray* first = e.geometry.GetPart(0)) first->InsertAt(0, last);
}

// A code of 4 becomes 120. The product is taken in 64 bits and then clamped: 100,000,000 gives
// 3,000,000,000, which is stored as 2,147,483,647.
void addKeyPoint(tagVectorData& out, const tag_CarRouteKeyPt& k) {
    CGeoElement e = point(k.point, kGroupKeyPoint, kStyleKeyPoint, k.instructionWithDistance);
    // Angle codes count 30-degree turns; far-out codes must not overflow.
    e.attr.angle = int32_t(std::clamp<int64_t>(int64_t(k.angle) * 30, INT32_MIN, INT32_MAX));
    out.Append(e);
}

void addNode(tagVectorData& out, const tag_RouteNode& node, int group, int style, bool withUid) {
    CGeoElement e = point(node.point, group, style, CVString(node.name));
    if (withUid) e.attr.SetUid(node.uid);
    out.Append(e);
}

// The driving and walking route: every link joined to the previous, the key points, start and end.
int buildCarRoute(const tag_CarRouteRst* r, tagVectorData& out) {
    if (!r) return 0;
    const auto& links = r->route.links;
    for (int i = 0; i < links.GetSize(); ++i) {
        CGeoElement e = line(links[i].line, kStyleLink);
        // The join reads the stored link, not the element just appended. That is enough, because
        // joining adds a point at the front and leaves the last point the same.
        if (i > 0) joinAfter(links[i - 1].line, e);
        out.Append(e);
    }
    for (int i = 0; i < r->route.keyPoints.GetSize(); ++i) addKeyPoint(out, r->route.keyPoints[i]);
    addNode(out, r->start, kGroupStart, kStyleStart, false);
    addNode(out, r->end, kGroupEnd, kStyleEnd, false);
    return 1;
}

// One step s of a driving or walking route: link s + 1 joined to link s, key points s and s + 1.
int buildCarStep(const tag_CarRouteRst* r, int s, tagVectorData& out) {
    if (!r) return 0;
    const auto& links = r->route.links;
    const int link = s + 1;
    // With n links the steps run from -1 to n - 2. Step -1 shows link 0 unjoined with key point 0;
    // step 0 shows link 1 joined to link 0, with key points 0 and 1.
    if (s < -1 || link >= links.GetSize()) return 0;
    CGeoElement e = line(links[link].line, kStyleStepLink);
    e.attr.index = link;
    if (s >= 0) joinAfter(links[s].line, e);
    out.Append(e);
    const auto& keys = r->route.keyPoints;
    for (int k : {s, s + 1})
        if (k >= 0 && k < keys.GetSize()) addKeyPoint(out, keys[k]);
    return 1;
}

// Points into a search result and owns nothing, so it must not outlive that record. Both lists
// come from the same alternative, and ride j runs from stop j to stop j + 1.
struct TransitPlan {
    const tag_BusRouteRst* result = nullptr;
    const CVArray<tag_BusLine>* rides = nullptr;
    const CVArray<tag_BusTransStop>* stops = nullptr;
};

// The plan and alternative asked for; an index out of range means the first.
bool choosePlan(const tag_BusRouteRst* r, int plan, int alternative, TransitPlan& out) {
    if (!r || r->plans.GetSize() < 1) return false;
    if (plan < 0 || plan >= r->plans.GetSize()) plan = 0;
    const tag_BusRoute& p = r->plans[plan];
    // The alternative has to exist in both lists, since one index reads rides and stops. With 3
    // ride lists and 2 stop lists, alternative 2 falls back to 0. The test after it refuses a plan
    // that has no entry 0 either.
    if (alternative < 0 || alternative >= p.rides.GetSize() || alternative >= p.stops.GetSize()) alternative = 0;
    if (p.rides.GetSize() < 1 || p.stops.GetSize() < 1) return false;
    out = {r, &p.rides[alternative], &p.stops[alternative]};
    return true;
}

int stopStyle(const tag_BusLine& ride) { return ride.lineType == 1 ? kStyleSubwayStop : kStyleBusStop; }

// Where ride j is boarded: change point j.
void addGetOn(tagVectorData& out, const TransitPlan& t, int j) {
    if (j < 0 || j >= t.rides->GetSize() || j >= t.stops->GetSize()) return;
    const tag_BusTransStop& c = (*t.stops)[j];
    CGeoElement e = point(c.getOnPoint, kGroupKeyPoint, stopStyle((*t.rides)[j]), c.boardingText);
    e.attr.SetUid(c.getOnUid);
    out.Append(e);
}

// Where ride j is left: change point j + 1.
void addGetOff(tagVectorData& out, const TransitPlan& t, int j) {
    // Needs a change point beyond the ride's own index: with 2 rides and 2 stops, ride 1 gets a
    // boarding marker but no alighting one.
    if (j < 0 || j >= t.rides->GetSize() || j + 1 >= t.stops->GetSize()) return;
    const tag_BusTransStop& c = (*t.stops)[j + 1];
    CGeoElement e = point(c.getOffPoint, kGroupKeyPoint, stopStyle((*t.rides)[j]), c.alightingText);
    e.attr.SetUid(c.getOffUid);
    out.Append(e);
}

}  // namespace

int CSearchControl::BuildPoiMarkers(tagVectorData& out) {
    bool any = false;
    int32_t box[4] = {};
    // Takes in the first point of a geometry only. The first point found sets all four sides,
    // because growing from the initial zeros would stretch the box to the origin. With no points
    // at all the box stays zero.
    auto grow = [&](const CComplexPt& g) {
        if (!hasPoints(g)) return;
        const _VPoint p = g.GetPoint(0, 0);
        if (!any) {
            box[0] = box[2] = p.x;
            box[1] = box[3] = p.y;
            any = true;
            return;
        }
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    };
    int running = 0;
    const auto& pois = m_poiResult.pois;
    for (int i = 0; i < pois.GetSize(); ++i) {
        const tag_PoiInfo& poi = pois[i];
        grow(poi.point);  // the box covers every entry, lines too
        // Bus and subway lines are not places: no marker.
        if (poi.poiType == 2 || poi.poiType == 4) continue;
        // The style is the number among the marked entries, while index is the place in the stored
        // list. For poiType 2, 0, 4, 0 the markers get styles 1 and 2 but indexes 1 and 3.
        CGeoElement e = point(poi.point, kGroupListed, ++running, CVString(poi.name));
        e.attr.SetUid(poi.uid);
        e.attr.index = i;
        out.Append(e);
    }
    const auto& second = m_poiResult.centrePois;
    for (int i = 0; i < second.GetSize(); ++i) {
        CGeoElement e = point(second[i].point, kGroupSecondList, kStyleSecondList, CVString(second[i].name));
        e.attr.SetUid(second[i].uid);
        e.attr.index = i;
        out.Append(e);
        grow(second[i].point);
    }
    for (int i = 0; i < 4; ++i) out.box[i] = box[i];
    return 1;
}

int CSearchControl::BuildPoiMarkerAt(tagVectorData& out, int index) {
    const auto& pois = m_poiResult.pois;
    if (index < 0 || index >= pois.GetSize()) return 0;
    auto isLine = [&](int i) { return pois[i].poiType == 2 || pois[i].poiType == 4; };
    // The service lists its bus and subway lines first: only those are refused a marker.
    if (index < 2 && isLine(index)) return 0;
    // Counts as BuildPoiMarkers does, so that a place shown alone keeps its number: for poiType 2,
    // 0, 4, 0 and index 3, the one earlier place makes it 2.
    int running = 1;
    for (int i = 0; i < index; ++i)
        if (!isLine(i)) ++running;
    CGeoElement e = point(pois[index].point, kGroupListed, running, CVString(pois[index].name));
    e.attr.SetUid(pois[index].uid);
    e.attr.index = index;
    out.Append(e);
    return 1;
}

int CSearchControl::BuildSinglePoiMarker(const tag_PoiInfo& poi, int group, tagVectorData& out) {
    CGeoElement e = point(poi.point, group, kStyleSinglePoi, CVString(poi.name));
    out.Append(e);
    return 1;
}

int CSearchControl::BuildBusLineElements(tagVectorData& out) {
    // The cast relies on code 18 standing for a tag_BusLineRst, as in the search manager's
    // replies. In the same way 20 and 31 go with tag_CarRouteRst and 14 with tag_BusRouteRst; code
    // and cast must change together.
    auto* r = static_cast<const tag_BusLineRst*>(GetResult(18));
    if (!r || r->lines.GetSize() < 1) return 0;
    const tag_BusLineDetail& bus = r->lines[0];
    out.Append(line(bus.line, kStyleRide));
    for (int i = 0; i < bus.stations.GetSize(); ++i)
        out.Append(point(bus.stations[i].point, kGroupStation, kStyleStation, CVString(bus.stations[i].name)));
    return 1;
}

int CSearchControl::BuildDrivingRouteElements(tagVectorData& out) {
    return buildCarRoute(static_cast<const tag_CarRouteRst*>(GetResult(20)), out);
}

int CSearchControl::BuildWalkingRouteElements(tagVectorData& out) {
    return buildCarRoute(static_cast<const tag_CarRouteRst*>(GetResult(31)), out);
}

int CSearchControl::BuildTransitRouteElements(tagVectorData& out, int plan, int alternative) {
    TransitPlan t;
    if (!choosePlan(static_cast<const tag_BusRouteRst*>(GetResult(14)), plan, alternative, t)) return 0;
    for (int c = 0; c < t.stops->GetSize(); ++c) out.Append(line((*t.stops)[c].walkLine, kStyleWalk));
    for (int j = 0; j < t.rides->GetSize(); ++j) {
        out.Append(line((*t.rides)[j].line, kStyleRide));
        addGetOn(out, t, j);
        addGetOff(out, t, j);
    }
    addNode(out, t.result->start, kGroupStart, kStyleStart, true);
    addNode(out, t.result->end, kGroupEnd, kStyleEnd, true);
    return 1;
}

int CSearchControl::BuildDetailMarker(tagVectorData& out, int index) {
    const tag_PoiInfo* poi = nullptr;
    const char* uid = nullptr;
    // A type without a case returns 1 with nothing appended, whereas a listed type without a
    // usable POI returns 0. The index is checked for 44 only, where it picks from a list; for 6
    // and 33 it is merely copied to the marker.
    switch (m_expected) {
        case 6:
            if (auto* d = static_cast<const tag_PoiDetailRst*>(GetResult(6))) poi = &d->poi;
            break;
        case 33:
            poi = static_cast<const tag_PoiInfo*>(GetResult(33));
            break;
        case 44:
            if (auto* r = static_cast<const tag_PoiSearchRst*>(GetResult(44));
                r && index >= 0 && index < r->pois.GetSize()) {
                poi = &r->pois[index];
                uid = poi->uid;
            }
            break;
        default:
            return 1;
    }
    if (!poi) return 0;
    CGeoElement e = point(poi->point, kGroupResultPoint, kStyleResultPoint, CVString(poi->name));
    e.attr.index = index;
    if (uid) e.attr.SetUid(uid);
    out.Append(e);
    return 1;
}

int CSearchControl::BuildDrivingStepElements(tagVectorData& out, int step) {
    return buildCarStep(static_cast<const tag_CarRouteRst*>(GetResult(20)), step, out);
}

int CSearchControl::BuildWalkingStepElements(tagVectorData& out, int step) {
    return buildCarStep(static_cast<const tag_CarRouteRst*>(GetResult(31)), step, out);
}

int CSearchControl::BuildTransitStepElements(tagVectorData& out, int plan, int alternative, int stepKind, int step) {
    TransitPlan t;
    if (!choosePlan(static_cast<const tag_BusRouteRst*>(GetResult(14)), plan, alternative, t)) return 0;
    const int before = out.elements.GetSize();
    if (stepKind == 1) {
        const int c = step;
        if (c < 0 || c >= t.stops->GetSize()) return 0;
        CGeoElement walk = line((*t.stops)[c].walkLine, kStyleStepWalk);
        walk.attr.index = c;
        out.Append(walk);
        // With 3 stops and 2 rides, walk 0 shows the start and where ride 0 is boarded, walk 1
        // where ride 0 is left and ride 1 boarded, and walk 2 the end and where ride 1 is left.
        const int last = t.stops->GetSize() - 1;
        if (c == 0) {
            addNode(out, t.result->start, kGroupStart, kStyleStart, true);
            addGetOn(out, t, c);
        } else if (c == last) {
            addNode(out, t.result->end, kGroupEnd, kStyleEnd, true);
            addGetOff(out, t, c - 1);
        } else {
            addGetOff(out, t, c - 1);
            addGetOn(out, t, c);
        }
    } else {
        const int j = step;
        if (j < 0 || j >= t.rides->GetSize()) return 0;
        CGeoElement ride = line((*t.rides)[j].line, kStyleStepRide);
        ride.attr.index = j;
        out.Append(ride);
        addGetOn(out, t, j);
        addGetOff(out, t, j);
    }
    return out.elements.GetSize() > before ? 1 : 0;
}

}  // namespace zazengine

/*
 * Converts between longitude and latitude, the engine's Mercator points (origin in the middle of
 * the world, y growing north) and flat map points (origin at the top left, y growing down).
 * Coordinates reach the flat space through engine points, and back the same way, so they pass
 * VSaturate32 in both directions. The shift between the two planes is half the world's size, which
 * is computed once and kept. The rectangle functions work on flat rectangles alone.
 */
#include "mapsdk/MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/face/View.h"

using zazengine::_VDPoint;
using zazengine::_VPoint;
using zazengine::_VRect;
using zazengine::VSaturate32;

namespace {

_VDPoint mercator(double longitude, double latitude) {
    _VDPoint out{};
    zazengine::LatLonToMercator(out, {longitude, latitude});
    return out;
}

// Both directions use the same truncated half, so the shift is a whole number and cancels out on
// the way back: a world 101 wide shifts by 50.
double halfWidth() { return std::trunc(worldMapSize().width / 2); }
double halfHeight() { return std::trunc(worldMapSize().height / 2); }

}  // namespace

ZAZFlatSize ComputeWorldMapSize() {
    // Mercator's y grows without limit towards the poles, so the world has to be cut off at a
    // latitude short of 90.
    _VDPoint max = mercator(180, 85), min = mercator(-180, -85);
    return {max.x - min.x, max.y - min.y};
}

const ZAZFlatSize& worldMapSize() {
    static const ZAZFlatSize size = ComputeWorldMapSize();
    return size;
}

const ZAZFlatRect& worldMapRect() {
    static const ZAZFlatRect rect{{0, 0}, worldMapSize()};
    return rect;
}

const ZAZFlatRect& nullMapRect() {
    // The infinite origin is what marks a rectangle as null; a zero size alone does not, since an
    // intersection can have one.
    static constexpr ZAZFlatRect rect{
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()}, {0, 0}};
    return rect;
}

_VPoint MapPointToEnginePoint(const ZAZFlatPoint& p) {
    // The y axis is flipped as well as shifted: with a half height of 100, flat y 30 becomes
    // engine y 70, and 100 - 70 gives 30 again.
    return {VSaturate32(p.x - halfWidth()), VSaturate32(halfHeight() - p.y)};
}

ZAZFlatPoint EnginePointToMapPoint(const _VPoint& p) { return {p.x + halfWidth(), halfHeight() - p.y}; }

_VRect MapRectToEngineRect(const ZAZFlatRect& r) {
    _VPoint tl = MapPointToEnginePoint(r.origin);
    // The far corner is converted rather than the size, because the flip makes the engine's bottom
    // value smaller than its top.
    _VPoint br = MapPointToEnginePoint({r.origin.x + r.size.width, r.origin.y + r.size.height});
    return {tl.x, tl.y, br.x, br.y};
}

ZAZFlatRect EngineRectToMapRect(const _VRect& r) {
    ZAZFlatPoint o = EnginePointToMapPoint({r.left, r.top});
    ZAZFlatPoint far = EnginePointToMapPoint({r.right, r.bottom});
    return {o, {far.x - o.x, far.y - o.y}};
}

ZAZFlatRect RegionToMapRect(const ZAZCoordRegion& g) {
    _VDPoint tl =
        mercator(g.center.longitude - g.span.longitudeDelta / 2, g.center.latitude + g.span.latitudeDelta / 2);
    _VDPoint br =
        mercator(g.center.longitude + g.span.longitudeDelta / 2, g.center.latitude - g.span.latitudeDelta / 2);
    return EngineRectToMapRect({VSaturate32(tl.x), VSaturate32(tl.y), VSaturate32(br.x), VSaturate32(br.y)});
}

ZAZCoordRegion MapRectToRegion(const ZAZFlatRect& r) {
    ZAZCoordinate o = CoordinateForMapPoint(r.origin);
    ZAZCoordinate far = CoordinateForMapPoint({r.origin.x + r.size.width, r.origin.y + r.size.height});
    // The centre is the mean of the corner latitudes, not the middle of the rectangle as in
    // RegionForMapRect. Mercator stretches towards the poles, so from latitude 0 to 60 this gives
    // 30, while the middle lies near 35.
    return {{(o.latitude + far.latitude) / 2, (o.longitude + far.longitude) / 2},
            {o.latitude - far.latitude, far.longitude - o.longitude}};
}

ZAZFlatPoint MapPointForCoordinate(const ZAZCoordinate& c) {
    _VDPoint m = mercator(c.longitude, c.latitude);
    return EnginePointToMapPoint({VSaturate32(m.x), VSaturate32(m.y)});
}

ZAZCoordinate CoordinateForMapPoint(const ZAZFlatPoint& p) {
    _VPoint e = MapPointToEnginePoint(p);
    _VDPoint lonLat{};
    zazengine::MercatorToLatLon(lonLat, {double(e.x), double(e.y)});
    return {lonLat.y, lonLat.x};
}

ZAZFlatRect MapRectOffset(const ZAZFlatRect& r, double dx, double dy) {
    return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}

bool MapRectContainsPoint(const ZAZFlatRect& r, const ZAZFlatPoint& p) {
    // The right and bottom edges are outside, so a point on the border of two adjoining rectangles
    // belongs to one of them.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

bool MapRectIntersectsRect(const ZAZFlatRect& a, const ZAZFlatRect& b) {
    double w = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    double h = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    // Rectangles that merely touch do not intersect here, though MapRectIntersection returns a
    // rectangle of zero width or height for them.
    return w > 0 && h > 0;
}

ZAZFlatRect MapRectIntersection(const ZAZFlatRect& a, const ZAZFlatRect& b) {
    auto isNull = [](const ZAZFlatRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); };
    // Two null rectangles would pass the edge test below, as infinity >= infinity holds, and their
    // size would be infinity minus infinity, which is NaN.
    if (isNull(a) || isNull(b)) return nullMapRect();
    const double left = std::max(a.origin.x, b.origin.x), top = std::max(a.origin.y, b.origin.y);
    const double right = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double bottom = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // Written so that NaN edges fail too.
    if (!(right >= left && bottom >= top)) return nullMapRect();
    return {{left, top}, {right - left, bottom - top}};
}

ZAZCoordRegion RegionForMapRect(const ZAZFlatRect& r) {
    // The middle is taken on the flat map and then converted, so the centre is the point seen
    // halfway down the rectangle; its latitude need not halve the span.
    ZAZCoordinate centre = CoordinateForMapPoint({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    ZAZCoordinate c1 = CoordinateForMapPoint(r.origin);
    ZAZCoordinate c2 = CoordinateForMapPoint({r.origin.x + r.size.width, r.origin.y + r.size.height});
    return {centre, {c1.latitude - c2.latitude, c2.longitude - c1.longitude}};
}

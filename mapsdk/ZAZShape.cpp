/*
 * Builds polylines, polygons and circles in map units and answers questions about their extent.
 * Factories create an object and fill it; geographic coordinates are converted to map points on
 * the way in and back again when read. Multi-point shapes compute their bounding box on first
 * demand and cache it, and both the centre coordinate and the polyline's intersection test rest on
 * that box. Replacing the points must therefore drop the cache first. Circles get their box when
 * they are built.
 */
#include "mapsdk/ZAZShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finitePoint(const ZAZFlatPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// An infinite origin marks the empty rectangle. A box computed from points cannot look like this,
// because boundingMapRect skips points that are not finite.
bool isNull(const ZAZFlatRect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }

}  // namespace

// Multi-point shapes.

void ZAZMultiPoint::setPoints(const ZAZFlatPoint* points, std::size_t count) {
    // The cached box belongs to the old points and would otherwise still be returned. Clearing
    // before the arguments are checked means a null array or a zero count leaves an empty shape,
    // not the previous one.
    m_boundingRect.reset();
    m_points.clear();
    // The count is a 32-bit value: a larger array is cut there rather than wrapped.
    count = std::min<std::size_t>(count, std::numeric_limits<uint32_t>::max());
    if (points && count) m_points.assign(points, points + count);
}

void ZAZMultiPoint::setCoordinates(const ZAZCoordinate* coordinates, std::size_t count) {
    m_boundingRect.reset();
    m_points.clear();
    count = std::min<std::size_t>(count, std::numeric_limits<uint32_t>::max());
    if (!coordinates || !count) return;
    m_points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) m_points.push_back(MapPointForCoordinate(coordinates[i]));
}

// Writes only the points that exist in the range and does not report how many: with 5 points,
// location 3 and length 10, two coordinates are written. Counting the written items avoids adding
// location and length, which could overflow.
void ZAZMultiPoint::getCoordinates(ZAZCoordinate* coordinates, ns::Range range) const {
    if (!coordinates) return;
    std::size_t written = 0;
    for (std::size_t i = range.location; i < m_points.size() && written < range.length; ++i)
        coordinates[written++] = CoordinateForMapPoint(m_points[i]);
}

ZAZFlatRect ZAZMultiPoint::boundingMapRect() const {
    if (m_boundingRect) return *m_boundingRect;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const ZAZFlatPoint& p : m_points) {
        // An infinite value would stretch the box without limit, and a NaN taken as the first
        // point would survive the later comparisons.
        if (!finitePoint(p)) continue;
        if (!any) {
            // The first finite point seeds both ends. Starting from the zeros would pull the map
            // origin in: x values 5 and 9 must give 5 to 9, not 0 to 9.
            minX = maxX = p.x, minY = maxY = p.y, any = true;
            continue;
        }
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // An empty shape is asked again (it stays empty: its points never change).
    if (!any) return nullMapRect();
    m_boundingRect = ZAZFlatRect{{minX, minY}, {maxX - minX, maxY - minY}};
    return *m_boundingRect;
}

ZAZCoordinate ZAZMultiPoint::coordinate() const {
    const ZAZFlatRect b = boundingMapRect();
    if (isNull(b)) return {0, 0};
    // This is the middle of the box, not the mean of the points: x values 0, 2 and 10 give 5, not
    // 4.
    return CoordinateForMapPoint({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
}

// Polylines.

ns::Ref<ZAZPolyline> ZAZPolyline::polylineWithPoints(const ZAZFlatPoint* points, std::size_t count) {
    auto line = std::make_shared<ZAZPolyline>();
    line->setPoints(points, count);
    return line;
}

ns::Ref<ZAZPolyline> ZAZPolyline::polylineWithCoordinates(const ZAZCoordinate* coordinates, std::size_t count) {
    auto line = std::make_shared<ZAZPolyline>();
    line->setCoordinates(coordinates, count);
    return line;
}

// Compares bounding boxes, not the segments, so true means that the boxes meet. Boxes without
// width or height are handled separately below.
bool ZAZPolyline::intersectsMapRect(const ZAZFlatRect& r) const {
    const ZAZFlatRect b = boundingMapRect();
    if (b.size.width != 0 && b.size.height != 0) return MapRectIntersectsRect(b, r);
    // A single point has neither width nor height and takes this branch too. The y test includes
    // both edges.
    if (b.size.height == 0) {  // horizontal
        if (b.origin.y < r.origin.y || b.origin.y > r.origin.y + r.size.height) return false;
        // The ends lose their fraction before the comparison. A line ending at x 99.7 counts as
        // ending at 99 and misses a rectangle starting at 99.5, while one starting at 100.4 counts
        // as 100 and still touches a right edge at 100.
        if (std::trunc(b.origin.x + b.size.width) < r.origin.x) return false;
        return !(std::trunc(b.origin.x) > r.origin.x + r.size.width);
    }
    // vertical
    if (b.origin.x < r.origin.x || b.origin.x > r.origin.x + r.size.width) return false;
    // Same truncation as in the horizontal case, now on y; the x position is compared with its
    // fraction.
    if (std::trunc(b.origin.y + b.size.height) < r.origin.y) return false;
    return !(std::trunc(b.origin.y) > r.origin.y + r.size.height);
}

// Polygons.

ns::Ref<ZAZPolygon> ZAZPolygon::polygonWithPoints(const ZAZFlatPoint* points, std::size_t count,
                                                  const ns::Ref<ns::Array>& interiorPolygons) {
    auto polygon = std::make_shared<ZAZPolygon>();
    polygon->setPoints(points, count);
    // The interior polygons are held as given, null included, and do not affect the bounding box,
    // which covers the outer points alone.
    polygon->m_interiorPolygons = interiorPolygons;
    return polygon;
}

ns::Ref<ZAZPolygon> ZAZPolygon::polygonWithCoordinates(const ZAZCoordinate* coordinates, std::size_t count,
                                                       const ns::Ref<ns::Array>& interiorPolygons) {
    auto polygon = std::make_shared<ZAZPolygon>();
    polygon->setCoordinates(coordinates, count);
    polygon->m_interiorPolygons = interiorPolygons;
    return polygon;
}

// Circles.

ns::Ref<ZAZCircle> ZAZCircle::circleWithCenterCoordinate(const ZAZCoordinate& centre, double radius) {
    auto circle = std::make_shared<ZAZCircle>();
    circle->m_centre = centre;
    circle->m_radius = radius;
    const ZAZFlatPoint p = MapPointForCoordinate(centre);
    // Centre and radius are stored even when they fail this test; only the box is then left at its
    // default.
    const bool placed =
        std::isfinite(radius) && radius >= 0 && std::isfinite(centre.latitude) && std::isfinite(centre.longitude);
    // The radius is applied directly in map units: a centre at 1000, 2000 with radius 50 gives an
    // origin of 950, 1950 and sides of 100.
    if (placed) circle->m_boundingMapRect = {{p.x - radius, p.y - radius}, {2 * radius, 2 * radius}};
    return circle;
}

ns::Ref<ZAZCircle> ZAZCircle::circleWithMapRect(const ZAZFlatRect& rect) {
    auto circle = std::make_shared<ZAZCircle>();
    // Half the longer side, so a 40 by 100 rectangle gives radius 50 and a box of 100 by 100. The
    // box keeps the rectangle's origin, which puts the centre 50 units from it on both axes.
    const double radius = std::max(rect.size.width, rect.size.height) / 2;
    circle->m_radius = radius;
    const bool placed = finitePoint(rect.origin) && std::isfinite(radius) && radius >= 0;
    // The circle returned here has its radius set, but its centre and box stay at their defaults.
    if (!placed) return circle;
    circle->m_boundingMapRect = {rect.origin, {2 * radius, 2 * radius}};
    circle->m_centre = CoordinateForMapPoint({rect.origin.x + radius, rect.origin.y + radius});
    return circle;
}

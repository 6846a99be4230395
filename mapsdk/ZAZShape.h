// The shapes an app puts on the map, in points of the flat world map: the base shape (a title and a
// subtitle, coordinate (0, 0)), the multi-point shapes (an owned copy of their points and a bounding rect
// computed once), the polyline and the polygon with its interior rings, and the circle. Points that are
// not finite take no part in a bounding rect or a path; a shape without finite points is placed nowhere
// (the null map rect). Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapsdk/ZAZAnnotation.h"
#include "platform/ns/Array.h"
#include "platform/ns/Object.h"
#include "platform/ns/Range.h"

class ZAZShape : public ns::Object, public virtual ZAZAnnotation {
  public:
    std::string className() const override { return "ZAZShape"; }
    std::optional<std::string> title() const override { return m_title; }
    std::optional<std::string> subtitle() const override { return m_subtitle; }
    void setTitle(const std::optional<std::string>& title) { m_title = title; }
    void setSubtitle(const std::optional<std::string>& subtitle) { m_subtitle = subtitle; }
    /// (0, 0) for the base shape, which has no place of its own.
    ZAZCoordinate coordinate() const override { return {0, 0}; }

  private:
    std::optional<std::string> m_title, m_subtitle;
};

/// The plain annotation: a shape with a coordinate of its own, which a drag may move.
class ZAZPointAnnotation : public ZAZShape {
  public:
    std::string className() const override { return "ZAZPointAnnotation"; }
    ZAZCoordinate coordinate() const override { return m_coordinate; }
    bool respondsToSetCoordinate() const override { return true; }
    void setCoordinate(const ZAZCoordinate& coordinate) override { m_coordinate = coordinate; }

  private:
    ZAZCoordinate m_coordinate{0, 0};
};

class ZAZMultiPoint : public ZAZShape {
  public:
    std::string className() const override { return "ZAZMultiPoint"; }
    /// The points, or null for an empty shape.
    const ZAZFlatPoint* points() const { return m_points.empty() ? nullptr : m_points.data(); }
    uint32_t pointCount() const { return uint32_t(m_points.size()); }
    /// Writes the coordinates of the points from range.location on, at most range.length of them and
    /// only those that exist; nothing for a null output.
    void getCoordinates(ZAZCoordinate* coordinates, ns::Range range) const;
    /// The smallest rect that holds the finite points, computed on first use; null for an empty shape.
    ZAZFlatRect boundingMapRect() const;
    /// The centre of the bounding rect; (0, 0) for an empty shape.
    ZAZCoordinate coordinate() const override;

  protected:
    /// Copies the points; a null array or a count of 0 leaves the shape empty.
    void setPoints(const ZAZFlatPoint* points, std::size_t count);
    void setCoordinates(const ZAZCoordinate* coordinates, std::size_t count);

  private:
    std::vector<ZAZFlatPoint> m_points;
    mutable std::optional<ZAZFlatRect> m_boundingRect;
};

class ZAZPolyline : public ZAZMultiPoint, public ZAZOverlay {
  public:
    static ns::Ref<ZAZPolyline> polylineWithPoints(const ZAZFlatPoint* points, std::size_t count);
    static ns::Ref<ZAZPolyline> polylineWithCoordinates(const ZAZCoordinate* coordinates, std::size_t count);
    std::string className() const override { return "ZAZPolyline"; }

    ZAZFlatRect boundingMapRect() const override { return ZAZMultiPoint::boundingMapRect(); }
    /// The rect test; a horizontal or vertical line (a bounding rect of no height or no width) meets a
    /// rect when it lies within the rect's range across it, edges included, and reaches the rect along it.
    bool answersIntersectsMapRect() const override { return true; }
    bool intersectsMapRect(const ZAZFlatRect& rect) const override;
};

class ZAZPolygon : public ZAZMultiPoint, public ZAZOverlay {
  public:
    /// The interior polygons (holes) are retained as given; elements that are not polygons are skipped
    /// where they are drawn.
    static ns::Ref<ZAZPolygon> polygonWithPoints(const ZAZFlatPoint* points, std::size_t count,
                                                 const ns::Ref<ns::Array>& interiorPolygons = nullptr);
    static ns::Ref<ZAZPolygon> polygonWithCoordinates(const ZAZCoordinate* coordinates, std::size_t count,
                                                      const ns::Ref<ns::Array>& interiorPolygons = nullptr);
    std::string className() const override { return "ZAZPolygon"; }

    ZAZFlatRect boundingMapRect() const override { return ZAZMultiPoint::boundingMapRect(); }
    const ns::Ref<ns::Array>& interiorPolygons() const { return m_interiorPolygons; }

  private:
    ns::Ref<ns::Array> m_interiorPolygons;
};

class ZAZCircle : public ZAZShape, public ZAZOverlay {
  public:
    /// The radius in map points. A radius that is negative or not finite, or a centre that has no map
    /// point, places the circle nowhere (the null map rect).
    static ns::Ref<ZAZCircle> circleWithCenterCoordinate(const ZAZCoordinate& centre, double radius);
    /// The circle of half the rect's larger side from the rect's origin.
    static ns::Ref<ZAZCircle> circleWithMapRect(const ZAZFlatRect& rect);
    std::string className() const override { return "ZAZCircle"; }

    ZAZCoordinate coordinate() const override { return m_centre; }
    bool respondsToSetCoordinate() const override { return true; }
    /// Moves the centre only; the bounding rect stays where it was made.
    void setCoordinate(const ZAZCoordinate& coordinate) override { m_centre = coordinate; }
    double radius() const { return m_radius; }
    ZAZFlatRect boundingMapRect() const override { return m_boundingMapRect; }

  private:
    ZAZCoordinate m_centre{0, 0};
    double m_radius = 0;
    ZAZFlatRect m_boundingMapRect = nullMapRect();
};

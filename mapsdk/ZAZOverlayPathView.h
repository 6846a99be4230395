// Overlay views that draw a path: the path view with its stroke and fill settings, and its polyline,
// polygon and circle forms. The path is made in view points when the view first draws after being
// placed (setNeedsDisplayInMapRect lets the old one go, so that it follows the map) and kept until then.
// The view's bounds reach lineWidth beyond its frame on every side, so that a stroke along the shape's
// edge is not cut off. A polyline is stroked and never filled, a polygon filled by the even-odd rule
// (its interior rings are holes), other shapes by the non-zero rule; nothing is filled or stroked
// without its colour. A dash pattern with a length that is negative or not finite, or with no length
// at all, draws undashed. The settings may be read and written from any thread; drawing is on the
// main thread.
#pragma once

#include <mutex>

#include "mapsdk/ZAZOverlayView.h"
#include "mapsdk/ZAZShape.h"
#include "platform/ns/Array.h"
#include "platform/ui/graphics/Color.h"

class ZAZOverlayPathView : public ZAZOverlayView {
  public:
    static ns::Ref<ZAZOverlayPathView> viewWithOverlay(const ns::Id& overlay);
    std::string className() const override { return "ZAZOverlayPathView"; }

    ns::Ref<ui::Color> fillColor() const;
    void setFillColor(const ns::Ref<ui::Color>& color);
    ns::Ref<ui::Color> strokeColor() const;
    void setStrokeColor(const ns::Ref<ui::Color>& color);
    float lineWidth() const;
    void setLineWidth(float width);
    cg::LineJoin lineJoin() const;
    void setLineJoin(cg::LineJoin join);
    cg::LineCap lineCap() const;
    void setLineCap(cg::LineCap cap);
    float miterLimit() const;
    void setMiterLimit(float limit);
    float lineDashPhase() const;
    void setLineDashPhase(float phase);
    /// Numbers (dash and gap lengths); elements of other classes are skipped.
    ns::Ref<ns::Array> lineDashPattern() const;
    void setLineDashPattern(const ns::Ref<ns::Array>& pattern);

    ns::Ref<cg::Path> path() const;
    void setPath(const ns::Ref<cg::Path>& path);
    void invalidatePath() { setPath(nullptr); }
    /// Makes the path for the current map position (the base view makes none).
    virtual void createPath() {}

    void applyStrokePropertiesToContext(cg::Context& context, float zoomScale) const;
    void applyFillPropertiesToContext(cg::Context& context, float zoomScale) const;
    void strokePath(const cg::Path& path, cg::Context& context) const;
    void fillPath(const cg::Path& path, cg::Context& context) const;

    void drawMapRect(const ZAZFlatRect& mapRect, float zoomScale, cg::Context& context) override;
    void setNeedsDisplayInMapRect(const ZAZFlatRect& mapRect) override;
    void setFrame(const cg::Rect& frame) override;

  protected:
    /// Paints the made path, with the clip and the properties in place.
    virtual void drawPath(const cg::Path& path, cg::Context& context);
    /// A path through the points (non-finite ones skipped), closed when asked; added to `path`.
    void addRing(cg::Path& path, const ZAZFlatPoint* points, uint32_t count, bool close) const;

  private:
    mutable std::mutex m_lock;
    ns::Ref<ui::Color> m_fillColor, m_strokeColor;
    float m_lineWidth = 0;
    cg::LineJoin m_lineJoin = cg::LineJoin::Round;
    cg::LineCap m_lineCap = cg::LineCap::Round;
    float m_miterLimit = 10;
    float m_lineDashPhase = 0;
    ns::Ref<ns::Array> m_lineDashPattern;
    ns::Ref<cg::Path> m_path;
};

class ZAZPolylineView : public ZAZOverlayPathView {
  public:
    /// Nil for an overlay that is not a polyline.
    static ns::Ref<ZAZPolylineView> viewWithOverlay(const ns::Id& overlay);
    static ns::Ref<ZAZPolylineView> viewWithPolyline(const ns::Ref<ZAZPolyline>& polyline) {
        return viewWithOverlay(polyline);
    }
    std::string className() const override { return "ZAZPolylineView"; }
    ns::Ref<ZAZPolyline> polyline() const { return ns::asRef<ZAZPolyline>(overlay()); }
    void createPath() override;

  protected:
    void drawPath(const cg::Path& path, cg::Context& context) override;
};

class ZAZPolygonView : public ZAZOverlayPathView {
  public:
    /// Nil for an overlay that is not a polygon.
    static ns::Ref<ZAZPolygonView> viewWithOverlay(const ns::Id& overlay);
    static ns::Ref<ZAZPolygonView> viewWithPolygon(const ns::Ref<ZAZPolygon>& polygon) {
        return viewWithOverlay(polygon);
    }
    std::string className() const override { return "ZAZPolygonView"; }
    ns::Ref<ZAZPolygon> polygon() const { return ns::asRef<ZAZPolygon>(overlay()); }
    void createPath() override;

  protected:
    void drawPath(const cg::Path& path, cg::Context& context) override;
};

class ZAZCircleView : public ZAZOverlayPathView {
  public:
    /// Nil for an overlay that is not a circle.
    static ns::Ref<ZAZCircleView> viewWithOverlay(const ns::Id& overlay);
    static ns::Ref<ZAZCircleView> viewWithCircle(const ns::Ref<ZAZCircle>& circle) { return viewWithOverlay(circle); }
    std::string className() const override { return "ZAZCircleView"; }
    ns::Ref<ZAZCircle> circle() const { return ns::asRef<ZAZCircle>(overlay()); }
    void createPath() override;
};

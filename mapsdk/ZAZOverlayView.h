// The view of one overlay on the map view: it keeps the overlay and its bounding rect (copied when made)
// and converts between map points and its own points through its geometry delegate, which the map view
// gives it (initDelegate, with the map view's conversions) when it places the view; without one the
// numbers are copied unchanged. The map view sets its frame and asks it to redraw the part of the map it
// shows; drawRect turns the rect back into map points and draws that part (the base view draws nothing).
// Main thread.
#pragma once

#include <vector>

#include "mapsdk/MapViewConversions.h"
#include "mapsdk/ZAZAnnotation.h"
#include "platform/cg/Context.h"
#include "platform/ui/View.h"

/// The geometry an overlay view converts through: the map view that placed it and its level.
class ZAZOverlayViewInternal : public ns::Object {
  public:
    std::string className() const override { return "ZAZOverlayViewInternal"; }
    int zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(int level) { m_zoomLevel = level; }
    /// Not retained: null once the map view is gone.
    ns::Ref<MapViewConversions> mapView() const { return m_mapView.lock(); }
    void setMapView(const ns::Ref<MapViewConversions>& mapView) { m_mapView = mapView; }

  private:
    int m_zoomLevel = 0;
    ns::Weak<MapViewConversions> m_mapView;
};

class ZAZOverlayView : public ui::View {
  public:
    /// A view of any overlay (nil gives a view of nothing, with a zero bounding rect).
    static ns::Ref<ZAZOverlayView> viewWithOverlay(const ns::Id& overlay);
    std::string className() const override { return "ZAZOverlayView"; }

    const ns::Id& overlay() const { return m_overlay; }
    ZAZFlatRect boundingMapRect() const { return m_boundingMapRect; }

    /// Gives the view a geometry delegate over the map view.
    void initDelegate(const ns::Ref<MapViewConversions>& mapView);
    ZAZOverlayViewInternal* delegate() const { return m_geometryDelegate.get(); }

    // Conversions between map points and this view's points.
    cg::Point pointForMapPoint(const ZAZFlatPoint& point) const;
    /// pointForMapPoint of each point; the view tree's part of the conversion is worked out once.
    std::vector<cg::Point> pointsForMapPoints(const ZAZFlatPoint* points, std::size_t count) const;
    ZAZFlatPoint mapPointForPoint(cg::Point point) const;
    /// A map rect that is neither null nor of zero size gives at least one point across each way.
    cg::Rect rectForMapRect(const ZAZFlatRect& rect) const;
    ZAZFlatRect mapRectForRect(const cg::Rect& rect) const;

    virtual bool canDrawMapRect(const ZAZFlatRect& /*mapRect*/, float /*zoomScale*/) const { return true; }
    virtual void drawMapRect(const ZAZFlatRect& /*mapRect*/, float /*zoomScale*/, cg::Context& /*context*/) {}
    /// Asks to redraw the part of the view that shows the map rect.
    virtual void setNeedsDisplayInMapRect(const ZAZFlatRect& mapRect);
    /// The map view places overlay views through this (path views grow their bounds by the line width).
    virtual void setFrame(const cg::Rect& frame) { ui::View::setFrame(frame); }
    /// The rect (bounds space) the last redraw request asked for.
    const cg::Rect& lastRedrawRect() const { return m_lastRedrawRect; }

    void drawRect(const cg::Rect& rect) override;

    /// Set-up shared by every overlay view: a zero frame, a clear background, the overlay kept and its
    /// bounding rect copied.
    void initWithOverlay(const ns::Id& overlay);

  protected:
    /// The zoom scale handed to drawMapRect: points per map unit at the delegate's level (1 without one).
    float zoomScale() const;
    void askRedraw(const cg::Rect& rect);

  private:
    ns::Ref<MapViewConversions> geometryMapView() const;

    ns::Id m_overlay;
    ZAZFlatRect m_boundingMapRect{{0, 0}, {0, 0}};
    ns::Ref<ZAZOverlayViewInternal> m_geometryDelegate;
    cg::Rect m_lastRedrawRect;
};

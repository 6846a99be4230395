// The map view an app places on screen. It binds the engine's single window to itself (the first map
// view makes the window and the map and location controls; later ones reuse them), shows each frame the
// engine paints, and offers the map's operations: type, level, visible region, conversions between view
// points and coordinates, the user's location, annotations and overlays. Its state lives in the owned
// ZAZMapViewInternal, which also turns the scroll view's gestures into engine moves and zooms. Main
// thread; the engine's paint and animation notifications are moved onto it.
//
// Each frame is shown from a copy of the back buffer: resizing the engine window frees the buffer, and an
// image still reading it would show freed memory.
#pragma once

#include <memory>
#include <vector>

#include "mapsdk/EnginePixels.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZMapViewDelegate.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/ns/KeyedArchiver.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/View.h"

class ZAZMapView;
class ZAZOverlayView;
class ZAZAnnotationView;

class ZAZMapView : public ui::View, public ns::Coding, private ZAZMapViewInternal::Host {
  public:
    /// Nil without the engine (no map manager).
    static ns::Ref<ZAZMapView> create();
    static ns::Ref<ZAZMapView> create(const cg::Rect& frame);
    /// From an archive (see encodeWithCoder); nil without the engine.
    static ns::Ref<ZAZMapView> createWithCoder(ns::KeyedUnarchiver& coder);
    /// Lets the unarchiver rebuild map views.
    static void registerCoding();
    ~ZAZMapView() override;
    std::string className() const override { return "ZAZMapView"; }

    // Archiving: "MapRect" (the visible rect as four doubles, 32 bytes), "MapType", "MAP_SHOW_LOCATION".
    std::string codingClassName() const override { return "ZAZMapView"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

    // Life.
    /// Re-lays the view tree and the engine window for the frame.
    void setFrame(const cg::Rect& frame);
    /// A size set through the plain view (autoresizing, a superview's layout) reaches the tree here.
    void layoutSubviews() override;
    void willMoveToWindow(ui::Window* window) override;
    /// Marks the view and shows the latest frame.
    void setNeedsDisplay();
    /// Shows the back buffer (skipped while a gesture runs; the frame then waits for its end).
    void updateMap() override;

    // Map state.
    void setMapType(unsigned type);
    unsigned mapType() const;
    void setZoomLevel(int level);
    int zoomLevel() const override;
    bool zoomIn();
    bool zoomOut();
    void setZoomEnabled(bool enabled);
    bool isZoomEnabled() const;
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const;

    // Region and centre.
    void setRegion(const ZAZCoordRegion& region, bool animated = false);
    ZAZCoordRegion region() const;
    void setCenterCoordinate(const ZAZCoordinate& coordinate, bool animated = false);
    ZAZCoordinate centerCoordinate() const;
    void setVisibleMapRect(const ZAZFlatRect& rect, bool animated = false);
    void setVisibleMapRect(const ZAZFlatRect& rect, const ui::EdgeInsets& insets, bool animated);
    ZAZFlatRect visibleMapRect() const override;
    ZAZFlatRect mapRectThatFits(const ZAZFlatRect& rect) const;
    /// The rect at the scale (a power of two map units per point) that fits it inside the frame less the
    /// insets, covering the whole frame; returned unchanged when inverted.
    ZAZFlatRect mapRectThatFits(const ZAZFlatRect& rect, const ui::EdgeInsets& insets) const;
    ZAZCoordRegion regionThatFits(const ZAZCoordRegion& region) const;

    // Conversions (the other view may be any view; null: the window).
    cg::Point convertCoordinateToPointToView(const ZAZCoordinate& coordinate, const ui::View* view) const override;
    /// The same in the map view's own space (whole points), without walking the view tree.
    cg::Point pointForCoordinate(const ZAZCoordinate& coordinate) const;
    ZAZCoordinate convertPointToCoordinateFromView(cg::Point point, const ui::View* view) const override;
    cg::Rect convertMapRectToRectToView(const ZAZFlatRect& rect, const ui::View* view) const override;
    cg::Rect convertRegionToRectToView(const ZAZCoordRegion& region, const ui::View* view) const;
    ZAZFlatRect convertRectToMapRectFromView(const cg::Rect& rect, const ui::View* view) const;
    ZAZCoordRegion convertRectToRegionFromView(const cg::Rect& rect, const ui::View* view) const;

    // User location.
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const;
    ns::Ref<ZAZUserLocation> userLocation() const;
    bool isUserLocationVisible() const;

    // Annotations and overlays (kept by the internal object).
    std::vector<ns::Id> annotations() const;
    void addAnnotation(const ns::Id& annotation);
    void addAnnotations(const std::vector<ns::Id>& annotations);
    void removeAnnotation(const ns::Id& annotation);
    void removeAnnotations(const std::vector<ns::Id>& annotations);
    void selectAnnotation(const ns::Id& annotation, bool animated);
    void deselectAnnotation(const ns::Id& annotation, bool animated);
    ns::Ref<ZAZAnnotationView> viewForAnnotation(const ns::Id& annotation) const;
    ns::Ref<ZAZAnnotationView> dequeueReusableAnnotationViewWithIdentifier(
        const std::optional<std::string>& identifier);
    std::vector<ns::Id> overlays() const;
    void addOverlay(const ns::Id& overlay);
    void addOverlays(const std::vector<ns::Id>& overlays);
    void removeOverlay(const ns::Id& overlay);
    void removeOverlays(const std::vector<ns::Id>& overlays);
    void insertOverlay(const ns::Id& overlay, size_t index);
    void exchangeOverlay(size_t index1, size_t index2);
    void insertOverlayAbove(const ns::Id& overlay, const ns::Id& sibling);
    void insertOverlayBelow(const ns::Id& overlay, const ns::Id& sibling);
    ns::Ref<ZAZOverlayView> viewForOverlay(const ns::Id& overlay) const;

    void setDelegate(const ns::Weak<ZAZMapViewDelegate>& delegate);
    ZAZMapViewDelegate* delegate() const;

    // The engine window.
    /// Whether the engine window already has this frame (in pixels); NO without a map control.
    bool isEngineWindowEqualsFrame(const cg::Rect& frame) const;
    /// Resizes the engine window and the map window to the frame; NO when unchanged (the layers are
    /// updated and a repaint posted), without a map control, or for a size the back buffer refuses.
    bool adjustMapWindowWithFrame(const cg::Rect& frame);

    ZAZMapViewInternal* internal() const { return _internal.get(); }
    /// Map views alive now, in creation order (the engine window's candidates).
    static std::vector<ZAZMapView*> liveMapViews();

  private:
    bool setUp();
    void initSubView();
    void layOutSubviews(double w, double h);
    bool initWindowAndMapControl();
    bool initLocationControl();
    void registerNotification();
    void unRegisterNotification();
    void restoreFromCoder(ns::KeyedUnarchiver& coder);

    // ZAZMapViewInternal::Host.
    ZAZMapView& hostMapView() override { return *this; }
    ns::Ref<ZAZMapView> hostMapViewRef() override;
    const ui::View* hostView() const override { return this; }
    cg::Size hostSize() const override { return bounds().size; }

    ns::Ref<ZAZMapViewInternal> _internal;
    unsigned m_MapType = 1;
    bool m_bNotificationRegisted = false;
    ns::Id m_observer;         // the identity the notification observers are registered under
    cg::Size m_laidOut{0, 0};  // the size the tree was last laid out for
};

// The map view's state and its gesture logic. The scroll view (content 5w x 5h, resting at (2w, 2h))
// moves and scales the last frame while a finger is down; once the gesture rests its net offset becomes
// one engine move, or its scale one level change and one centre change, and the scroll view freezes
// until the repaint puts it back at rest. Taps come classified from the wrapper (TapDetectingView). The
// annotation and overlay collections live here; their views are placed by hooks that for now place
// nothing. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "mapsdk/MapGeometry.h"
#include "mapsdk/TapDetectingView.h"
#include "mapsdk/VazadMapView.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class ZAZMapView;
class ZAZMapViewDelegate;
class LocationView;

class ZAZMapViewInternal : public ns::Object, public ui::ScrollViewDelegate, public TapDetectingViewDelegate {
  public:
    static constexpr double kRestMinimumZoom = 0.001;
    static constexpr double kRestMaximumZoom = 1000.0;
    static constexpr double kDecelerationFactor = 0.6;

    ZAZMapViewInternal();
    ~ZAZMapViewInternal() override;
    std::string className() const override { return "ZAZMapViewInternal"; }

    /// The number of live map views (class-wide).
    static int setCustomRetainCount(int count);
    static int getCustomRetainCount();

    // The view tree (made by the map view).
    ns::Ref<ui::ImageView> m_logo;
    ZAZMapView* m_ZAZMapView = nullptr;  // the owner, not retained
    ns::Ref<ui::ScrollView> m_scrollView;
    ns::Ref<TapDetectingView> m_mapWrapperView;
    ns::Ref<VazadMapView> m_mapView;

    // State.
    cg::Point m_contentOffset{0, 0};
    cg::Size m_contentSize{0, 0};
    bool m_ScrollEnabled = true;
    bool m_ZoomEnabled = true;
    unsigned m_MapType = 1;
    bool m_bNotificationRegisted = false;

    ZAZMapViewDelegate* mapViewDelegate() const;
    void setMapViewDelegate(const ns::Weak<ZAZMapViewDelegate>& delegate) { _mapViewDelegate = delegate; }
    void delegateRegionWillChangeAnimated(bool animated);
    void delegateRegionDidChangeAnimated(bool animated);

    // Region operations on the engine.
    void setCenterCoordinate(const ZAZCoordinate& coordinate, bool animated);
    void setVisibleMapRect(const ZAZFlatRect& rect, bool animated);
    /// The rect an animated visible-rect change waits to apply.
    const std::optional<ZAZFlatRect>& animatedMapRect() const { return _animatedMapRect; }

    // User location.
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return _showsUserLocation; }
    const ns::Ref<ZAZUserLocation>& userLocation() const { return _userLocation; }
    /// Places the user-location view (made on first need) at the fix, sized for its accuracy, when the
    /// fix lies in the wrapper's area; off it the view is left out and unselected.
    void showLocation();
    const ns::Ref<LocationView>& locationView() const { return _locationView; }

    // Annotations and overlays: nil is ignored; an insert past the end appends; an exchange needs both
    // indexes below the count.
    const std::vector<ns::Id>& annotations() const { return _annotations; }
    void addAnnotation(const ns::Id& annotation);
    void addAnnotations(const std::vector<ns::Id>& annotations);
    void removeAnnotation(const ns::Id& annotation);
    void removeAnnotations(const std::vector<ns::Id>& annotations);
    void selectAnnotation(const ns::Id& annotation, bool animated);
    void deselectAnnotation(const ns::Id& annotation, bool animated);
    const std::vector<ns::Id>& overlays() const { return _overlays; }
    void addOverlay(const ns::Id& overlay);
    void addOverlays(const std::vector<ns::Id>& overlays);
    void removeOverlay(const ns::Id& overlay);
    void removeOverlays(const std::vector<ns::Id>& overlays);
    void insertOverlay(const ns::Id& overlay, size_t index);
    void exchangeOverlay(size_t index1, size_t index2);
    void insertOverlayAbove(const ns::Id& overlay, const ns::Id& sibling);
    void insertOverlayBelow(const ns::Id& overlay, const ns::Id& sibling);

    // Placement hooks: the views of annotations and overlays follow the frame and the gesture.
    void checkOverlayViews() {}
    void checkAnnotationViews();
    void transformAnnotationViewInScrolling() {}
    void clearPaopao() {}
    void updateAnnotationCoordinate(const ns::Id& /*view*/) {}
    void selectAnnotationView(const ns::Id& /*view*/, bool /*needClear*/, bool /*needNotify*/) {}

    // Gestures.
    void handleScrollViewPositionChange();
    void handleMapMove();
    void handleMapZoom();
    void restoreScrollViewStatus();
    void restoreScrollViewFunction();
    void forbiddenScrollViewFunction();
    void restoreUserInputForMap();
    void forbiddenUserInputForMap();
    cg::Rect zoomRectForScale(double scale, cg::Point centre) const;
    cg::Point transformScrollViewPoint2SelfViewPoint(cg::Point point) const;
    cg::Point transformScreenPoint2ScrollViewPoint(cg::Point point) const;
    bool zoomIn();
    bool zoomOut();
    /// Between a gesture's engine call and the repaint that puts the scroll view back at rest.
    bool isFrozen() const { return m_bFrozen; }
    /// Whether a scroll-view gesture (zoom, drag, deceleration) is under way.
    bool isGestureRunning() const;
    /// A frame the engine painted while a gesture ran is shown once the gesture has ended.
    /// A frame came from the engine (shown or pending).
    void noteFrame(bool shown) {
        ++m_nFrames;
        m_bFramePending = !shown;
    }
    void showPendingFrame();

    // ScrollViewDelegate.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view) override;
    void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;

    // TapDetectingViewDelegate.
    void gotSingleTapAtPoint(TapDetectingView& view, cg::Point point) override;
    void gotDoubleTapAtPoint(TapDetectingView& view, cg::Point point) override;
    void gotTwoFingerTapAtPoint(TapDetectingView& view, cg::Point point) override;
    void endTouchPoint(TapDetectingView& view, cg::Point point) override;
    bool handlesDoubleTap() const override { return true; }
    bool handlesTwoFingerTap() const override { return true; }

  private:
    /// Freezes the scroll view, runs the engine call and waits for its repaint to restore it.
    void settleOnEngine(const std::function<void()>& engineCall);
    /// An animated zoom of the scroll view to the rect (a tap zoom, an animated visible rect).
    void animateZoomTo(const cg::Rect& rect);
    /// The frame that puts the view's centre, moved by its centre offset, on the wrapper point c, on the
    /// image as the scroll view shows it now.
    void setAnnotationViewFrame(ui::View& view, cg::Point centerOffset, cg::Point c) const;
    /// Asks for showPendingFrame on a later turn of the main loop (once per pending frame).
    void scheduleShowPendingFrame();

    std::vector<ns::Id> _annotations;
    std::vector<ns::Id> _overlays;
    ns::Weak<ZAZMapViewDelegate> _mapViewDelegate;
    ns::Ref<ZAZUserLocation> _userLocation;
    ns::Ref<LocationView> _locationView;
    bool _showsUserLocation = false;
    std::optional<ZAZFlatRect> _animatedMapRect;
    bool m_bFrozen = false;
    bool m_bFramePending = false;
    bool m_bPendingScheduled = false;
    unsigned m_nFrames = 0;
    bool m_bZoomAnimating = false;  // from animateZoomTo to the zoom's end
};

// The map view's state and its gesture logic. The scroll view (content 5w x 5h, resting at (2w, 2h))
// moves and scales the last frame while a finger is down; once the gesture rests its net offset becomes
// one engine move, or its scale one level change and one centre change, and the scroll view freezes
// until the repaint puts it back at rest. Taps come classified from the wrapper (TapDetectingView). It
// holds the annotations and their views in its AnnotationPlacement and the overlays and theirs in its
// ZAZOverlayPlacement; the map view has them placed after each frame, the internal object moves the
// annotation views during gestures and clears the callout on taps. It owns its state and the view tree
// its map view hands it, and reaches the map view only through Host. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "mapsdk/AnnotationPlacement.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/MapViewConversions.h"
#include "mapsdk/PaopaoViews.h"
#include "mapsdk/TapDetectingView.h"
#include "mapsdk/VazadMapView.h"
#include "mapsdk/ZAZOverlayPlacement.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/ns/Activity.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class ZAZMapView;
class ZAZMapViewDelegate;
class ZAZAnnotationView;

class ZAZMapViewInternal : public ns::Object,
                           public ui::ScrollViewDelegate,
                           public TapDetectingViewDelegate,
                           public PaopaoBaseViewDelegate {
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

    /// What the internal object needs of its map view; the map view implements it.
    class Host {
      public:
        /// The map view as the delegate's callbacks and the views' makers name it.
        virtual ZAZMapView& hostMapView() = 0;
        /// The map view's conversions shared, for views that keep them weakly; nil while it is being destroyed.
        virtual ns::Ref<MapViewConversions> hostConversions() = 0;
        /// The map view as a view, for conversions into its own space.
        virtual const ui::View* hostView() const = 0;
        virtual cg::Size hostSize() const = 0;
        virtual cg::Point convertCoordinateToPointToView(const ZAZCoordinate& coordinate,
                                                         const ui::View* view) const = 0;
        virtual ZAZCoordinate convertPointToCoordinateFromView(cg::Point point, const ui::View* view) const = 0;
        virtual cg::Rect convertMapRectToRectToView(const ZAZFlatRect& rect, const ui::View* view) const = 0;
        virtual ZAZFlatRect visibleMapRect() const = 0;
        virtual int zoomLevel() const = 0;
        /// Shows the latest frame (a pending one once a gesture ended).
        virtual void updateMap() = 0;

      protected:
        ~Host() = default;
    };

    /// The view tree the map view makes and hands over: the scroll view, the wrapper placed in it
    /// (where annotation views go), the image view showing the frame, and the logo.
    struct ViewTree {
        ns::Ref<ui::ScrollView> scrollView;
        ns::Ref<TapDetectingView> mapWrapperView;
        ns::Ref<VazadMapView> mapView;
        ns::Ref<ui::ImageView> logo;
    };
    /// Takes the map view (not retained) and its view tree.
    void attach(Host& host, ViewTree tree);
    /// The map view is going away: the tree leaves its superviews and the delegates are cleared.
    void detach();
    /// Lays the tree out for a map view of w x h points: the scroll view rests at (2w, 2h) of 5w x 5h.
    void layOut(double w, double h);

    const ns::Ref<ui::ImageView>& logo() const { return m_logo; }
    const ns::Ref<ui::ScrollView>& scrollView() const { return m_scrollView; }
    const ns::Ref<TapDetectingView>& mapWrapperView() const { return m_mapWrapperView; }
    const ns::Ref<VazadMapView>& mapView() const { return m_mapView; }
    /// The map view while attached; nil once detached.
    Host* host() const { return m_host; }
    /// Where the scroll view rests between gestures.
    cg::Point contentOffset() const { return m_contentOffset; }
    cg::Size contentSize() const { return m_contentSize; }
    /// Zooming by gesture: the scroll view's scale bounds stay at 1 until the next rest.
    void setZoomEnabled(bool enabled);
    bool isZoomEnabled() const { return m_ZoomEnabled; }
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const { return m_ScrollEnabled; }

    ZAZMapViewDelegate* mapViewDelegate() const;
    /// The delegate held for the length of a call that may outlive its other owners.
    ns::Ref<ZAZMapViewDelegate> lockedMapViewDelegate() const { return _mapViewDelegate.lock(); }
    void setMapViewDelegate(const ns::Weak<ZAZMapViewDelegate>& delegate) { _mapViewDelegate = delegate; }
    void delegateRegionWillChangeAnimated(bool animated);
    void delegateRegionDidChangeAnimated(bool animated);

    // Region operations on the engine.
    void setCenterCoordinate(const ZAZCoordinate& coordinate, bool animated);
    void setVisibleMapRect(const ZAZFlatRect& rect, bool animated);
    /// The rect an animated visible-rect change waits to apply.
    const std::optional<ZAZFlatRect>& animatedMapRect() const { return _animatedMapRect; }
    /// Another change of the map cuts an animated visible-rect change short: the zoom's end then applies
    /// neither its target nor its own scale.
    void cutAnimatedMapRect();

    // User location: switching it on or off tells the delegate and the engine's location part; switched
    // off, its view leaves the map.
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return m_annotationPlacement.showsUserLocation(); }
    const ns::Ref<ZAZUserLocation>& userLocation() const { return m_annotationPlacement.userLocation(); }
    const ns::Ref<ZAZAnnotationView>& locationView() const { return m_annotationPlacement.locationView(); }

    // Annotations and overlays, with their views.
    AnnotationPlacement& annotationPlacement() { return m_annotationPlacement; }
    const AnnotationPlacement& annotationPlacement() const { return m_annotationPlacement; }
    ZAZOverlayPlacement& overlayPlacement() { return m_overlayPlacement; }
    const ZAZOverlayPlacement& overlayPlacement() const { return m_overlayPlacement; }
    /// How many annotation views the reuse queue has handed back out.
    size_t dequeuedCount() const { return m_annotationPlacement.dequeuedCount(); }
    /// Requests a repaint: every map view shows its frame again and places its views.
    void updateMap();
    /// A tap on a callout's body (the internal object is every callout's delegate).
    void onMoreButtonClicked() override { m_annotationPlacement.onMoreButtonClicked(); }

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
    Host* m_host = nullptr;  // the map view, not retained; nil once detached
    ns::Ref<ui::ImageView> m_logo;
    ns::Ref<ui::ScrollView> m_scrollView;
    ns::Ref<TapDetectingView> m_mapWrapperView;
    ns::Ref<VazadMapView> m_mapView;
    cg::Point m_contentOffset{0, 0};
    cg::Size m_contentSize{0, 0};
    bool m_ScrollEnabled = true;
    bool m_ZoomEnabled = true;

    /// Freezes the scroll view, runs the engine call and waits for its repaint to restore it.
    void settleOnEngine(const std::function<void()>& engineCall);
    /// An animated zoom of the scroll view to the rect (a tap zoom, an animated visible rect).
    void animateZoomTo(const cg::Rect& rect);
    /// Asks for showPendingFrame on a later turn of the main loop (once per pending frame).
    void scheduleShowPendingFrame();

    AnnotationPlacement m_annotationPlacement{*this};
    ZAZOverlayPlacement m_overlayPlacement{*this};
    ns::Weak<ZAZMapViewDelegate> _mapViewDelegate;
    std::optional<ZAZFlatRect> _animatedMapRect;
    bool m_bAnimatedMapRectCut = false;  // the running zoom's result is dropped at its end
    bool m_bFrozen = false;
    ns::Activity::Token m_frozenWork;  // while frozen: a scripted run waits for the repaint that ends it
    bool m_bFramePending = false;
    bool m_bPendingScheduled = false;
    unsigned m_nFrames = 0;
    bool m_bZoomAnimating = false;  // from animateZoomTo to the zoom's end
};

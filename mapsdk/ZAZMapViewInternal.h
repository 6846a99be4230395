// The map view's state and its gesture logic. The scroll view (content 5w x 5h, resting at (2w, 2h))
// moves and scales the last frame while a finger is down; once the gesture rests its net offset becomes
// one engine move, or its scale one level change and one centre change, and the scroll view freezes
// until the repaint puts it back at rest. Taps come classified from the wrapper (TapDetectingView). The
// annotation and overlay collections live here, and the annotation views are placed, reused and selected
// here (AnnotationPlacement.cpp). It owns its state and the view tree its map view hands it, and reaches
// the map view only through Host. Main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mapsdk/MapGeometry.h"
#include "mapsdk/PaopaoViews.h"
#include "mapsdk/TapDetectingView.h"
#include "mapsdk/VazadMapView.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/ns/Activity.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class ZAZMapView;
class ZAZMapViewDelegate;
class ZAZOverlayView;
class ZAZAnnotation;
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
        /// The map view shared, for views that keep it weakly; nil while it is being destroyed.
        virtual ns::Ref<ZAZMapView> hostMapViewRef() = 0;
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
    cg::Point contentOffset() const { return m_contentOffset; }
    cg::Size contentSize() const { return m_contentSize; }
    /// Zooming by gesture: the scroll view's scale bounds stay at 1 until the next rest.
    void setZoomEnabled(bool enabled);
    bool isZoomEnabled() const { return m_ZoomEnabled; }
    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const { return m_ScrollEnabled; }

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
    /// The view placed for the overlay (by identity), or nil.
    ns::Ref<ZAZOverlayView> viewForOverlay(const ns::Id& overlay) const;
    /// Requests a repaint: every map view shows its frame again and places its views.
    void updateMap();

    // Placement hooks: the views of annotations and overlays follow the frame and the gesture.
    /// Places a view over the visible part of each overlay that meets the visible rect, under the
    /// annotations, in drawing order; views are asked of the delegate once and kept until their overlay
    /// is removed (ZAZOverlayPlacement.cpp).
    void checkOverlayViews();
    /// The view's frame in the image view for the map rect, on the frame being shown.
    void setOverlayViewFrame(ZAZOverlayView& view, const ZAZFlatRect& mapRect);
    // Annotation views. Views are kept per annotation object (its identity), exist only while the
    // annotation lies in the screen area (the wrapper), and wait in the reuse queue once they left it.
    static constexpr size_t kReuseQueueLimit = 50;
    /// The view of the annotation, or nil.
    ns::Ref<ZAZAnnotationView> viewForAnnotation(const ns::Id& annotation) const;
    /// The first queued view with that identifier, prepared for reuse and taken out of the queue.
    ns::Ref<ZAZAnnotationView> dequeueReusableAnnotationViewWithIdentifier(
        const std::optional<std::string>& identifier);
    const std::vector<ns::Ref<ZAZAnnotationView>>& reuseQueue() const { return _reuseAnnotationViews; }
    /// How many views the reuse queue has handed back out.
    size_t dequeuedCount() const { return m_nDequeued; }
    /// Whether the view is one this map view placed (an annotation's or the user location's).
    bool holdsAnnotationView(const ZAZAnnotationView* view) const;

    // Placement: after each frame, and while the scroll view moves.
    void checkAnnotationViews();
    void transformAnnotationViewInScrolling();
    /// Places the user-location view (made through the hooks on first need) at the fix, sized for its
    /// accuracy, when there is a fix in the wrapper's area; otherwise the view is left out and unselected.
    void showLocation();
    /// The annotation's point in the wrapper (into `center`); whether the wrapper holds it.
    bool isAnnotationViewInScreen(const ZAZAnnotation& annotation, cg::Point& center) const;
    void setAnnotationViewFrame(ZAZAnnotationView& view, cg::Point center) const;

    // Selection and callouts.
    /// Deselects the selected annotation view and returns it; nil when none is selected.
    ns::Ref<ZAZAnnotationView> clearPaopao();
    /// From a view's tap: ignored unless the view is one this map view holds.
    void selectAnnotationView(const ns::Id& view, bool needClear, bool needNotify);
    void selectAnnotationView(const ns::Ref<ZAZAnnotationView>& view, bool needClear, bool needNotify);
    void deselectAnnotationView(const ns::Ref<ZAZAnnotationView>& view);
    /// The end of a view's drag: its annotation takes the coordinate under the view's foot. Ignored
    /// unless the view is one this map view holds.
    void updateAnnotationCoordinate(const ns::Id& view);
    void onMoreButtonClicked() override;

    /// How the user location's view is made and sized; set by the location view's code. Without a maker
    /// the user location gets no view.
    struct LocationViewHooks {
        std::function<ns::Ref<ZAZAnnotationView>(const ns::Id& userLocation, ZAZMapView* mapView)> make;
        std::function<void(ZAZAnnotationView& view)> needRect;
    };
    static LocationViewHooks& locationViewHooks();
    const ns::Ref<ZAZAnnotationView>& locationView() const { return _locationView; }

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
    void removeAnnotationView(const ns::Id& annotation);
    /// A newly added pin falls from the top edge when it lies in the visible band.
    void dropAnnotationView(const ns::Id& annotation);

    std::vector<ns::Id> _annotations;
    std::vector<ns::Id> _overlays;
    /// Overlay views by the overlay's identity (the list holds the overlay as long as its view is kept).
    std::map<const ns::Object*, ns::Ref<ZAZOverlayView>> _overlayViews;
    void removeOverlayView(const ns::Id& overlay);
    std::unordered_map<const ns::Object*, ns::Ref<ZAZAnnotationView>> _annotationViews;
    std::vector<ns::Ref<ZAZAnnotationView>> _reuseAnnotationViews;
    ns::Ref<ZAZAnnotationView> _locationView;
    ns::Weak<ZAZMapViewDelegate> _mapViewDelegate;
    ns::Ref<ZAZUserLocation> _userLocation;
    bool _showsUserLocation = false;
    std::optional<ZAZFlatRect> _animatedMapRect;
    bool m_bFrozen = false;
    ns::Activity::Token m_frozenWork;  // while frozen: a scripted run waits for the repaint that ends it
    bool m_bFramePending = false;
    bool m_bPendingScheduled = false;
    unsigned m_nFrames = 0;
    size_t m_nDequeued = 0;
    bool m_bZoomAnimating = false;  // from animateZoomTo to the zoom's end
};

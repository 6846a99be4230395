// A view that shows part of a larger content: the bounds origin is the content offset, moved by
// dragging (a pan recognizer), by deceleration after a fling, by paging, by programmatic scrolls and
// by zooming (a pinch recognizer scaling the delegate's view for zooming). Offset, size and inset are
// observable by key-value observing ("contentOffset", "contentSize", "contentInset"). Motion runs on
// a main-loop timer in the common modes and reads ns::Clock, so tests pin it with the manual clock;
// docs/scrolling.md states the deceleration, bounce and paging model. While a finger it follows is
// down, the event loop runs in the tracking mode (EventLoopMode). Main thread only.
#pragma once
#include <functional>
#include <memory>

#include "platform/ns/Activity.h"
#include "platform/ns/Observable.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace ns {
class Timer;
}

namespace ui {

class ScrollView;
class PanGestureRecognizer;
class PinchGestureRecognizer;

/// What a scroll view tells its delegate; every method is optional. Order through a drag and a
/// fling: willBeginDragging, didScroll…, didEndDragging(willDecelerate), then when it decelerates
/// willBeginDecelerating, didScroll…, didEndDecelerating.
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    /// After an animated setContentOffset, scrollRectToVisible or zoomToRect comes to its end.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    /// The view that zooming scales; nil (the default) means no zooming.
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    /// After a pinch (and its bounce back into the limits) or an animated zoom ends.
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

inline constexpr double kScrollViewDecelerationRateNormal = 0.998;
inline constexpr double kScrollViewDecelerationRateFast = 0.99;

enum class ScrollViewIndicatorStyle { Default = 0, Black = 1, White = 2 };

class ScrollView : public View, public ns::Observable, public GestureRecognizerDelegate {
  public:
    std::string className() const override { return "UIScrollView"; }
    ScrollView();
    ~ScrollView() override;
    void initWithFrame(const cg::Rect& frame) override;

    // Content geometry. Values that are not finite (or negative sizes) are refused with a log line.
    cg::Point contentOffset() const { return bounds().origin; }
    /// Moves at once (stopping a programmatic animation), telling the delegate didScroll.
    void setContentOffset(cg::Point offset);
    /// Animated: moves over 0.3 s, with didScroll on every frame and didEndScrollingAnimation at the end.
    void setContentOffset(cg::Point offset, bool animated);
    cg::Size contentSize() const { return contentSize_; }
    void setContentSize(cg::Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    /// Scrolls just enough for `rect` (content coordinates) to be seen, within the edges.
    void scrollRectToVisible(const cg::Rect& rect, bool animated);

    // Behaviour.
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e);
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    /// Bounce on an axis even when the content is no larger than the view (needs bounces).
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool p) { pagingEnabled_ = p; }
    /// A drag that starts mostly along one axis stays on that axis.
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool d) { directionalLock_ = d; }
    /// Velocity kept per millisecond of deceleration (0 < rate < 1; others are refused with a log line).
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);
    /// Whether a drag takes its touches from the content's views (they see touchesCancelled).
    bool canCancelContentTouches() const;
    void setCanCancelContentTouches(bool c);
    /// Kept for callers; content touches are delivered at once here.
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool d) { delaysContentTouches_ = d; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    /// A status-bar tap: the one visible scroll view of the key window with scrollsToTop (none
    /// when several have it) scrolls, animated, to its top if its delegate agrees. Returns whether
    /// one scrolls.
    static bool scrollToTopOfKeyWindow();

    // Scroll indicators (thin bars shown while the user scrolls).
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s);
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s);
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle s) { indicatorStyle_ = s; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& i) { indicatorInsets_ = i; }
    /// Shows the indicators for a moment.
    void flashScrollIndicators();

    // States.
    /// A finger the scroll view follows is down.
    bool isTracking() const { return tracking_; }
    /// The content moves with the finger.
    bool isDragging() const { return dragging_; }
    /// Moving on after the finger lifted (a fling, paging or the bounce back).
    bool isDecelerating() const { return decelerating_; }
    bool isZooming() const { return zooming_; }
    bool isZoomBouncing() const { return zoomBouncing_; }

    // Zooming (needs the delegate's viewForZoomingInScrollView and minimum < maximum).
    double zoomScale() const { return zoomScale_; }
    /// Clamped to the limits; scales the zoomed view about its frame origin.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double s);
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double s);
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool b) { bouncesZoom_ = b; }
    /// Zooms so that `rect` (in the zoomed view's own coordinates) fills the view as far as the
    /// limits allow, centred.
    void zoomToRect(const cg::Rect& rect, bool animated);

    ScrollViewDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(const ns::Weak<ScrollViewDelegate>& d) { delegate_ = d; }

    PanGestureRecognizer* panGestureRecognizer() const;
    PinchGestureRecognizer* pinchGestureRecognizer() const;

    // GestureRecognizerDelegate (of its own recognizers).
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer& a, GestureRecognizer& b) override;
    using View::gestureRecognizerShouldBegin;

    /// Edges of the content offset: from -inset to content + inset - bounds (never below the first).
    cg::Point minimumContentOffset() const;
    cg::Point maximumContentOffset() const;

    /// Called by the scroll view's own pan recognizer (first finger down / last finger up).
    void touchTrackingBegan();
    void touchTrackingEnded();

  protected:
    /// Every content offset change ends here (after the bounds moved), before the delegate's
    /// didScroll; subclasses lay out what became visible.
    virtual void contentOffsetDidChange() {}
    void layoutSubviews() override;

  private:
    struct Motion;
    void setQuietly(const std::function<void()>& set);
    void applyOffset(cg::Point offset);
    void notifyDidScroll();
    void handlePan(GestureRecognizer& g);
    void handlePinch(GestureRecognizer& g);
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    cg::Point rubberBand(cg::Point raw) const;
    void startMotion();
    void stopMotion();
    void ensureTimer();
    void tick();
    void stepDeceleration(double now);
    void stepAnimation(double now);
    void finishMotion();
    void beginDeceleration(cg::Point velocity);
    void animateTo(cg::Point offset, double scale, int kind);
    cg::Point pageTarget(cg::Point velocity) const;
    View* zoomView();
    void applyZoom(double scale, cg::Point anchorInBounds, cg::Point anchorInView);
    void updateIndicators();
    void setIndicatorsVisible(bool v);

    cg::Size contentSize_{0, 0};
    EdgeInsets contentInset_{};
    EdgeInsets indicatorInsets_{};
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool directionalLock_ = false;
    bool delaysContentTouches_ = true;
    bool scrollsToTop_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    double decelerationRate_ = kScrollViewDecelerationRateNormal;
    bool tracking_ = false, dragging_ = false, decelerating_ = false, zooming_ = false, zoomBouncing_ = false;
    double zoomScale_ = 1, minZoom_ = 1, maxZoom_ = 1;
    bool bouncesZoom_ = true;
    ns::Weak<ScrollViewDelegate> delegate_;
    ns::Ref<GestureRecognizer> pan_;
    ns::Ref<GestureRecognizer> pinch_;
    // The drag in progress.
    cg::Point dragStartOffset_{0, 0};
    cg::Point dragStartPage_{0, 0};
    int lockedAxis_ = 0;  // 0 free, 1 horizontal, 2 vertical
    // The pinch in progress.
    double pinchStartScale_ = 1;
    cg::Point pinchAnchor_{0, 0};  // the zoomed view's point under the fingers, unscaled
    std::unique_ptr<Motion> motion_;
    ns::Ref<ns::Timer> timer_;
    ns::Activity::Token motionWork_;  // while timer_ moves the content
    ns::Ref<View> hIndicator_, vIndicator_;
    bool indicatorsShown_ = false;
    bool announce_ = true;
};

}  // namespace ui

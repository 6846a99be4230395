/*
 * Scrolls content by moving the origin of the view's bounds, and zooms one view named by the
 * delegate through its transform. Pan and pinch recognizers feed handlePan and handlePinch, which
 * place the content directly; on release, or for an animated call, a single Motion is set up and a
 * repeating timer calls tick until it ends. Offset changes go through applyOffset, which announces
 * them, moves the indicators and tells the delegate. Delegate calls may change or end the motion,
 * so it is checked again after them. initWithFrame must run first, since it makes both
 * recognizers.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/cg/Log.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/EventLoopMode.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Value.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kAnimationDuration = 0.3;  // programmatic scrolls, zooms and page snaps
constexpr double kSpringOmega = 0.012;      // per millisecond: the bounce back is critically damped
constexpr double kRestDistance = 0.5;       // points: deceleration ends when less than this is left
constexpr double kRubberBand = 0.5;         // a drag past an edge moves the content half as far
constexpr double kPageFlickSpeed = 0.3;     // points per millisecond: a flick turns the page
constexpr double kIndicatorThickness = 3;
// Left free at both ends of a bar's track and between the bar and the side of the view.
constexpr double kIndicatorMargin = 2;

using State = GestureRecognizerState;

// The scroll view's pan: it also tells when the first finger goes down and the last one lifts, so
// that the scroll view tracks (and the event loop runs in the tracking mode) for exactly that time.
class ScrollViewPan final : public PanGestureRecognizer {
  public:
    // Weak, since the view holds this recognizer and a strong reference back would keep both
    // alive.
    ns::Weak<ScrollView> owner;
    // A recognizer destroyed while a finger is down still pops the mode it pushed, so pushes and
    // pops stay paired; the owner is not told.
    ~ScrollViewPan() override {
        if (pushed_) EventLoopMode::pop(ns::kTrackingRunLoopMode);
    }
    void touchesBegan(const TouchSet& touches, Event* event) override {
        // When the recognizer's count equals the set just arriving, no earlier finger is held. It
        // is read before the base class handles the touches.
        const bool first = numberOfTouches() == touches.size();
        PanGestureRecognizer::touchesBegan(touches, event);
        if (!first || pushed_) return;
        pushed_ = true;
        EventLoopMode::push(ns::kTrackingRunLoopMode);
        if (auto o = owner.lock()) o->touchTrackingBegan();
    }
    // pushed_ matches each push with one pop, however often reset runs; a reset without a push
    // only clears the base state.
    void reset() override {
        PanGestureRecognizer::reset();
        if (!pushed_) return;
        pushed_ = false;
        EventLoopMode::pop(ns::kTrackingRunLoopMode);
        if (auto o = owner.lock()) o->touchTrackingEnded();
    }

  private:
    bool pushed_ = false;
};

// Both curves map 0 to 0 and 1 to 1, so an animation ends on its target. Halfway in time easeOut
// has covered 0.875 of the way and easeInOut 0.5; at a quarter easeInOut has covered only 0.0625.
double easeOut(double t) { return 1 - std::pow(1 - t, 3); }
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

double axis(cg::Point p, int a) { return a == 0 ? p.x : p.y; }
void setAxis(cg::Point& p, int a, double v) { (a == 0 ? p.x : p.y) = v; }

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// The one movement in progress; kind tells which fields count. Decelerate is stepped from the live
// offset and velocity, while the other kinds blend from `from` to `to` by elapsed time. Index 0 of
// the arrays is horizontal, 1 vertical.
struct ScrollView::Motion {
    enum Kind { Decelerate, Scroll, Page, Zoom, ZoomBounce, ScrollToTop };
    Kind kind = Decelerate;
    double start = 0;
    // Deceleration: whole milliseconds stepped so far, velocity in points per millisecond.
    long stepped = 0;
    cg::Point velocity{0, 0};
    // Each axis comes to rest by itself; the motion finishes when both are done.
    bool done[2] = {false, false};
    // The spring was pulling the axis back onto an edge.
    bool springing[2] = {false, false};
    // Animations.
    cg::Point from{0, 0}, to{0, 0};
    // Equal for a motion that does not zoom, which is how stepAnimation knows to leave the
    // transform alone.
    double fromScale = 1, toScale = 1;
    // Kept only to be handed to the delegate when the zoom ends; it is not dereferenced here.
    View* zoomed = nullptr;
};

ScrollView::ScrollView() = default;

// The repeating timer and the delayed hiding of the indicators are both registered with the run
// loop, so they are withdrawn here. The delayed call is found by this view's address, the same key
// flashScrollIndicators gave it.
ScrollView::~ScrollView() {
    if (timer_) timer_->invalidate();
    ns::RunLoop::main()->cancelDelayedPerforms(ns::PerformTarget(static_cast<const void*>(this)));
}

// Needs a view already owned by a shared_ptr, because shared_from_this is used for the owner and
// the delegates; it therefore cannot be called from a constructor. pan_ and pinch_ are null until
// it has run.
void ScrollView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setClipsToBounds(true);
    auto self = std::static_pointer_cast<ScrollView>(shared_from_this());
    auto pan = std::make_shared<ScrollViewPan>();
    pan->owner = self;
    pan->setDelegate(ns::Weak<GestureRecognizerDelegate>(self));
    // The recognizers can outlive the view (the touch dispatcher holds them): reach it weakly.
    std::weak_ptr<ScrollView> weak = self;
    pan->addTarget(nullptr, "handlePan:", [weak](GestureRecognizer& g) {
        if (auto s = weak.lock()) s->handlePan(g);
    });
    pan_ = pan;
    addGestureRecognizer(pan_);
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    pinch->setDelegate(ns::Weak<GestureRecognizerDelegate>(self));
    pinch->addTarget(nullptr, "handlePinch:", [weak](GestureRecognizer& g) {
        if (auto s = weak.lock()) s->handlePinch(g);
    });
    pinch_ = pinch;
    addGestureRecognizer(pinch_);

    // Each key gets a getter and a setter that boxes and unboxes a Value; an object of another
    // type is ignored. The setters go through the public ones, so their checks for finite numbers
    // hold here too.
    declareObservableKey(
        "contentOffset", [this] { return Value::valueWithPoint(contentOffset()); },
        [this](const ns::Id& v) {
            if (auto* val = ns::as<Value>(v)) setQuietly([&] { setContentOffset(val->pointValue()); });
        });
    declareObservableKey(
        "contentSize", [this] { return Value::valueWithSize(contentSize_); },
        [this](const ns::Id& v) {
            if (auto* val = ns::as<Value>(v)) setQuietly([&] { setContentSize(val->sizeValue()); });
        });
    declareObservableKey(
        "contentInset", [this] { return Value::valueWithEdgeInsets(contentInset_); },
        [this](const ns::Id& v) {
            if (auto* val = ns::as<Value>(v)) setQuietly([&] { setContentInset(val->edgeInsetsValue()); });
        });
}

// Key-value setValue announces the change itself.
void ScrollView::setQuietly(const std::function<void()>& set) {
    // Silences only the will/did pairs inside the setter, which would otherwise announce the
    // change twice. The indicators and the delegate are still updated.
    announce_ = false;
    set();
    announce_ = true;
}

PanGestureRecognizer* ScrollView::panGestureRecognizer() const {
    return static_cast<PanGestureRecognizer*>(pan_.get());
}
PinchGestureRecognizer* ScrollView::pinchGestureRecognizer() const {
    return static_cast<PinchGestureRecognizer*>(pinch_.get());
}

// Geometry.

cg::Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// Never less than the minimum, which std::clamp needs from its bounds. Content 300 high in a view
// 480 high with a top inset of 20 gives -180 against a minimum of -20, so both limits are -20 and
// short content rests at the top.
cg::Point ScrollView::maximumContentOffset() const {
    const cg::Size b = bounds().size;
    cg::Point lo = minimumContentOffset();
    return {std::max(lo.x, contentSize_.width + contentInset_.right - b.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - b.height)};
}

void ScrollView::setContentOffset(cg::Point offset) { setContentOffset(offset, false); }

void ScrollView::setContentOffset(cg::Point offset, bool animated) {
    if (!cg::isFinite(offset)) {
        cg::logLine("scroll view: refused content offset " + cg::stringFromPoint(offset));
        return;
    }
    // An animation would overwrite the new offset on its next frame, so it ends here. A
    // deceleration goes on, since it steps from the current offset and simply continues from the
    // new place.
    if (motion_ && motion_->kind != Motion::Decelerate) stopMotion();
    if (!animated) return applyOffset(offset);
    animateTo(offset, zoomScale_, Motion::Scroll);
}

void ScrollView::setContentSize(cg::Size size) {
    if (!finite(size.width) || !finite(size.height) || size.width < 0 || size.height < 0) {
        cg::logLine("scroll view: refused content size " + cg::stringFromSize(size));
        return;
    }
    // An unchanged size announces nothing. The offset is left alone by a change of size; a zoom
    // sets the size first and then places the content itself.
    if (size == contentSize_) return;
    if (announce_) willChangeValueForKey("contentSize");
    contentSize_ = size;
    if (announce_) didChangeValueForKey("contentSize");
    updateIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    if (!finite(inset.top) || !finite(inset.left) || !finite(inset.bottom) || !finite(inset.right)) {
        cg::logLine("scroll view: refused a content inset that is not finite");
        return;
    }
    if (inset == contentInset_) return;
    if (announce_) willChangeValueForKey("contentInset");
    contentInset_ = inset;
    if (announce_) didChangeValueForKey("contentInset");
    // Content at rest that the new inset leaves past an edge moves back onto it (inside a view animation,
    // animated): a list whose refresh band closes returns to its first row. Moving content settles by
    // itself, since its motion reads the edges each frame.
    if (tracking_ || dragging_ || motion_) return;
    // Only content at rest gets here. With a top inset going from 60 to 0 and the offset at -60,
    // the lower limit becomes 0 and the content moves to 0.
    const cg::Point lo = minimumContentOffset(), hi = maximumContentOffset(), o = contentOffset();
    const cg::Point in{std::clamp(o.x, lo.x, std::max(lo.x, hi.x)), std::clamp(o.y, lo.y, std::max(lo.y, hi.y))};
    if (!cg::pointEqualToPoint(in, o)) applyOffset(in);
}

void ScrollView::scrollRectToVisible(const cg::Rect& rect, bool animated) {
    if (!cg::isFinite(rect.origin) || !finite(rect.size.width) || !finite(rect.size.height)) {
        cg::logLine("scroll view: refused to scroll to a rectangle that is not finite");
        return;
    }
    const cg::Size b = bounds().size;
    cg::Point o = contentOffset();
    // Width and height as arrays, so that one loop serves both axes.
    const double rs[2] = {rect.size.width, rect.size.height}, bs[2] = {b.width, b.height};
    for (int a = 0; a < 2; ++a) {
        double lo = axis(rect.origin, a), hi = lo + rs[a], cur = axis(o, a);
        // Moves as little as needed. In a view 100 high at offset 0, a rectangle from 150 to 180
        // gives offset 80. The far edge is tested first and the near edge last, so a rectangle
        // larger than the view shows its beginning.
        if (hi > cur + bs[a]) cur = hi - bs[a];
        if (lo < cur) cur = lo;
        setAxis(o, a, std::clamp(cur, axis(minimumContentOffset(), a), axis(maximumContentOffset(), a)));
    }
    setContentOffset(o, animated);
}

// The one place that moves the content: subviews keep their frames and the bounds origin changes.
// It does not clamp, because bounces need offsets past the edges; callers clamp where they must.
// The delegate comes last, so it sees the new offset and indicators, and it may start or end a
// motion. An equal offset does nothing, not even a delegate call.
void ScrollView::applyOffset(cg::Point offset) {
    if (cg::pointEqualToPoint(offset, contentOffset())) return;
    if (announce_) willChangeValueForKey("contentOffset");
    cg::Rect b = bounds();
    b.origin = offset;
    setBounds(b);
    if (announce_) didChangeValueForKey("contentOffset");
    contentOffsetDidChange();
    updateIndicators();
    notifyDidScroll();
}

void ScrollView::notifyDidScroll() {
    // Holds the view through the call, as the delegate may let go of the last reference to it.
    auto keep = shared_from_this();
    if (auto* d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::layoutSubviews() { updateIndicators(); }

// Behaviour.

void ScrollView::setScrollEnabled(bool e) {
    scrollEnabled_ = e;
    // pan_ comes from initWithFrame, so this may not be called before it.
    pan_->setEnabled(e);
}

void ScrollView::setDecelerationRate(double rate) {
    // Written as a negated test so that NaN is refused too. A rate of 1 would never slow down and
    // would divide by zero in the remaining distance v * r / (1 - r).
    if (!(rate > 0 && rate < 1)) {
        cg::logLine("scroll view: refused deceleration rate " + std::to_string(rate));
        return;
    }
    decelerationRate_ = rate;
}

// Kept in the pan recognizer itself, so there is no second copy to hold in step.
bool ScrollView::canCancelContentTouches() const { return pan_->cancelsTouchesInView(); }
void ScrollView::setCanCancelContentTouches(bool c) { pan_->setCancelsTouchesInView(c); }

bool ScrollView::canScrollHorizontally() const {
    // A drag locked to the vertical axis (2) rules out horizontal movement, whatever the sizes
    // are. Otherwise insets count as content: 310 points with insets of 10 on both sides make 330
    // and scroll in a view 320 wide.
    if (lockedAxis_ == 2) return false;
    const double extent = contentSize_.width + contentInset_.left + contentInset_.right;
    return extent > bounds().size.width || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::canScrollVertically() const {
    if (lockedAxis_ == 1) return false;
    const double extent = contentSize_.height + contentInset_.top + contentInset_.bottom;
    return extent > bounds().size.height || (bounces_ && alwaysBounceVertical_);
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    // The pan is turned down when neither axis can move.
    if (&g == pan_.get()) return scrollEnabled_ && (canScrollHorizontally() || canScrollVertically());
    // Without a range between the limits, or without a view to zoom, a pinch has nothing to do.
    if (&g == pinch_.get()) return minZoom_ < maxZoom_ && zoomView() != nullptr;
    return true;  // asked as the hit view for another view's recognizer
}

bool ScrollView::gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer& a, GestureRecognizer& b) {
    // Only this view's own pan and pinch may run together, so a two-finger drag can zoom and then
    // go on scrolling; pairs with a foreign recognizer are refused.
    auto mine = [this](GestureRecognizer& g) { return &g == pan_.get() || &g == pinch_.get(); };
    return mine(a) && mine(b);
}

// Tracking and dragging.

void ScrollView::touchTrackingBegan() {
    // Set from the first touch, before any drag is recognized. Programmatic scrolls and zooms are
    // not stopped by a touch alone, only by a drag or pinch that begins.
    tracking_ = true;
    // A finger on moving content holds it where it is.
    if (motion_ && (motion_->kind == Motion::Decelerate || motion_->kind == Motion::Page)) stopMotion();
}

void ScrollView::touchTrackingEnded() { tracking_ = false; }

// Past an edge the content follows the finger at half the rate; without bounce it stops there.
cg::Point ScrollView::rubberBand(cg::Point raw) const {
    const cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const bool can[2] = {canScrollHorizontally(), canScrollVertically()};
    // An axis that cannot scroll keeps its present offset instead of following the finger.
    cg::Point out = contentOffset();
    for (int a = 0; a < 2; ++a) {
        if (!can[a]) continue;
        double v = axis(raw, a), l = axis(lo, a), h = axis(hi, a);
        // With an edge at 0, a finger 40 points past it puts the content at -20. Without bounce
        // the result is the edge itself.
        if (v < l) v = bounces_ ? l - (l - v) * kRubberBand : l;
        if (v > h) v = bounces_ ? h + (v - h) * kRubberBand : h;
        setAxis(out, a, v);
    }
    return out;
}

// Runs a drag from Began to its end. Began fixes the starting offset, page and axis lock; Changed
// places the content from that start plus the whole translation, so errors do not add up; any
// other state hands over to beginDeceleration.
void ScrollView::handlePan(GestureRecognizer& g) {
    auto keep = shared_from_this();
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    const State s = g.state();
    if (s == State::Began) {
        stopMotion();
        lockedAxis_ = 0;
        if (directionalLock_) {
            cg::Point t = pan.translationInView(this);
            // A direction locks when the other one is less than half as large: a translation of
            // (30, 10) locks to horizontal (1), while (30, 20) leaves both axes free.
            if (std::abs(t.y) < std::abs(t.x) * 0.5) lockedAxis_ = 1;
            if (std::abs(t.x) < std::abs(t.y) * 0.5) lockedAxis_ = 2;
        }
        // The lock has read the translation by now. Zeroing it makes the drag start here, without
        // a jump by the distance the finger needed to be recognized.
        pan.setTranslation({0, 0}, this);
        // Start from where the content is, undoing the rubber band when it already sits past an edge.
        cg::Point o = contentOffset(), raw = o;
        const cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
        for (int a = 0; a < 2; ++a) {
            double v = axis(o, a);
            // The inverse of rubberBand: content at -20 with an edge at 0 corresponds to a raw
            // offset of -40. Starting from -20 would make the content jump to -10 on the first
            // move.
            if (v < axis(lo, a)) setAxis(raw, a, axis(lo, a) - (axis(lo, a) - v) / kRubberBand);
            if (v > axis(hi, a)) setAxis(raw, a, axis(hi, a) + (v - axis(hi, a)) / kRubberBand);
        }
        dragStartOffset_ = raw;
        const cg::Size b = bounds().size;
        // The page a flick counts from, taken from the real offset and not the raw one; a view
        // without extent counts as page 0.
        dragStartPage_ = {b.width > 0 ? std::round(o.x / b.width) : 0, b.height > 0 ? std::round(o.y / b.height) : 0};
        dragging_ = true;
        setIndicatorsVisible(true);
        if (auto* d = delegate()) d->scrollViewWillBeginDragging(*this);
        return;
    }
    // Changes and endings without a beginning, or after the drag has ended, are ignored.
    if (!dragging_) return;
    if (s == State::Changed) {
        if (zooming_) return;  // the pinch moves the content
        cg::Point t = pan.translationInView(this);
        applyOffset(rubberBand({dragStartOffset_.x - t.x, dragStartOffset_.y - t.y}));
        return;
    }
    // Ended or cancelled: the finger left the content.
    cg::Point v{0, 0};
    if (s == State::Ended && !zooming_) {
        cg::Point pv = pan.velocityInView(this);
        // The recognizer gives points per second for the finger; the offset runs the other way and
        // is stepped per millisecond. A finger moving up at 600 gives +0.6. This must come before
        // the axis lock is cleared, so a locked axis gets no speed.
        if (canScrollHorizontally()) v.x = -pv.x / 1000;
        if (canScrollVertically()) v.y = -pv.y / 1000;
    }
    lockedAxis_ = 0;
    tracking_ = false;
    bool decelerate = false;
    if (!zooming_) {
        // Sets up the motion without starting the timer, so the delegate hears of the end of the
        // drag, and whether movement follows, before the first step.
        beginDeceleration(v);
        decelerate = motion_ != nullptr;
    }
    if (auto* d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
    // Cleared only after the delegate call. An inset set from scrollViewDidEndDragging therefore
    // does not pull the content to an edge at once.
    dragging_ = false;
    // The delegate may have ended the motion or begun another, so motion_ is looked at again. The
    // indicators are hidden only when nothing moves.
    if (decelerate && motion_) {
        decelerating_ = true;
        if (auto* d = delegate()) d->scrollViewWillBeginDecelerating(*this);
        ensureTimer();
    } else if (!motion_) {
        setIndicatorsVisible(false);
    }
}

// Paging: a flick turns one page from where the drag started, a slow release settles on the nearest.
cg::Point ScrollView::pageTarget(cg::Point velocity) const {
    const cg::Size b = bounds().size;
    const cg::Point o = contentOffset(), lo = minimumContentOffset(), hi = maximumContentOffset();
    cg::Point target = o;
    const double size[2] = {b.width, b.height};
    const bool can[2] = {canScrollHorizontally(), canScrollVertically()};
    for (int a = 0; a < 2; ++a) {
        // Skipping an axis without extent also avoids dividing by zero.
        if (!can[a] || size[a] <= 0) continue;
        double start = axis(dragStartPage_, a), page = std::round(axis(o, a) / size[a]);
        const double v = axis(velocity, a);
        // With pages 320 wide, a drag from page 2 released at offset 700 is nearest to page 2
        // (2.19 rounded). At a speed of 0.5 it goes to page 3 instead, offset 960.
        if (std::abs(v) >= kPageFlickSpeed) page = start + (v > 0 ? 1 : -1);
        // However far the drag went, it turns one page at most. The offset is then clamped as
        // well, so the last page may stop short of a whole multiple.
        page = std::clamp(page, start - 1, start + 1);
        setAxis(target, a, std::clamp(page * size[a], axis(lo, a), axis(hi, a)));
    }
    return target;
}

// Decides what happens after a release and leaves motion_ null when there is nothing to move,
// which callers read as being at rest. It starts no timer: the caller does that through
// ensureTimer or startMotion.
void ScrollView::beginDeceleration(cg::Point velocity) {
    motion_.reset();
    const cg::Point o = contentOffset(), lo = minimumContentOffset(), hi = maximumContentOffset();
    if (pagingEnabled_) {
        cg::Point target = pageTarget(velocity);
        if (cg::pointEqualToPoint(target, o)) return;
        motion_ = std::make_unique<Motion>();
        motion_->kind = Motion::Page;
        motion_->start = ns::Clock::now();
        motion_->from = o;
        motion_->to = target;
        return;
    }
    auto m = std::make_unique<Motion>();
    m->kind = Motion::Decelerate;
    m->start = ns::Clock::now();
    m->velocity = velocity;
    const double r = decelerationRate_;
    bool moves = false;
    for (int a = 0; a < 2; ++a) {
        const double x = axis(o, a), v = axis(velocity, a);
        // The small tolerance keeps rounding at an edge from counting as past it.
        const bool outside = x < axis(lo, a) - 1e-9 || x > axis(hi, a) + 1e-9;
        // The remaining path is the sum of v * r + v * r * r and so on, which is v * r / (1 - r).
        // With a rate of 0.998, a speed of 1 still has 499 points to go. An axis past an edge is
        // never done, however slow, since it must return.
        m->done[a] = !outside && std::abs(v) * r / (1 - r) < kRestDistance;
        if (m->done[a]) setAxis(m->velocity, a, 0);
        moves = moves || !m->done[a];
    }
    if (moves) motion_ = std::move(m);
}

// Motion on the clock.

void ScrollView::ensureTimer() {
    // A running timer is kept, so a motion that replaces another goes on in the same frame rhythm.
    if (timer_ && timer_->isValid()) return;
    // Weak, so that the timer does not keep the view alive.
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    timer_ = std::make_shared<ns::Timer>(ns::Clock::now() + SyntheticInput::kFrameInterval,
                                         SyntheticInput::kFrameInterval, true, [weak](ns::Timer&) {
                                             if (auto s = weak.lock()) s->tick();
                                         });
    // In the common modes, so that it is not tied to the default mode alone; touches put the event
    // loop into the tracking mode.
    ns::RunLoop::main()->addTimer(timer_, ns::kRunLoopCommonModes);
    motionWork_ = ns::Activity::begin("scroll views moving", ns::Activity::Pace::OnTheClock);
}

// Needs motion_ to be set. The pan's end does not come through here, because it calls the delegate
// before starting the timer.
void ScrollView::startMotion() {
    if (motion_->kind == Motion::Decelerate || motion_->kind == Motion::Page) decelerating_ = true;
    setIndicatorsVisible(true);
    ensureTimer();
}

// Ends the motion where it is and tells no delegate; finishMotion is the way that reports an end.
// It also works when nothing moves. The kind must be read before motion_ is dropped.
void ScrollView::stopMotion() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    motionWork_.reset();
    if (motion_ && (motion_->kind == Motion::Zoom || motion_->kind == Motion::ZoomBounce)) zoomBouncing_ = false;
    motion_.reset();
    decelerating_ = false;
}

void ScrollView::tick() {
    // beginDeceleration can clear motion_ while the timer still runs; the next tick then stops the
    // timer.
    if (!motion_) {
        stopMotion();
        return;
    }
    auto keep = shared_from_this();
    const double now = ns::Clock::now();
    if (motion_->kind == Motion::Decelerate)
        stepDeceleration(now);
    else
        stepAnimation(now);
}

// Deceleration, one millisecond at a time (see docs/scrolling.md): inside the edges the velocity
// decays by the rate; past an edge a critically damped spring pulls the content back to it.
void ScrollView::stepDeceleration(double now) {
    Motion& m = *motion_;
    // Clock seconds become whole milliseconds, and only those not yet stepped are run: ticks at
    // 16.7 and 33.3 ms run 16 and then 17 steps. The path thus does not depend on the frame rate.
    // The tiny addition keeps a rounded 15.9999999 from losing a step.
    const long due = long(std::floor((now - m.start) * 1000 + 1e-6));
    // The edges are read on each tick, so an inset or size changed during the motion counts from
    // the next frame.
    const cg::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const double r = decelerationRate_;
    const bool bounce[2] = {bounces_, bounces_};
    cg::Point o = contentOffset();
    for (; m.stepped < due && !(m.done[0] && m.done[1]); ++m.stepped) {
        for (int a = 0; a < 2; ++a) {
            if (m.done[a]) continue;
            double x = axis(o, a), v = axis(m.velocity, a);
            const double l = axis(lo, a), h = axis(hi, a);
            if (x < l || x > h) {
                const double edge = x < l ? l : h;
                if (!bounce[a]) {
                    // Without bounce, content found past an edge is put onto it at once.
                    x = edge, v = 0, m.done[a] = true;
                } else {
                    m.springing[a] = true;
                    const double d = x - edge;
                    // Critical damping brings the content back without swinging about the edge. At
                    // rest 100 points before the edge, the first step adds 0.000144 * 100 = 0.0144
                    // to the speed. Speed left from the deceleration carries into the spring, so
                    // fast content first goes further out.
                    v += -kSpringOmega * kSpringOmega * d - 2 * kSpringOmega * v;
                    x += v;
                    // A step that passes the edge, or ends near it and slowly enough, lands
                    // exactly on the edge. Nearness alone is not enough: content shooting outwards
                    // is also close to the edge at first.
                    const bool crossed = (d < 0) != (x - edge < 0);
                    if (crossed || (std::abs(x - edge) < kRestDistance && std::abs(v) < 0.005))
                        x = edge, v = 0, m.done[a] = true;
                }
            } else if (m.springing[a]) {
                // The edge moved past content that was springing back onto it (an inset opened on the
                // way, as a refresh band does): it stops where it is, as if it had reached the edge.
                v = 0, m.done[a] = true;
            } else {
                // Slowed before it moves, which matches the remaining distance v * r / (1 - r)
                // used for the end.
                v *= r;
                x += v;
                if ((x < l || x > h) && !bounce[a]) {
                    x = std::clamp(x, l, h), v = 0, m.done[a] = true;
                } else if (x >= l && x <= h && std::abs(v) * r / (1 - r) < kRestDistance) {
                    // The last bit, under half a point, is taken in one step instead of over many
                    // invisible ones, and clamped so that it cannot pass an edge.
                    x = std::clamp(x + v * r / (1 - r), l, h), v = 0, m.done[a] = true;
                }
            }
            setAxis(o, a, x);
            setAxis(m.velocity, a, v);
        }
    }
    applyOffset(o);
    // applyOffset has called the delegate, which may have removed or replaced the motion, so `m`
    // must not be used from here on.
    if (motion_ && motion_->done[0] && motion_->done[1]) finishMotion();
}

void ScrollView::stepAnimation(double now) {
    const Motion m = *motion_;  // a delegate call may end the motion
    // Time is held to 0 to 1, so a late tick ends exactly at the target: 0.15 s gives 0.5, and
    // anything from 0.3 s on gives 1.
    const double t = std::clamp((now - m.start) / kAnimationDuration, 0.0, 1.0);
    // Page turns and zoom bounces follow a finger, so they start fast; the others start and end
    // gently.
    const double e = m.kind == Motion::Page || m.kind == Motion::ZoomBounce ? easeOut(t) : easeInOut(t);
    if (m.fromScale != m.toScale) {
        const double s = m.fromScale + (m.toScale - m.fromScale) * e;
        // The delegate is asked each frame; if it names no view, the scale stays as it is and only
        // the offset moves.
        if (View* z = zoomView()) {
            zoomScale_ = s;
            // Same placing as in applyZoom: the frame origin is put back after the scaling.
            cg::Rect before = z->frame();
            z->setTransform(cg::affineTransformMakeScale(s, s));
            cg::Rect after = z->frame();
            z->setCenter(
                {z->center().x + before.origin.x - after.origin.x, z->center().y + before.origin.y - after.origin.y});
            setContentSize(z->frame().size);
            if (auto* d = delegate()) d->scrollViewDidZoom(*this);
        }
    }
    // After the size, so that the indicators are placed for the new content size. The offset was
    // clamped by whoever set up the motion.
    applyOffset({m.from.x + (m.to.x - m.from.x) * e, m.from.y + (m.to.y - m.from.y) * e});
    if (motion_ && t >= 1) finishMotion();
}

// Copies what the delegate needs first, since stopMotion frees the motion. Stopping before the
// calls lets a delegate start a new motion from within them without having it stopped afterwards.
void ScrollView::finishMotion() {
    const Motion::Kind kind = motion_->kind;
    View* zoomed = motion_->zoomed;
    const double scale = zoomScale_;
    stopMotion();
    setIndicatorsVisible(false);
    auto* d = delegate();
    if (!d) return;
    switch (kind) {
        case Motion::Decelerate:
        case Motion::Page:
            return d->scrollViewDidEndDecelerating(*this);
        case Motion::Scroll:
            return d->scrollViewDidEndScrollingAnimation(*this);
        case Motion::ScrollToTop:
            return d->scrollViewDidScrollToTop(*this);
        case Motion::Zoom:
            d->scrollViewDidEndZooming(*this, zoomed, scale);
            // Asked again, as the call before may have cleared the delegate.
            if (delegate()) delegate()->scrollViewDidEndScrollingAnimation(*this);
            return;
        case Motion::ZoomBounce:
            return d->scrollViewDidEndZooming(*this, zoomed, scale);
    }
}

// Replaces whatever motion runs and starts from the present offset and scale. It does not clamp
// the target. The kind decides the curve and which delegate call ends it.
void ScrollView::animateTo(cg::Point offset, double scale, int kind) {
    stopMotion();
    motion_ = std::make_unique<Motion>();
    motion_->kind = Motion::Kind(kind);
    motion_->start = ns::Clock::now();
    motion_->from = contentOffset();
    motion_->to = offset;
    motion_->fromScale = zoomScale_;
    motion_->toScale = scale;
    motion_->zoomed = zoomView();
    if (kind == Motion::Zoom || kind == Motion::ZoomBounce) zoomBouncing_ = kind == Motion::ZoomBounce;
    startMotion();
}

bool ScrollView::scrollToTopOfKeyWindow() {
    Window* w = Window::keyWindow();
    if (!w) return false;
    std::vector<ScrollView*> found;
    // A hidden view is skipped with all its subviews, so a scroll view on a hidden screen does not
    // count.
    std::function<void(View*)> visit = [&](View* v) {
        if (v->isHidden()) return;
        if (auto* s = dynamic_cast<ScrollView*>(v); s && s->scrollsToTop_) found.push_back(s);
        for (auto& sub : v->subviews()) visit(sub.get());
    };
    visit(w);
    // With none or several candidates it is unclear which one is meant, so nothing scrolls. The
    // delegate can still refuse for the single one.
    if (found.size() != 1) return false;
    ScrollView* s = found.front();
    if (auto* d = s->delegate(); d && !d->scrollViewShouldScrollToTop(*s)) return false;
    s->animateTo({s->contentOffset().x, s->minimumContentOffset().y}, s->zoomScale_, Motion::ScrollToTop);
    return true;
}

// Zooming.

View* ScrollView::zoomView() {
    auto* d = delegate();
    return d ? d->viewForZoomingInScrollView(*this) : nullptr;
}

void ScrollView::setMinimumZoomScale(double s) {
    // The negated form also refuses NaN. The limits are not compared with each other here, so they
    // can be set in either order.
    if (!(finite(s) && s > 0)) return cg::logLine("scroll view: refused minimum zoom scale " + std::to_string(s));
    minZoom_ = s;
}

void ScrollView::setMaximumZoomScale(double s) {
    if (!(finite(s) && s > 0)) return cg::logLine("scroll view: refused maximum zoom scale " + std::to_string(s));
    maxZoom_ = s;
}

// Scales the zoomed view about its frame origin, keeping `anchorInView` (a point of the zoomed view,
// unscaled) at `anchorInBounds` (a point of this view's visible area, relative to its top left).
void ScrollView::applyZoom(double scale, cg::Point anchorInBounds, cg::Point anchorInView) {
    View* z = zoomView();
    if (!z) return;
    zoomScale_ = scale;
    // A transform about the centre moves the frame's origin. A frame from 0 to 100 scaled by 2
    // runs from -50 to 150; moving the centre by 50 brings it back to 0 to 200.
    cg::Rect before = z->frame();
    z->setTransform(cg::affineTransformMakeScale(scale, scale));
    cg::Rect after = z->frame();
    z->setCenter({z->center().x + before.origin.x - after.origin.x, z->center().y + before.origin.y - after.origin.y});
    setContentSize(z->frame().size);
    // Converted after the scaling, so it is where the anchor lies now. An anchor at 300 that
    // belongs 100 into the visible area gives offset 200.
    cg::Point q = z->convertPointToView(anchorInView, this);
    applyOffset({q.x - anchorInBounds.x, q.y - anchorInBounds.y});
    if (auto* d = delegate()) d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    if (!finite(scale) || scale <= 0) return cg::logLine("scroll view: refused zoom scale " + std::to_string(scale));
    // The upper limit is never taken below the lower one, as std::clamp requires; if the maximum
    // is set smaller, the minimum wins.
    scale = std::clamp(scale, minZoom_, std::max(minZoom_, maxZoom_));
    View* z = zoomView();
    if (!z) {
        // Without a view to scale, the number is only remembered.
        zoomScale_ = scale;
        return;
    }
    // Keep the visible centre where it is.
    const cg::Size b = bounds().size;
    const cg::Point centre{b.width / 2, b.height / 2};
    const cg::Point anchor =
        z->convertPointFromView({contentOffset().x + centre.x, contentOffset().y + centre.y}, this);
    if (!animated) {
        if (motion_) stopMotion();
        return applyZoom(scale, centre, anchor);
    }
    // The animation needs its final offset in advance, so it is computed from the ratio. Going
    // from scale 1 to 2 at offset 50 with the centre at 160, the point 210 moves to 420 and the
    // target is 260.
    const double ratio = scale / zoomScale_;
    const cg::Point o = contentOffset();
    cg::Point target{(o.x + centre.x) * ratio - centre.x, (o.y + centre.y) * ratio - centre.y};
    const cg::Size content{contentSize_.width * ratio, contentSize_.height * ratio};
    // Clamped with the size the content will have, because contentSize_ still holds the old one.
    target.x = std::clamp(target.x, -contentInset_.left,
                          std::max(-contentInset_.left, content.width + contentInset_.right - b.width));
    target.y = std::clamp(target.y, -contentInset_.top,
                          std::max(-contentInset_.top, content.height + contentInset_.bottom - b.height));
    animateTo(target, scale, Motion::Zoom);
}

void ScrollView::zoomToRect(const cg::Rect& rect, bool animated) {
    // An empty rectangle would divide by zero in the scale below; the test for greater than 0
    // refuses NaN as well.
    if (!cg::isFinite(rect.origin) || !(rect.size.width > 0) || !(rect.size.height > 0) || !finite(rect.size.width) ||
        !finite(rect.size.height)) {
        cg::logLine("scroll view: refused to zoom to an empty or non-finite rectangle");
        return;
    }
    View* z = zoomView();
    if (!z) return;
    const cg::Size b = bounds().size;
    // The smaller ratio makes the whole rectangle fit; the limits may then change it.
    const double scale = std::clamp(std::min(b.width / rect.size.width, b.height / rect.size.height), minZoom_,
                                    std::max(minZoom_, maxZoom_));
    // Where the rectangle's centre lands at that scale, relative to the zoomed view's frame origin.
    const cg::Point origin = z->frame().origin;
    const cg::Size unscaled = z->bounds().size;
    const cg::Size content{unscaled.width * scale, unscaled.height * scale};
    // For a view 320 wide and a rectangle 160 wide at x 100, the scale is 2 and the target 0 + 180
    // * 2 - 160 = 200, which shows 200 to 520, just the scaled rectangle.
    cg::Point target{origin.x + (rect.origin.x + rect.size.width / 2) * scale - b.width / 2,
                     origin.y + (rect.origin.y + rect.size.height / 2) * scale - b.height / 2};
    target.x = std::clamp(target.x, -contentInset_.left,
                          std::max(-contentInset_.left, content.width + contentInset_.right - b.width));
    target.y = std::clamp(target.y, -contentInset_.top,
                          std::max(-contentInset_.top, content.height + contentInset_.bottom - b.height));
    if (animated) return animateTo(target, scale, Motion::Zoom);
    stopMotion();
    applyZoom(scale, {0, 0}, z->convertPointFromView(target, this));
    // applyZoom chooses an offset from its anchor; this sets the final, clamped one.
    applyOffset(target);
}

// Began remembers the scale and the point under the fingers, Changed scales about that point, and
// any other state settles scale and offset. While zooming_ is set, handlePan leaves the offset
// alone.
void ScrollView::handlePinch(GestureRecognizer& g) {
    auto keep = shared_from_this();
    auto& pinch = static_cast<PinchGestureRecognizer&>(g);
    View* z = zoomView();
    const State s = g.state();
    const cg::Point finger = pinch.locationInView(this);
    // locationInView includes the scroll offset; without it this is the place in the visible area,
    // which stays put when the content scrolls.
    const cg::Point inBounds{finger.x - contentOffset().x, finger.y - contentOffset().y};
    if (s == State::Began) {
        if (!z) return;
        stopMotion();
        zooming_ = true;
        pinchStartScale_ = zoomScale_;
        // In the zoomed view's own coordinates, so it names the same spot at every scale.
        pinchAnchor_ = z->convertPointFromView(finger, this);
        if (auto* d = delegate()) d->scrollViewWillBeginZooming(*this, z);
        return;
    }
    if (!zooming_) return;
    if (s == State::Changed && z) {
        double scale = pinchStartScale_ * pinch.scale();
        const double hi = std::max(minZoom_, maxZoom_);
        // Past a limit the scale follows the fingers less and less (or not at all without bounce).
        if (scale > hi) scale = bouncesZoom_ ? hi * std::pow(scale / hi, 0.3) : hi;
        // With bounce and a minimum of 1, a raw scale of 0.5 becomes 0.5 to the power 0.3, about
        // 0.81; with a maximum of 2, a raw 4 becomes about 2.46.
        if (scale < minZoom_) scale = bouncesZoom_ ? minZoom_ * std::pow(scale / minZoom_, 0.3) : minZoom_;
        applyZoom(scale, inBounds, pinchAnchor_);
        return;
    }
    zooming_ = false;
    if (dragging_) {
        // The drag goes on from here with what fingers are left.
        panGestureRecognizer()->setTranslation({0, 0}, this);
        dragStartOffset_ = contentOffset();
    }
    const double target = std::clamp(zoomScale_, minZoom_, std::max(minZoom_, maxZoom_));
    if (z && target != zoomScale_) {
        const double ratio = target / zoomScale_;
        const cg::Point o = contentOffset();
        // Keeps the point under the fingers in place: at offset 100 with the fingers 60 into the
        // view and a ratio of 0.5, the target is 160 * 0.5 - 60 = 20.
        cg::Point to{(o.x + inBounds.x) * ratio - inBounds.x, (o.y + inBounds.y) * ratio - inBounds.y};
        const cg::Size b = bounds().size;
        const cg::Size content{contentSize_.width * ratio, contentSize_.height * ratio};
        to.x = std::clamp(to.x, -contentInset_.left,
                          std::max(-contentInset_.left, content.width + contentInset_.right - b.width));
        to.y = std::clamp(to.y, -contentInset_.top,
                          std::max(-contentInset_.top, content.height + contentInset_.bottom - b.height));
        // The end of the zoom is reported by finishMotion once the bounce is over, so the delegate
        // is not called here.
        animateTo(to, target, Motion::ZoomBounce);
        return;
    }
    if (auto* d = delegate()) d->scrollViewDidEndZooming(*this, z, zoomScale_);
    if (!dragging_) {
        beginDeceleration({0, 0});  // back inside the edges
        if (motion_) startMotion();
    }
}

// Indicators.

void ScrollView::setShowsHorizontalScrollIndicator(bool s) {
    showsHorizontal_ = s;
    updateIndicators();
}

void ScrollView::setShowsVerticalScrollIndicator(bool s) {
    showsVertical_ = s;
    updateIndicators();
}

void ScrollView::flashScrollIndicators() {
    setIndicatorsVisible(true);
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    ns::RunLoop::main()->performAfterDelay(
        [weak] {
            // A drag or motion begun in the meantime needs the bars and hides them itself when it
            // ends.
            if (auto s = weak.lock(); s && !s->dragging_ && !s->motion_) s->setIndicatorsVisible(false);
        },
        0.6, {ns::kRunLoopCommonModes}, ns::PerformTarget(static_cast<const void*>(this)));  // see the destructor
}

void ScrollView::setIndicatorsVisible(bool v) {
    indicatorsShown_ = v;
    updateIndicators();
}

void ScrollView::updateIndicators() {
    // Bars are made when first shown, so a view that has not shown any gains no extra subviews.
    // Once made they are kept and hidden.
    if (!indicatorsShown_ && !hIndicator_ && !vIndicator_) return;
    const cg::Rect b = bounds();
    const EdgeInsets& in = indicatorInsets_;
    auto colour = indicatorStyle_ == ScrollViewIndicatorStyle::White ? Color::colorWithWhite(1, 0.5)
                                                                     : Color::colorWithWhite(0, 0.5);
    auto place = [&](ns::Ref<View>& bar, bool wanted, bool vertical) {
        const double visible = vertical ? b.size.height : b.size.width;
        const double content = vertical ? contentSize_.height : contentSize_.width;
        // No bar when the content fits, which also keeps the division by content below from
        // meeting zero.
        wanted = wanted && indicatorsShown_ && content > visible && visible > 0;
        if (!wanted) {
            if (bar) bar->setHidden(true);
            return;
        }
        if (!bar) {
            bar = makeView<View>(cg::makeRect(0, 0, kIndicatorThickness, kIndicatorThickness));
            bar->setUserInteractionEnabled(false);
            bar->layer()->setCornerRadius(kIndicatorThickness / 2);
        }
        bar->setBackgroundColor(colour);
        // Above the content: nothing but the other bar may lie over it.
        bool onTop = bar->superview() == this;
        // Walks down from the topmost subview to the bar and stops at the first view that is not
        // an indicator. Adding the bar again only when needed avoids reordering subviews on every
        // scroll step.
        for (auto it = subviews().rbegin(); onTop && it != subviews().rend() && *it != bar; ++it)
            onTop = *it == hIndicator_ || *it == vIndicator_;
        if (!onTop) addSubview(bar);
        bar->setHidden(false);
        const double track = visible - 2 * kIndicatorMargin - (vertical ? in.top + in.bottom : in.left + in.right);
        // View 480 and content 960 without insets: the track is 476 and the bar 238. Very long
        // content still leaves a bar of 7 points.
        const double length = std::max(7.0, track * visible / content);
        const double offset = vertical ? b.origin.y : b.origin.x;
        // At offset 240 in that example the progress is 0.5 and the bar starts at 2 + 238 * 0.5 =
        // 121. Past an edge the clamp holds it at the end of the track.
        const double progress = std::clamp(offset / std::max(1.0, content - visible), 0.0, 1.0);
        const double along = kIndicatorMargin + (vertical ? in.top : in.left) + (track - length) * progress;
        // Frames are in content coordinates, so the bounds origin is added; the bar then stays
        // still on the screen while the content moves.
        if (vertical)
            bar->setFrame(cg::makeRect(b.origin.x + b.size.width - kIndicatorThickness - kIndicatorMargin - in.right,
                                       b.origin.y + along, kIndicatorThickness, length));
        else
            bar->setFrame(cg::makeRect(b.origin.x + along,
                                       b.origin.y + b.size.height - kIndicatorThickness - kIndicatorMargin - in.bottom,
                                       length, kIndicatorThickness));
    };
    place(hIndicator_, showsHorizontal_, false);
    place(vIndicator_, showsVertical_, true);
}

}  // namespace ui

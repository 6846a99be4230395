/*
 * Turns raw touches into gestures and passes them to the delegate with m_tapLocation, the last
 * point worked out. A lone finger going down starts the long-press timer; its release decides
 * between single tap, double tap and normal press, or a two-finger tap once a second finger has
 * joined. A single tap is held back for kSingleTapDelay so that a second touch can turn it into a
 * double tap. m_multipleTouches and m_twoFingerTapIsPossible carry the state until the last finger
 * is up.
 */
#include "mapsdk/TapDetectingView.h"

#include "platform/ns/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace {

const ns::Selector kSingleTapSelector = "handleSingleTap";

cg::Point midpoint(cg::Point a, cg::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

TapDetectingView::~TapDetectingView() {
    destroyLongPressTimer();
    // Removes a single tap still waiting out its delay.
    ns::cancelPreviousPerformRequestsWithTarget(ns::PerformTarget(this));
}

// With an event this counts the view's touches in the whole event, including fingers that did not
// change in this call; comparing it with the set's size shows whether others remain.
size_t TapDetectingView::touchCount(const ui::TouchSet& touches, ui::Event* event) const {
    return event ? event->touchesForView(this).size() : touches.size();
}

unsigned TapDetectingView::tapsOf(const ui::Touch& touch) const {
    auto it = m_downAt.find(&touch);
    // A finger held for kLongPressDelay or longer counts as no tap, so its release is neither a
    // single nor a double tap.
    if (it != m_downAt.end() && touch.timestamp() - it->second >= kLongPressDelay) return 0;
    return touch.tapCount();
}

void TapDetectingView::forget(const ui::TouchSet& touches) {
    for (const auto& t : touches) m_downAt.erase(t.get());
}

void TapDetectingView::initLongPressTimer() {
    destroyLongPressTimer();
    m_fireLongPressTimer = false;
    ns::Weak<TapDetectingView> weak = std::static_pointer_cast<TapDetectingView>(shared_from_this());
    m_longPressTimer = ns::Timer::scheduledTimerWithTimeInterval(kLongPressDelay, false, [weak](ns::Timer&) {
        if (auto self = weak.lock()) {
            // The timer fires once, so it is dropped here and leaves nothing to invalidate later.
            self->m_longPressTimer = nullptr;
            self->handleLongPress();
        }
    });
}

void TapDetectingView::destroyLongPressTimer() {
    if (!m_longPressTimer) return;
    m_longPressTimer->invalidate();
    m_longPressTimer = nullptr;
}

void TapDetectingView::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    // A new touch withdraws the waiting single tap; otherwise a double tap would be reported as
    // both.
    ns::cancelPreviousPerformRequestsWithTarget(ns::PerformTarget(this), kSingleTapSelector);
    for (const auto& t : touches) m_downAt[t.get()] = t->timestamp();
    const size_t n = touchCount(touches, event);
    if (n >= 2) m_multipleTouches = true;
    // A third finger rules out the two-finger tap until the flags are reset.
    if (n >= 3) m_twoFingerTapIsPossible = false;
    if (n == 1 && !touches.empty()) {
        m_tapLocation = touches.front()->locationInView(this);
        initLongPressTimer();
        handleBeginTouchPoint();
    }
}

void TapDetectingView::touchesMoved(const ui::TouchSet& touches, ui::Event* event) {
    if (touchCount(touches, event) == 1 && !touches.empty()) {
        m_tapLocation = touches.front()->locationInView(this);
        handleMoveTouchPoint();
    }
}

void TapDetectingView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    // Stopped first, so that a long press cannot fire after the finger has lifted.
    destroyLongPressTimer();
    handleEndTouchPoint();
    if (touches.empty()) return;
    const size_t n = touchCount(touches, event);
    const size_t e = touches.size();
    const ui::Touch& first = *touches.front();
    if (!m_multipleTouches) {
        m_tapLocation = first.locationInView(this);
        if (tapsOf(first) == 1) {
            ns::Weak<TapDetectingView> weak = std::static_pointer_cast<TapDetectingView>(shared_from_this());
            // m_tapLocation is read when the delay ends; a new touch cancels the request before
            // changing it.
            ns::performAfterDelay(
                ns::PerformTarget(this), kSingleTapSelector,
                [weak] {
                    if (auto self = weak.lock()) self->handleSingleTap();
                },
                kSingleTapDelay);
        } else if (tapsOf(first) == 2) {
            handleDoubleTap();
        } else if (!m_fireLongPressTimer) {
            handleNormalPress();
        }
    } else if (m_twoFingerTapIsPossible) {
        // Both fingers lifted in the same call.
        if (e == 2 && e == n) {
            if (tapsOf(*touches[0]) == 1 && tapsOf(*touches[1]) == 1) {
                m_tapLocation = midpoint(touches[0]->locationInView(this), touches[1]->locationInView(this));
                handleTwoFingerTap();
            }
        } else if (e == 1 && e < n) {
            if (tapsOf(first) == 1)
                m_tapLocation = first.locationInView(this);
            else
                m_twoFingerTapIsPossible = false;
        } else if (e == 1 && e == n && tapsOf(first) == 1) {
            m_tapLocation = midpoint(m_tapLocation, first.locationInView(this));
            handleTwoFingerTap();
        }
    }
    // Reset only when no finger is left, so the one that stays down after a two-finger touch is
    // not taken for a single tap.
    if (e == n) {
        m_twoFingerTapIsPossible = true;
        m_multipleTouches = false;
    }
    // Comes last because tapsOf needs the start times above.
    forget(touches);
}

void TapDetectingView::touchesCancelled(const ui::TouchSet& touches, ui::Event*) {
    m_twoFingerTapIsPossible = true;
    m_multipleTouches = false;
    forget(touches);
}

void TapDetectingView::handleSingleTap() {
    if (m_delegate) m_delegate->gotSingleTapAtPoint(*this, m_tapLocation);
}
void TapDetectingView::handleDoubleTap() {
    if (m_delegate) m_delegate->gotDoubleTapAtPoint(*this, m_tapLocation);
}
void TapDetectingView::handleTwoFingerTap() {
    if (m_delegate) m_delegate->gotTwoFingerTapAtPoint(*this, m_tapLocation);
}
void TapDetectingView::handleNormalPress() {
    if (m_delegate) m_delegate->gotNormalPress(*this, m_tapLocation);
}
void TapDetectingView::handleLongPress() {
    // Set before the delegate is told, so the release that follows is not also a normal press.
    m_fireLongPressTimer = true;
    if (m_delegate) m_delegate->gotLongPress(*this, m_tapLocation);
}
void TapDetectingView::handleBeginTouchPoint() {
    if (m_delegate) m_delegate->beginTouchPoint(*this, m_tapLocation);
}
void TapDetectingView::handleMoveTouchPoint() {
    if (m_delegate) m_delegate->moveTouchPoint(*this, m_tapLocation);
}
void TapDetectingView::handleEndTouchPoint() {
    if (m_delegate) m_delegate->endTouchPoint(*this, m_tapLocation);
}

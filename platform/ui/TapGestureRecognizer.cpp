/*
 * Counts taps from raw touches and moves the recognizer to Recognized or Failed. touchesBegan
 * records where each finger went down, touchesMoved checks the drift from there, and touchesEnded
 * closes the tap once the last fingers lift. Between taps a timer waits to fail the gesture, and
 * the next touch cancels it.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/TouchDispatcher.h"

namespace ui {

namespace {
double distance(cg::Point a, cg::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, Event*) {
    cancelTimer();
    // Each later tap is measured from the first one, so a series cannot creep across the screen.
    if (seen_ > 0 && distance(touches.front()->screenLocation(), first_) > TouchDispatcher::kMultiTapDistance)
        return setState(GestureRecognizerState::Failed);
    if (seen_ == 0 && starts_.empty()) first_ = touches.front()->screenLocation();
    for (auto& t : touches) starts_.push_back({t.get(), t->screenLocation()});
    most_ = std::max(most_, numberOfTouches());
    if (numberOfTouches() > fingers_) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, Event*) {
    for (auto& t : touches)
        for (auto& [touch, start] : starts_)
            if (touch == t.get() && distance(t->screenLocation(), start) > kAllowableMovement)
                return setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    if (numberOfTouches() > touches.size()) return;  // the others are still down
    starts_.clear();
    // Too many fingers already failed in touchesBegan; this catches a tap that never had enough
    // down at once.
    if (most_ != fingers_) return setState(GestureRecognizerState::Failed);
    most_ = 0;
    if (++seen_ >= taps_) return setState(GestureRecognizerState::Recognized);
    double now = event ? event->timestamp() : touches.front()->timestamp();
    scheduleTimer(now + TouchDispatcher::kMultiTapInterval, [this] { setState(GestureRecognizerState::Failed); });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(GestureRecognizerState::Failed); }

void TapGestureRecognizer::reset() {
    seen_ = 0;
    most_ = 0;
    starts_.clear();
}

}  // namespace ui

/*
 * Arms a timer once the required fingers are down; if neither movement nor a lift fails the press
 * first, the timer begins it, and later moves and lifts report on the begun press.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"

namespace ui {

using State = GestureRecognizerState;

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    for (auto& t : touches) starts_.push_back({t.get(), t->screenLocation()});
    if (state() != State::Possible) return;
    if (numberOfTouches() > fingers_) {
        cancelTimer();
        return setState(State::Failed);
    }
    if (numberOfTouches() < fingers_) return;
    double now = event ? event->timestamp() : touches.front()->timestamp();
    // State and finger count are checked again on firing, as either may have changed during the
    // wait.
    scheduleTimer(now + duration_, [this] {
        if (state() == State::Possible && numberOfTouches() == fingers_) setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, Event*) {
    if (state() != State::Possible) return setState(State::Changed);
    // Each finger is measured from its own start: with the default 10, a shift of (6, 8) is
    // exactly 10 and passes, (8, 8) is about 11.3 and fails.
    for (auto& t : touches)
        for (auto& [touch, start] : starts_)
            if (touch == t.get() &&
                std::hypot(t->screenLocation().x - start.x, t->screenLocation().y - start.y) > movement_)
                return setState(State::Failed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, Event*) {
    if (state() == State::Possible) return setState(State::Failed);
    setState(State::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Cancelled); }

void LongPressGestureRecognizer::reset() { starts_.clear(); }

}  // namespace ui

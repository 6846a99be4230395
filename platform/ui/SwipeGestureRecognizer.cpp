/*
 * Follows the mean position of the fingers and recognizes once it has moved far enough along an
 * allowed direction. touchesBegan fixes the start point and time, touchesMoved measures from them
 * and decides, and a lift or cancel before that fails the attempt. The clock starts with the first
 * finger, so reset() must run before the next attempt.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"

namespace ui {

using State = GestureRecognizerState;

cg::Point SwipeGestureRecognizer::centroid() const {
    cg::Point c{0, 0};
    for (auto& t : touches()) c.x += t->screenLocation().x, c.y += t->screenLocation().y;
    double n = touches().empty() ? 1 : double(touches().size());
    return {c.x / n, c.y / n};
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    if (numberOfTouches() > fingers_) return setState(State::Failed);
    // Taken again whenever fingers land, since a new finger shifts the mean without any movement.
    start_ = centroid();
    if (startTime_ < 0) startTime_ = event ? event->timestamp() : touches.front()->timestamp();
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    double now = event ? event->timestamp() : touches.front()->timestamp();
    if (now - startTime_ > kMaximumDuration) return setState(State::Failed);
    if (numberOfTouches() != fingers_) return;
    cg::Point c = centroid();
    double dx = c.x - start_.x, dy = c.y - start_.y;
    struct Way {
        unsigned bit;
        double along, across;
    } ways[] = {
        {SwipeGestureRecognizerDirectionRight, dx, dy},
        {SwipeGestureRecognizerDirectionLeft, -dx, dy},
        {SwipeGestureRecognizerDirectionUp, -dy, dx},
        {SwipeGestureRecognizerDirectionDown, dy, dx},
    };
    // With dx 60 and dy -25, right passes (60 >= 50, 25 <= 30); with dy -35 it does not.
    for (auto& w : ways)
        if ((direction_ & w.bit) && w.along >= kMinimumDistance && std::fabs(w.across) <= w.along / 2)
            return setState(State::Recognized);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, Event*) { setState(State::Failed); }

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Failed); }

void SwipeGestureRecognizer::reset() { startTime_ = -1; }

}  // namespace ui

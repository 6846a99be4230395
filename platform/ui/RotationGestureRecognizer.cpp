/*
 * Turns the angle of the line between two touches into a rotation summed move by move. Small turns
 * gather until they reach the hysteresis, and the gesture then begins with the whole gathered
 * turn.
 */
#include "platform/ui/RotationGestureRecognizer.h"

#include "platform/ui/Event.h"

namespace ui {

using State = GestureRecognizerState;

double RotationGestureRecognizer::angle() const {
    auto a = touches()[0]->screenLocation(), b = touches()[1]->screenLocation();
    return std::atan2(b.y - a.y, b.x - a.x);
}

void RotationGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    for (auto& t : touches)
        if (numberOfTouches() > 2) ignoreTouch(t);
    if (numberOfTouches() == 2 && !tracking_) {
        tracking_ = true;
        lastAngle_ = angle();
        lastTime_ = event ? event->timestamp() : touches.front()->timestamp();
    }
}

void RotationGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    if (numberOfTouches() < 2 || !tracking_) return;
    double a = angle();
    // Crossing the half turn, from 3.1 to -3.1, the raw difference is -6.2 but the remainder is
    // about 0.083.
    double d = std::remainder(a - lastAngle_, 2 * M_PI);  // the short way round
    lastAngle_ = a;
    double now = event ? event->timestamp() : touches.front()->timestamp();
    if (state() == State::Possible) {
        turned_ += d;
        if (std::fabs(turned_) < kHysteresis) return;
        // Turns of 0.04 and 0.05 begin the gesture at 0.09. lastTime_ has stood still since
        // tracking started, so this first velocity averages over that whole time.
        d = turned_;
    }
    velocity_ = now > lastTime_ ? d / (now - lastTime_) : 0;
    lastTime_ = now;
    rotation_ += d;
    setState(state() == State::Possible ? State::Began : State::Changed);
}

void RotationGestureRecognizer::touchesEnded(const TouchSet& touches, Event*) {
    // The lifting touches are taken as still counted, hence the subtraction.
    const std::size_t left = numberOfTouches() - touches.size();
    if (state() == State::Possible) {
        if (left == 0) setState(State::Failed);
        return;
    }
    if (left < 2) setState(State::Ended);
}

void RotationGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Cancelled); }

void RotationGestureRecognizer::reset() {
    rotation_ = velocity_ = turned_ = lastAngle_ = lastTime_ = 0;
    tracking_ = false;
}

}  // namespace ui

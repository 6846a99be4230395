/*
 * Turns the distance between two fingers into a scale. The scale is refScale_ times the present
 * distance over refDistance_, a reference pair set when two fingers are down and moved by
 * setScale(). startDistance_ serves only to decide when the pinch begins, and reset() readies all
 * of it for the next gesture.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"

namespace ui {

using State = GestureRecognizerState;

double PinchGestureRecognizer::distance() const {
    if (numberOfTouches() < 2) return 0;
    auto a = touches()[0]->screenLocation(), b = touches()[1]->screenLocation();
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double s) {
    if (!std::isfinite(s)) return;
    refScale_ = s;
    // Later moves count from here: with fingers 200 apart, setScale(1) and a spread to 300 give
    // 1.5.
    refDistance_ = distance();
    scale_ = s;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    for (auto& t : touches)
        if (numberOfTouches() > 2) ignoreTouch(t);
    // startDistance_ is 0 only until the first pair lands, so the reference is taken once per
    // gesture.
    if (numberOfTouches() == 2 && startDistance_ == 0) {
        startDistance_ = refDistance_ = distance();
        lastTime_ = event ? event->timestamp() : touches.front()->timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    // Also keeps the division below from a zero reference.
    if (numberOfTouches() < 2 || refDistance_ <= 0) return;
    double d = distance();
    double now = event ? event->timestamp() : touches.front()->timestamp();
    if (state() == State::Possible && std::fabs(d - startDistance_) < kHysteresis) return;
    double s = refScale_ * d / refDistance_;
    // Scale per second: from 1 to 1.2 in 0.1 s is 2. Moves held back by the threshold leave
    // lastTime_ alone, so the first value is averaged since the fingers landed.
    velocity_ = now > lastTime_ ? (s - scale_) / (now - lastTime_) : 0;
    scale_ = s;
    lastTime_ = now;
    setState(state() == State::Possible ? State::Began : State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, Event*) {
    const std::size_t left = numberOfTouches() - touches.size();
    if (state() == State::Possible) {
        // With one finger still down the gesture stays Possible.
        if (left == 0) setState(State::Failed);
        return;
    }
    if (left < 2) setState(State::Ended);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Cancelled); }

void PinchGestureRecognizer::reset() {
    scale_ = refScale_ = 1;
    // A zero startDistance_ is what lets touchesBegan() take a new reference.
    velocity_ = startDistance_ = refDistance_ = lastTime_ = 0;
}

}  // namespace ui

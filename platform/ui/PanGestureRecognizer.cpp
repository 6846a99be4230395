/*
 * Follows the centroid of the tracked fingers and adds its moves up in moved_, in screen points.
 * Each touch callback also stores moved_ with its time in samples_, from which the velocity is
 * taken. The recognizer leaves Possible once moved_ is long enough with enough fingers down, and
 * reset() clears the sums for the next gesture. Results are converted to a view's space only when
 * asked for.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kVelocityWindow = 0.1;
}

cg::Point PanGestureRecognizer::centroid(const TouchSet& without) const {
    cg::Point c{0, 0};
    std::size_t n = 0;
    for (auto& t : touches()) {
        if (std::find(without.begin(), without.end(), t) != without.end()) continue;
        c.x += t->screenLocation().x;
        c.y += t->screenLocation().y;
        ++n;
    }
    // With no finger left to count, the last centroid stands, which also avoids dividing by zero.
    return n ? cg::Point{c.x / n, c.y / n} : last_;
}

void PanGestureRecognizer::sample(double time) {
    samples_.push_back({time, moved_});
    while (samples_.size() > 2 && time - samples_[1].first > kVelocityWindow) samples_.pop_front();
}

// A screen-space vector as seen in `v`'s space, measured at the current centroid.
cg::Point PanGestureRecognizer::vectorInView(cg::Point vec, const View* v) const {
    const View* space = v;
    if (!space && view()) space = view()->window();
    if (!space) return vec;
    // Converts both ends of the vector and subtracts, so the offset of the view's origin cancels
    // out and only its scale and turn remain.
    cg::Point a = space->convertPointFromView({last_.x - vec.x, last_.y - vec.y}, nullptr);
    cg::Point b = space->convertPointFromView(last_, nullptr);
    return {b.x - a.x, b.y - a.y};
}

cg::Point PanGestureRecognizer::translationInView(const View* v) const { return vectorInView(moved_, v); }

void PanGestureRecognizer::setTranslation(cg::Point t, const View* v) {
    if (!cg::isFinite(t)) return;
    // Kept to shift the samples by the same amount: with samples at 10 and 30 and the translation
    // reset from 30 to 0, they become -20 and 0, still 20 apart.
    const cg::Point old = moved_;
    const View* space = v;
    if (!space && view()) space = view()->window();
    if (!space) {
        moved_ = t;
    } else {
        // The reverse of vectorInView(): steps back by t from the centroid in the view's space,
        // converts that point back, and takes the distance to last_ as the new sum.
        cg::Point here = space->convertPointFromView(last_, nullptr);
        cg::Point from = space->convertPointToView({here.x - t.x, here.y - t.y}, nullptr);
        moved_ = {last_.x - from.x, last_.y - from.y};
    }
    // The velocity stays what it was: shift the samples with the translation.
    for (auto& [time, p] : samples_) p = {p.x + moved_.x - old.x, p.y + moved_.y - old.y};
}

cg::Point PanGestureRecognizer::velocityInView(const View* v) const {
    if (samples_.size() < 2) return {0, 0};
    auto& [t1, p1] = samples_.back();
    auto& [t0, p0] = samples_.front();
    double dt = t1 - t0;
    // Events with equal timestamps would otherwise divide by zero.
    if (dt <= 0) return {0, 0};
    return vectorInView({(p1.x - p0.x) / dt, (p1.y - p0.y) / dt}, v);
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    for (auto& t : touches)
        if (numberOfTouches() > max_) ignoreTouch(t);
    // Restarts from the new centroid without touching moved_: a second finger at x 200 beside one
    // at 100 shifts the centroid to 150, but the translation does not jump.
    last_ = centroid({});
    sample(event ? event->timestamp() : touches.front()->timestamp());
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    cg::Point c = centroid({});
    moved_.x += c.x - last_.x;
    moved_.y += c.y - last_.y;
    last_ = c;
    sample(event ? event->timestamp() : touches.front()->timestamp());
    auto s = state();
    if (s == GestureRecognizerState::Possible) {
        // A move of (6, 8) has length 10 and begins the gesture. Those first points stay in the
        // translation.
        if (numberOfTouches() >= min_ && std::hypot(moved_.x, moved_.y) >= kHysteresis)
            setState(GestureRecognizerState::Began);
    } else {
        setState(GestureRecognizerState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    // The lifted touches are still counted by numberOfTouches() here, hence the subtraction.
    const std::size_t left = numberOfTouches() - touches.size();
    // Records the lift time with an unchanged moved_, so fingers that rest for 0.2 s before
    // lifting report a velocity of 0.
    sample(event ? event->timestamp() : touches.front()->timestamp());
    // Measures from the remaining fingers only, so that lifting one of several does not count as a
    // move.
    last_ = centroid(touches);
    auto s = state();
    bool going = s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed;
    if (going && left < min_) return setState(GestureRecognizerState::Ended);
    if (!going && left == 0) setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(GestureRecognizerState::Cancelled); }

// last_ needs no clearing, as touchesBegan() sets it before a move is measured.
void PanGestureRecognizer::reset() {
    moved_ = {0, 0};
    samples_.clear();
}

}  // namespace ui

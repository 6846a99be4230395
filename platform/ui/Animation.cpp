/*
 * Turns clock time into animation progress. passTime scales the elapsed seconds by speed, adds the
 * offset, settles both ends by fill mode and folds repeats and reversal into one pass;
 * shownFraction then puts that pass time through the timing function. AnimationTracker reports
 * once that a closed set of animations has ended.
 */
#include "platform/ui/Animation.h"

#include <cmath>

#include "platform/ui/AnimatableValues.h"

namespace ui {

const char* const kFillModeRemoved = "removed";
const char* const kFillModeForwards = "forwards";
const char* const kFillModeBackwards = "backwards";
const char* const kFillModeBoth = "both";

void AnimationTracker::check() {
    if (fired || !closed || running > 0) return;
    // Set before the callback, so a check() made from inside onDone returns early.
    fired = true;
    if (onDone) onDone(allFinished);
}

void Animation::setValueForKey(const ns::Id& value, const std::string& key) {
    if (value)
        values_[key] = value;
    else
        values_.erase(key);
}

ns::Id Animation::valueForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
}

double Animation::activeDuration() const {
    double d = effectiveDuration();
    double pass = autoreverses ? 2 * d : d;
    if (repeatDuration > 0) return repeatDuration;
    if (std::isinf(repeatCount)) return INFINITY;
    return pass * (repeatCount > 0 ? repeatCount : 1);
}

// With 3 active seconds, an offset of 1 and speed 2 this is (3 - 1) / 2 = 1. A zero, negative or
// infinite speed counts as 1.
double Animation::totalDuration() const {
    double s = speed > 0 && std::isfinite(speed) ? speed : 1;
    return std::max(0.0, activeDuration() - timeOffset) / s;
}

bool Animation::passTime(double elapsed, double* t) const {
    double s = speed > 0 && std::isfinite(speed) ? speed : 1;
    double local = elapsed * s + timeOffset;
    double active = activeDuration();
    double d = effectiveDuration();
    double pass = autoreverses ? 2 * d : d;
    bool atEnd = false;
    if (local < 0) {
        if (fillMode != kFillModeBackwards && fillMode != kFillModeBoth) return false;
        local = 0;
    }
    if (local >= active) {
        if (fillMode != kFillModeForwards && fillMode != kFillModeBoth) return false;
        local = active;
        atEnd = true;
    }
    double in;
    if (atEnd) {
        // Holds the final frame. Two whole passes leave no fraction, so the full pass is used
        // where fmod would give 0 and jump back to the start; 1.5 passes of 2 seconds stop at 1.
        double n = active / pass;
        double frac = n - std::floor(n);
        in = frac < 1e-9 ? pass : frac * pass;
    } else {
        in = std::fmod(local, pass);
    }
    // The way back: with d = 1, 1.25 becomes 0.75.
    if (autoreverses && in > d) in = 2 * d - in;
    *t = std::clamp(in, 0.0, d);
    return true;
}

double Animation::shownFraction(double t) const {
    double f = t / effectiveDuration();
    return timingFunction ? timingFunction->valueAt(f) : std::clamp(f, 0.0, 1.0);
}

void Animation::runActionForKey(const std::string& key, Layer& layer) {
    layer.addAnimation(std::static_pointer_cast<Animation>(shared_from_this()), key);
}

bool PropertyAnimation::appliesTo(const Layer& layer) const { return isAnimatableKeyPath(layer, keyPath); }

bool PropertyAnimation::redrawsContent(const Layer& layer) const {
    return redrawEachFrame || layer.needsDisplayForKey(keyPath);
}

}  // namespace ui

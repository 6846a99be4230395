// The main loop under a test's manual clock: a turn of it, time moved on in frame steps, a wait.
#pragma once

#include <algorithm>
#include <functional>

#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"

namespace testloop {

/// One turn of the main loop (timers due now, queued performs).
inline void pump() {
    for (int i = 0; i < 3; ++i) ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, false);
}

/// Moves time on by `seconds` in frame steps, running what falls due.
inline void advance(double seconds) {
    const double frame = 1.0 / 64;  // a power of two: steps add up exactly
    while (seconds > 1e-9) {
        const double d = std::min(frame, seconds);
        ui::Animator::advance(d);
        pump();
        seconds -= d;
    }
    ui::Animator::tick();
    pump();
}

/// Runs the main loop (without moving the clock) until the condition holds.
inline bool runUntil(const std::function<bool()>& condition, double seconds = 30) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

}  // namespace testloop

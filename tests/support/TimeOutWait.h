// Waiting out a request's time-out on the manual clock while the network thread watches real time.
#pragma once

#include <functional>

#include "platform/ui/Animator.h"
#include "tests/support/MainLoop.h"

namespace testloop {

/// Moves the clock on a second at a time, giving other threads (a network thread watching its
/// time-out) a short real moment per step, until the condition holds or `seconds` of clock time have
/// passed; then waits in real time (clock still) up to `grace` for it. On a loaded machine a request
/// may start well into the clock's advance, so the clock goes on until the outcome shows.
inline bool advanceUntil(const std::function<bool()>& condition, int seconds = 90, double grace = 30) {
    for (int i = 0; i < seconds && !condition(); ++i) {
        ui::Animator::advance(1);
        runUntil([] { return false; }, 0.03);
    }
    return runUntil(condition, grace);
}

}  // namespace testloop

// The one clock of timers, delayed performs, animations and toasts: seconds as a double.
// The program reads the monotonic clock; tests switch to a manual clock and move it with advance(),
// which wakes every run loop so that timers due at the new time fire. Any thread may call it.
#pragma once

namespace ns {

class Clock {
  public:
    /// Seconds on the current clock (monotonic: since an arbitrary start; manual: as set).
    static double now();

    /// Switches to a manual clock reading `start` until advanced.
    static void useManual(double start = 0.0);
    /// Moves the manual clock forward and wakes every run loop. Ignored (with no effect) on the
    /// monotonic clock, which cannot be moved.
    static void advance(double seconds);
    /// Back to the monotonic clock (the default).
    static void useMonotonic();
    static bool isManual();

    /// Seconds on the monotonic clock whatever the current clock is: real time-outs (runUntil) and
    /// waits across threads use it.
    static double realNow();
};

}  // namespace ns

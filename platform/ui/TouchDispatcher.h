// The one path every touch takes, whether it comes from the desktop window, a script or the
// synthetic input API: a finger that goes down is hit-tested across the visible windows, the view it
// hits keeps it to the end; gesture recognizers of that view and its ancestors see each change first,
// then the view (and, by default, its responder chain) unless a recognizer took the touch. Main thread.
#pragma once
#include <vector>

#include "platform/ui/Event.h"
#include "platform/ui/Responder.h"

namespace ui {

/// One finger's change at a moment of input, in screen points.
struct TouchInput {
    int finger;
    TouchPhase phase;
    cg::Point location;
};

class TouchDispatcher {
  public:
    /// Handles one moment of input at ns::Clock time `timestamp`. A finger that goes down twice, or
    /// moves or lifts without going down, is ignored with a log line.
    static void sendTouches(const std::vector<TouchInput>& changes, double timestamp);
    /// Takes touches from their views: each view gets touchesCancelled once, then nothing more.
    static void cancelTouchesForViews(const TouchSet& touches);
    /// The fingers down now.
    static TouchSet activeTouches();
    /// Taps closer in time and place than this continue a tap count.
    static constexpr double kMultiTapInterval = 0.35;
    static constexpr double kMultiTapDistance = 45;
    static void resetForTesting();
};

}  // namespace ui

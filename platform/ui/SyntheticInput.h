// Input made up by tests and scripts: taps, drags, pinches and long presses fed to the touch
// dispatcher exactly as real fingers would be, at 60 frames per second of ns::Clock time. What is due
// now is sent at once; later frames wait on main-loop timers (in every common mode), so a test on the
// manual clock moves time with advance(), which also runs the loop. Each gesture uses its own fingers.
// Main thread only.
#pragma once
#include <string>

#include "platform/cg/Geometry.h"
#include "platform/ui/Keyboard.h"

namespace ui {

class SyntheticInput {
  public:
    static constexpr double kFrameInterval = 1.0 / 60;

    /// One finger down and up at `point` (screen points), at once.
    static void tap(cg::Point point);
    /// One finger down at `from`, moving in a straight line to reach `to` after `duration` seconds,
    /// then up there.
    static void drag(cg::Point from, cg::Point to, double duration);
    /// Two fingers side by side about `centre`, 100 points apart, spreading to 100 × `scale` points
    /// over `duration`, then up.
    static void pinch(cg::Point centre, double scale, double duration);
    /// One finger down at `point` and up `duration` seconds later.
    static void longPress(cg::Point point, double duration);

    /// Keys, through the keyboard to the first responder (Keyboard::typeText); false when no text
    /// input has the keyboard. "\n" in the text is the return key.
    static bool typeText(const std::string& text);
    static bool pressReturn();
    static bool deleteBackward();
    static bool deleteForward();
    static bool moveCaret(CaretMove move);

    /// Tests on the manual clock: moves it forward frame by frame, running the main loop after each
    /// step so that input frames and recognizer timers fire in time order.
    static void advance(double seconds);
    /// Whether frames are still waiting.
    static bool isBusy();
    static void resetForTesting();
};

}  // namespace ui

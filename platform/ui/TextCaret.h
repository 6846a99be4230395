// The insertion point of a text field or text view: a thin bar that blinks as a phone's does, lit
// for a moment after each edit or move and then off and on every half second. The blink runs on a
// main-loop timer in ns::Clock time, so tests and scripted runs move it with the clock. Main thread
// only.
#pragma once
#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"

namespace ns {
class Timer;
}

namespace ui {

class View;

class TextCaret {
  public:
    /// Lit this long after the caret moves (typing keeps it steady), then off and on by turns.
    static constexpr double kSteady = 0.75;
    static constexpr double kBlink = 0.5;
    static constexpr double kWidth = 2;
    /// Whether a caret that moved `elapsed` seconds ago is lit.
    static bool litAfter(double elapsed);

    TextCaret() = default;
    ~TextCaret();
    TextCaret(const TextCaret&) = delete;
    TextCaret& operator=(const TextCaret&) = delete;

    /// Shows the bar in `host` at `rect` (its x, top and height; host coordinates), lit, and starts
    /// the blink afresh. A caret moves to a new host when given one.
    void place(View& host, const cg::Rect& rect);
    /// Hides the bar and stops the blink.
    void remove();
    bool isPlaced() const { return placed_; }
    /// The bar is showing now.
    bool isLit() const;
    /// The bar (nil before the first place); its frame is where the caret stands.
    View* bar() const { return bar_.get(); }

  private:
    void blink();

    ns::Ref<View> bar_;
    ns::Ref<ns::Timer> timer_;
    double movedAt_ = 0;
    bool placed_ = false;
};

}  // namespace ui

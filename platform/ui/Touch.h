// One finger on the screen, from touch-down to lift: its phase, tap count, time and place, the view
// it first hit (kept for the whole touch, even when the finger leaves it) and the gesture recognizers
// that watch it. Made and updated by the touch dispatcher; main thread only.
#pragma once
#include <vector>

#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch final : public ns::Object {
  public:
    std::string className() const override { return "UITouch"; }

    TouchPhase phase() const { return phase_; }
    /// Taps in quick succession at about the same place count up (1 for a single tap).
    unsigned tapCount() const { return tapCount_; }
    /// ns::Clock seconds of the latest change.
    double timestamp() const { return timestamp_; }
    View* view() const { return view_.get(); }
    Window* window() const { return window_.get(); }
    /// Where the finger is, in `v`'s bounds space (null: the touch's window).
    cg::Point locationInView(const View* v) const;
    cg::Point previousLocationInView(const View* v) const;
    /// Screen points.
    cg::Point screenLocation() const { return location_; }
    const std::vector<ns::Ref<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // The dispatcher's side.
    Touch(int finger, ns::Ref<View> view, ns::Ref<Window> window, cg::Point screen, double time, unsigned taps);
    int finger() const { return finger_; }
    void update(TouchPhase phase, cg::Point screen, double time);
    std::vector<ns::Ref<GestureRecognizer>>& mutableGestureRecognizers() { return recognizers_; }
    /// True once a recognizer took the touch from its view (the view saw touchesCancelled).
    bool cancelledForView() const { return cancelledForView_; }
    void setCancelledForView() { cancelledForView_ = true; }

  private:
    cg::Point convert(cg::Point screen, const View* v) const;

    int finger_;
    ns::Ref<View> view_;
    ns::Ref<Window> window_;
    TouchPhase phase_ = TouchPhase::Began;
    cg::Point location_, previous_;
    double timestamp_;
    unsigned tapCount_;
    bool cancelledForView_ = false;
    std::vector<ns::Ref<GestureRecognizer>> recognizers_;
};

}  // namespace ui

/*
 * Keeps one finger's latest two screen points and converts them to a view's or window's space only
 * when asked.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/Window.h"

namespace ui {

Touch::Touch(int finger, ns::Ref<View> view, ns::Ref<Window> window, cg::Point screen, double time, unsigned taps)
    : finger_(finger),
      view_(std::move(view)),
      window_(std::move(window)),
      location_(screen),
      previous_(screen),
      timestamp_(time),
      tapCount_(taps) {}

// The old location must be saved before it is overwritten.
void Touch::update(TouchPhase phase, cg::Point screen, double time) {
    phase_ = phase;
    previous_ = location_;
    location_ = screen;
    timestamp_ = time;
}

// A null source view stands for screen space; without a view or window the point comes back
// unchanged.
cg::Point Touch::convert(cg::Point screen, const View* v) const {
    if (v) return v->convertPointFromView(screen, nullptr);
    if (window_) return window_->convertPointFromView(screen, nullptr);
    return screen;
}

cg::Point Touch::locationInView(const View* v) const { return convert(location_, v); }
cg::Point Touch::previousLocationInView(const View* v) const { return convert(previous_, v); }

}  // namespace ui

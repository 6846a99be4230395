// A touch event: the touches of one moment of input (all fingers down, the changed ones with their
// new phase), passed to responders and gesture recognizers. Main thread only.
#pragma once
#include <vector>

#include "platform/ui/Touch.h"

namespace ui {

enum class EventType { Touches = 0, Motion = 1, RemoteControl = 2 };

class Event final : public ns::Object {
  public:
    std::string className() const override { return "UIEvent"; }
    EventType type() const { return EventType::Touches; }
    double timestamp() const { return timestamp_; }
    /// Every finger down at this moment (including those that lift now).
    const std::vector<ns::Ref<Touch>>& allTouches() const { return touches_; }
    /// The touches whose first-hit view is `v`.
    std::vector<ns::Ref<Touch>> touchesForView(const View* v) const;
    std::vector<ns::Ref<Touch>> touchesForWindow(const Window* w) const;
    /// The touches a recognizer watches.
    std::vector<ns::Ref<Touch>> touchesForGestureRecognizer(const GestureRecognizer* g) const;

    Event(std::vector<ns::Ref<Touch>> touches, double timestamp)
        : touches_(std::move(touches)), timestamp_(timestamp) {}

  private:
    std::vector<ns::Ref<Touch>> touches_;
    double timestamp_;
};

}  // namespace ui

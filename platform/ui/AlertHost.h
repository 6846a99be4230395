// Where alert views and action sheets are shown: over the key window when an app window is shown
// (so they are found among its direct subviews), else in a window of their own at the alert level
// that becomes key for the time being, as at launch. Main thread only.
#pragma once
#include <memory>

#include "platform/ui/Window.h"

namespace ui {

class AlertHost {
  public:
    /// Adds `view` over `preferred` (when it is shown) or the key window, covering its bounds; else
    /// makes a window of its own for it.
    void attach(const ns::Ref<View>& view, Window* preferred = nullptr);
    /// Removes the view; a window of its own is hidden and the previous key window is key again.
    void detach(View& view);

  private:
    ns::Ref<Window> own_;
    std::weak_ptr<ns::Object> previousKey_;
};

}  // namespace ui

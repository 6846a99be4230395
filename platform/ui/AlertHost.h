// Where alert views and action sheets are shown. An alert has a window of its own at the alert level,
// above every other window (an overlay's included), key while it shows (so it is found among the key
// window's direct subviews); an action sheet goes over its view's window when shown. Main thread only.
#pragma once
#include <memory>

#include "platform/ui/Window.h"

namespace ui {

class AlertHost {
  public:
    /// Adds `view` over `preferred` when it is a shown app window, covering its bounds; else (an alert)
    /// makes a window of its own for it, key until detach.
    void attach(const ns::Ref<View>& view, Window* preferred = nullptr);
    /// Removes the view; a window of its own is hidden. While other alerts still show, the newest of them
    /// keeps (or takes) the keys; after the last one, the window that was key before the alerts is key again.
    void detach(View& view);

  private:
    // The shown windows are held apart (as the system holds a shown alert), with the window that was key
    // before each: the window holds the view and the view this host, so a strong reference here would
    // keep both alive for good.
    std::weak_ptr<Window> own_;
};

}  // namespace ui

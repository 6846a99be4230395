// The navigation controller of the screens inside the drawer: light status-bar text while the
// drawer shows its status-bar background. Main thread.
#pragma once

#include "platform/ui/NavigationController.h"

class ZMNavigationController : public ui::NavigationController {
  public:
    std::string className() const override { return "ZMNavigationController"; }
    ui::StatusBarStyle preferredStatusBarStyle() override;
};

/*
 * Gives light status-bar text only while a drawer is found and shows its status-bar background;
 * without a drawer the default style applies.
 */
#include "screens/base/ZMNavigationController.h"

#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMDrawerController.h"

ui::StatusBarStyle ZMNavigationController::preferredStatusBarStyle() {
    auto* drawer = zm_drawerController(*this);
    return drawer && drawer->showsStatusBarBackgroundView() ? ui::StatusBarStyle::LightContent
                                                            : ui::StatusBarStyle::Default;
}

// The drawer's demo scenes, for `tradedir --scene`, scripted runs and the tour: "drawer" (the drawer
// as the app sets it up, with a menu that switches the looks and runs the bounce) and
// "drawer-button" (the menu button in each state and the bar item's image). Main thread only.
#pragma once

namespace drawerscenes {

void registerDrawerScenes();

}  // namespace drawerscenes

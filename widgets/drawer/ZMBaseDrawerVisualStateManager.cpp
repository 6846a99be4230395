/*
 * Maps a number stored per side to one of the ready-made drawer looks. The application block
 * stores no choice of its own: on each call it returns to the shared object, picks the look for
 * the side it was given and runs it.
 */
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"

#include "platform/ns/ResetHooks.h"
#include "widgets/drawer/ZMDrawerVisualState.h"

ZMBaseDrawerVisualStateManager& ZMBaseDrawerVisualStateManager::sharedManager() {
    static ZMBaseDrawerVisualStateManager manager;  // made once, on first use
    return manager;
}

ZMDrawerControllerDrawerVisualStateBlock ZMBaseDrawerVisualStateManager::drawerVisualStateBlockForDrawerSide(
    int side) const {
    switch (side == 1 ? leftDrawerAnimationType_ : rightDrawerAnimationType_) {
        case 1:
            return ZMDrawerVisualState::slideVisualStateBlock();
        case 2:
            return ZMDrawerVisualState::slideAndScaleVisualStateBlock();
        case 3:
            return ZMDrawerVisualState::swingingDoorVisualStateBlock();
        case 4:
            return ZMDrawerVisualState::parallaxVisualStateBlockWithParallaxFactor(2.0);
        default:
            return ZMDrawerVisualState::defaultVisualStateBlock();
    }
}

ZMDrawerControllerDrawerVisualStateBlock ZMBaseDrawerVisualStateManager::applicationVisualStateBlock() {
    return [](ZMDrawerController& d, int side, double percent) {
        // An empty block is skipped, which leaves the drawer's view as it was.
        if (auto block = sharedManager().drawerVisualStateBlockForDrawerSide(side)) block(d, side, percent);
    };
}

// Assigns a fresh value into the static object instead of replacing it, so references from
// sharedManager stay valid.
void ZMBaseDrawerVisualStateManager::resetForTesting() { sharedManager() = ZMBaseDrawerVisualStateManager(); }

TD_RESET_HOOK("ZMBaseDrawerVisualStateManager", &ZMBaseDrawerVisualStateManager::resetForTesting);

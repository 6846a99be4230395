/*
 * Climbs the parent chain to the enclosing drawer and derives a side controller's frame from the
 * drawer's bounds and widths. The frame depends on that climb, so a controller that has not been
 * added as a child yet gets the null rectangle.
 */
#include "widgets/drawer/ViewControllerZMDrawerController.h"

#include "platform/ui/NavigationController.h"
#include "widgets/drawer/ZMDrawerController.h"

ZMDrawerController* zm_drawerController(const ui::ViewController& vc) {
    for (ui::ViewController* p = vc.parentViewController(); p; p = p->parentViewController())
        if (auto* drawer = dynamic_cast<ZMDrawerController*>(p)) return drawer;
    return nullptr;
}

cg::Rect zm_visibleDrawerFrame(const ui::ViewController& vc) {
    ZMDrawerController* drawer = zm_drawerController(vc);
    if (!drawer) return cg::kRectNull;
    const ui::ViewController* nav = vc.navigationController();
    // Testing the slot for null first keeps an empty slot from matching a controller that has no
    // navigation controller.
    auto is = [&](const ns::Ref<ui::ViewController>& side) { return side && (side.get() == &vc || side.get() == nav); };
    cg::Rect bounds = drawer->view()->bounds();
    if (is(drawer->leftDrawerViewController())) {
        bounds.size.width = drawer->maximumLeftDrawerWidth();
        return bounds;
    }
    if (is(drawer->rightDrawerViewController())) {
        double w = drawer->maximumRightDrawerWidth();
        // Bounds 320 wide and a width of 280 give x 40.
        bounds.origin.x = cg::rectGetWidth(bounds) - w;
        bounds.size.width = w;
        return bounds;
    }
    return cg::kRectNull;
}

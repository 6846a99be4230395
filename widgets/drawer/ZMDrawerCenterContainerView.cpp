/*
 * Filters the ordinary hit test by the open side and the interaction mode. With no drawer open, or
 * when nothing was hit, the ordinary result stands. Otherwise the mode decides, and a null result
 * makes the touch pass this view by.
 */
#include "widgets/drawer/ZMDrawerCenterContainerView.h"

#include "platform/ui/NavigationBar.h"

ui::View* ZMDrawerCenterContainerView::hitTest(cg::Point p, ui::Event* event) {
    ui::View* hit = View::hitTest(p, event);
    if (!hit || openSide_ == 0) return hit;
    ui::View* bar = navigationBarContainedWithinSubviewsOfView(this);
    // The bar may sit several views deep, so its bounds are converted to this view's coordinates,
    // the ones p is given in.
    cg::Rect barRect = bar ? bar->convertRectToView(bar->bounds(), this) : cg::kRectNull;
    switch (centerInteractionMode_) {
        case 1:
            return hit;
        case 2:
            return bar && cg::rectContainsPoint(barRect, p) ? hit : nullptr;
        default:
            return nullptr;
    }
}

ui::View* ZMDrawerCenterContainerView::navigationBarContainedWithinSubviewsOfView(ui::View* view) {
    if (!view) return nullptr;
    // Copied: the tree may not change under the search, but a reference must not dangle if it does.
    auto subviews = view->subviews();
    for (const auto& subview : subviews) {
        if (dynamic_cast<ui::NavigationBar*>(view)) return view;
        if (ui::View* found = navigationBarContainedWithinSubviewsOfView(subview.get())) return found;
    }
    return nullptr;
}

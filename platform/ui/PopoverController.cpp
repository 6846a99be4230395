/*
 * Places a content controller's view in a white rounded box inside a window and takes it out
 * again. Both present methods turn their anchor into window coordinates, record it and pass it to
 * show(), which sizes and places the box. The box reference doubles as the visible flag, so it is
 * set and cleared together with the view tree. Whenever content enters or leaves, the view change
 * sits between beginAppearanceTransition and endAppearanceTransition.
 */
#include "platform/ui/PopoverController.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kMargin = 10;
constexpr double kArrow = 13;

/// The framed box; screens look for it by its class name to learn that they are in a popover.
class PopoverView : public View {
  public:
    std::string className() const override { return "UIPopoverView"; }
};
}  // namespace

ns::Ref<PopoverController> PopoverController::withContentViewController(const ns::Ref<ViewController>& vc) {
    auto p = std::make_shared<PopoverController>();
    p->content_ = vc;
    return p;
}

// While the popover is up the views are exchanged inside the same box: the old controller finishes
// disappearing before the new one starts to appear, and the new view takes the box's present size.
// Otherwise the controller is only stored for the next show().
void PopoverController::setContentViewController(const ns::Ref<ViewController>& vc, bool) {
    if (content_ == vc) return;
    bool shown = isPopoverVisible() && vc;
    if (shown && content_) {
        content_->beginAppearanceTransition(false, false);
        content_->view()->removeFromSuperview();
        content_->endAppearanceTransition();
    }
    content_ = vc;
    if (shown) {
        vc->beginAppearanceTransition(true, false);
        vc->view()->setFrame(container_->bounds());
        container_->addSubview(vc->view());
        vc->endAppearanceTransition();
    }
}

cg::Size PopoverController::popoverContentSize() const {
    // A size set by hand wins over the content's own wish, even when it is zero; the fixed size
    // serves only when there is no content.
    if (size_) return *size_;
    return content_ ? content_->contentSizeForViewInPopover() : cg::Size{320, 1100};
}

void PopoverController::setPopoverContentSize(cg::Size size, bool) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) {
        ns::log("PopoverController: a content size must be finite and not negative");
        return;
    }
    // Only stored: show() reads it when it next builds a box.
    size_ = size;
}

void PopoverController::presentPopoverFromRect(const cg::Rect& rect, View* view, unsigned arrows, bool animated) {
    Window* window = view ? view->window() : nullptr;
    if (!window || !content_) {
        ns::log("PopoverController: nothing to show, or the view is in no window");
        return;
    }
    last_ = PopoverPresentation{view->convertRectToView(rect, window), nullptr, arrows, animated};
    show(last_->rectInWindow, window, arrows, animated);
}

void PopoverController::presentPopoverFromBarButtonItem(const ns::Ref<BarButtonItem>& item, unsigned arrows,
                                                        bool animated) {
    ns::Ref<View> v = item ? item->viewForBar() : nullptr;
    Window* window = v ? v->window() : nullptr;
    if (!window || !content_) {
        ns::log("PopoverController: the item is on no bar in a window, or there is nothing to show");
        return;
    }
    last_ = PopoverPresentation{v->convertRectToView(v->bounds(), window), item, arrows, animated};
    show(last_->rectInWindow, window, arrows, animated);
}

void PopoverController::show(const cg::Rect& anchor, Window* window, unsigned arrows, bool) {
    // Presenting again while visible first takes the old box down, so there is one box at a time
    // and the content view is free to move into the new one.
    if (container_) dismissPopoverAnimated(false);
    cg::Rect area = window->bounds();
    cg::Size size = popoverContentSize();
    size.width = std::min(size.width, area.size.width - 2 * kMargin);
    size.height = std::min(size.height, area.size.height - 2 * kMargin);
    // Below the anchor when the arrow may point up and there is room, else above it.
    double below = anchor.origin.y + anchor.size.height + kArrow;
    double y = below;
    // In a window 1024 high, an anchor at y 900 with height 44 and a popover 300 high give 957
    // below; 957 + 300 exceeds 1014, so it goes above, at 900 - 13 - 300 = 587. Without the up
    // bit, left or right alone included, it goes above as well.
    if (!(arrows & PopoverArrowDirectionUp) || below + size.height > area.size.height - kMargin)
        y = anchor.origin.y - kArrow - size.height;
    // std::clamp needs a lower bound no greater than the upper one. A popover cut to the window
    // height less 20 makes both 10, and the inner max keeps rounding from putting them in the
    // wrong order.
    y = std::clamp(y, kMargin, std::max(kMargin, area.size.height - kMargin - size.height));
    double x = anchor.origin.x + anchor.size.width / 2 - size.width / 2;
    x = std::clamp(x, kMargin, std::max(kMargin, area.size.width - kMargin - size.width));
    auto box = makeView<PopoverView>(cg::makeRect(x, y, size.width, size.height));
    box->setBackgroundColor(Color::whiteColor());
    box->layer()->setCornerRadius(8);
    box->setClipsToBounds(true);
    container_ = box;
    auto keep = content_;
    keep->beginAppearanceTransition(true, false);
    keep->view()->setFrame(box->bounds());
    box->addSubview(keep->view());
    window->addSubview(box);
    keep->endAppearanceTransition();
}

void PopoverController::dismissPopoverAnimated(bool) {
    if (!container_) return;
    // Local references keep the box and the content alive to the end, even if code run by these
    // calls replaces the members.
    auto box = container_;
    auto keep = content_;
    if (keep) keep->beginAppearanceTransition(false, false);
    box->removeFromSuperview();
    if (keep && keep->isViewLoaded()) keep->view()->removeFromSuperview();
    // Cleared before the transition ends, so code run by endAppearanceTransition already finds the
    // popover not visible.
    container_.reset();
    if (keep) keep->endAppearanceTransition();
}

void PopoverController::dismissByTouchOutsideForTesting() {
    if (!container_) return;
    // The delegate may drop the last outside reference to this popover; holding one here keeps the
    // object valid until the final call returns. It needs a popover owned by a shared pointer, as
    // the factory makes it.
    auto keep = shared_from_this();
    auto d = delegate_.lock();
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return;
    dismissPopoverAnimated(true);
    if (d) d->popoverControllerDidDismissPopover(*this);
}

}  // namespace ui

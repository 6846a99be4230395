// A popover: shows a controller's view in a framed box next to a rectangle of a view or a bar
// button item, in that view's window, until dismissed (by code, or by a touch outside, which asks
// the delegate). It records where it was shown from, for tests. Main thread only.
#pragma once
#include <memory>
#include <optional>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

namespace ui {

enum : unsigned {
    PopoverArrowDirectionUp = 1u << 0,
    PopoverArrowDirectionDown = 1u << 1,
    PopoverArrowDirectionLeft = 1u << 2,
    PopoverArrowDirectionRight = 1u << 3,
    PopoverArrowDirectionAny = 0xFu,
};

class PopoverController;

class PopoverControllerDelegate {
  public:
    virtual ~PopoverControllerDelegate() = default;
    /// Asked before a touch outside dismisses the popover; false keeps it.
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    /// Told after a touch outside dismissed it (not after dismissPopoverAnimated).
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

/// Where a popover was last shown from.
struct PopoverPresentation {
    cg::Rect rectInWindow{};
    ns::Ref<BarButtonItem> barButtonItem;
    unsigned arrowDirections = 0;
    bool animated = false;
};

class PopoverController : public ns::Object {
  public:
    std::string className() const override { return "UIPopoverController"; }
    static ns::Ref<PopoverController> withContentViewController(const ns::Ref<ViewController>& vc);

    const ns::Ref<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(const ns::Ref<ViewController>& vc, bool animated = false);
    /// The content controller's popover size unless set here.
    cg::Size popoverContentSize() const;
    void setPopoverContentSize(cg::Size size, bool animated = false);
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> d) { delegate_ = std::move(d); }

    /// Shows the content next to `rect` of `view`. Refused with a log line when the view is in no
    /// window or there is no content.
    void presentPopoverFromRect(const cg::Rect& rect, View* view, unsigned arrowDirections, bool animated);
    /// Shows the content next to the item's view on its bar.
    void presentPopoverFromBarButtonItem(const ns::Ref<BarButtonItem>& item, unsigned arrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return container_ != nullptr; }

    const std::optional<PopoverPresentation>& lastPresentation() const { return last_; }
    /// The framed box holding the content, while shown.
    View* containerView() const { return container_.get(); }
    /// A touch outside the popover: asks the delegate, then dismisses and tells it.
    void dismissByTouchOutsideForTesting();

  private:
    void show(const cg::Rect& rectInWindow, class Window* window, unsigned arrows, bool animated);

    ns::Ref<ViewController> content_;
    std::optional<cg::Size> size_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    ns::Ref<View> container_;
    std::optional<PopoverPresentation> last_;
};

}  // namespace ui

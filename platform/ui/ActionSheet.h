// An action sheet: a title and a column of buttons sliding up from the bottom of a dimmed window; the
// destructive button (red) comes first, the other buttons next, the cancel button last and apart.
// Shown from a view over that view's window (a direct subview of it), else over the key window or a
// window of its own. A button press tells the delegate clicked, will-dismiss and, once the sheet has
// slid away, did-dismiss. Dismissing a sheet that is not shown is logged and ignored. Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertHost.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace ui {

class ActionSheet;

/// The platform's numbers: the screens name black translucent as 2. The black styles draw a dark sheet with
/// white titles, the translucent one letting the screen below show through.
enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackOpaque = 1, BlackTranslucent = 2 };

/// Every method is optional.
class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, long /*buttonIndex*/) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) {}
};

class ActionSheet : public View {
  public:
    static constexpr double kSlideDuration = 0.3;

    std::string className() const override { return "UIActionSheet"; }
    /// A sheet with the destructive button (when given) at index 0, then the others, then the cancel
    /// button (when given) last.
    static ns::Ref<ActionSheet> sheetWithTitle(const std::optional<std::string>& title,
                                               const std::shared_ptr<ActionSheetDelegate>& delegate,
                                               const std::optional<std::string>& cancelButtonTitle,
                                               const std::optional<std::string>& destructiveButtonTitle,
                                               const std::vector<std::string>& otherButtonTitles = {});
    void initWithFrame(const cg::Rect& frame) override;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(const std::optional<std::string>& t);
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ActionSheetDelegate>& d) { delegate_ = d; }
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle s);

    /// Appends a button; returns its index.
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    /// -1 when there is none.
    long cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(long index);
    long destructiveButtonIndex() const { return destructiveButtonIndex_; }
    void setDestructiveButtonIndex(long index);
    /// The first button that is neither cancel nor destructive, or -1.
    long firstOtherButtonIndex() const;

    /// Shows the sheet over the view's window (the key window when the view is in none).
    void showInView(View* view);
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);

    /// Test hook: presses the button through its control action, as a tap would. False when the sheet
    /// is not shown or has no such button.
    bool pressButtonAtIndexForTesting(long index);

    void layoutSubviews() override;
    /// A tap on the dimmed area outside the sheet is the cancel button (when there is one).
    void touchesEnded(const TouchSet& touches, Event* event) override;

  private:
    void buttonPressed(long index);
    void dismiss(long buttonIndex, bool animated);
    void finishDismissal(long buttonIndex);
    void refreshButtonLooks();
    double sheetHeight() const;

    std::optional<std::string> title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    ns::Ref<View> sheet_;
    ns::Ref<Label> titleLabel_;
    std::vector<ns::Ref<Button>> buttons_;
    long cancelButtonIndex_ = -1, destructiveButtonIndex_ = -1;
    bool visible_ = false, dismissing_ = false;
    AlertHost host_;
};

}  // namespace ui

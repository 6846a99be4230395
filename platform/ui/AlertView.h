// An alert: a title, a message, optional text fields and a row (two buttons) or column of buttons in
// a box over a dimmed window. Shown over the key window (a direct subview of it) or, when no app
// window is shown yet, in a window of its own. A button press tells the delegate clicked, then
// will-dismiss, and did-dismiss once the box has faded out. Dismissing an alert that is not shown (or
// is already going) is logged and ignored. Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertHost.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

namespace ui {

class AlertView;

enum class AlertViewStyle { Default = 0, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

/// Every method is optional.
class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, long /*buttonIndex*/) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
};

class AlertView : public View {
  public:
    static constexpr double kBoxWidth = 270;
    static constexpr double kFadeDuration = 0.2;

    std::string className() const override { return "UIAlertView"; }
    /// An alert with its buttons: the cancel button (when given) first, then the others in order.
    static ns::Ref<AlertView> alertWithTitle(const std::optional<std::string>& title,
                                             const std::optional<std::string>& message,
                                             const std::shared_ptr<AlertViewDelegate>& delegate,
                                             const std::optional<std::string>& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles = {});
    void initWithFrame(const cg::Rect& frame) override;

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(const std::optional<std::string>& t);
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(const std::optional<std::string>& m);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& d) { delegate_ = d; }

    /// Appends a button; returns its index.
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    /// Nothing for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    /// -1 when there is none.
    long cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(long index);
    /// The first button that is not the cancel button, or -1.
    long firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    /// The style's text fields (login and password: 0 and 1). Raises NSRangeException beyond them.
    TextField* textFieldAtIndex(long index) const;

    /// Shows the alert; an alert already shown is left as it is (with a log line).
    void show();
    bool isVisible() const { return visible_; }
    /// Dismisses as if the button had been pressed, without the clicked message.
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);

    /// Test hook: presses the button at `index` through its control action, as a tap would. False
    /// when the alert is not shown or has no such button.
    bool pressButtonAtIndexForTesting(long index);
    /// The alert views among the key window's direct subviews, bottom first.
    static std::vector<AlertView*> alertsInKeyWindow();

    void layoutSubviews() override;

  private:
    void buttonPressed(long index);
    void dismiss(long buttonIndex, bool animated);
    void finishDismissal(long buttonIndex);
    void rebuildFields();

    std::optional<std::string> title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    ns::Ref<View> box_;
    ns::Ref<Label> titleLabel_, messageLabel_;
    std::vector<ns::Ref<Button>> buttons_;
    std::vector<ns::Ref<TextField>> fields_;
    long cancelButtonIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    bool visible_ = false, dismissing_ = false;
    AlertHost host_;
};

}  // namespace ui

// The common page of the two microblog share screens: the text box with its 140-character counter
// (UTF-16 units), a cancel button, a share button (fires on touch-down) and an account button (tag
// 2012). Subclasses post and log in; a post's result is told by a toast once the screen has closed.
// Every text goes through the localisation table. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class UIWeiBoShareViewController : public ui::ViewController {
  public:
    static constexpr int kMaxCharacters = 140;
    static constexpr int kAccountButtonTag = 2012;

    ~UIWeiBoShareViewController() override;
    std::string className() const override { return "UIWeiBoShareViewController"; }

    const std::optional<std::string>& promptText() const { return promptText_; }
    void setPromptText(const std::optional<std::string>& text) { promptText_ = text; }
    /// A picture to attach (nothing in the program sets it).
    const std::optional<std::string>& shareImgPath() const { return shareImgPath_; }
    void setShareImgPath(const std::optional<std::string>& path) { shareImgPath_ = path; }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

    virtual void sendShare() {}
    virtual void changeAccountAction() {}
    virtual void loadDefaultKey() {}
    virtual bool prepareSendShare() { return false; }

    /// Closes the screen (the modal presentation, animated).
    void onBackClicked();
    void textChanged();
    /// The counter and the share button's state for the box's text; a toast while it is too long.
    void loadStauts(ui::TextView& textView);

    ui::TextView* textView() const { return textView_.get(); }
    ui::Label* countLabel() const { return countLabel_.get(); }
    ui::Button* shareButton() const { return shareButton_.get(); }
    ui::Button* accountButton() const { return accountButton_.get(); }

  protected:
    UIWeiBoShareViewController() = default;
    /// Closes the screen, then shows the toast over the screen below.
    void closeWithToast(const std::string& key);
    static void toast(const std::string& key);
    /// The text box's text (empty before the view loads).
    std::string shareText() const { return textView_ ? textView_->text() : std::string(); }

  private:
    std::optional<std::string> promptText_;
    std::optional<std::string> shareImgPath_;
    ns::Ref<ui::TextView> textView_;
    ns::Ref<ui::Label> countLabel_;
    ns::Ref<ui::Button> shareButton_;
    ns::Ref<ui::Button> accountButton_;
    ns::Id textObserver_;
};

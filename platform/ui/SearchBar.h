// A search bar: a text field and a cancel button, both direct subviews, over a grey bar. The bar
// answers for its field (editing, text changes, the search key) through its own delegate. Giving up
// the keyboard goes through an overridable hook: by default the field resigns and the cancel button is
// disabled; a process-wide replacement (setResignFirstResponderHook) changes that for every bar.
// Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace ui {

class SearchBar;

/// Every method is optional.
class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*searchText*/) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar&, ns::Range /*range*/, const std::string& /*text*/) {
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
  public:
    static constexpr double kDefaultHeight = 44;
    using ResignHook = std::function<bool(SearchBar&)>;

    std::string className() const override { return "UISearchBar"; }
    void initWithFrame(const cg::Rect& frame) override;

    const std::string& text() const;
    void setText(const std::string& t);
    std::optional<std::string> placeholder() const;
    void setPlaceholder(const std::optional<std::string>& p);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows, bool animated = false);

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SearchBarDelegate>& d) { delegate_ = d; }

    /// The direct subviews the bar is made of.
    TextField* searchField() const { return field_.get(); }
    Button* cancelButton() const { return cancel_.get(); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool isFirstResponder() const override;
    /// The hook: the process-wide replacement when one is set, else defaultResignFirstResponder.
    bool resignFirstResponder() override;
    /// The bar's own way: the field resigns and the cancel button is disabled.
    virtual bool defaultResignFirstResponder();
    /// Replaces how every search bar gives up the keyboard (empty: the bar's own way again).
    static void setResignFirstResponderHook(ResignHook hook);

    void layoutSubviews() override;
    void drawRect(const cg::Rect& rect) override;

  private:
    class FieldDelegate;

    ns::Ref<TextField> field_;
    ns::Ref<Button> cancel_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    bool showsCancelButton_ = false;
};

}  // namespace ui

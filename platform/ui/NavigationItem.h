// What a navigation bar shows for one level of navigation: a title or title view, a prompt, the
// left and right button items, the back item that the next level shows, and whether the back
// button is hidden. The bar showing the item rebuilds its subviews when any of these change.
// Main thread only.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"

namespace ui {

class NavigationBar;

class NavigationItem : public ns::Object {
  public:
    std::string className() const override { return "UINavigationItem"; }
    static ns::Ref<NavigationItem> itemWithTitle(const std::optional<std::string>& title);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(const std::optional<std::string>& t);
    const ns::Ref<View>& titleView() const { return titleView_; }
    void setTitleView(const ns::Ref<View>& v);
    const std::optional<std::string>& prompt() const { return prompt_; }
    void setPrompt(const std::optional<std::string>& p);

    /// The item the bar shows as the back button while the next level is on top.
    const ns::Ref<BarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(const ns::Ref<BarButtonItem>& i);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool h, bool animated = false);
    /// With left items, the back button still shows (before them) when true.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool s);

    /// The first left item, or nil.
    ns::Ref<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(const ns::Ref<BarButtonItem>& i, bool animated = false);
    const std::vector<ns::Ref<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool animated = false);
    ns::Ref<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(const ns::Ref<BarButtonItem>& i, bool animated = false);
    /// Right items stand from the right edge inwards: the first is rightmost.
    const std::vector<ns::Ref<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool animated = false);

    /// The bar the item is on (set by the bar), or null.
    NavigationBar* navigationBar() const { return bar_; }

  private:
    void changed();
    static std::vector<ns::Ref<BarButtonItem>> withoutNil(const std::vector<ns::Ref<BarButtonItem>>& items);

    std::optional<std::string> title_;
    ns::Ref<View> titleView_;
    std::optional<std::string> prompt_;
    ns::Ref<BarButtonItem> backItem_;
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
    std::vector<ns::Ref<BarButtonItem>> left_;
    std::vector<ns::Ref<BarButtonItem>> right_;
    NavigationBar* bar_ = nullptr;

    friend class NavigationBar;
};

}  // namespace ui

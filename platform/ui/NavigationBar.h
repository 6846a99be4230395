// The bar at the top of a navigation level: a stack of navigation items of which it shows the top
// one (its back button, left items, title or title view, right items and prompt) as subviews of
// its own, over a background of its style, tint or image per bar metrics. A press of the back
// button asks the delegate before popping. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ns/Dictionary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace ui {

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
enum class BarMetrics { Default = 0, LandscapePhone = 1 };

// Keys of the title text attributes (values: ui::Color, ui::Font).
inline constexpr const char* kForegroundColorAttributeName = "NSForegroundColorAttributeName";
inline constexpr const char* kFontAttributeName = "NSFontAttributeName";
inline constexpr const char* kTextAttributeTextColor = "UITextAttributeTextColor";
inline constexpr const char* kTextAttributeFont = "UITextAttributeFont";
inline constexpr const char* kTextAttributeTextShadowColor = "UITextAttributeTextShadowColor";

class NavigationBar;

class NavigationBarDelegate {
  public:
    virtual ~NavigationBarDelegate() = default;
    /// Asked before the back button pops the top item; false keeps it.
    virtual bool navigationBarShouldPopItem(NavigationBar&, NavigationItem&) { return true; }
    virtual void navigationBarDidPopItem(NavigationBar&, NavigationItem&) {}
};

class NavigationBar : public View {
  public:
    std::string className() const override { return "UINavigationBar"; }
    void initWithFrame(const cg::Rect& frame) override;
    ~NavigationBar() override;

    /// The height of the bar's content (without a prompt): 44, or 32 for a phone in landscape.
    static double barHeightForWidth(double width);
    static constexpr double kPromptHeight = 30;

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t);
    const ns::Ref<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(const ns::Ref<Color>& c);
    void setBackgroundImage(const ns::Ref<Image>& image, BarMetrics metrics);
    ns::Ref<Image> backgroundImageForBarMetrics(BarMetrics metrics) const;
    const ns::Ref<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(const ns::Ref<Image>& i) { shadowImage_ = i; }
    const ns::Ref<ns::Dictionary>& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const ns::Ref<ns::Dictionary>& attributes);

    // The item stack.
    const std::vector<ns::Ref<NavigationItem>>& items() const { return items_; }
    void setItems(const std::vector<ns::Ref<NavigationItem>>& items, bool animated = false);
    ns::Ref<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    /// The item below the top one, whose back item the bar shows.
    ns::Ref<NavigationItem> backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }
    /// An item already on a bar is refused with a log line.
    void pushNavigationItem(const ns::Ref<NavigationItem>& item, bool animated = false);
    /// The popped item, or nil when the stack is empty.
    ns::Ref<NavigationItem> popNavigationItemAnimated(bool animated = false);

    void setDelegate(std::weak_ptr<NavigationBarDelegate> d) { delegate_ = std::move(d); }

    // What the bar shows now (tests and the delegate read them).
    /// The back button, or null when none shows.
    Button* backButton() const { return backButton_.get(); }
    /// The title view of the top item, or the label showing its title; null without either.
    View* shownTitleView() const;
    Label* promptLabel() const { return promptShown_ ? promptLabel_.get() : nullptr; }
    /// The press of the back button: asks the delegate, then pops.
    void backButtonPressed();

    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    void tintColorDidChange() override;

    /// Called by an item of this bar when it changes.
    void itemDidChange(NavigationItem& item);

    /// How far the bar's fill reaches above its top: a bar placed under the status bar fills the status
    /// bar's strip too, so content scrolled under a translucent bar never shows above it.
    void setTopExtension(double points);

  private:
    void rebuild();
    void applyBackground();
    void styleTitleLabel();
    ns::Ref<Color> defaultTextColor() const;
    std::vector<ns::Ref<BarButtonItem>> leftItemsShown() const;

    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = true;
    ns::Ref<Color> barTint_;
    std::map<BarMetrics, ns::Ref<Image>> backgrounds_;
    ns::Ref<Image> shadowImage_;
    ns::Ref<ns::Dictionary> titleAttributes_;
    std::vector<ns::Ref<NavigationItem>> items_;
    std::weak_ptr<NavigationBarDelegate> delegate_;

    ns::Ref<ImageView> backgroundView_;
    ns::Ref<View> topFill_;  // the strip above the bar, see setTopExtension
    ns::Ref<Button> backButton_;
    ns::Ref<Label> titleLabel_;
    ns::Ref<Label> promptLabel_;
    bool promptShown_ = false;
    std::vector<ns::Ref<View>> shown_;  // the item views added for the top item
};

}  // namespace ui

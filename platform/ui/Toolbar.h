// A bar of button items along the bottom of a screen: items stand left to right, fixed spaces take
// their width and flexible spaces share what is left. The items' views are its subviews.
// Main thread only.
#pragma once
#include <map>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"

namespace ui {

class Toolbar : public View {
  public:
    std::string className() const override { return "UIToolbar"; }
    void initWithFrame(const cg::Rect& frame) override;
    static constexpr double kHeight = 44;

    const std::vector<ns::Ref<BarButtonItem>>& items() const { return items_; }
    void setItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t);
    const ns::Ref<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(const ns::Ref<Color>& c);
    void setBackgroundImage(const ns::Ref<Image>& image, BarMetrics metrics);
    ns::Ref<Image> backgroundImageForBarMetrics(BarMetrics metrics) const;

    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;

  private:
    void applyBackground();

    std::vector<ns::Ref<BarButtonItem>> items_;
    std::vector<ns::Ref<View>> shown_;
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = false;
    ns::Ref<Color> barTint_;
    std::map<BarMetrics, ns::Ref<Image>> backgrounds_;
    ns::Ref<ImageView> backgroundView_;
};

}  // namespace ui

// The route-mode bubble the merchant map pops up over the merchant's pin: three modes side by side in
// its upper half (self-drive, transit, walking: an icon and its label under a transparent button) and
// the merchant's address in its lower half. It only lays itself out; the map screen tags the buttons,
// gives them their action, fills the address and places and animates the bubble. Sizes come from the
// app pictures (a missing picture counts as 0 x 0). Main thread.
#pragma once

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class CustMapView : public ui::View {
  public:
    std::string className() const override { return "CustMapView"; }
    void initWithFrame(const cg::Rect& frame) override;

    ns::Ref<ui::Button> selfButton;
    ns::Ref<ui::Button> transitButton;
    ns::Ref<ui::Button> hoofButton;
    ns::Ref<ui::Label> subLabel;
    ns::Ref<ui::Button> singleProductButton;

    /// The background picture view every drawn element lies on.
    const ns::Ref<ui::ImageView>& background() const { return background_; }
    /// The mode labels in the order self-drive, transit, walking.
    const ns::Ref<ui::Label>& modeLabel(int index) const { return modeLabels_[index]; }
    const ns::Ref<ui::ImageView>& modeIcon(int index) const { return modeIcons_[index]; }
    const ns::Ref<ui::Button>& subButton() const { return subButton_; }

  private:
    ns::Ref<ui::ImageView> background_;
    ns::Ref<ui::Label> modeLabels_[3];
    ns::Ref<ui::ImageView> modeIcons_[3];
    ns::Ref<ui::Button> subButton_;
};

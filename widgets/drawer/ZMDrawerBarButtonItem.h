// The navigation-bar button with the three-bar menu icon, meant to open a drawer. On systems whose
// Foundation version is above 993 it is a plain item with a generated template image; on older ones
// it hosts a ZMDrawerMenuButtonView that draws the icon itself. Main thread only.
#pragma once
#include "platform/ui/BarButtonItem.h"
#include "widgets/drawer/ZMDrawerMenuButtonView.h"

class ZMDrawerBarButtonItem : public ui::BarButtonItem {
  public:
    std::string className() const override { return "ZMDrawerBarButtonItem"; }

    /// 26 x 26 points at screen scale, transparent, three white bars 16 x 1 at x 5 and y 6, 12, 18.
    /// Made once.
    static ns::Ref<ui::Image> drawerButtonItemImage();
    /// Called with the sender: the tapped button view in the button form, the item in the image form.
    using SenderAction = std::function<void(const ns::Id& sender)>;
    static ns::Ref<ZMDrawerBarButtonItem> initWithTarget(const ns::Id& target, const ns::Selector& action,
                                                         SenderAction fn);
    /// Bar button items do not archive here: the coder is a dictionary of what one can carry, and only
    /// the action's selector name ("action") is read. A target does not archive, and a name alone
    /// performs nothing, so the item comes back with its action's name and no target.
    static ns::Ref<ZMDrawerBarButtonItem> initWithCoder(const ns::Id& coder);

    /// The hosted button view; nil in the image form.
    const ns::Ref<ZMDrawerMenuButtonView>& buttonView() const { return buttonView_; }
    /// Performs the item's action on its target with `sender` (nil: the item) as its argument.
    void touchUpInside(const ns::Id& sender);

    ns::Ref<ui::Color> menuButtonColorForState(unsigned state) const;
    void setMenuButtonColor(const ns::Ref<ui::Color>& color, unsigned state);
    ns::Ref<ui::Color> shadowColorForState(unsigned state) const;
    void setShadowColor(const ns::Ref<ui::Color>& color, unsigned state);
    void setTintColor(const ns::Ref<ui::Color>& c);

  private:
    ns::Ref<ZMDrawerMenuButtonView> buttonView_;
    SenderAction senderAction_;
    ns::Id sender_;  // while touchUpInside performs the action
};

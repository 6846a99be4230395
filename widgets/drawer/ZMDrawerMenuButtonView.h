// A button that draws the three-bar menu icon itself, in a colour and shadow per state (normal and
// highlighted), redrawn whenever its state or tint changes. Main thread only.
#pragma once
#include "platform/ui/Button.h"

class ZMDrawerMenuButtonView : public ui::Button {
  public:
    std::string className() const override { return "ZMDrawerMenuButtonView"; }
    void initWithFrame(const cg::Rect& frame) override;

    /// State 0 (normal) or 1 (highlighted); nil for any other state.
    ns::Ref<ui::Color> menuButtonColorForState(unsigned state) const;
    /// Sets the colour of state 0 or 1 and redraws; other states are ignored.
    void setMenuButtonColor(const ns::Ref<ui::Color>& color, unsigned state);
    ns::Ref<ui::Color> shadowColorForState(unsigned state) const;
    void setShadowColor(const ns::Ref<ui::Color>& color, unsigned state);

    const ns::Ref<ui::Color>& menuButtonNormalColor() const { return menuButtonNormalColor_; }
    const ns::Ref<ui::Color>& menuButtonHighlightedColor() const { return menuButtonHighlightedColor_; }
    const ns::Ref<ui::Color>& shadowNormalColor() const { return shadowNormalColor_; }
    const ns::Ref<ui::Color>& shadowHighlightedColor() const { return shadowHighlightedColor_; }
    /// Each sets its colour and redraws.
    void setMenuButtonNormalColor(const ns::Ref<ui::Color>& c) { setMenuButtonColor(c, ui::ControlStateNormal); }
    void setMenuButtonHighlightedColor(const ns::Ref<ui::Color>& c) {
        setMenuButtonColor(c, ui::ControlStateHighlighted);
    }
    void setShadowNormalColor(const ns::Ref<ui::Color>& c) { setShadowColor(c, ui::ControlStateNormal); }
    void setShadowHighlightedColor(const ns::Ref<ui::Color>& c) { setShadowColor(c, ui::ControlStateHighlighted); }

    void drawRect(const cg::Rect& rect) override;
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;
    void tintColorDidChange() override;

  private:
    ns::Ref<ui::Color> menuButtonNormalColor_;
    ns::Ref<ui::Color> menuButtonHighlightedColor_;
    ns::Ref<ui::Color> shadowNormalColor_;
    ns::Ref<ui::Color> shadowHighlightedColor_;
};

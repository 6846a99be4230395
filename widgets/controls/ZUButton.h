// A button that paints its layer's background in one of three colours: highlighted while a finger is
// down on it (touch down, drag enter), normal once it lifts or leaves (drag exit, up, cancel), disabled
// while disabled. Main thread only.
#pragma once
#include "platform/ui/Button.h"

class ZUButton : public ui::Button {
  public:
    /// Touch-drag-exit, touch-up-inside, touch-up-outside and touch-cancel paint the normal colour.
    static constexpr unsigned kButtonUpEvents = 480;
    /// Touch-down and touch-drag-enter paint the highlighted colour.
    static constexpr unsigned kButtonDownEvents = 17;

    std::string className() const override { return "ZUButton"; }
    void initWithFrame(const cg::Rect& frame) override;
    void awakeFromNib() override;

    void setupStateChangeHandlers();
    void buttonDown(ui::Event* event);
    void buttonUp(ui::Event* event);

    using ui::View::setBackgroundColor;
    /// Normal: stored, and painted when enabled. Highlighted: stored only. Disabled: stored, and
    /// painted when disabled. Any other state is ignored.
    void setBackgroundColor(const ns::Ref<ui::Color>& colour, unsigned state);
    void setEnabled(bool enabled) override;

    const ns::Ref<ui::Color>& normalBackgroundColor() const { return normalBackgroundColor_; }
    void setNormalBackgroundColor(const ns::Ref<ui::Color>& c) { normalBackgroundColor_ = c; }
    const ns::Ref<ui::Color>& highlightedBackgroundColor() const { return highlightedBackgroundColor_; }
    void setHighlightedBackgroundColor(const ns::Ref<ui::Color>& c) { highlightedBackgroundColor_ = c; }
    const ns::Ref<ui::Color>& disabledBackgroundColor() const { return disabledBackgroundColor_; }
    void setDisabledBackgroundColor(const ns::Ref<ui::Color>& c) { disabledBackgroundColor_ = c; }

  protected:
    /// The layer's background; nil paints it clear.
    void paint(const ns::Ref<ui::Color>& colour);

  private:
    ns::Ref<ui::Color> normalBackgroundColor_;
    ns::Ref<ui::Color> highlightedBackgroundColor_;
    ns::Ref<ui::Color> disabledBackgroundColor_;
};

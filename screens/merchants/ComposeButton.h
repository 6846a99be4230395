// A picture button with its caption below and a separator at its left edge: the merchant detail's
// contact buttons. Main thread.
#pragma once

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class ComposeButton : public ui::View {
  public:
    std::string className() const override { return "ComposeButton"; }

    /// Builds the inner button (picture at half size, centred, tagged, the action on touch up inside),
    /// the caption and the separator in the view's own frame.
    void composeBtn(const std::string& title, const std::string& image, const std::string& highlighted,
                    const ns::Id& target, ui::Control::Action action, long tag);

    ns::Ref<ui::Label> btnTitleLabel;
    ns::Ref<ui::Button> innerButton;
};

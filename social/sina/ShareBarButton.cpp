#include "social/sina/ShareBarButton.h"

#include "platform/ns/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

ns::Ref<ui::Button> makeShareBarButton(const std::string& picture, int leftCap, int topCap, const std::string& title) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(cg::makeRect(0, 0, 60, 30));
    if (auto image = ui::Image::imageNamed(picture))
        button->setBackgroundImage(image->stretchableImage(leftCap, topCap), ui::ControlStateNormal);
    button->setTitle(ns::localizedString(title), ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
    return button;
}

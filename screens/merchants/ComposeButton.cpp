/*
 * Lays out a picture button's parts once, from the frame the view has when composeBtn runs, with
 * the caption placed from the button's finished frame. The view must therefore be sized before the
 * call, as nothing here moves the parts afterwards.
 */
#include "screens/merchants/ComposeButton.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

namespace {
// A missing image gives a zero size, so the parts are still built but take up no room.
cg::Size halfSize(const ns::Ref<ui::Image>& image) {
    return image ? cg::Size{image->size().width / 2, image->size().height / 2} : cg::Size{0, 0};
}
}  // namespace

void ComposeButton::composeBtn(const std::string& title, const std::string& image, const std::string& highlighted,
                               const ns::Id& target, ui::Control::Action action, long tag) {
    const double w = frame().size.width, h = frame().size.height;
    auto picture = ui::Image::imageNamed(image);
    const cg::Size size = halfSize(picture);
    innerButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // In a view 80 wide, a 60 by 60 image gives a 30 by 30 button at x 25, y 0.
    innerButton->setFrame(cg::makeRect((w - size.width) / 2, 0, size.width, size.height));
    innerButton->setImage(picture, ui::ControlStateNormal);
    innerButton->setImage(ui::Image::imageNamed(highlighted), ui::ControlStateHighlighted);
    innerButton->setTag(tag);
    innerButton->addTarget(target, "composeBtnClick:", ui::ControlEventTouchUpInside, std::move(action));

    const cg::Rect inner = innerButton->frame();
    // With h 60 and a button 30 high the caption starts at 27.5, lapping 2.5 under the button. Its
    // width stays 67 whatever the frame.
    btnTitleLabel =
        ui::makeView<ui::Label>(cg::makeRect(0, inner.size.height - 2.5, 67, h - inner.size.height - inner.origin.y));
    btnTitleLabel->setFont(ui::Font::systemFontOfSize(10));
    btnTitleLabel->setBackgroundColor(ui::Color::clearColor());
    btnTitleLabel->setTextColor(ui::Color::grayColor());
    btnTitleLabel->setTextAlignment(ui::TextAlignment::Center);
    btnTitleLabel->setText(title);

    auto lineImage = ui::Image::imageNamed("businessline");
    const cg::Size line = halfSize(lineImage);
    auto separator = ui::makeView<ui::ImageView>(cg::makeRect(0, -3, line.width, line.height));
    separator->setImage(lineImage);
    separator->setUserInteractionEnabled(true);

    // The button goes in last, so it lies above the caption where the two overlap.
    addSubview(separator);
    addSubview(btnTitleLabel);
    addSubview(innerButton);
}

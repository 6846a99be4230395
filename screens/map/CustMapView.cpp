/*
 * Lays out a bubble view in one pass: pictures and labels go onto a background picture, and
 * transparent buttons covering each third of the upper half go above it. Positions come from two
 * sources, the frame passed in (W, H) and half the background picture's size (bw, bh), so drawings
 * and buttons line up only when the picture is twice as large as the frame. The building has to
 * run once per view, since each call adds a new set of subviews.
 */
#include "screens/map/CustMapView.h"

#include "platform/ns/Bundle.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

namespace {

cg::Size sizeOf(const ns::Ref<ui::Image>& image) { return image ? image->size() : cg::Size{0, 0}; }

ns::Ref<ui::ImageView> imageView(const ns::Ref<ui::Image>& image, const cg::Rect& frame) {
    auto view = ui::makeView<ui::ImageView>(frame);
    view->setImage(image);
    return view;
}

ns::Ref<ui::Label> makeModeLabel(const std::string& key, const cg::Rect& frame) {
    auto label = ui::makeView<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFontOfSize(13));
    label->setTextColor(ui::Color::whiteColor());
    label->setText(ns::localizedString(key));
    return label;
}

ns::Ref<ui::Button> plainButton(const cg::Rect& frame) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(frame);
    return button;
}

}  // namespace

void CustMapView::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    const double W = frame.size.width, H = frame.size.height;
    setBackgroundColor(ui::Color::clearColor());

    auto backgroundImage = ui::Image::imageNamed("custMapView.png");
    const cg::Size i = sizeOf(backgroundImage);
    // Pictures are drawn at half their size: with a 190 by 78 frame, a 380 by 156 picture gives bw
    // 190 and bh 78 and fills the bubble exactly.
    const double bw = i.width / 2, bh = i.height / 2;
    background_ = imageView(backgroundImage, cg::makeRect(0, 0, bw, bh));
    // An image view takes no touches by default, and then neither would the buttons placed inside
    // it further down.
    background_->setUserInteractionEnabled(true);
    addSubview(background_);

    auto horizontal = ui::Image::imageNamed("line_01.png");
    background_->addSubview(imageView(horizontal, cg::makeRect(0, bh / 2, bw, sizeOf(horizontal).height / 2)));
    auto vertical = ui::Image::imageNamed("line_02.png");
    const double lineWidth = sizeOf(vertical).width / 2;
    background_->addSubview(imageView(vertical, cg::makeRect(bw / 3, 0, lineWidth, bh / 2)));
    background_->addSubview(imageView(vertical, cg::makeRect(2 * bw / 3, 0, lineWidth, bh / 2)));

    // All three icons take the self-drive picture's size.
    auto selfImage = ui::Image::imageNamed("selfButton.png");
    const cg::Size s = sizeOf(selfImage);
    // The label starts 5 points after the icon and ends 5 points before the first separator: with
    // bw 190 and sw 16 it is 32.3 wide and runs from 26 to 58.3, the line being at 63.3. Taking 8
    // from the quarter height centres a 16-point-high icon in the upper half.
    const double sw = s.width / 2, sh = s.height / 2, top = bh / 4 - 8, labelWidth = bw / 3 - 15 - sw;

    modeIcons_[0] = imageView(selfImage, cg::makeRect(5, top, sw, sh));
    background_->addSubview(modeIcons_[0]);
    modeLabels_[0] = makeModeLabel("自驾", cg::makeRect(sw + 10, top, labelWidth, sh));
    background_->addSubview(modeLabels_[0]);
    selfButton = plainButton(cg::makeRect(0, 0, W / 3, H / 2));
    addSubview(selfButton);

    modeIcons_[1] = imageView(ui::Image::imageNamed("transitButton.png"), cg::makeRect(W / 3 + 7, top, sw, sh));
    background_->addSubview(modeIcons_[1]);
    modeLabels_[1] = makeModeLabel("公交", cg::makeRect(sw + 12 + W / 3, top, labelWidth, sh));
    background_->addSubview(modeLabels_[1]);
    transitButton = plainButton(cg::makeRect(W / 3, 0, W / 3, H / 2));
    addSubview(transitButton);

    modeIcons_[2] = imageView(ui::Image::imageNamed("hoofButton.png"), cg::makeRect(2 * bw / 3 + 7, top, sw, sh));
    background_->addSubview(modeIcons_[2]);
    // This label starts a fixed 25 points into its column, while the other two shift with the icon
    // width sw.
    modeLabels_[2] = makeModeLabel("步行", cg::makeRect(2 * bw / 3 + 25, top, labelWidth, sh));
    background_->addSubview(modeLabels_[2]);
    hoofButton = plainButton(cg::makeRect(2 * W / 3, 0, W / 3, H / 2));
    addSubview(hoofButton);

    auto subImage = ui::Image::imageNamed("subLabel.png");
    const cg::Size u = sizeOf(subImage);
    // The width leaves room for the picture button on the right: with W 190 and a picture 30 wide,
    // the label runs from 10 to 165 and the button from 170 to 185.
    subLabel = ui::makeView<ui::Label>(cg::makeRect(10, H / 2, W - 20 - u.width / 2, H / 2 - 10));
    subLabel->setBackgroundColor(ui::Color::clearColor());
    subLabel->setTextColor(ui::Color::whiteColor());
    subLabel->setTextAlignment(ui::TextAlignment::Left);
    subLabel->setFont(ui::Font::systemFontOfSize(15));
    addSubview(subLabel);

    // The label lies on the bubble and the button on the background; the label's frame can be
    // reused because the background starts at 0, 0 of the bubble.
    const cg::Rect l = subLabel->frame();
    subButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    subButton_->setFrame(cg::makeRect(l.origin.x + l.size.width + 5, l.origin.y + 7, u.width / 2, u.height / 2));
    subButton_->setImage(subImage, ui::ControlStateNormal);
    background_->addSubview(subButton_);

    // Added to the background last, so it lies over subButton_ and spans the whole lower half.
    singleProductButton = plainButton(cg::makeRect(0, H / 2, bw, bh / 2));
    background_->addSubview(singleProductButton);
}

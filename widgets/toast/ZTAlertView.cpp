/*
 * Sizes a toast box to its content and draws it. Each setter stores its value and calls adjust,
 * which fixes the bounds and the text rectangle that drawRect later uses, so both must agree on
 * the padding.
 */
#include "widgets/toast/ZTAlertView.h"

#include <cmath>

#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "widgets/toast/ZTCategory.h"

namespace {
ns::Ref<ui::Font> textFont() { return ui::Font::boldSystemFontOfSize(14); }
constexpr double kPad = 15;
}  // namespace

void ZTAlertView::initWithFrame(const cg::Rect&) {
    // The passed frame is ignored; this size only lasts until the first adjust.
    ui::View::initWithFrame(cg::makeRect(0, 0, 100, 100));
    messageRect_ = cg::rectInset(bounds(), 10, 10);
    setBackgroundColor(ui::Color::clearColor());
}

void ZTAlertView::setMessageText(const std::string& text) {
    text_ = text;
    adjust();
}

void ZTAlertView::setImage(const ns::Ref<ui::Image>& image) {
    image_ = image;
    adjust();
}

void ZTAlertView::setMessage(const std::string& text, const ns::Ref<ui::Image>& image) {
    text_ = text;
    image_ = image;
    adjust();
}

void ZTAlertView::adjust() {
    // The text is drawn, not a label: it is told to assistive technology (and found by scripts) so.
    setAccessibilityLabel(text_);
    cg::Size textSize{};
    if (!text_.empty()) {
        ++measureCount_;
        textSize = ui::sizeWithFont(text_, textFont(), {kMaxTextWidth, kMaxTextHeight}, ui::LineBreakMode::WordWrap);
    }
    double imageAllowance = 0;
    if (image_) {
        double h = image_->size().height;
        imageAllowance = (std::isfinite(h) && h > 0 ? h : 0) + 7;
    }
    // A 100 x 18 text with a picture 32 high has an allowance of 39, a box of 140 x 87 and its
    // text at (20, 54). The picture does not widen the box.
    setBounds(cg::makeRect(0, 0, textSize.width + 40, textSize.height + kPad + kPad + imageAllowance));
    messageRect_ = cg::makeRect(20, kPad + imageAllowance, textSize.width, textSize.height + 5);
    setNeedsLayout();
    setNeedsDisplay();
}

void ZTAlertView::drawRect(const cg::Rect& rect) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    ctx->setRGBFillColor(0, 0, 0, 0.8);
    ZTCategory::drawRoundRectangleInRect(rect, 10);
    // The text is painted in the fill colour, so the box's translucent black must be replaced
    // first.
    ctx->setRGBFillColor(1, 1, 1, 1);
    if (!text_.empty())
        ui::drawInRect(text_, messageRect_, textFont(), ui::LineBreakMode::WordWrap, ui::TextAlignment::Center);
    if (image_) {
        cg::Size s = image_->size();
        image_->drawAtPoint({(bounds().size.width - s.width) / 2, kPad});
    }
}

/*
 * Draws a photo's caption over a dark band and moves that band in and out of sight. Two flags
 * carry the state: whether there is text, and whether the strip is hidden. Setting a caption
 * updates the text flag and then goes through the same show-and-hide step that the viewer calls
 * for its bars, so one place decides whether the strip may appear.
 */
#include "images/ZOPhotoCaptionView.h"

#include "platform/ns/CharacterSet.h"
#include "platform/ns/StringUtils.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

// A strip 320 wide gives a label 280 wide at x 20.
cg::Rect labelFrame(const cg::Rect& bounds) { return cg::makeRect(20, 0, bounds.size.width - 40, 40); }

bool isPad() { return ui::systemFacts().idiom == ui::UserInterfaceIdiom::Pad; }

}  // namespace

void ZOPhotoCaptionView::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    setBackgroundColor(ui::Color::colorWithWhite(0, 0.3));
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    textLabel_ = ui::makeView<ui::Label>(labelFrame(bounds()));
    textLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleLeftMargin |
                                    ui::ViewAutoresizingFlexibleRightMargin);
    textLabel_->setBackgroundColor(ui::Color::clearColor());
    textLabel_->setTextAlignment(ui::TextAlignment::Center);
    textLabel_->setTextColor(ui::Color::whiteColor());
    textLabel_->setShadowColor(ui::Color::blackColor());
    textLabel_->setShadowOffset(cg::Size{0, 1});
    addSubview(textLabel_);
}

void ZOPhotoCaptionView::layoutSubviews() {
    textLabel_->setFrame(labelFrame(bounds()));
    // The line along the top spans the current width, so a new width needs a new drawing.
    setNeedsDisplay();
}

void ZOPhotoCaptionView::drawRect(const cg::Rect&) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    ctx->setRGBStrokeColor(1, 1, 1, 0.8);
    ctx->setLineWidth(1);
    // A stroke is centred on its path: 1 point wide at y 0.5, it fills exactly the row from 0 to
    // 1.
    ctx->moveToPoint(0, 0.5);
    ctx->addLineToPoint(bounds().size.width, 0.5);
    ctx->strokePath();
}

void ZOPhotoCaptionView::setCaptionText(const std::optional<std::string>& text, bool hidden) {
    if (!text ||
        ns::stringByTrimmingCharactersInSet(*text, ns::CharacterSet::whitespaceAndNewlineCharacterSet()).empty()) {
        setCaptionHidden(true);
        hasText_ = false;
        textLabel_->setText("");
        return;
    }
    // Set before the call below, which refuses to show a strip without text.
    hasText_ = true;
    textLabel_->setText(*text);
    setCaptionHidden(hidden);
}

void ZOPhotoCaptionView::setCaptionHidden(bool hidden) {
    // Showing the bars over a photo without a caption must not bring back the previous photo's.
    if (hidden == hidden_ || (!hidden && !hasText_)) return;
    if (isPad()) {
        ui::ViewAnimation::animate(0.3, [&] { setAlpha(hidden ? 0.0 : 1.0); });
    } else {
        double superHeight = superview() ? superview()->bounds().size.height : 0;
        cg::Size own = frame().size;
        unsigned curve = hidden ? ui::ViewAnimationOptionCurveEaseIn : ui::ViewAnimationOptionCurveEaseOut;
        ui::ViewAnimation::animate(0.2, 0, curve, [&] {
            if (hidden) {
                setFrame(cg::makeRect(0, superHeight, own.width, own.height));
            } else {
                auto orientation = ui::Application::sharedApplication()->statusBarOrientation();
                // In a superview 480 high, a 40 point strip rests at 480 - (44 + 40) = 396 in
                // portrait, just above the toolbar.
                double toolbar = ui::isLandscape(orientation) ? 32 : 44;
                setFrame(cg::makeRect(0, superHeight - (toolbar + own.height), own.width, own.height));
            }
        });
    }
    // Records the state being animated to, without waiting for the animation's end.
    hidden_ = hidden;
}

#include "widgets/drawer/ZMDrawerMenuButtonView.h"

#include "platform/cg/Path.h"
#include "platform/ui/graphics/ImageContext.h"

void ZMDrawerMenuButtonView::initWithFrame(const cg::Rect& frame) {
    Button::initWithFrame(frame);
    menuButtonNormalColor_ = ui::Color::colorWithWhite(1, 0.9);
    menuButtonHighlightedColor_ = ui::Color::colorWithRed(139 / 255.0, 135 / 255.0, 136 / 255.0, 0.9);
    shadowNormalColor_ = ui::Color::colorWithWhite(0, 0.5);
    shadowHighlightedColor_ = ui::Color::colorWithWhite(0, 0.2);
}

ns::Ref<ui::Color> ZMDrawerMenuButtonView::menuButtonColorForState(unsigned state) const {
    return state == ui::ControlStateNormal        ? menuButtonNormalColor_
           : state == ui::ControlStateHighlighted ? menuButtonHighlightedColor_
                                                  : nullptr;
}

void ZMDrawerMenuButtonView::setMenuButtonColor(const ns::Ref<ui::Color>& color, unsigned state) {
    if (state == ui::ControlStateNormal)
        menuButtonNormalColor_ = color;
    else if (state == ui::ControlStateHighlighted)
        menuButtonHighlightedColor_ = color;
    else
        return;
    setNeedsDisplay();
}

ns::Ref<ui::Color> ZMDrawerMenuButtonView::shadowColorForState(unsigned state) const {
    return state == ui::ControlStateNormal        ? shadowNormalColor_
           : state == ui::ControlStateHighlighted ? shadowHighlightedColor_
                                                  : nullptr;
}

void ZMDrawerMenuButtonView::setShadowColor(const ns::Ref<ui::Color>& color, unsigned state) {
    if (state == ui::ControlStateNormal)
        shadowNormalColor_ = color;
    else if (state == ui::ControlStateHighlighted)
        shadowHighlightedColor_ = color;
    else
        return;
    setNeedsDisplay();
}

void ZMDrawerMenuButtonView::drawRect(const cg::Rect&) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    // A state with no colour of its own (selected, disabled) draws as normal rather than not at all.
    unsigned s = state() & ui::ControlStateHighlighted;
    auto color = menuButtonColorForState(s);
    auto shadow = shadowColorForState(s);
    if (!color) return;
    cg::Rect b = bounds();
    double w = b.size.width, h = b.size.height;
    double barWidth = 0.8 * w, barHeight = 0.16 * h, x = 0.1 * w, gap = 0.12 * h;
    ctx->saveGState();
    if (shadow) ctx->setShadowWithColor(cg::makeSize(0, 1), 0, shadow->CGColor());
    ctx->setFillColor(color->CGColor());
    for (double y : {gap, 2 * gap + barHeight, 3 * gap + 2 * barHeight}) {
        ctx->addPath(*cg::Path::withRoundedRect(cg::makeRect(x, y, barWidth, barHeight), 1, 1));
        ctx->fillPath();
    }
    ctx->restoreGState();
}

void ZMDrawerMenuButtonView::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    Button::touchesBegan(touches, event);
    setNeedsDisplay();
}

void ZMDrawerMenuButtonView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    Button::touchesEnded(touches, event);
    setNeedsDisplay();
}

void ZMDrawerMenuButtonView::touchesCancelled(const ui::TouchSet& touches, ui::Event* event) {
    Button::touchesCancelled(touches, event);
    setNeedsDisplay();
}

void ZMDrawerMenuButtonView::setSelected(bool s) {
    Button::setSelected(s);
    setNeedsDisplay();
}

void ZMDrawerMenuButtonView::setHighlighted(bool h) {
    Button::setHighlighted(h);
    setNeedsDisplay();
}

void ZMDrawerMenuButtonView::tintColorDidChange() {
    Button::tintColorDidChange();
    setNeedsDisplay();
}

/*
 * Keeps a bar colour and a shadow colour for each of two states and paints the menu icon from
 * them, without an image. The setters store into the matching field and ask for a new drawing, and
 * drawRect then looks the colours up through the getters. Because the state is read only while
 * drawing, the overrides at the end pass each event to Button first and then request a redraw.
 */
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

namespace {

// The colour of state 0 (normal) or 1 (highlighted); other states have none of their own.
template <class Slot>
Slot* slotFor(unsigned state, Slot& normal, Slot& highlighted) {
    // The whole value is compared, not single bits, so highlighted combined with another bit gets
    // null. The pointer leads to the field itself, which is how the setters write through it.
    if (state == ui::ControlStateNormal) return &normal;
    if (state == ui::ControlStateHighlighted) return &highlighted;
    return nullptr;
}

}  // namespace

ns::Ref<ui::Color> ZMDrawerMenuButtonView::menuButtonColorForState(unsigned state) const {
    auto* slot = slotFor(state, menuButtonNormalColor_, menuButtonHighlightedColor_);
    return slot ? *slot : nullptr;
}

void ZMDrawerMenuButtonView::setMenuButtonColor(const ns::Ref<ui::Color>& color, unsigned state) {
    if (auto* slot = slotFor(state, menuButtonNormalColor_, menuButtonHighlightedColor_)) {
        *slot = color;
        setNeedsDisplay();
    }
}

ns::Ref<ui::Color> ZMDrawerMenuButtonView::shadowColorForState(unsigned state) const {
    auto* slot = slotFor(state, shadowNormalColor_, shadowHighlightedColor_);
    return slot ? *slot : nullptr;
}

void ZMDrawerMenuButtonView::setShadowColor(const ns::Ref<ui::Color>& color, unsigned state) {
    if (auto* slot = slotFor(state, shadowNormalColor_, shadowHighlightedColor_)) {
        *slot = color;
        setNeedsDisplay();
    }
}

void ZMDrawerMenuButtonView::drawRect(const cg::Rect&) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    // A state with no colour of its own (selected, disabled) draws as normal rather than not at all.
    unsigned s = state() & ui::ControlStateHighlighted;
    auto color = menuButtonColorForState(s);
    auto shadow = shadowColorForState(s);
    // A null colour for the state draws nothing, with no falling back to the other state's colour,
    // while a null shadow only leaves the bars without one.
    if (!color) return;
    cg::Rect b = bounds();
    double w = b.size.width, h = b.size.height;
    // Three bars and three gaps take 0.84 of the height. In a 50 by 50 button the bars are 40 by 8
    // at x 5 and start at y 6, 20 and 34, the last ending at 42.
    double barWidth = 0.8 * w, barHeight = 0.16 * h, x = 0.1 * w, gap = 0.12 * h;
    ctx->saveGState();
    // Set inside the saved graphics state, so the shadow and fill end with this drawing.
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

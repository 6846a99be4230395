/*
 * Shows a string by measuring it, placing it and painting it. Setters store a property and ask for
 * a redraw; drawRect then gets the text's rectangle from textRectForBounds and hands it to
 * drawTextInRect, which needs a current graphics context. The last measurement is kept in
 * measured_, so a change of colour alone does not lay the text out again. Without text or a font,
 * sizes are zero and nothing is drawn.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

void Label::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    font_ = Font::systemFontOfSize(17);
    textColor_ = Color::blackColor();
    setUserInteractionEnabled(false);
    setContentMode(ViewContentMode::Redraw);
}

void Label::setText(const std::string& t) {
    if (t == text_) return;
    text_ = t;
    setNeedsDisplay();
}

void Label::setFont(const ns::Ref<Font>& f) {
    if (!f) return;
    font_ = f;
    setNeedsDisplay();
}

void Label::setTextColor(const ns::Ref<Color>& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(const ns::Ref<Color>& c) {
    highlightedTextColor_ = c;
    // The colour shows only while highlighted, so otherwise the picture is still right.
    if (highlighted_) setNeedsDisplay();
}

void Label::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    setNeedsDisplay();
}

void Label::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    setNeedsDisplay();
}

void Label::setNumberOfLines(long n) {
    if (n < 0) {
        cg::logLine("label: refused a negative number of lines");
        return;
    }
    numberOfLines_ = n;
    setNeedsDisplay();
}

void Label::setShadowColor(const ns::Ref<Color>& c) {
    shadowColor_ = c;
    setNeedsDisplay();
}

void Label::setShadowOffset(cg::Size s) {
    if (!cg::isFinite(s)) return cg::logLine("label: refused shadow offset");
    shadowOffset_ = s;
    setNeedsDisplay();
}

cg::Size Label::sizeThatFits(cg::Size size) const {
    if (text_.empty() || !font_) return {0, 0};
    // A width that is zero, negative or not finite is passed on as 0, as is the height when the
    // line count is unlimited.
    double width = size.width > 0 && std::isfinite(size.width) ? size.width : 0;
    double height = numberOfLines_ > 0 ? font_->lineHeight() * static_cast<double>(numberOfLines_) : 0;
    // A single line is measured at its natural width, so the result can be wider than the width
    // asked for.
    if (numberOfLines_ == 1) width = 0;
    return sizeWithFont(text_, font_, cg::Size{width, height}, lineBreakMode_);
}

cg::Rect Label::textRectForBounds(const cg::Rect& b, long lines) const {
    if (text_.empty() || !font_) return {b.origin, cg::Size{0, 0}};
    double maxH = lines > 0 ? std::min(b.size.height, font_->lineHeight() * static_cast<double>(lines)) : b.size.height;
    // At least one line height is allowed for measuring; the result is cut to the bounds
    // afterwards. With a line height of 20 and bounds 10 high, the text is measured at 20 and h
    // becomes 10.
    cg::Size constraint{b.size.width, std::max(maxH, font_->lineHeight())};
    if (!measured_ || measured_->text != text_ || measured_->font != font_ || measured_->constraint != constraint ||
        measured_->mode != lineBreakMode_)
        measured_ =
            Measured{text_, font_, constraint, lineBreakMode_, sizeWithFont(text_, font_, constraint, lineBreakMode_)};
    cg::Size s = measured_->size;
    double h = std::min(s.height, b.size.height);
    // The full width is kept so that alignment can act when drawing. One 20-point line in bounds
    // 50 high starts 15 points down.
    return {b.origin.x, b.origin.y + std::floor((b.size.height - h) / 2), b.size.width, h};
}

void Label::drawTextInRect(const cg::Rect& rect) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx || text_.empty() || !font_) return;
    ns::Ref<Color> color = highlighted_ && highlightedTextColor_ ? highlightedTextColor_ : textColor_;
    if (!color) color = Color::blackColor();
    if (!enabled_) color = color->colorWithAlphaComponent(0.44);
    // Saved so that the shadow and fill colour do not carry over into later drawing.
    ctx->saveGState();
    if (shadowColor_) ctx->setShadowWithColor(shadowOffset_, 0, shadowColor_->CGColor());
    color->setFill();
    // Truncating modes wrap too and put the ellipsis on the last line that fits.
    drawInRect(text_, rect, font_, lineBreakMode_, alignment_);
    ctx->restoreGState();
}

void Label::drawRect(const cg::Rect&) { drawTextInRect(textRectForBounds(bounds(), numberOfLines_)); }

}  // namespace ui

/*
 * Paints the dimming behind the box from a colour and a mode. The colour feeds a stored gradient
 * that is rebuilt whenever the colour is set, while a mode change only requests a redraw. Drawing
 * then picks the radial or the flat painting, and both replace the colour's own alpha with fixed
 * ones.
 */
#include "widgets/hud/ZMProgressHUDOverlayView.h"

#include "platform/ui/graphics/ImageContext.h"

void ZMProgressHUDOverlayView::initWithFrame(const cg::Rect& frame) { initWithFrameOverlayMode(frame, 0); }

void ZMProgressHUDOverlayView::initWithFrameOverlayMode(const cg::Rect& frame, int mode) {
    ui::View::initWithFrame(frame);
    overlayMode_ = mode;
    overlayColor_ = cg::Color::makeRGB(0, 0, 0, 0);
    setOpaque(false);
    buildGradient();
}

void ZMProgressHUDOverlayView::setOverlayMode(int mode) {
    overlayMode_ = mode;
    setNeedsDisplay();
}

void ZMProgressHUDOverlayView::setOverlayColor(const ns::Ref<cg::Color>& color) {
    // A null colour is ignored, keeping the previous colour and gradient.
    if (!color) return;
    overlayColor_ = cg::Color::copyWithAlpha(color, color->alpha());
    buildGradient();
    setNeedsDisplay();
}

void ZMProgressHUDOverlayView::buildGradient() {
    std::vector<ns::Ref<cg::Color>> colors;
    for (double a : {0.0, 0.4, 0.5}) colors.push_back(cg::Color::copyWithAlpha(overlayColor_, a));
    gradient_ = cg::Gradient::createWithColors(cg::ColorSpace::deviceRGB(), colors, {0, 0.5, 1.0});
}

void ZMProgressHUDOverlayView::drawRect(const cg::Rect& rect) {
    if (overlayMode_ == 0) drawRadialGradientInRect(rect);
    if (overlayMode_ == 1) drawLinearOverlayInRect(rect);
}

void ZMProgressHUDOverlayView::drawRadialGradientInRect(const cg::Rect&) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx || !gradient_) return;
    cg::Rect b = bounds();
    cg::Point c{cg::rectGetMidX(b), cg::rectGetMidY(b)};
    // Inside radius 50 the first stop, alpha 0, applies; beyond the outer radius the last, 0.5,
    // fills out to the corners. A height of 480 gives an outer radius of 316.8.
    ctx->drawRadialGradient(gradient_, c, 50, c, 0.66 * b.size.height,
                            cg::kGradientDrawsBeforeStartLocation | cg::kGradientDrawsAfterEndLocation);
}

void ZMProgressHUDOverlayView::drawLinearOverlayInRect(const cg::Rect& rect) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    ctx->setFillColor(cg::Color::copyWithAlpha(overlayColor_, 0.3));
    ctx->fillRect(rect);
}

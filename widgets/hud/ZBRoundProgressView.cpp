/*
 * Draws a progress value as a white pie or ring on the current graphics context. The setters store
 * their value and ask for a redraw; drawRect works out the angles afresh from the stored fields on
 * each pass.
 */
#include "widgets/hud/ZBRoundProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/graphics/ImageContext.h"

ns::Ref<ZBRoundProgressView> ZBRoundProgressView::make() {
    return ui::makeView<ZBRoundProgressView>(cg::makeRect(0, 0, 37, 37));
}

void ZBRoundProgressView::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
    progress_ = 0;
    annular_ = false;
}

void ZBRoundProgressView::setProgress(double p) {
    // Infinity also becomes 0, not full. Finite values are stored unclamped, so progress() can
    // return 1.5 while drawRect draws 1.
    progress_ = std::isfinite(p) ? p : 0;
    setNeedsDisplay();
}

void ZBRoundProgressView::setAnnular(bool a) {
    annular_ = a;
    setNeedsDisplay();
}

void ZBRoundProgressView::drawRect(const cg::Rect&) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    double p = std::clamp(progress_, 0.0, 1.0);
    // Angle 0 points right, so a quarter turn is subtracted to start at the top: p = 0.25 ends at
    // 0, which is 3 o'clock.
    double start = -M_PI / 2, end = p * 2 * M_PI - M_PI / 2;
    cg::Point c{b.size.width / 2, b.size.height / 2};
    if (annular_) {
        ctx->setLineWidth(5);
        ctx->setLineCap(cg::LineCap::Round);
        // Half the stroke falls outside the radius: a width of 37 gives r = 16, with the outer
        // edge at 18.5.
        double r = (b.size.width - 5) / 2;
        ctx->beginPath();
        ctx->addArc(c.x, c.y, r, start, 3 * M_PI / 2, false);
        ctx->setRGBStrokeColor(1, 1, 1, 0.1);
        ctx->strokePath();
        if (p <= 0) return;
        ctx->beginPath();
        ctx->addArc(c.x, c.y, r, start, end, false);
        ctx->setRGBStrokeColor(1, 1, 1, 1);
        ctx->strokePath();
        return;
    }
    cg::Rect circle = cg::rectInset(b, 2, 2);
    ctx->setRGBStrokeColor(1, 1, 1, 1);
    ctx->setRGBFillColor(1, 1, 1, 0.1);
    ctx->setLineWidth(2);
    ctx->fillEllipseInRect(circle);
    ctx->strokeEllipseInRect(circle);
    if (p <= 0) return;
    ctx->setRGBFillColor(1, 1, 1, 1);
    ctx->beginPath();
    ctx->moveToPoint(c.x, c.y);
    ctx->addArc(c.x, c.y, (b.size.width - 4) / 2, start, end, false);
    ctx->closePath();
    ctx->fillPath();
}

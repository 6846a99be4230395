/*
 * Draws rounded boxes, gradients and lines into the current graphics context, and does nothing
 * when there is none. The gradient and line functions save and restore the graphics state around
 * their work, while the rounded box uses the fill colour its caller has set.
 */
#include "widgets/toast/ZTCategory.h"

#include "platform/cg/Gradient.h"
#include "platform/cg/Path.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ZTCategory {

void drawRoundRectangleInRect(const cg::Rect& rect, double radius) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx || !cg::isFinite(rect)) return;
    double minX = cg::rectGetMinX(rect), midX = cg::rectGetMidX(rect), maxX = cg::rectGetMaxX(rect);
    double minY = cg::rectGetMinY(rect), midY = cg::rectGetMidY(rect), maxY = cg::rectGetMaxY(rect);
    // One path object, so the four arcs stay one closed outline.
    auto path = cg::Path::create();
    // Starting in the middle of an edge gives every corner a straight run-in. With a rect at (0,
    // 0) and radius 10, the first arc leaves the left edge at (0, 10) and meets the top at (10,
    // 0).
    path->moveToPoint(minX, midY);
    path->addArcToPoint(minX, minY, midX, minY, radius);
    path->addArcToPoint(maxX, minY, maxX, midY, radius);
    path->addArcToPoint(maxX, maxY, midX, maxY, radius);
    path->addArcToPoint(minX, maxY, minX, midY, radius);
    path->closeSubpath();
    ctx->beginPath();
    ctx->addPath(*path);
    ctx->fillPath();
}

void drawGradientInRect(const cg::Rect& rect, const std::vector<ns::Ref<ui::Color>>& colors) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx || colors.empty()) return;
    std::vector<ns::Ref<cg::Color>> cgColors;
    for (auto& c : colors)
        if (c) cgColors.push_back(c->CGColor());
    if (cgColors.empty()) return;
    // The gradient is drawn in the space of the last colour.
    auto gradient = cg::Gradient::createWithColors(cgColors.back()->colorSpace(), cgColors, {});
    if (!gradient) return;
    // A clip can only be narrowed, so restoring the saved state is what lifts it for later
    // drawing.
    ctx->saveGState();
    ctx->clipToRect(rect);
    ctx->drawLinearGradient(gradient, {0, 0}, {0, rect.size.height},
                            cg::kGradientDrawsBeforeStartLocation | cg::kGradientDrawsAfterEndLocation);
    ctx->restoreGState();
}

void drawLinearGradientInRect(const cg::Rect& rect, const std::vector<double>& components) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx || components.size() < 8) return;
    // Two colours of four components each; values after the eighth are ignored.
    std::vector<double> two(components.begin(), components.begin() + 8);
    auto gradient = cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), two, {0, 1});
    if (!gradient) return;
    ctx->saveGState();
    ctx->clipToRect(rect);
    double x = cg::rectGetMidX(rect);
    // The blend fills the middle half: for a rect 40 high at y = 0 it runs from 10 to 30, and the
    // two flags extend the end colours over the rest.
    ctx->drawLinearGradient(gradient, {x, rect.origin.y + rect.size.height / 4},
                            {x, rect.origin.y + rect.size.height * 3 / 4},
                            cg::kGradientDrawsBeforeStartLocation | cg::kGradientDrawsAfterEndLocation);
    ctx->restoreGState();
}

void drawLineInRect(const cg::Rect& rect, const std::vector<double>& components, double width, cg::LineCap cap) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx || components.size() < 4) return;
    ctx->saveGState();
    ctx->setRGBStrokeColor(components[0], components[1], components[2], components[3]);
    ctx->setLineWidth(width);
    ctx->setLineCap(cap);
    ctx->beginPath();
    // Runs from the rect's origin to the opposite corner, so a rect of zero height gives a
    // horizontal line and one of zero width a vertical line.
    ctx->moveToPoint(rect.origin.x, rect.origin.y);
    ctx->addLineToPoint(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
    ctx->strokePath();
    ctx->restoreGState();
}

void drawLineInRect(const cg::Rect& rect, const std::vector<double>& components) {
    drawLineInRect(rect, components, 1, cg::LineCap::Butt);
}

void drawLineInRect(const cg::Rect& rect, double red, double green, double blue, double alpha) {
    drawLineInRect(rect, {red, green, blue, alpha});
}

}  // namespace ZTCategory

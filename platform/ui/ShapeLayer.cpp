/*
 * Draws a vector path with an optional fill and stroke through cairo. Each accepted property
 * change is stored between willChange and didChange under that property's name, so a new setter
 * needs the same bracket.
 */
#include "platform/ui/ShapeLayer.h"

#include <cairo.h>

#include <cmath>

#include "platform/cg/Log.h"

namespace ui {

void setSourceColor(cairo_t* cr, const cg::Color& c);

void ShapeLayer::setPath(const ns::Ref<cg::Path>& p) {
    willChange("path");
    path_ = p;
    didChange("path");
}
void ShapeLayer::setFillColor(const ns::Ref<cg::Color>& c) {
    willChange("fillColor");
    fill_ = c;
    didChange("fillColor");
}
void ShapeLayer::setStrokeColor(const ns::Ref<cg::Color>& c) {
    willChange("strokeColor");
    stroke_ = c;
    didChange("strokeColor");
}
void ShapeLayer::setLineWidth(double w) {
    if (!std::isfinite(w) || w < 0) {
        cg::logLine("layer: refused line width");
        return;
    }
    willChange("lineWidth");
    lineWidth_ = w;
    didChange("lineWidth");
}
void ShapeLayer::setFillRule(const std::string& r) {
    willChange("fillRule");
    fillRule_ = r;
    didChange("fillRule");
}

void ShapeLayer::renderContent(cairo_t* cr) {
    Layer::renderContent(cr);
    if (!path_ || path_->isEmpty()) return;
    cairo_new_path(cr);
    path_->appendTo(cr);
    if (fill_ && fill_->alpha() > 0) {
        setSourceColor(cr, *fill_);
        cairo_set_fill_rule(cr, fillRule_ == kFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // The path is kept for the stroke, which goes on top: a line width of 4 covers 2 units of
        // the fill inside the edge.
        cairo_fill_preserve(cr);
    }
    if (stroke_ && stroke_->alpha() > 0 && lineWidth_ > 0) {
        setSourceColor(cr, *stroke_);
        cairo_set_line_width(cr, lineWidth_);
        cairo_stroke_preserve(cr);
    }
    // Cairo's save and restore do not cover the current path, so it is cleared here lest it join
    // the next drawing.
    cairo_new_path(cr);
}

}  // namespace ui

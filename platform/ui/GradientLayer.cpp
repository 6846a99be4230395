/*
 * Stores colours, stops and two end points, and turns them into a cairo linear pattern whenever
 * the layer renders. The setters only record values between willChange and didChange.
 * renderContent reads them afresh and keeps no pattern between calls, so there is no cached
 * gradient to invalidate.
 */
#include "platform/ui/GradientLayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"

namespace ui {

void fillBounds(cairo_t* cr, const Layer& l);

void GradientLayer::setColors(const std::vector<ns::Ref<cg::Color>>& c) {
    willChange("colors");
    colors_ = c;
    didChange("colors");
}
void GradientLayer::setLocations(const std::vector<double>& l) {
    // Checked before willChange, so a refused list leaves the old locations in place and announces
    // nothing.
    for (double v : l)
        if (!std::isfinite(v)) return cg::logLine("layer: refused gradient locations with a non-finite value");
    willChange("locations");
    locations_ = l;
    didChange("locations");
}
void GradientLayer::setStartPoint(cg::Point p) {
    willChange("startPoint");
    if (!cg::isFinite(p)) return cg::logLine("layer: refused gradient start point");
    start_ = p;
    didChange("startPoint");
}
void GradientLayer::setEndPoint(cg::Point p) {
    willChange("endPoint");
    if (!cg::isFinite(p)) return cg::logLine("layer: refused gradient end point");
    end_ = p;
    didChange("endPoint");
}

void GradientLayer::renderContent(cairo_t* cr) {
    Layer::renderContent(cr);
    std::vector<ns::Ref<cg::Color>> cs;
    // Null colours go before counting: three colours with one null leave two, so three locations
    // no longer match and the stops fall at 0 and 1.
    for (auto& c : colors_)
        if (c) cs.push_back(c);
    if (cs.empty()) return;
    auto b = bounds();
    cairo_pattern_t* pat =
        cairo_pattern_create_linear(b.origin.x + start_.x * b.size.width, b.origin.y + start_.y * b.size.height,
                                    b.origin.x + end_.x * b.size.width, b.origin.y + end_.y * b.size.height);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        // Three colours without matching locations land at 0, 0.5 and 1; a lone colour takes 0,
        // which avoids dividing by zero.
        double at = locations_.size() == cs.size() ? locations_[i]
                    : cs.size() == 1               ? 0
                                                   : static_cast<double>(i) / static_cast<double>(cs.size() - 1);
        double r, g, bl, a;
        cs[i]->getRGBA(&r, &g, &bl, &a);
        cairo_pattern_add_color_stop_rgba(pat, std::clamp(at, 0.0, 1.0), r, g, bl, a);
    }
    cairo_save(cr);
    cairo_set_source(cr, pat);
    fillBounds(cr, *this);
    cairo_restore(cr);
    // Drops the creator's reference; the context held its own from cairo_set_source until the
    // restore.
    cairo_pattern_destroy(pat);
}

}  // namespace ui

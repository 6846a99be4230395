/*
 * Turns caller-supplied colours into a list of stops whose locations and channels all lie in 0..1.
 * Both factories validate first, fill in missing locations, then append one stop per colour to a
 * new gradient. Bad input yields a log line and nil, so a caller never receives a partly filled
 * gradient.
 */
#include "platform/cg/Gradient.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"

namespace cg {

namespace {
// NaN is tested first because std::clamp would hand it back unchanged; infinities clamp to 0 or 1.
double unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Given locations pass through unsorted and unclamped; callers apply unit() to each. Three colours
// without locations get 0, 0.5 and 1, and a single colour gets 0, which avoids dividing 0 by 0.
std::vector<double> spread(std::size_t n, const std::vector<double>& locations) {
    if (!locations.empty()) return locations;
    std::vector<double> l(n);
    for (std::size_t i = 0; i < n; ++i) l[i] = n == 1 ? 0.0 : double(i) / double(n - 1);
    return l;
}
}  // namespace

ns::Ref<Gradient> Gradient::createWithColorComponents(const ns::Ref<ColorSpace>& space,
                                                      const std::vector<double>& components,
                                                      const std::vector<double>& locations) {
    std::size_t per = (space ? space->numberOfComponents() : 3) + 1;
    // With an RGB space `per` is 4, so 8 values make two stops and 7 are refused.
    if (per < 2 || components.empty() || components.size() % per != 0) {
        logLine("gradient: components do not match the colour space");
        return nullptr;
    }
    std::size_t n = components.size() / per;
    if (!locations.empty() && locations.size() != n) {
        logLine("gradient: locations do not match the colours");
        return nullptr;
    }
    auto locs = spread(n, locations);
    auto g = std::make_shared<Gradient>();
    for (std::size_t i = 0; i < n; ++i) {
        const double* c = &components[i * per];
        Stop s{unit(locs[i]), 0, 0, 0, 0};
        if (per == 4) {
            s.r = unit(c[0]), s.g = unit(c[1]), s.b = unit(c[2]), s.a = unit(c[3]);
        } else {
            // Grey input is one level and an alpha; the level is copied to all three channels.
            s.r = s.g = s.b = unit(c[0]), s.a = unit(c[1]);
        }
        g->stops_.push_back(s);
    }
    return g;
}

ns::Ref<Gradient> Gradient::createWithColors(const ns::Ref<ColorSpace>& space,
                                             const std::vector<ns::Ref<Color>>& colors,
                                             const std::vector<double>& locations) {
    if (colors.empty() || (!locations.empty() && locations.size() != colors.size())) {
        logLine("gradient: no colours, or locations do not match the colours");
        return nullptr;
    }
    auto locs = spread(colors.size(), locations);
    auto g = std::make_shared<Gradient>();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Returning here drops the stops gathered so far along with `g`.
        if (!colors[i] || colors[i]->patternImage()) {
            logLine("gradient: a colour is nil or a pattern");
            return nullptr;
        }
        Stop s{unit(locs[i]), 0, 0, 0, 0};
        colors[i]->getRGBA(&s.r, &s.g, &s.b, &s.a);
        // Colours are drawn in the gradient's space: in grey, a colour becomes its luma.
        if (space && space->model() == ColorSpaceModel::Monochrome)
            s.r = s.g = s.b = unit(0.299 * s.r + 0.587 * s.g + 0.114 * s.b);
        g->stops_.push_back(s);
    }
    return g;
}

}  // namespace cg

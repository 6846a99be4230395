/*
 * Makes the colours and colour spaces that drawing reads. A colour is a flat vector ending in
 * alpha, and its length alone tells the kinds apart: four entries for RGB, two for grey, none for
 * a pattern. The factories set up that layout; alpha, copyWithAlpha and getRGBA rely on it without
 * looking at the space.
 */
#include "platform/cg/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/cg/Image.h"

namespace cg {

namespace {
// Components are kept as given (a colour text may say alpha 255); drawing clamps them.
double unit(double v) { return std::isnan(v) ? 0.0 : v; }
}  // namespace

// Built on first use and shared by later calls. Color::isEqual compares spaces by pointer, so two
// RGB colours can match only because both hold this one object.
ns::Ref<ColorSpace> ColorSpace::deviceRGB() {
    static auto s = std::make_shared<ColorSpace>(ColorSpaceModel::RGB);
    return s;
}
ns::Ref<ColorSpace> ColorSpace::deviceGray() {
    static auto s = std::make_shared<ColorSpace>(ColorSpaceModel::Monochrome);
    return s;
}
ns::Ref<ColorSpace> ColorSpace::pattern() {
    static auto s = std::make_shared<ColorSpace>(ColorSpaceModel::Pattern);
    return s;
}

std::size_t ColorSpace::numberOfComponents() const {
    switch (model_) {
        case ColorSpaceModel::RGB:
            return 3;
        case ColorSpaceModel::Monochrome:
            return 1;
        default:
            return 0;
    }
}

std::string ColorSpace::description() const {
    switch (model_) {
        case ColorSpaceModel::RGB:
            return "<ColorSpace: kCGColorSpaceDeviceRGB>";
        case ColorSpaceModel::Monochrome:
            return "<ColorSpace: kCGColorSpaceDeviceGray>";
        default:
            return "<ColorSpace: kCGColorSpacePattern>";
    }
}

ns::Ref<Color> Color::makeRGB(double r, double g, double b, double a) {
    return std::make_shared<Color>(ColorSpace::deviceRGB(), std::vector<double>{unit(r), unit(g), unit(b), unit(a)});
}

ns::Ref<Color> Color::makeGray(double white, double a) {
    return std::make_shared<Color>(ColorSpace::deviceGray(), std::vector<double>{unit(white), unit(a)});
}

// Null without an image. A tile side that is zero, negative or not finite falls back to the
// image's own size in pixels.
ns::Ref<Color> Color::makePattern(ns::Ref<Image> image, double tileWidth, double tileHeight) {
    if (!image) return nullptr;
    auto c = std::make_shared<Color>(ColorSpace::pattern(), std::vector<double>{});
    c->pattern_ = std::move(image);
    c->tileW_ = (std::isfinite(tileWidth) && tileWidth > 0) ? tileWidth : c->pattern_->width();
    c->tileH_ = (std::isfinite(tileHeight) && tileHeight > 0) ? tileHeight : c->pattern_->height();
    return c;
}

// Null and pattern colours come back as the same object, since they hold no alpha to replace. Grey
// {0.5, 1} with alpha 0.25 becomes a new {0.5, 0.25}.
ns::Ref<Color> Color::copyWithAlpha(const ns::Ref<Color>& c, double alpha) {
    if (!c || c->components_.empty()) return c;
    auto comps = c->components_;
    comps.back() = unit(alpha);
    return std::make_shared<Color>(c->space_, comps);
}

double Color::alpha() const { return components_.empty() ? 1.0 : components_.back(); }

void Color::getRGBA(double* r, double* g, double* b, double* a) const {
    double cr = 0, cg = 0, cb = 0, ca = 1;
    if (components_.size() == 4) {
        cr = components_[0], cg = components_[1], cb = components_[2], ca = components_[3];
    } else if (components_.size() == 2) {
        cr = cg = cb = components_[0];
        ca = components_[1];
    }
    // Callers may pass null for the parts they do not need.
    if (r) *r = cr;
    if (g) *g = cg;
    if (b) *b = cb;
    if (a) *a = ca;
}

bool Color::isEqual(const ns::Object& other) const {
    auto* o = dynamic_cast<const Color*>(&other);
    if (!o) return false;
    return o->space_ == space_ && o->components_ == components_ && o->pattern_ == pattern_;
}

// Leaves the pattern image out, which still lets equal colours hash alike; pattern colours all
// hash to their model number, 6.
std::size_t Color::hash() const {
    std::size_t h = static_cast<std::size_t>(space_->model());
    for (double v : components_) h = h * 31 + std::hash<double>()(v);
    return h;
}

std::string Color::description() const {
    std::string s = "<Color> [" + space_->description() + "] ( ";
    char buf[32];
    for (double v : components_) {
        std::snprintf(buf, sizeof buf, "%g ", v);
        s += buf;
    }
    return s + ")";
}

}  // namespace cg

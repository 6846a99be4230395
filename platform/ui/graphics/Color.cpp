/*
 * Wraps a cg::Color for the UI and passes it to the current graphics context as fill or stroke
 * colour. The factories choose between RGB, white-level and pattern colours, and the named colours
 * go through the first two. Reading components, comparing, hashing and printing all work on the
 * wrapped colour. A colour made from an image also keeps that image.
 */
#include "platform/ui/graphics/Color.h"

#include <cstdio>

#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

ns::Ref<Color> Color::colorWithRed(double r, double g, double b, double a) {
    return std::make_shared<Color>(cg::Color::makeRGB(r, g, b, a));
}
ns::Ref<Color> Color::colorWithWhite(double w, double a) { return std::make_shared<Color>(cg::Color::makeGray(w, a)); }

ns::Ref<Color> Color::colorWithPatternImage(const ns::Ref<Image>& image) {
    if (!image) return nullptr;
    cg::Size s = image->size();
    // The tile takes the size the UI image reports, not one read from the cg image.
    auto c = std::make_shared<Color>(cg::Color::makePattern(image->cgImage(), s.width, s.height));
    c->pattern_ = image;
    return c;
}

ns::Ref<Color> Color::colorWithCGColor(const ns::Ref<cg::Color>& color) {
    return color ? std::make_shared<Color>(color) : nullptr;
}

ns::Ref<Color> Color::blackColor() { return colorWithWhite(0, 1); }
ns::Ref<Color> Color::darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
ns::Ref<Color> Color::lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
ns::Ref<Color> Color::whiteColor() { return colorWithWhite(1, 1); }
ns::Ref<Color> Color::grayColor() { return colorWithWhite(0.5, 1); }
ns::Ref<Color> Color::redColor() { return colorWithRed(1, 0, 0, 1); }
ns::Ref<Color> Color::greenColor() { return colorWithRed(0, 1, 0, 1); }
ns::Ref<Color> Color::blueColor() { return colorWithRed(0, 0, 1, 1); }
ns::Ref<Color> Color::cyanColor() { return colorWithRed(0, 1, 1, 1); }
ns::Ref<Color> Color::yellowColor() { return colorWithRed(1, 1, 0, 1); }
ns::Ref<Color> Color::magentaColor() { return colorWithRed(1, 0, 1, 1); }
ns::Ref<Color> Color::orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
ns::Ref<Color> Color::purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
ns::Ref<Color> Color::brownColor() { return colorWithRed(0.6, 0.4, 0.2, 1); }
// Black with alpha 0, so getWhite answers 0 and 0.
ns::Ref<Color> Color::clearColor() { return colorWithWhite(0, 0); }

ns::Ref<Color> Color::colorWithAlphaComponent(double alpha) const {
    // A pattern colour keeps its cg colour as it is: the alpha is not applied, and the new object
    // has no patternImage().
    if (pattern_) return std::make_shared<Color>(cg_);
    return std::make_shared<Color>(cg::Color::copyWithAlpha(cg_, alpha));
}

bool Color::getRed(double* r, double* g, double* b, double* a) const {
    // Both tests are needed: a pattern that came in through colorWithCGColor has no pattern_, just
    // the image inside the cg colour. On false the outputs are left untouched.
    if (pattern_ || cg_->patternImage()) return false;
    cg_->getRGBA(r, g, b, a);
    return true;
}

bool Color::getWhite(double* w, double* a) const {
    // Goes by colour space, not by value: grayColor() answers 0.5 and 1, while an RGB colour of
    // equal parts answers false. Either output may be null.
    if (cg_->colorSpace()->model() != cg::ColorSpaceModel::Monochrome) return false;
    if (w) *w = cg_->components()[0];
    if (a) *a = cg_->components()[1];
    return true;
}

void Color::set() const {
    setFill();
    setStroke();
}
void Color::setFill() const {
    // Without a current context the call has no effect, and the colour is not remembered for a
    // later one.
    if (auto ctx = graphicsGetCurrentContext()) ctx->setFillColor(cg_);
}
void Color::setStroke() const {
    if (auto ctx = graphicsGetCurrentContext()) ctx->setStrokeColor(cg_);
}

// Objects of another type compare unequal. Equality and hash() both rest on the cg colour alone,
// and must stay so for the two to agree.
bool Color::isEqual(const ns::Object& other) const {
    auto* o = dynamic_cast<const Color*>(&other);
    return o && cg_->isEqual(*o->cg_);
}

std::size_t Color::hash() const { return cg_->hash(); }

std::string Color::description() const {
    if (cg_->patternImage()) return "UIPatternColor";
    std::string s =
        cg_->colorSpace()->model() == cg::ColorSpaceModel::RGB ? "UIDeviceRGBColorSpace" : "UIDeviceWhiteColorSpace";
    char buf[32];
    // Alpha is printed as the last component. %g drops trailing zeros and keeps six significant
    // digits: orangeColor() ends in " 1 0.5 0 1", darkGrayColor() in " 0.333333 1".
    for (double v : cg_->components()) {
        std::snprintf(buf, sizeof buf, " %g", v);
        s += buf;
    }
    return s;
}

}  // namespace ui

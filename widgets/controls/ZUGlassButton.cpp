/*
 * Lays a glass effect, two translucent gradients and a faint outline, over the background colour
 * that ZUButton paints. The layers are built once and then resized on each layout pass.
 * Separately, the presets feed three state colours to the base class and then set the shared title
 * style; the small variants run a full preset first and override parts of it afterwards.
 */
#include "widgets/controls/ZUGlassButton.h"

#include "platform/ui/Label.h"

namespace {

// Takes channels from 0 to 255 and scales them to 0 to 1, so 51 becomes 0.2; the result is opaque.
ns::Ref<ui::Color> rgb(int r, int g, int b) { return ui::Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1); }
ns::Ref<cg::Color> cgRGB(int r, int g, int b, double a) {
    return cg::Color::makeRGB(r / 255.0, g / 255.0, b / 255.0, a);
}

}  // namespace

// Red, green and blue from 0 to 255 for each state. The presets fill it by position, so the order
// of the fields matters.
struct ZUGlassButton::Preset {
    int normal[3], highlighted[3], disabled[3];
};

namespace {

constexpr int kLargeFont = 20, kSmallFont = 15;

}  // namespace

void ZUGlassButton::setupLayers() {
    layer()->setCornerRadius(8);
    layer()->setMasksToBounds(true);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(cgRGB(100, 103, 107, 1));
    // A second call replaces the glass rather than stacking another.
    for (auto* old : {static_cast<ui::Layer*>(gradientLayer1_.get()), static_cast<ui::Layer*>(gradientLayer2_.get()),
                      outlineLayer_.get()})
        if (old) old->removeFromSuperlayer();

    gradientLayer1_ = ui::GradientLayer::layer();
    gradientLayer1_->setColors({cg::Color::makeRGB(1, 1, 1, 0.45), cgRGB(255, 235, 255, 0.1)});
    gradientLayer2_ = ui::GradientLayer::layer();
    gradientLayer2_->setColors({cgRGB(205, 205, 205, 0), cgRGB(235, 215, 215, 0.2)});
    outlineLayer_ = ui::Layer::layer();
    outlineLayer_->setBorderColor(cg::Color::makeRGB(1, 1, 1, 1));
    outlineLayer_->setBorderWidth(1);
    outlineLayer_->setOpacity(0.2);
    // Indexes 0 to 2 put the glass beneath any sublayers already there, with the outline above
    // both gradients.
    layer()->insertSublayerAtIndex(gradientLayer1_, 0);
    layer()->insertSublayerAtIndex(gradientLayer2_, 1);
    layer()->insertSublayerAtIndex(outlineLayer_, 2);
    placeGlassLayers();
}

// The null tests let a layout pass come before setupLayers. At 100 x 40 the gradients cover 0 to
// 20 and 20 to 40; the outline runs from 1 to 41, so its bottom line falls outside the button and
// is cut off by the layer's mask.
void ZUGlassButton::placeGlassLayers() {
    const double w = frame().size.width, h = frame().size.height;
    if (gradientLayer1_) gradientLayer1_->setFrame(cg::makeRect(0, 0, w, h / 2));
    if (gradientLayer2_) gradientLayer2_->setFrame(cg::makeRect(0, h / 2, w, h / 2));
    if (outlineLayer_) outlineLayer_->setFrame(cg::makeRect(0, 1, w, h));
}

void ZUGlassButton::layoutSubviews() {
    ZUButton::layoutSubviews();
    // Sublayers don't follow the button's size by themselves; without this the glass would keep
    // the size it had when built.
    placeGlassLayers();
}

void ZUGlassButton::setupForStandardButtons() {
    setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    setTitleColor(rgb(205, 212, 220), ui::ControlStateDisabled);
    titleLabel()->setShadowOffset({0, -1});
    // Through the button too: it gives its title label the shadow colour of the state shown.
    setTitleShadowColor(rgb(192, 73, 84), ui::ControlStateNormal);
    titleLabel()->setShadowColor(rgb(192, 73, 84));
    titleLabel()->setFont(ui::Font::boldSystemFontOfSize(kLargeFont));
}

// All three colours are stored, but only the one for the present enabled state is painted at once.
// The title style comes last and resets the font to the large size.
void ZUGlassButton::applyPreset(const Preset& p) {
    setBackgroundColor(rgb(p.normal[0], p.normal[1], p.normal[2]), ui::ControlStateNormal);
    setBackgroundColor(rgb(p.highlighted[0], p.highlighted[1], p.highlighted[2]), ui::ControlStateHighlighted);
    setBackgroundColor(rgb(p.disabled[0], p.disabled[1], p.disabled[2]), ui::ControlStateDisabled);
    setupForStandardButtons();
}

// Must follow a preset, which would set the font back to 20. The corner radius is not part of a
// preset: a full-size preset applied later leaves it at 4, while setupLayers returns it to 8.
void ZUGlassButton::makeSmall() {
    titleLabel()->setFont(ui::Font::boldSystemFontOfSize(kSmallFont));
    layer()->setCornerRadius(4);
}

// Triples are normal, highlighted, disabled. Here disabled equals normal, so only the title colour
// tells the two apart.
void ZUGlassButton::setupAsGreenButton() { applyPreset({{24, 157, 22}, {9, 54, 14}, {24, 157, 22}}); }
void ZUGlassButton::setupAsRedButton() { applyPreset({{160, 1, 20}, {120, 0, 0}, {160, 1, 20}}); }
void ZUGlassButton::setupAsYellowButton() { applyPreset({{189, 100, 4}, {220, 172, 108}, {189, 100, 4}}); }
void ZUGlassButton::setupAsBlueButton() { applyPreset({{41, 172, 226}, {220, 172, 108}, {20, 90, 190}}); }
void ZUGlassButton::setupAsGrayButton() { applyPreset({{192, 192, 192}, {220, 172, 108}, {20, 90, 190}}); }

void ZUGlassButton::setupAsSmallGreenButton() {
    setupAsGreenButton();
    makeSmall();
}
void ZUGlassButton::setupAsSmallRedButton() {
    setupAsRedButton();
    makeSmall();
}
void ZUGlassButton::setupAsSmallYellowButton() {
    setupAsYellowButton();
    makeSmall();
}
void ZUGlassButton::setupAsSmallBlueButton() {
    setupAsBlueButton();
    makeSmall();
}
void ZUGlassButton::setupAsSmallGrayButton() {
    setupAsGrayButton();
    makeSmall();
}

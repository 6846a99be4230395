// A coloured button with a bordered glass look (two gradient halves and an inner outline over
// curved corners) and five colour presets in a large and a small size. Making the button does not
// build the glass: setupLayers does, putting all three layers into the button's layer (the gradients
// at the bottom, the outline above them, the title over everything). Main thread only.
#pragma once
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "widgets/controls/ZUButton.h"

class ZUGlassButton : public ZUButton {
  public:
    std::string className() const override { return "ZUGlassButton"; }

    void setupLayers();
    void layoutSubviews() override;

    void setupForStandardButtons();
    void setupAsGreenButton();
    void setupAsRedButton();
    void setupAsYellowButton();
    void setupAsBlueButton();
    void setupAsGrayButton();
    void setupAsSmallGreenButton();
    void setupAsSmallRedButton();
    void setupAsSmallYellowButton();
    void setupAsSmallBlueButton();
    void setupAsSmallGrayButton();

    const ns::Ref<ui::GradientLayer>& gradientLayer1() const { return gradientLayer1_; }
    const ns::Ref<ui::GradientLayer>& gradientLayer2() const { return gradientLayer2_; }
    const ns::Ref<ui::Layer>& outlineLayer() const { return outlineLayer_; }

  private:
    struct Preset;
    void applyPreset(const Preset& preset);
    void makeSmall();
    void placeGlassLayers();

    ns::Ref<ui::GradientLayer> gradientLayer1_;
    ns::Ref<ui::GradientLayer> gradientLayer2_;
    ns::Ref<ui::Layer> outlineLayer_;
};

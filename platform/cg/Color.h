// Colour spaces and colours: device RGB and grey components with alpha, and pattern colours that
// tile an image. Colours never change after they are made; any thread.
#pragma once

#include <vector>

#include "platform/ns/Object.h"

namespace cg {

class Image;

enum class ColorSpaceModel { Monochrome = 0, RGB = 1, Pattern = 6 };

class ColorSpace final : public ns::Object {
  public:
    static ns::Ref<ColorSpace> deviceRGB();
    static ns::Ref<ColorSpace> deviceGray();
    static ns::Ref<ColorSpace> pattern();
    ColorSpaceModel model() const { return model_; }
    /// Components without alpha (3 for RGB, 1 for grey, 0 for patterns).
    std::size_t numberOfComponents() const;
    std::string description() const override;

    explicit ColorSpace(ColorSpaceModel m) : model_(m) {}

  private:
    ColorSpaceModel model_;
};

class Color final : public ns::Object {
  public:
    /// Components are kept as given (drawing clamps them to 0..1); NaN becomes 0.
    static ns::Ref<Color> makeRGB(double r, double g, double b, double a);
    static ns::Ref<Color> makeGray(double white, double a);
    /// A colour that tiles `image`, each tile `tileWidth` by `tileHeight` in user units.
    static ns::Ref<Color> makePattern(ns::Ref<Image> image, double tileWidth, double tileHeight);
    static ns::Ref<Color> copyWithAlpha(const ns::Ref<Color>& c, double alpha);

    const ns::Ref<ColorSpace>& colorSpace() const { return space_; }
    /// The components followed by alpha (empty for a pattern).
    const std::vector<double>& components() const { return components_; }
    std::size_t numberOfComponents() const { return components_.size(); }
    double alpha() const;
    /// As red, green, blue, alpha (grey expands; a pattern gives opaque black).
    void getRGBA(double* r, double* g, double* b, double* a) const;
    const ns::Ref<Image>& patternImage() const { return pattern_; }
    double patternTileWidth() const { return tileW_; }
    double patternTileHeight() const { return tileH_; }

    bool isEqual(const ns::Object& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

    Color(ns::Ref<ColorSpace> space, std::vector<double> comps) : space_(std::move(space)), components_(comps) {}

  private:
    ns::Ref<ColorSpace> space_;
    std::vector<double> components_;
    ns::Ref<Image> pattern_;
    double tileW_ = 0, tileH_ = 0;
};

}  // namespace cg

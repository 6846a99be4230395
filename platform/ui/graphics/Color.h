// The UI's colour: device RGB or white-level colours, the named colours, and pattern colours that
// tile an image (window and view backgrounds). Colours never change; any thread.
#pragma once

#include "platform/cg/Color.h"

namespace ui {

class Image;

class Color final : public ns::Object {
  public:
    static ns::Ref<Color> colorWithRed(double red, double green, double blue, double alpha);
    static ns::Ref<Color> colorWithWhite(double white, double alpha);
    /// Nil for a nil image.
    static ns::Ref<Color> colorWithPatternImage(const ns::Ref<Image>& image);
    static ns::Ref<Color> colorWithCGColor(const ns::Ref<cg::Color>& color);

    static ns::Ref<Color> blackColor();
    static ns::Ref<Color> darkGrayColor();
    static ns::Ref<Color> lightGrayColor();
    static ns::Ref<Color> whiteColor();
    static ns::Ref<Color> grayColor();
    static ns::Ref<Color> redColor();
    static ns::Ref<Color> greenColor();
    static ns::Ref<Color> blueColor();
    static ns::Ref<Color> cyanColor();
    static ns::Ref<Color> yellowColor();
    static ns::Ref<Color> magentaColor();
    static ns::Ref<Color> orangeColor();
    static ns::Ref<Color> purpleColor();
    static ns::Ref<Color> brownColor();
    static ns::Ref<Color> clearColor();

    ns::Ref<Color> colorWithAlphaComponent(double alpha) const;
    const ns::Ref<cg::Color>& CGColor() const { return cg_; }
    /// False for pattern colours; white-level colours answer their grey as red, green and blue.
    bool getRed(double* red, double* green, double* blue, double* alpha) const;
    /// False unless the colour is a white level.
    bool getWhite(double* white, double* alpha) const;
    const ns::Ref<Image>& patternImage() const { return pattern_; }

    /// Fill and stroke colour (set), or one of them, of the current context.
    void set() const;
    void setFill() const;
    void setStroke() const;

    bool isEqual(const ns::Object& other) const override;
    std::size_t hash() const override;
    /// "UIDeviceRGBColorSpace 1 0 0 1", "UIDeviceWhiteColorSpace 0.5 1" as the platform prints them.
    std::string description() const override;

    explicit Color(ns::Ref<cg::Color> c) : cg_(std::move(c)) {}

  private:
    ns::Ref<cg::Color> cg_;
    ns::Ref<Image> pattern_;
};

}  // namespace ui

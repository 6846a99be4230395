// A button: a control that shows a title, an image and a background image chosen by its state
// (each falling back to the normal state's), in a title label and an image view laid out side by
// side in the middle of the content rectangle (bounds less the content insets), each moved by its
// own insets. Custom buttons start with a white title; rounded-rect buttons take the tint colour,
// faded while highlighted and grey when disabled. A disabled custom button with no look of its own for
// that state shows its normal pictures and title faded, so that it never looks pressable. Main thread
// only.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

enum class ButtonType {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5
};

class Button : public Control {
  public:
    std::string className() const override { return "UIButton"; }
    /// A button of the type with a zero frame.
    static ns::Ref<Button> buttonWithType(ButtonType type);
    void initWithFrame(const cg::Rect& frame) override;
    ButtonType buttonType() const { return type_; }

    // Per-state looks. A state with nothing set shows the normal state's. Nil (or nullopt) clears.
    void setTitle(const std::optional<std::string>& title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(const ns::Ref<Color>& color, unsigned state);
    ns::Ref<Color> titleColorForState(unsigned state) const;
    void setTitleShadowColor(const ns::Ref<Color>& color, unsigned state);
    ns::Ref<Color> titleShadowColorForState(unsigned state) const;
    void setImage(const ns::Ref<Image>& image, unsigned state);
    ns::Ref<Image> imageForState(unsigned state) const;
    void setBackgroundImage(const ns::Ref<Image>& image, unsigned state);
    ns::Ref<Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    ns::Ref<Color> currentTitleColor() const { return titleColorForState(state()); }
    ns::Ref<Image> currentImage() const { return imageForState(state()); }
    ns::Ref<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    /// Made on first use and kept as subviews; the label's font is the system font of 15 points.
    Label* titleLabel();
    ImageView* imageView();

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& i);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& i);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& i);

    /// Where the parts go for the current state within `bounds`.
    virtual cg::Rect contentRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect backgroundRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect titleRectForContentRect(const cg::Rect& content) const;
    virtual cg::Rect imageRectForContentRect(const cg::Rect& content) const;

    /// The image and title side by side plus the content insets.
    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    void drawRect(const cg::Rect& rect) override;
    void tintColorDidChange() override;

  protected:
    void controlStateDidChange() override;

  private:
    struct Looks {
        std::optional<std::string> title;
        ns::Ref<Color> titleColor, shadowColor;
        ns::Ref<Image> image, background;
    };
    template <class T>
    T lookFor(unsigned state, T Looks::*field) const;
    /// Whether the current state is disabled and borrows the field from a state that is not.
    template <class T>
    bool fadedWhenDisabled(T Looks::*field) const;
    cg::Size titleSize() const;
    cg::Size imageSize() const;
    void refresh();

    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, Looks> looks_;
    ns::Ref<Label> titleLabel_;
    ns::Ref<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

}  // namespace ui

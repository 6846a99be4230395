// The spinner: twelve spokes whose brightness runs round once a second while animating, in the
// style's size and colour (or a colour of its own). Hidden while stopped unless told otherwise. The
// turning is redrawn from a main-loop timer on ns::Clock. Main thread only.
#pragma once
#include "platform/ui/View.h"

namespace ns {
class Timer;
}

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
  public:
    std::string className() const override { return "UIActivityIndicatorView"; }
    /// Sized for the style (37 points square for the large one, 20 otherwise), stopped and hidden.
    static ns::Ref<ActivityIndicatorView> withStyle(ActivityIndicatorViewStyle style);
    ~ActivityIndicatorView() override;
    void initWithFrame(const cg::Rect& frame) override;

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
    /// The style's colour (white, or grey for the grey style) unless one was set; nil goes back to it.
    ns::Ref<Color> color() const;
    void setColor(const ns::Ref<Color>& c);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    /// Which of the twelve spokes is brightest now (0 when stopped).
    int currentStep() const;

    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(const cg::Rect& rect) override;

  private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
    ns::Ref<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double start_ = 0;
    ns::Ref<ns::Timer> timer_;
};

}  // namespace ui

// The overlay's full-screen backdrop under the box: mode 0 a radial darkening that leaves the middle
// clear, mode 1 a flat fill, other modes nothing. Drawn once per size or mode; frames composite it.
#pragma once
#include <string>

#include "platform/cg/Color.h"
#include "platform/cg/Gradient.h"
#include "platform/ui/View.h"

class ZMProgressHUDOverlayView : public ui::View {
  public:
    std::string className() const override { return "ZMProgressHUDOverlayView"; }
    void initWithFrame(const cg::Rect& frame) override;
    void initWithFrameOverlayMode(const cg::Rect& frame, int mode);

    int overlayMode() const { return overlayMode_; }
    void setOverlayMode(int mode);
    const ns::Ref<cg::Color>& overlayColor() const { return overlayColor_; }
    void setOverlayColor(const ns::Ref<cg::Color>& color);
    const ns::Ref<cg::Gradient>& gradient() const { return gradient_; }

    void drawRect(const cg::Rect& rect) override;

  private:
    void buildGradient();
    void drawRadialGradientInRect(const cg::Rect& rect);
    void drawLinearOverlayInRect(const cg::Rect& rect);

    int overlayMode_ = 0;
    ns::Ref<cg::Color> overlayColor_;
    ns::Ref<cg::Gradient> gradient_;
};

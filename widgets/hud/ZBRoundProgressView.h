// The round-progress HUD's determinate indicator: a pie (a white sector over a faint disc) or, when
// annular, a ring arc, growing clockwise from 12 o'clock. Main thread.
#pragma once
#include <string>

#include "platform/ui/View.h"

class ZBRoundProgressView : public ui::View {
  public:
    std::string className() const override { return "ZBRoundProgressView"; }
    /// 37 x 37 points.
    static ns::Ref<ZBRoundProgressView> make();
    void initWithFrame(const cg::Rect& frame) override;

    double progress() const { return progress_; }
    /// NaN counts as 0; values beyond 0-1 draw an empty or a full indicator.
    void setProgress(double p);
    bool isAnnular() const { return annular_; }
    void setAnnular(bool a);

    void drawRect(const cg::Rect& rect) override;

  private:
    double progress_ = 0;
    bool annular_ = false;
};

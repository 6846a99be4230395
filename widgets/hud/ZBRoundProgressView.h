// The round-progress HUD's determinate indicator: a pie (a white sector over a faint disc) or, when
// annular, a ring arc, growing clockwise from 12 o'clock. Main thread.
#pragma once
#include <string>

#include "platform/ui/View.h"

/// An indicator that shows a progress from 0 to 1. The round-progress HUD hands its progress to an
/// indicator that is one: its pie and ring, or a custom view of the caller's.
class ZBProgressIndicating {
  public:
    virtual ~ZBProgressIndicating() = default;
    virtual void setProgress(double p) = 0;
};

class ZBRoundProgressView : public ui::View, public ZBProgressIndicating {
  public:
    std::string className() const override { return "ZBRoundProgressView"; }
    /// 37 x 37 points.
    static ns::Ref<ZBRoundProgressView> make();
    void initWithFrame(const cg::Rect& frame) override;

    double progress() const { return progress_; }
    /// NaN counts as 0; values beyond 0-1 draw an empty or a full indicator.
    void setProgress(double p) override;
    bool isAnnular() const { return annular_; }
    void setAnnular(bool a);

    void drawRect(const cg::Rect& rect) override;

  private:
    double progress_ = 0;
    bool annular_ = false;
};

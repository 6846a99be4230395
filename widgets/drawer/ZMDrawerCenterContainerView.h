// The view that holds the drawer's centre controller's view. While a drawer is open it decides which
// touches still reach the centre (none, all, or the navigation bar only); a touch it declines falls
// through to the drawer controller's view, whose tap closes the drawer. Main thread only.
#pragma once
#include "platform/ui/View.h"

class ZMDrawerCenterContainerView : public ui::View {
  public:
    std::string className() const override { return "ZMDrawerCenterContainerView"; }

    int openSide() const { return openSide_; }
    void setOpenSide(int side) { openSide_ = side; }
    int centerInteractionMode() const { return centerInteractionMode_; }
    void setCenterInteractionMode(int mode) { centerInteractionMode_ = mode; }

    ui::View* hitTest(cg::Point p, ui::Event* event) override;
    /// The first navigation bar reached depth first below `view`; a bar is recognised only when the
    /// search reaches it with a subview left to visit, so a bar with no subviews is not found.
    static ui::View* navigationBarContainedWithinSubviewsOfView(ui::View* view);

  private:
    int openSide_ = 0;
    int centerInteractionMode_ = 0;
};

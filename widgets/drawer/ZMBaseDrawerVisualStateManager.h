// The process-wide chooser of each side's drawer look: 1 slide, 2 slide and scale, 3 swinging door,
// 4 parallax with factor 2, anything else the plain stretch. Made once with both sides at 4; a
// change takes effect at the next call of a block that asks the chooser afresh
// (applicationVisualStateBlock). Main thread only.
#pragma once
#include "widgets/drawer/ZMDrawerController.h"

class ZMBaseDrawerVisualStateManager {
  public:
    static ZMBaseDrawerVisualStateManager& sharedManager();

    int leftDrawerAnimationType() const { return leftDrawerAnimationType_; }
    void setLeftDrawerAnimationType(int t) { leftDrawerAnimationType_ = t; }
    int rightDrawerAnimationType() const { return rightDrawerAnimationType_; }
    void setRightDrawerAnimationType(int t) { rightDrawerAnimationType_ = t; }

    /// Side 1 reads the left type, any other side the right one.
    ZMDrawerControllerDrawerVisualStateBlock drawerVisualStateBlockForDrawerSide(int side) const;
    /// The drawer's look as the application sets it: the chooser's block for the side, asked on every call.
    static ZMDrawerControllerDrawerVisualStateBlock applicationVisualStateBlock();

    static void resetForTesting();

  private:
    int leftDrawerAnimationType_ = 4;
    int rightDrawerAnimationType_ = 4;
};

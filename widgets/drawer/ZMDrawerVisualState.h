// The looks a drawer can take while the centre moves: each is a block called with (drawer
// controller, side, percent visible) that sets the drawer view's layer transform (and, for slide
// and scale, its alpha). Percent 0 is hidden, 1 fully open, above 1 pulled past the width. Side 0
// changes nothing. Main thread only.
#pragma once
#include "widgets/drawer/ZMDrawerController.h"

class ZMDrawerVisualState {
  public:
    /// Grows from 90 % and slides in from 50 points toward the centre, fading in.
    static ZMDrawerControllerDrawerVisualStateBlock slideAndScaleVisualStateBlock();
    /// Moves exactly with the centre (parallax with factor 1).
    static ZMDrawerControllerDrawerVisualStateBlock slideVisualStateBlock();
    /// Swings open like a door hinged at its inner edge, seen in perspective.
    static ZMDrawerControllerDrawerVisualStateBlock swingingDoorVisualStateBlock();
    /// Starts 1/factor of its width out and moves at 1/factor of the centre's speed. A factor that is
    /// zero, negative or not a number is replaced by 1 with a log line.
    static ZMDrawerControllerDrawerVisualStateBlock parallaxVisualStateBlockWithParallaxFactor(double factor);
    /// Only the stretch past full width; the identity below it.
    static ZMDrawerControllerDrawerVisualStateBlock defaultVisualStateBlock();
};

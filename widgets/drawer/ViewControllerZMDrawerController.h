// What any controller inside a drawer can ask of it: the drawer container above it, and the frame
// its view takes when it is one of the drawers. Main thread only.
#pragma once
#include "platform/ui/ViewController.h"

class ZMDrawerController;

/// The first drawer controller among the controller's ancestors (starting at its parent), or null.
ZMDrawerController* zm_drawerController(const ui::ViewController& vc);
/// For the left drawer (or its navigation controller): the drawer's view bounds at the left width;
/// for the right one: at the right width against the right edge; otherwise the null rectangle.
cg::Rect zm_visibleDrawerFrame(const ui::ViewController& vc);

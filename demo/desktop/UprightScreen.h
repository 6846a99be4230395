// The screen as a person holding the device sees it: the interface's orientation (the status bar's)
// says which way is up, as on a phone's own screenshots. Shots and the desktop window show the screen
// upright; points given upright (a script's taps, the mouse) map to the screen's own points, in which
// touches travel. Main thread only.
#pragma once
#include "platform/cg/Geometry.h"
#include "platform/cg/Image.h"

namespace desktop {

/// The screen's size in upright points: its width and height swapped while the interface is landscape.
cg::Size uprightScreenSize();
/// An upright point in the screen's own points.
cg::Point screenPointFromUpright(cg::Point upright);
/// The screen (every visible window) drawn at `scale` pixels per point, turned upright.
ns::Ref<cg::Image> renderUprightScreen(double scale);

}  // namespace desktop

// The main screen's scale as the image classes see it: the screen's own (2 on this system) unless a
// test has set one. Any thread may read it.
#pragma once

namespace ui {

double mainScreenScale();
/// Tests set 1 to check the single-resolution paths.
void setMainScreenScaleForTesting(double scale);

}  // namespace ui

/*
 * Supplies the screen scale, with an atomic override that wins once a test stores a finite,
 * positive value; other values leave it unchanged.
 */
#include "platform/ui/graphics/ScreenScale.h"

#include <atomic>
#include <cmath>

#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
std::atomic<double> gOverride{0};  // 0: none
}

double mainScreenScale() {
    double o = gOverride.load();
    if (o > 0) return o;
    return Screen::mainScreen()->scale();
}

void setMainScreenScaleForTesting(double scale) {
    if (std::isfinite(scale) && scale > 0) gOverride.store(scale);
}

}  // namespace ui

#include "platform/ui/graphics/ScreenScale.h"

#include <atomic>
#include <cmath>

#if __has_include("platform/ui/system/Screen.h")
#include "platform/ui/system/Screen.h"
#define TD_HAVE_UI_SCREEN 1
#endif

namespace ui {

namespace {
std::atomic<double> gOverride{0};  // 0: none
}

double mainScreenScale() {
    double o = gOverride.load();
    if (o > 0) return o;
#ifdef TD_HAVE_UI_SCREEN
    return Screen::mainScreen()->scale();
#else
    return 2.0;  // this system's screen
#endif
}

void setMainScreenScaleForTesting(double scale) {
    if (std::isfinite(scale) && scale > 0) gOverride.store(scale);
}

}  // namespace ui

#include "platform/ui/graphics/ScreenScale.h"

#include <atomic>
#include <cmath>

namespace ui {

namespace {
std::atomic<double> gScale{2.0};
}

double mainScreenScale() { return gScale.load(); }

void setMainScreenScaleForTesting(double scale) {
    if (std::isfinite(scale) && scale > 0) gScale.store(scale);
}

}  // namespace ui

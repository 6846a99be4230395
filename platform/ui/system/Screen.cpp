/*
 * Works out the screen's sizes from the system facts on each call: pixels are points times the
 * scale, so 320 x 480 at scale 2 gives 640 x 960.
 */
#include "platform/ui/system/Screen.h"

#include "platform/ui/system/SystemFacts.h"

namespace ui {

ns::Ref<Screen> Screen::mainScreen() {
    static const ns::Ref<Screen> screen = std::make_shared<Screen>();
    return screen;
}

ScreenRect Screen::bounds() const { return {0, 0, {320, systemFacts().tallScreen ? 568.0 : 480.0}}; }

double Screen::scale() const { return systemFacts().scale; }

ScreenRect Screen::nativeBounds() const {
    ScreenRect b = bounds();
    const double s = scale();
    return {0, 0, {b.size.width * s, b.size.height * s}};
}

ScreenMode Screen::currentMode() const { return {nativeBounds().size}; }

}  // namespace ui

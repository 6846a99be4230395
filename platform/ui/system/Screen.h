// The main screen's geometry: bounds in points (320 x 480, or 320 x 568 for the tall screen),
// the scale (2) and the size in pixels. Fixed by the system facts; any thread may read it.
#pragma once

#include "platform/ns/Object.h"

namespace ui {

struct ScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
};

struct ScreenRect {
    double x = 0;
    double y = 0;
    ScreenSize size;
    bool operator==(const ScreenRect&) const = default;
};

/// A display mode: its size in pixels.
struct ScreenMode {
    ScreenSize size;
};

class Screen final : public ns::Object {
  public:
    static ns::Ref<Screen> mainScreen();

    /// In points, at the origin.
    ScreenRect bounds() const;
    double scale() const;
    /// The bounds in pixels.
    ScreenRect nativeBounds() const;
    ScreenMode currentMode() const;
};

}  // namespace ui

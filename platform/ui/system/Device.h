// The device the app runs on: its names, system version, idiom, the identifier for the app's
// vendor (kept in the user defaults, stable across launches) and its orientation. Values come from
// the system facts. Main thread, except the read-only facts, which any thread may read.
#pragma once

#include <string>

#include "platform/ns/Object.h"
#include "platform/ns/UUID.h"
#include "platform/ui/system/SystemFacts.h"

namespace ui {

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

class Device final : public ns::Object {
  public:
    static ns::Ref<Device> currentDevice();

    std::string name() const { return systemFacts().name; }
    std::string model() const { return systemFacts().model; }
    std::string localizedModel() const { return systemFacts().localizedModel; }
    std::string systemName() const { return systemFacts().systemName; }
    std::string systemVersion() const { return systemFacts().systemVersion; }
    UserInterfaceIdiom userInterfaceIdiom() const { return systemFacts().idiom; }
    bool isMultitaskingSupported() const { return systemFacts().multitaskingSupported; }

    /// Made on first use and kept in the user defaults, so it stays the same across launches.
    ns::Ref<ns::UUID> identifierForVendor() const;

    DeviceOrientation orientation() const;
    /// A turn of the device (the window, a script or a test): posts the change notification.
    void setOrientation(DeviceOrientation orientation);

  private:
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace ui

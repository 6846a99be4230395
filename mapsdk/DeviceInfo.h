// The SDK's device model, system and screen detection (class methods only; apart from the engine's own
// device facts). The platform name is the machine name of uname unless a test names one. Any thread.
#pragma once

#include <optional>
#include <string>

class DeviceInfo {
  public:
    /// The machine name ("iPhone3,1", "x86_64"...); nullopt when it cannot be read.
    static std::optional<std::string> platform();
    /// 1 simulator, 2-5 iPod generations, 6 iPhone, 7 iPhone 3G, 8 iPhone 3GS, 9 iPhone 4, 10 iPad, else 0.
    static int detectModel();
    /// From the device model, else the machine name: 1, 10, 2 for every iPod, 6, 7, 8, else 9.
    static int detectDevice();
    static bool isIPodTouch();
    static bool isEmulator();
    /// Also true when the platform cannot be read.
    static bool isOS4();
    static std::string returnDeviceName(bool fourthGeneration);
    /// System version at least 3.2 and a current screen mode of at least 640 x 960 pixels.
    static bool isRetinaScreen();
    /// The screen's current mode size in pixels; nullopt when there is no mode.
    static std::optional<std::pair<double, double>> currentModeSize();

    /// Tests: a platform name in place of uname's (nullopt: unreadable); reset with resetForTesting.
    static void setPlatformForTesting(std::optional<std::string> name);
    /// Tests: the screen has no current mode.
    static void setNoScreenModeForTesting(bool none);
    static void resetForTesting();
};

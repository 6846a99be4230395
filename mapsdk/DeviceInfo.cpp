/*
 * Answers questions about the device from the uname machine name, the model and version in the
 * system facts, and the main screen's current mode. Test overrides enter in platform and
 * currentModeSize, so detection built on those two follows them, while the model string and system
 * version are read past them. One mutex guards the overrides and is held just while they are read
 * or written.
 */
#include "mapsdk/DeviceInfo.h"

#include <sys/utsname.h>

#include <mutex>

#include "platform/ns/Coercion.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/system/Screen.h"
#include "platform/ui/system/SystemFacts.h"

namespace {

// What a test made the device report instead of the machine's own.
struct Overrides {
    // A flag of its own is needed because a nullopt platform is itself a valid override, meaning
    // that the name cannot be read.
    bool platformOverridden = false;
    std::optional<std::string> platform;
    bool noScreenMode = false;
};
std::mutex g_mutex;
Overrides g_overrides;

std::optional<std::string> machineName() {
    struct utsname u {};
    if (::uname(&u) != 0) return std::nullopt;
    return std::string(u.machine);
}

}  // namespace

std::optional<std::string> DeviceInfo::platform() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_overrides.platformOverridden) return g_overrides.platform;
    }
    return machineName();
}

int DeviceInfo::detectModel() {
    static const struct {
        const char* name;
        int code;
    } kModels[] = {{"iPhone1,1", 6}, {"iPhone1,2", 7}, {"iPhone2,1", 8}, {"iPhone3,1", 9}, {"iPod1,1", 2},
                   {"iPod2,1", 3},   {"iPod3,1", 4},   {"iPod4,1", 5},   {"iPad1,1", 10},  {"i386", 1}};
    auto p = platform();
    if (!p) return 0;
    // The match is on the whole name: "iPhone3,1" gives 9, while "iPhone3,2" is not in the table
    // and gives 0.
    for (const auto& m : kModels)
        if (*p == m.name) return m.code;
    return 0;
}

int DeviceInfo::detectDevice() {
    // The model string decides first, so a platform override has no effect when it names one of
    // these devices. With any other model, "iPhone2,1" gives 8, and an unreadable or unlisted name
    // gives 9.
    const std::string& model = ui::systemFacts().model;
    if (model == "iPhone Simulator") return 1;
    if (model == "iPad") return 10;
    if (model == "iPod Touch" || model == "iPod touch" || model == "iPod") return 2;
    auto p = platform();
    std::string machine = p.value_or("");
    if (machine == "iPhone1,1") return 6;
    if (machine == "iPhone1,2") return 7;
    if (machine == "iPhone2,1") return 8;
    return 9;
}

bool DeviceInfo::isIPodTouch() {
    int d = detectDevice();
    return d == 2 || d == 10;
}

bool DeviceInfo::isEmulator() { return detectModel() == 1; }

bool DeviceInfo::isOS4() {
    auto p = platform();
    if (!p) return true;
    return p->find("iPod4,") != std::string::npos || p->find("iPhone4,") != std::string::npos;
}

std::string DeviceInfo::returnDeviceName(bool fourthGeneration) {
    switch (detectDevice()) {
        case 1:
            return fourthGeneration ? "iPhone 4G" : "iPhone Simulator";
        case 2:
            return "iPod Touch";
        case 6:
            return "iPhone";
        case 7:
            return "iPhone 3G";
        default:
            return "Unknown";
    }
}

std::optional<std::pair<double, double>> DeviceInfo::currentModeSize() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_overrides.noScreenMode) return std::nullopt;
    }
    ui::ScreenMode mode = ui::Screen::mainScreen()->currentMode();
    return std::make_pair(mode.size.width, mode.size.height);
}

bool DeviceInfo::isRetinaScreen() {
    if (ns::floatValue(ui::systemFacts().systemVersion) < 3.2f) return false;
    auto size = currentModeSize();
    // The limits lie just under 640 and 960, so a size that comes out a fraction short still
    // passes. Both sides must pass: 640 x 900 fails on its height.
    return size && size->first >= 639.9 && size->second >= 959.9;
}

void DeviceInfo::setPlatformForTesting(std::optional<std::string> name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overrides.platformOverridden = true;
    g_overrides.platform = std::move(name);
}

void DeviceInfo::setNoScreenModeForTesting(bool none) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overrides.noScreenMode = none;
}

void DeviceInfo::resetForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overrides = {};
}

TD_RESET_HOOK("DeviceInfo", &DeviceInfo::resetForTesting);

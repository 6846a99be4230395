// The few calls the engine's platform layer makes into the phone platform: posting a notification,
// hopping to the main thread, and the app's screen and folder facts. An unset hook goes to the platform
// itself (default notification centre, main dispatch queue, app home, main bundle, main screen); tests
// install doubles. Set before any engine thread runs; read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/VLocationTypes.h"
#include "platform/ns/Dictionary.h"

namespace zazengine {

struct PlatformHooks {
    /// Posts a notification on the calling thread (no object). Unset: the default centre.
    std::function<void(const std::string& name, const ns::Ref<ns::Dictionary>& userInfo)> postNotification;
    /// Runs the function on the main thread without waiting (unset: the main dispatch queue).
    std::function<void(std::function<void()>)> performOnMainThread;
    /// The app's Documents and Caches folders, without a trailing "/". Unset: the app home's.
    std::function<std::string()> documentsPath;
    std::function<std::string()> cachesPath;
    /// The engine's temporary folder, without a trailing "/". Unset: the app home's tmp.
    std::function<std::string()> tempPath;
    std::function<std::string()> bundleIdentifier;
    /// Screen size in pixels and its scale (1 or 2). Unset: the main screen's.
    std::function<void(int& widthPixels, int& heightPixels, double& scale)> screenInfo;
    /// The mobile cell the device is on (cell id 0: none). Unset: this platform reports no cell.
    std::function<tagCellInfo()> cellSource;
    /// The visible Wi-Fi networks as one text (empty: none). Unset: this platform reports none.
    std::function<std::string()> wifiSource;
    /// The device's hardware address as "%02X:..:%02X" (nullopt: it has none). Unset: read from the
    /// network interfaces.
    std::function<std::optional<std::string>()> hardwareAddress;
};

/// The installed hooks (each may be unset).
std::shared_ptr<const PlatformHooks> VPlatformHooks();
void VSetPlatformHooks(PlatformHooks hooks);

/// Each through its hook, or the platform when the hook is unset.
void VPostNotification(const std::string& name, const ns::Ref<ns::Dictionary>& userInfo = nullptr);
void VPerformOnMainThread(std::function<void()> fn);
std::string VDocumentsFolder();
std::string VCachesFolder();
std::string VTempFolder();
std::string VBundleIdentifier();
void VScreenInfo(int& widthPixels, int& heightPixels, double& scale);

/// Engine diagnostics on stderr, one line each.
void VLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zazengine

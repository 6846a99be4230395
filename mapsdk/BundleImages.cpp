/*
 * Builds path strings into the SDK's resource bundle; both lookups find the bundle anew on each
 * call and pass a failed search on as nullopt.
 */
#include "mapsdk/BundleImages.h"

#include "mapsdk/DeviceInfo.h"
#include "platform/ns/Bundle.h"

namespace {

std::optional<std::string> bundleFolder() {
    auto main = ns::Bundle::mainBundle();
    if (!main) return std::nullopt;
    auto bundle = ns::Bundle::bundleWithPath(main->resourcePath() + "/zazmap.bundle");
    if (!bundle) return std::nullopt;
    return bundle->resourcePath() + "/";
}

}  // namespace

std::optional<std::string> BundleImagePath(const std::string& name) {
    if (name.empty()) return std::nullopt;
    auto folder = bundleFolder();
    if (!folder) return std::nullopt;
    return *folder + "images/" + name + (DeviceInfo::isRetinaScreen() ? "@2x.png" : ".png");
}

std::optional<std::string> BundleFilePath(const std::string& relative) {
    if (relative.empty()) return std::nullopt;
    auto folder = bundleFolder();
    if (!folder) return std::nullopt;
    return *folder + relative;
}

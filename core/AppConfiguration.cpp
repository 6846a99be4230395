#include "core/AppConfiguration.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ns/Bundle.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/String.h"

namespace {

std::mutex gMutex;
std::shared_ptr<const AppConfiguration> gShared;
// Reset configurations stay alive: readers may still hold a reference.
std::vector<std::shared_ptr<const AppConfiguration>> gRetired;
std::mutex gPathMutex;
std::optional<std::string> gConfigurationPath;

std::string text(const ns::Ref<ns::Dictionary>& d, const char* key) {
    if (!d) return "";
    if (auto s = ns::asString(d->objectForStringKey(key))) return *s;
    return "";
}

}  // namespace

void setConfigurationPath(std::optional<std::string> path) {
    std::lock_guard lock(gPathMutex);
    gConfigurationPath = std::move(path);
}

std::optional<std::string> configurationPath() {
    std::lock_guard lock(gPathMutex);
    return gConfigurationPath;
}

ns::Ref<ns::Dictionary> readBundleConfiguration() {
    std::optional<std::string> path;
    {
        std::lock_guard lock(gPathMutex);
        path = gConfigurationPath;
    }
    if (!path) path = ns::Bundle::mainBundle()->pathForResource("Configuration", "plist");
    if (!path) return nullptr;
    return ns::asRef<ns::Dictionary>(ns::PropertyList::readFile(*path));
}

AppConfiguration::AppConfiguration(const ns::Ref<ns::Dictionary>& c)
    : statisticsURL(text(c, "Statistics URL")),
      storeLookupURL(text(c, "Store Lookup URL")),
      defaultServerURL(text(c, "Default Server URL")),
      carrier(text(c, "Carrier")),
      appPageURL(text(c, "App Page URL")),
      reachabilityHost(text(c, "Reachability Host")),
      mapKey(text(c, "Map Key")),
      sinaAPIURL(text(c, "Sina API URL")),
      tencentAPIURL(text(c, "Tencent API URL")),
      macInterface(text(c, "MAC Interface")),
      mapRelay(text(c, "Map Relay")),
      mapImageURL(text(c, "Map Image URL")),
      mapServiceURL(text(c, "Map Service URL")),
      mapLocationURL(text(c, "Map Location URL")),
      mapSuggestionURL(text(c, "Map Suggestion URL")),
      mapAPIURL(text(c, "Map API URL")),
      mapOfflineURL(text(c, "Map Offline URL")),
      mapDownloadURL(text(c, "Map Download URL")),
      devicePosition(text(c, "Device Position")) {}

const AppConfiguration& AppConfiguration::shared() {
    std::lock_guard lock(gMutex);
    if (!gShared) gShared = std::make_shared<AppConfiguration>(readBundleConfiguration());
    return *gShared;
}

void AppConfiguration::resetForTesting() {
    std::lock_guard lock(gMutex);
    if (gShared) gRetired.push_back(std::move(gShared));
    gShared.reset();
}

std::shared_ptr<const AppConfiguration> AppConfiguration::exchangeShared(std::shared_ptr<const AppConfiguration> next) {
    std::lock_guard lock(gMutex);
    auto previous = std::move(gShared);
    if (previous) gRetired.push_back(previous);
    gShared = std::move(next);
    return previous;
}

TD_RESET_HOOK("AppConfiguration", &AppConfiguration::resetForTesting);

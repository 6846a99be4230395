/*
 * Loads the deployment's settings from a property list into one shared object with plain string
 * fields. The first call of shared() reads the file through readBundleConfiguration() and keeps
 * the result until a reset or an exchange replaces it. A path override has to be in place before
 * that first call, because a loaded configuration is not read again when the path changes. Two
 * mutexes guard the state: one the shared and retired objects, the other the path.
 */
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
        // Copies the path under the lock and releases it before the file is read, so
        // setConfigurationPath() never waits for file access.
        std::lock_guard lock(gPathMutex);
        path = gConfigurationPath;
    }
    if (!path) path = ns::Bundle::mainBundle()->pathForResource("Configuration", "plist");
    if (!path) return nullptr;
    return ns::asRef<ns::Dictionary>(ns::PropertyList::readFile(*path));
}

AppConfiguration::AppConfiguration(const ns::Ref<ns::Dictionary>& configuration) {
    const ns::Dictionary& c = configuration ? *configuration : *ns::Dictionary::dictionary();
    statisticsURL = c.stringForKey("Statistics URL");
    storeLookupURL = c.stringForKey("Store Lookup URL");
    defaultServerURL = c.stringForKey("Default Server URL");
    carrier = c.stringForKey("Carrier");
    appPageURL = c.stringForKey("App Page URL");
    reachabilityHost = c.stringForKey("Reachability Host");
    mapKey = c.stringForKey("Map Key");
    sinaAPIURL = c.stringForKey("Sina API URL");
    tencentAPIURL = c.stringForKey("Tencent API URL");
    macInterface = c.stringForKey("MAC Interface");
    mapRelay = c.stringForKey("Map Relay");
    mapImageURL = c.stringForKey("Map Image URL");
    mapServiceURL = c.stringForKey("Map Service URL");
    mapLocationURL = c.stringForKey("Map Location URL");
    mapSuggestionURL = c.stringForKey("Map Suggestion URL");
    mapAPIURL = c.stringForKey("Map API URL");
    mapOfflineURL = c.stringForKey("Map Offline URL");
    mapDownloadURL = c.stringForKey("Map Download URL");
    devicePosition = c.stringForKey("Device Position");
}

const AppConfiguration& AppConfiguration::shared() {
    // The lock is held through the load, so threads racing on first use get the same object. The
    // load takes gPathMutex inside gMutex; code holding gPathMutex must therefore not call
    // shared(), or the two could deadlock.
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
    // The retired list keeps its own share, so references from shared() stay valid even if the
    // caller drops the returned pointer. The result is null when nothing had been loaded yet.
    if (previous) gRetired.push_back(previous);
    gShared = std::move(next);
    return previous;
}

TD_RESET_HOOK("AppConfiguration", &AppConfiguration::resetForTesting);

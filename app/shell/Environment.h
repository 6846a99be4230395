// The app's surroundings in one object: its home, its "Configuration" (the file and what it says), the
// device's facts and position, where the map engine's requests go, and the caches kept in the home. The
// composition root makes one and installs it before anything reads them; a test fixture makes its own.
// The accessors the app's classes call (ns::homeDirectory, AppConfiguration::shared, ui::systemFacts, the
// map engine's configuration, the position source's configured fix, ZRDownloadCache::sharedCache,
// ZWImageCache::sharedImageCache) keep their names and answer from the installed environment. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/AppConfiguration.h"
#include "images/ZWImageCache.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "net/ZRDownloadCache.h"
#include "platform/cl/PositionSource.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/system/SystemFacts.h"

namespace shell {

class Environment {
  public:
    /// The environment of a prepared home and a checked "Configuration" read from configurationPath.
    Environment(std::string home, std::string configurationPath, const ns::Ref<ns::Dictionary>& configuration);
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    /// No longer current once gone.
    ~Environment();

    const std::string& home() const { return home_; }
    const std::string& configurationPath() const { return configurationPath_; }
    const ns::Ref<ns::Dictionary>& configuration() const { return configuration_; }
    const std::shared_ptr<const AppConfiguration>& settings() const { return settings_; }
    const ui::SystemFacts& systemFacts() const { return systemFacts_; }
    /// The map relay ("host:port") and map-image address, and the engine's other service addresses.
    const std::string& mapRelay() const { return settings_->mapRelay; }
    const std::string& mapImageURL() const { return settings_->mapImageURL; }
    const MapServiceHosts& mapServiceHosts() const { return mapServiceHosts_; }
    /// The "Device Position" the device's GPS reports; nullopt without a readable one.
    const std::optional<cl::PositionFix>& devicePosition() const { return devicePosition_; }
    /// The request cache and the web image cache, in the home's caches folder, each made on its first
    /// use. A cache lives while the environment or what took it holds it: a request keeps the cache it
    /// was made with, a disk write or lookup the cache it was queued on.
    std::shared_ptr<ZRDownloadCache> downloadCache() const;
    ns::Ref<ZWImageCache> imageCache() const;

    /// Makes this the current environment for good (the program's: it must outlive every reader). The
    /// request engine's default cache, when the request layer has set one, becomes this home's.
    void install() const;

    /// While it lives, the shared accessors answer from its environment; when it goes, they answer as
    /// before it came (the system facts excepted: they are fixed once read, and stay).
    class Current {
      public:
        explicit Current(const Environment& environment);
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;
        ~Current();

      private:
        const Environment* previousEnvironment_;
        std::string previousHome_;
        std::optional<std::string> previousConfigurationPath_;
        std::shared_ptr<const AppConfiguration> previousSettings_;
        std::string previousRelay_, previousMapImageURL_;
        MapServiceHosts previousServiceHosts_;
        std::optional<cl::PositionFix> previousPosition_;
        ZRDownloadCache::Source previousDownloadCache_;
        ZWImageCache::Source previousImageCache_;
        std::shared_ptr<ZRCacheDelegate> previousDefaultCache_;
    };

    /// The environment installed now, or null.
    static const Environment* current();

  private:
    struct Caches;

    std::string home_;
    std::string configurationPath_;
    ns::Ref<ns::Dictionary> configuration_;
    std::shared_ptr<const AppConfiguration> settings_;
    ui::SystemFacts systemFacts_;
    MapServiceHosts mapServiceHosts_;
    std::optional<cl::PositionFix> devicePosition_;
    // Shared with the accessors while installed, so that they never outlive it.
    std::shared_ptr<Caches> caches_;
};

}  // namespace shell

/*
 * Builds the app's surroundings from a home path and a configuration dictionary, then publishes
 * them through process-wide setters that the rest of the app reads. The constructor only derives
 * values and touches no global state; install() pushes them out in dependency order. Current wraps
 * install() for a limited scope, saving the global values first and putting them back in its
 * destructor. The caches sit in a shared block that the installed sources hold too, and are made
 * when first asked for.
 */
#include "app/shell/Environment.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "net/ZRHTTPRequest.h"
#include "platform/ns/AppHome.h"

namespace shell {

namespace {

// Not owned: the destructor clears it only when it points at the object going away.
const Environment* g_current = nullptr;

// "latitude longitude", as the "Device Position" key holds it.
std::optional<cl::PositionFix> parsePosition(const std::string& text) {
    double latitude = 0, longitude = 0;
    // Both numbers must parse: "31.2 121.5" gives latitude 31.2 and longitude 121.5, while "31.2"
    // alone or an empty text yields no fix. Text after the second number is ignored.
    if (std::sscanf(text.c_str(), "%lf %lf", &latitude, &longitude) != 2) return std::nullopt;
    cl::PositionFix fix;
    fix.coordinate = {latitude, longitude};
    return fix;
}

}  // namespace

// Made on first use: an environment that never loads anything leaves no cache folders in its home.
struct Environment::Caches {
    explicit Caches(std::string folder) : folder(std::move(folder)) {}

    std::shared_ptr<ZRDownloadCache> download() { return made(downloadCache, &ZRDownloadCache::cacheInFolder); }
    ns::Ref<ZWImageCache> image() { return made(imageCache, &ZWImageCache::cacheInFolder); }

    // The cache in `slot`, made in the folder (and the folder with it) the first time.
    template <typename Cache, typename Make>
    Cache made(Cache& slot, Make make) {
        // Held while the cache is being made, so two threads asking first at once still get the
        // same one. Both caches share this lock.
        std::lock_guard<std::mutex> g(lock);
        if (!slot) {
            ns::makePrivateFolder(folder);
            slot = make(folder);
        }
        return slot;
    }

    const std::string folder;
    std::mutex lock;
    std::shared_ptr<ZRDownloadCache> downloadCache;
    ns::Ref<ZWImageCache> imageCache;
};

// Members initialise in the header's order, so settings_ is ready before the hosts and position
// read it, and the caches path uses home_ because the parameter has been moved from.
Environment::Environment(std::string home, std::string configurationPath, const ns::Ref<ns::Dictionary>& configuration)
    : home_(std::move(home)),
      configurationPath_(std::move(configurationPath)),
      configuration_(configuration),
      settings_(std::make_shared<const AppConfiguration>(configuration)),
      systemFacts_(ui::SystemFacts::fromConfiguration(configuration)),
      mapServiceHosts_{settings_->mapServiceURL, settings_->mapLocationURL, settings_->mapSuggestionURL,
                       settings_->mapAPIURL,     settings_->mapOfflineURL,  settings_->mapDownloadURL},
      devicePosition_(parsePosition(settings_->devicePosition)),
      caches_(std::make_shared<Caches>(home_ + "/Library/Caches")) {}

Environment::~Environment() {
    if (g_current == this) g_current = nullptr;
}

const Environment* Environment::current() { return g_current; }

std::shared_ptr<ZRDownloadCache> Environment::downloadCache() const { return caches_->download(); }

ns::Ref<ZWImageCache> Environment::imageCache() const { return caches_->image(); }

void Environment::install() const {
    // The sandbox and the device facts first: everything after may read them.
    ns::setHomeDirectory(home());
    setConfigurationPath(configurationPath());
    AppConfiguration::exchangeShared(settings());
    ui::setSystemFacts(systemFacts());
    // The map engine learns where its requests go before anything starts it.
    SetMapEngineConfiguration(mapRelay(), mapImageURL());
    SetMapServiceHosts(mapServiceHosts());
    if (devicePosition()) cl::PositionSource::shared().setConfiguredFix(*devicePosition());
    // The caches answer from this home; what already took an earlier one keeps it.
    ZRDownloadCache::exchangeSharedSource([caches = caches_] { return caches->download(); });
    // The source captures the shared block, not this, so it stays valid even after the environment
    // is destroyed.
    ZWImageCache::exchangeSharedSource([caches = caches_] { return caches->image(); });
    if (ZRHTTPRequest::defaultCache()) ZRHTTPRequest::setDefaultCache(downloadCache());
    g_current = this;
}

// Exchanging with null or an empty source takes the old value out, leaving a gap that install()
// fills.
Environment::Current::Current(const Environment& environment)
    : previousEnvironment_(g_current),
      previousHome_(ns::homeDirectory()),
      previousConfigurationPath_(::configurationPath()),
      previousSettings_(AppConfiguration::exchangeShared(nullptr)),
      previousPosition_(cl::PositionSource::shared().configuredFix()),
      previousDownloadCache_(ZRDownloadCache::exchangeSharedSource({})),
      previousImageCache_(ZWImageCache::exchangeSharedSource({})),
      previousDefaultCache_(ZRHTTPRequest::defaultCache()) {
    int port = 0;
    GetMapEngineConfiguration(previousRelay_, port, previousMapImageURL_);
    // Host and port come back separately and are rejoined, "host" and 8080 as "host:8080", the
    // form the setter takes.
    previousRelay_ += ":" + std::to_string(port);
    previousServiceHosts_ = GetMapServiceHosts();

    // Last, since every earlier value must be saved before it is overwritten.
    environment.install();
}

Environment::Current::~Current() {
    // Nested scopes must end in reverse order of creation, and the earlier environment must still
    // be alive here, as its bare pointer becomes current again.
    g_current = previousEnvironment_;
    ZRHTTPRequest::setDefaultCache(std::move(previousDefaultCache_));
    ZWImageCache::exchangeSharedSource(std::move(previousImageCache_));
    ZRDownloadCache::exchangeSharedSource(std::move(previousDownloadCache_));
    cl::PositionSource::shared().setConfiguredFix(previousPosition_);
    SetMapServiceHosts(previousServiceHosts_);
    SetMapEngineConfiguration(previousRelay_, previousMapImageURL_);
    AppConfiguration::exchangeShared(std::move(previousSettings_));
    setConfigurationPath(previousConfigurationPath_);
    ns::setHomeDirectory(previousHome_);
}

}  // namespace shell

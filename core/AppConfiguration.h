// The addresses and names a deployment chooses beside the tenant values: the extra keys of the
// bundle's "Configuration" (statistics address, store-lookup prefix, built-in default server, carrier,
// app-page address, reachability host, map key, the two social API bases, the network interface for
// the hardware address). Read once from the main bundle, never copied into the user defaults.
// Immutable after loading: any thread may read.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"

class AppConfiguration {
  public:
    /// The shared configuration, read from the main bundle's "Configuration.plist" on first use.
    static const AppConfiguration& shared();
    /// Forgets the shared configuration; the next use reads the bundle again.
    static void resetForTesting();
    /// Makes `next` the shared configuration (the current environment's; nil: read the bundle on next use)
    /// and returns the one it replaces. Replaced configurations stay alive: readers may still hold one.
    static std::shared_ptr<const AppConfiguration> exchangeShared(std::shared_ptr<const AppConfiguration> next);

    /// Missing keys read as the empty string.
    explicit AppConfiguration(const ns::Ref<ns::Dictionary>& configuration);

    std::string statisticsURL;     // "Statistics URL": the statistics server; events go to "<it>/app/statevent.do"
    std::string storeLookupURL;    // "Store Lookup URL": prefix of the store lookup, e.g. ".../cn/lookup?id="
    std::string defaultServerURL;  // "Default Server URL": the server named when init gave none
    std::string carrier;           // "Carrier": the operator sent with the initialisation request
    std::string appPageURL;        // "App Page URL"
    std::string reachabilityHost;  // "Reachability Host"
    std::string mapKey;            // "Map Key"
    std::string sinaAPIURL;        // "Sina API URL"
    std::string tencentAPIURL;     // "Tencent API URL"
    std::string macInterface;      // "MAC Interface": the interface whose hardware address is sent
    std::string mapRelay;          // "Map Relay": "host:port" of the relay every map request goes through
    std::string mapImageURL;       // "Map Image URL": base address of the map-image service
    // The map engine's other services; empty ones keep the engine's defaults.
    std::string mapServiceURL;     // "Map Service URL": searches, routes, geocoding
    std::string mapLocationURL;    // "Map Location URL": location form posts
    std::string mapSuggestionURL;  // "Map Suggestion URL"
    std::string mapAPIURL;         // "Map API URL": reverse geocoding
    std::string mapOfflineURL;     // "Map Offline URL": offline task lists
    std::string mapDownloadURL;    // "Map Download URL": data files
    std::string devicePosition;    // "Device Position": "latitude longitude" the device's GPS reports
};

/// The "Configuration" property list: the file set by setConfigurationPath, else the main bundle's;
/// nil when it is missing or not a dictionary.
ns::Ref<ns::Dictionary> readBundleConfiguration();
/// Where the composition root found the "Configuration" (--config, or the demo's); nullopt for the
/// main bundle's. Set before anything reads the settings.
void setConfigurationPath(std::optional<std::string> path);
/// The path set by setConfigurationPath.
std::optional<std::string> configurationPath();

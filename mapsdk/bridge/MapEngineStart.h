// Building and tearing down the map engine: the global manager, the screen metrics, the folders, the
// code-page tables, the map app and its data folder. Main thread. The map manager is the only caller
// besides tests.
#pragma once

#include <string>

namespace zazengine {
class CVGlobalMan;
class CVWnd;
}  // namespace zazengine

/// Where the map engine's requests go: the relay ("host:port") and the map-image service's base address.
/// The composition root hands them over before the first engine start; malformed values are logged and
/// the defaults (127.0.0.1:80, no address) kept.
void SetMapEngineConfiguration(const std::string& relay, const std::string& mapImageUrl);

/// The other service addresses (searches and routes, location posts, suggestions, reverse geocoding,
/// offline lists, data files); an empty one keeps the engine's default.
struct MapServiceHosts {
    std::string service, location, web, api, offline, download;
};
void SetMapServiceHosts(const MapServiceHosts& hosts);
/// The service addresses as last handed over (an empty one: the engine's default).
MapServiceHosts GetMapServiceHosts();
/// The relay and map-image address as last handed over (the defaults before).
void GetMapEngineConfiguration(std::string& relayHost, int& relayPort, std::string& mapImageUrl);

/// The mobile cell and the Wi-Fi networks the device reports to the engine's location logic (this platform
/// has none of its own; the demo gives them). A cell id of 0 means no cell, an empty text no networks.
struct DeviceCell {
    int mcc = 0, mnc = 0, lac = 0, cellId = 0;
};
void SetDeviceNetworks(const DeviceCell& cell, const std::string& wifi);

/// The global manager, or null while no engine exists.
zazengine::CVGlobalMan* GetGlobalMan();
/// The global manager with its three member objects, bits per pixel 32; the notifier's delegate table.
int CreateGlobalMan();
/// Screen size and dpi into the engine's metrics record: 326 on a retina screen, else 163; the current
/// mode's size from system 3.2 on (0 x 0 without one), 320 x 480 below.
void InitScreenMetrics();
/// The Documents and Caches folders into the engine's folder buffers.
void InitFolderPaths();
/// The whole start: global manager, metrics, folders, code pages, the map app and its data folder, and
/// the map app's Init. 1.
int InitMapEngine();
/// The engine window a map view made: freed by the teardown (a window the caller put in the slot is not).
void AdoptEngineWindow(zazengine::CVWnd* window);
/// The teardown: waits out a running timer callback (turning the main run loop), frees the controls,
/// releases and frees the map app, then the global manager. Nothing without an engine.
void ReleaseMapEngine();

// "offline-maps": the SDK's offline map object on the running engine, with a small map view over the demo
// city (the package task lives in its map control). It lists the cities of getAllUpdateInfo (name, status,
// ratio, size), logs its delegate's messages, and has buttons that place a demo package in the Documents
// folder, scan and remove a city: what the SDK's offline map offers.
#pragma once

#include <functional>
#include <string>

namespace mapscenes {

/// What the scene needs from the program's fakes.
struct OfflineMapsSceneHooks {
    /// Copies a built package of the demo city into the folder; a line saying what was placed or why not.
    std::function<std::string(const std::string& documentsFolder)> placePackage;
};

void registerOfflineMapsScene(std::function<OfflineMapsSceneHooks()> hooks);

}  // namespace mapscenes

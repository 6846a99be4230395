// The tour: a built-in script per screen that opens it, lets it settle and takes its picture, so
// that one run writes one PNG for every screen the app has (today the registered scenes; the app's
// own screens join as they arrive). Also opening a named scene in a window of its own. Main thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "demo/desktop/ScriptRunner.h"
#include "platform/ui/Window.h"

namespace desktop {

/// Builds the named scene into a fresh window of the screen's size, made key and visible; nil with
/// one line in *error for a name nobody registered.
ns::Ref<ui::Window> openScene(const std::string& name, std::string* error);

struct TourStop {
    std::string scene;   // opened before the script runs (for an app stop: the stop's name)
    std::string script;  // ends with the stop's shot
    bool inApp = false;  // runs in the launched app, not in a scene's window
};

/// A stop in the launched app, registered by the composition root; app stops run after the scenes,
/// in the order added, one app for all of them, each starting where the one before left the app.
void addAppTourStop(std::string name, std::string script);
void clearAppTourStopsForTesting();

/// Every stop, in order: each registered scene by name, with its own tour steps when it has them,
/// then the app's stops.
std::vector<TourStop> tourStops();

/// Takes the tour: each stop's scene in turn, its script run with `options` (whose scriptName is
/// replaced by "tour:<scene>"); then, when there are app stops, `launchApp` (which returns what went
/// wrong, or an empty string) and the app stops. Stops at the first failing stop; result.shots lists
/// every picture.
RunResult runTour(const RunOptions& options, const std::function<std::string()>& launchApp = {});

}  // namespace desktop

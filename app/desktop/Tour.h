// The tour: a built-in script per screen that opens it, lets it settle and takes its picture, so
// that one run writes one PNG for every screen the app has (today the registered scenes; the app's
// own screens join as they arrive). Also opening a named scene in a window of its own. Main thread.
#pragma once
#include <string>
#include <vector>

#include "app/desktop/ScriptRunner.h"
#include "platform/ui/Window.h"

namespace desktop {

/// Builds the named scene into a fresh window of the screen's size, made key and visible; nil with
/// one line in *error for a name nobody registered.
ns::Ref<ui::Window> openScene(const std::string& name, std::string* error);

struct TourStop {
    std::string scene;   // opened before the script runs
    std::string script;  // ends with the stop's shot
};

/// Every stop, in order: each registered scene by name, with its own tour steps when it has them.
std::vector<TourStop> tourStops();

/// Takes the tour: each stop's scene in turn, its script run with `options` (whose scriptName is
/// replaced by "tour:<scene>"). Stops at the first failing stop; result.shots lists every picture.
RunResult runTour(const RunOptions& options);

}  // namespace desktop

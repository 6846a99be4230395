/*
 * Runs a list of stops one after another and folds their outcomes into one result. The stops come
 * from the scene registry and from a list of app stops kept here, and runTour iterates over a copy
 * of both, so an app stop added while it runs waits for the next tour. Each stop gets its window
 * or the launched app, then a script runner of its own; the first failure ends the loop.
 */
#include "demo/desktop/Tour.h"

#include "platform/ns/ResetHooks.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"

namespace desktop {

namespace {

// A scene's name as a file name: anything a shot's name cannot hold becomes '-'.
std::string shotNameFor(const std::string& scene) {
    std::string name;
    for (char c : scene) name += isShotName(std::string(1, c)) ? c : '-';
    // An empty name becomes "s", and a leading dot, which would hide the file on Unix, is pushed
    // behind an 's'. The cut to 100 bytes comes after this, so the added letter counts towards it.
    if (name.empty() || name[0] == '.') name.insert(name.begin(), 's');
    return name.substr(0, 100);
}

// Built on first call, so a stop can be added during static initialisation of another unit,
// whichever unit is initialised first.
std::vector<TourStop>& appStops() {
    static std::vector<TourStop> stops;
    return stops;
}

}  // namespace

void addAppTourStop(std::string name, std::string script) {
    appStops().push_back({std::move(name), std::move(script), true});
}

void clearAppTourStopsForTesting() { appStops().clear(); }

ns::Ref<ui::Window> openScene(const std::string& name, std::string* error) {
    const ui::Scene* scene = ui::SceneRegistry::find(name);
    if (!scene) {
        *error = "tradedir: no scene \"" + name + "\" (--scene list names them)";
        return nullptr;
    }
    auto b = ui::Screen::mainScreen()->bounds();
    auto window = ui::makeView<ui::Window>(cg::makeRect(b.x, b.y, b.size.width, b.size.height));
    window->setBackgroundColor(ui::Color::whiteColor());
    scene->build(*window);
    window->makeKeyAndVisible();
    return window;
}

std::vector<TourStop> tourStops() {
    std::vector<TourStop> stops;
    for (const auto& scene : ui::SceneRegistry::scenes()) {
        // A scene "x" without steps of its own gets "idle 10", then "shot x".
        std::string script = scene.tour.empty() ? "idle 10\nshot " + shotNameFor(scene.name) + "\n" : scene.tour;
        stops.push_back({scene.name, script});
    }
    stops.insert(stops.end(), appStops().begin(), appStops().end());
    return stops;
}

RunResult runTour(const RunOptions& options, const std::function<std::string()>& launchApp) {
    RunResult all;
    bool launched = false;
    for (const auto& stop : tourStops()) {
        std::string error;
        ns::Ref<ui::Window> window;
        if (!stop.inApp) {
            window = openScene(stop.scene, &error);
        } else if (!launched) {
            // Set before the call, so the app is launched for the first app stop only; later ones
            // find `error` empty and count as ready.
            launched = true;
            error = launchApp ? launchApp() : "tradedir: the tour has no app to launch";
        }
        RunOptions o = options;
        o.scriptName = "tour:" + stop.scene;
        // openScene signals failure with a null window, the launch with a text, hence the two
        // tests.
        const bool ready = stop.inApp ? error.empty() : bool(window);
        RunResult r = ready ? ScriptRunner(o).runText(stop.script) : RunResult{false, 0, error, {}, {}, {}};
        // Added before the failure check, so that a failing stop's pictures are kept too.
        all.shots.insert(all.shots.end(), r.shots.begin(), r.shots.end());
        // Every stop starts upright: a stop that turned the screen turns it back before the next opens.
        if (window && r.ok &&
            ui::Application::sharedApplication()->statusBarOrientation() != ui::InterfaceOrientation::Portrait)
            r = ScriptRunner(o).runText("rotate portrait\n");
        // Comes before the failure check, so a failing scene's window is hidden as well.
        if (window) window->setHidden(true);
        if (!r.ok) {
            all.ok = false;
            all.line = r.line;
            all.message = r.message;
            all.failureShot = r.failureShot;
            break;
        }
    }
    return all;
}

}  // namespace desktop

TD_RESET_HOOK("demo tour stops", &desktop::clearAppTourStopsForTesting);

// "map-engine": the map controller's layers and moves on the relay's generated tiles, reached as the app
// reaches them, through the map SDK's view: full window on the first merchant at level 15. A drag pans and
// flings, "+" and "−" zoom, three buttons switch street, satellite and traffic; the status line at the foot
// says what is shown, the level, and when the view is complete.

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"

namespace mapscenes {

namespace {

void buildMapEngine(ui::Window& window) {
    auto view = AddSceneMapView(window);
    if (!view) return;
    AddSceneMapControls(window, view);
    KeepSceneMapStatus(view, AddMapSceneStatusLine(window));
}

}  // namespace

void registerMapEngineScene() {
    ui::SceneRegistry::add("map-engine",
                           "the map controller on the relay's generated map, level 15 on the first merchant: drag to "
                           "pan and fling, + and − zoom, 街道, 卫星 and 路况 switch the layers",
                           buildMapEngine,
                           "wait-for \"街道 15 级 · 完整\" 30\nshot map-engine-street-15\n"
                           "tap \"+\"\nwait-for \"街道 16 级 · 完整\" 30\nshot map-engine-street-16\n"
                           "tap \"卫星\"\nwait-for \"卫星 16 级 · 完整\" 30\nshot map-engine-satellite-16\n"
                           "tap \"街道\"\ntap \"路况\"\nwait-for \"街道+路况 16 级 · 完整\" 30\n"
                           "shot map-engine-traffic-16\n");
}

}  // namespace mapscenes

// The map engine's demo scenes; the program registers them.
#pragma once

#include <functional>
#include <string>

#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "platform/cg/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

class ZAZMapView;

namespace mapscenes {

/// The first demo merchant in the tiles' map units (spherical Mercator).
zazengine::_VPoint FirstMerchantMapUnits();
/// The coordinate the SDK's map view takes to these map units, exactly.
ZAZCoordinate DemoCoordinate(zazengine::_VPoint units);
/// The first demo merchant in the SDK's coordinates.
ZAZCoordinate FirstMerchantCoordinate();
/// Map units of a longitude and latitude in the generated map's (and the relay's searches') frame.
zazengine::_VPoint DemoMapUnits(double longitude, double latitude);
/// A rounded button with a bold title of that size, on a light plate.
ns::Ref<ui::Button> MapSceneButton(const std::string& title, const cg::Rect& frame, double fontSize);
/// The scenes' route line: the polyline overlay drawn in the route blue at that width; nil for another overlay.
ns::Ref<ZAZOverlayView> MapSceneRouteView(const ns::Id& overlay, float lineWidth);
/// The grey status line at the foot of the window, added to it: over a map that reaches the foot, above the
/// map's logo and scale and on a light plate.
ns::Ref<ui::Label> AddMapSceneStatusLine(ui::Window& window, bool overMap = true);

/// "map-tiles": the SDK's map view on the generated map of the demo region, level 15 on the first merchant.
void registerMapScenes();
/// "map-engine": the map controller on the generated map; registered by registerMapScenes.
void registerMapEngineScene();
/// "map-search": the search control against the relay's answers; registered by registerMapScenes.
void registerMapSearchScene();

/// "map-view": the SDK's map view with its gestures; registered by registerMapScenes.
void registerMapViewScene();
/// Builds the "map-view" scene into the window; its map view, or nil without an engine.
ns::Ref<class ZAZMapView> BuildMapViewScene(ui::Window& window);
/// The scene's map view, full window, at level 15 on the first merchant, with an engine of its own when
/// the app has none (kept by a view added to the window, given in `keeper`). Nil without the engine.
ns::Ref<ZAZMapView> AddSceneMapView(ui::Window& window, ns::Ref<ui::View>* keeper = nullptr);
/// "+" and "−" at the right acting on the map view.
void AddSceneZoomButtons(ui::Window& window, const ns::Ref<ZAZMapView>& view);
/// The zoom buttons, and 街道, 卫星 and 路况 at the top left, acting on the map view.
void AddSceneMapControls(ui::Window& window, const ns::Ref<ZAZMapView>& view);
/// Keeps `label` saying SceneMapStatus of the map view while both live.
void KeepSceneMapStatus(const ns::Ref<ZAZMapView>& view, const ns::Ref<ui::Label>& label);
/// Calls `refresh` every `interval` seconds on the main loop while `line` lives (and while it answers
/// true): the timer goes with the line.
void RefreshWhileShown(ui::View& line, double interval, std::function<bool()> refresh);
/// What the map view shows ("街道+路况 15 级 · 完整"): complete once none of the map's requests and
/// replies is still going on.
std::string SceneMapStatus(const ZAZMapView& view);
/// "map-annotations": pins, callouts, a draggable pin, overlays and the device's position on the map view;
/// registered by registerMapScenes.
void registerMapAnnotationsScene();
/// How many pin views the "map-annotations" scene shown has made (reused ones not counted); -1 without it.
int MapAnnotationsSceneViewsMade();
/// "map-overlays": search results and the current fix over the map; registered by registerMapScenes.
void registerMapOverlaysScene();

}  // namespace mapscenes

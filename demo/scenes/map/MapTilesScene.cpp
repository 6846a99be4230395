// "map-tiles": the relay's generated tiles of the demo region in the SDK's map view, full window on the first
// merchant at level 15, with buttons that zoom in and out. The status line says the level and when the
// view is complete, so that the tour's picture is always the complete map.
#include <cmath>
#include <string>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"

namespace mapscenes {

namespace {

void buildMapTiles(ui::Window& window) {
    auto view = AddSceneMapView(window);
    if (!view) return;
    AddSceneZoomButtons(window, view);
    auto status = AddMapSceneStatusLine(window);
    // Above the map view's logo in the corner.
    status->setFrame(cg::rectOffset(status->frame(), 0, -24));
    KeepSceneMapStatus(view, status);
}

}  // namespace

zazengine::_VPoint FirstMerchantMapUnits() { return DemoMapUnits(120.155, 30.273); }

ZAZCoordinate DemoCoordinate(zazengine::_VPoint units) {
    // Halfway between the unit's two edges: the map view's projection, which cuts to whole units, lands on
    // the unit itself rather than the one before it.
    const ZAZCoordinate a = CoordinateForMapPoint(EnginePointToMapPoint(units));
    const ZAZCoordinate b = CoordinateForMapPoint(EnginePointToMapPoint({units.x + 1, units.y + 1}));
    return {(a.latitude + b.latitude) / 2, (a.longitude + b.longitude) / 2};
}

ZAZCoordinate FirstMerchantCoordinate() { return DemoCoordinate(FirstMerchantMapUnits()); }

zazengine::_VPoint DemoMapUnits(double longitude, double latitude) {
    constexpr double kPi = 3.14159265358979323846;
    return {int32_t(longitude * kPi / 180 * 6378137.0),
            int32_t(std::log(std::tan(kPi / 4 + latitude * kPi / 360)) * 6378137.0)};
}

ns::Ref<ui::Button> MapSceneButton(const std::string& title, const cg::Rect& frame, double fontSize) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    b->setFrame(frame);
    b->setTitle(title, ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(fontSize));
    // A light plate: the title stays readable over dark satellite pictures as over streets.
    b->setBackgroundColor(ui::Color::colorWithWhite(1, 0.85));
    b->layer()->setCornerRadius(6);
    return b;
}

ns::Ref<ZAZOverlayView> MapSceneRouteView(const ns::Id& overlay, float lineWidth) {
    auto view = ZAZPolylineView::viewWithOverlay(overlay);
    if (!view) return nullptr;
    view->setStrokeColor(ui::Color::colorWithRed(0x3D / 255.0, 0x6D / 255.0, 0xCC / 255.0, 1));
    view->setLineWidth(lineWidth);
    return view;
}

ns::Ref<ui::Label> AddMapSceneStatusLine(ui::Window& window, bool overMap) {
    const cg::Rect bounds = window.bounds();
    auto status =
        ui::makeView<ui::Label>(cg::makeRect(10, bounds.size.height - (overMap ? 58 : 34), bounds.size.width - 20, 24));
    if (overMap) status->setBackgroundColor(ui::Color::colorWithWhite(1, 0.7));
    status->setTextColor(ui::Color::darkGrayColor());
    status->setFont(ui::Font::systemFontOfSize(13));
    window.addSubview(status);
    return status;
}

void registerMapScenes() {
    ui::SceneRegistry::add("map-tiles",
                           "the generated map of the demo region from the relay's tiles in the SDK's map view, "
                           "level 15 on the first merchant; + and − zoom",
                           buildMapTiles,
                           "wait-for \"街道 15 级 · 完整\" 30\nshot map-tiles-15\n"
                           "tap \"+\"\nwait-for \"街道 16 级 · 完整\" 30\nshot map-tiles-16\n"
                           "tap \"−\"\nwait-for \"街道 15 级 · 完整\" 30\ntap \"−\"\n"
                           "wait-for \"街道 14 级 · 完整\" 30\nshot map-tiles-14\n");
    registerMapEngineScene();
    registerMapSearchScene();
    registerMapViewScene();
    registerMapOverlaysScene();
    registerMapAnnotationsScene();
}

}  // namespace mapscenes

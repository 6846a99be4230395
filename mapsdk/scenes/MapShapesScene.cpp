// "map-shapes": the "map-view" map (level 15 on the first merchant) with three overlays drawn by their
// views: a route along the city model's roads (Lakeside Road east, Market Avenue north, Silk Road east),
// a district west of the merchant with a courtyard cut out of it, and a dashed circle south-east of it.
// The overlays follow the map while it is dragged and pinched and are placed again after each frame.
#include <vector>

#include "engine/map/MapEntry.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "mapsdk/scenes/MapScenes.h"
#include "platform/ns/Number.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"

namespace mapscenes {

namespace {

// A place of the city model as a point of the flat map (the tiles' own projection).
ZAZFlatPoint cityPoint(double longitude, double latitude) {
    return EnginePointToMapPoint(DemoMapUnits(longitude, latitude));
}

std::vector<ZAZFlatPoint> cityPoints(std::initializer_list<std::pair<double, double>> places) {
    std::vector<ZAZFlatPoint> points;
    for (const auto& [lon, lat] : places) points.push_back(cityPoint(lon, lat));
    return points;
}

struct ShapesDelegate : ZAZMapViewDelegate, ns::Object {
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        if (auto view = ZAZPolylineView::viewWithOverlay(overlay)) {
            view->setStrokeColor(ui::Color::colorWithRed(0.16, 0.42, 0.95, 0.85));
            view->setLineWidth(6);
            return view;
        }
        if (auto view = ZAZPolygonView::viewWithOverlay(overlay)) {
            view->setFillColor(ui::Color::colorWithRed(0.95, 0.55, 0.1, 0.35));
            view->setStrokeColor(ui::Color::colorWithRed(0.85, 0.4, 0.05, 1));
            view->setLineWidth(2);
            return view;
        }
        if (auto view = ZAZCircleView::viewWithOverlay(overlay)) {
            view->setFillColor(ui::Color::colorWithRed(0.1, 0.65, 0.3, 0.2));
            view->setStrokeColor(ui::Color::colorWithRed(0.05, 0.45, 0.2, 1));
            view->setLineWidth(3);
            view->setLineDashPattern(
                ns::Array::withObjects({ns::Number::numberWithInt(8), ns::Number::numberWithInt(6)}));
            return view;
        }
        return nullptr;
    }
};

void buildMapShapes(ui::Window& window) {
    auto view = BuildMapViewScene(window);
    if (!view) return;
    auto delegate = std::make_shared<ShapesDelegate>();
    view->setAssociatedObject("shapes-delegate", delegate);  // the view keeps its delegate for the scene
    view->setDelegate(delegate);

    const auto route = cityPoints({{120.100, 30.275}, {120.172, 30.275}, {120.172, 30.290}, {120.300, 30.290}});
    const auto district = cityPoints({{120.137, 30.281}, {120.151, 30.281}, {120.151, 30.266}, {120.137, 30.266}});
    const auto courtyard = cityPoints({{120.141, 30.277}, {120.147, 30.277}, {120.147, 30.271}, {120.141, 30.271}});
    const ZAZFlatPoint centre = cityPoint(120.166, 30.262);
    const double radius = 900;  // map points: about 56 view points at level 15
    view->addOverlays({
        ZAZPolygon::polygonWithPoints(
            district.data(), district.size(),
            ns::Array::withObjects({ZAZPolygon::polygonWithPoints(courtyard.data(), courtyard.size())})),
        ZAZCircle::circleWithMapRect({{centre.x - radius, centre.y - radius}, {2 * radius, 2 * radius}}),
        ZAZPolyline::polylineWithPoints(route.data(), route.size()),
    });
}

}  // namespace

void registerMapShapesScene() {
    ui::SceneRegistry::add(
        "map-shapes",
        "a route along the city's roads, a district with a courtyard cut out and a dashed circle over the map "
        "view at level 15; drag and pinch them with the map",
        buildMapShapes,
        "wait-for \"街道 15 级 · 完整\" 10\nshot map-shapes-overlays\n"
        "drag 220 240 100 300 1\nidle 10\nwait-for \"街道 15 级 · 完整\" 10\nshot map-shapes-dragged\n");
}

}  // namespace mapscenes

// "map-overlays": search results and the user's position over the SDK's map view on the generated map,
// level 15 east of the first merchant. The scene's search object asks the relay for a driving route (drawn
// as a polyline, its third step marked by a green pin), then for a place search (a red pin a place); the map
// view shows the device's position. A tap on a pin names it (the map view's selection); "下一步" moves the
// route's step on. The status line says when everything is in; the line above it shows the current fix.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "mapsdk/ZAZSearch.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "mapsdk/ZAZShape.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/cl/Location.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"

namespace mapscenes {

namespace {

// The place search's city and keyword (the merchants' pins).
const char* const kCity = "杭州";
const char* const kKeyword = "公司";
// The step of the route marked first (the third).
constexpr size_t kFirstStep = 2;

// The step's marker: told apart from the places' pins by its colour.
class StepMarker : public ZAZPointAnnotation {};

template <class T>
ns::Ref<T> at(const ZAZList& l, size_t i) {
    return l && l->count() > i ? std::dynamic_pointer_cast<T>(l->objectAtIndex(i)) : nullptr;
}

// The scene's search object and the map view's and search's delegate; kept by the window through the view
// that keeps the scene's map manager.
class OverlaysScene : public ns::Object, public ZAZSearchDelegate, public ZAZMapViewDelegate {
  public:
    void start(const ns::Ref<ZAZMapView>& map, zazengine::_VPoint merchant) {
        mapView = map;
        search = ZAZSearch::create();
        if (!search) return;
        search->setDelegate(self());
        // The route from the first merchant to 3.6 km east of it.
        auto start = std::make_shared<ZAZPlanNode>(), end = std::make_shared<ZAZPlanNode>();
        start->setPt(DemoCoordinate(merchant));
        end->setPt(DemoCoordinate({merchant.x + 3600, merchant.y}));
        routeAsked = search->drivingSearch({}, start, {}, end);
        if (!routeAsked) placesAsked = search->poiSearchInCity(ZAZSearch::Text(kCity), ZAZSearch::Text(kKeyword), 0);
    }

    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override {
        auto plan = at<ZAZRoutePlan>(r ? r->plans() : nullptr, 0);
        auto road = plan ? at<ZAZRoute>(plan->routes(), 0) : nullptr;
        auto map = mapView.lock();
        if (error == 0 && road && map) {
            std::vector<ZAZFlatPoint> points;
            for (int i = 0; i < road->pointsCount(); ++i)
                if (const ZAZFlatPoint* part = road->getPoints(i))
                    points.insert(points.end(), part, part + road->getPointsNum(i));
            if (points.size() > 1) map->addOverlay(ZAZPolyline::polylineWithPoints(points.data(), points.size()));
            steps = road->steps();
            showStep();
        }
        routeShown = true;
        placesAsked = search->poiSearchInCity(ZAZSearch::Text(kCity), ZAZSearch::Text(kKeyword), 0);
        if (!placesAsked) placesShown = true;
    }

    void onGetPoiResult(const ZAZList& pages, int, int error) override {
        auto map = mapView.lock();
        auto page = at<ZAZPoiResult>(pages, 0);
        const ZAZList pois = page ? page->poiInfoList() : nullptr;
        std::vector<ns::Id> pins;
        for (size_t i = 0; error == 0 && pois && i < pois->count(); ++i)
            if (auto poi = at<ZAZPoiInfo>(pois, i)) {
                auto pin = std::make_shared<ZAZPointAnnotation>();
                pin->setCoordinate(poi->pt());
                pin->setTitle(poi->name() ? poi->name()->str() : std::string());
                pins.push_back(pin);
            }
        places = int(pins.size());
        if (map) map->addAnnotations(pins);
        placesShown = true;
    }

    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        return MapSceneRouteView(overlay, 3);
    }
    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override {
        if (dynamic_cast<ZAZUserLocation*>(annotation.get())) return nullptr;
        const bool step = dynamic_cast<StepMarker*>(annotation.get()) != nullptr;
        const std::string kind = step ? "step" : "place";
        auto view =
            std::dynamic_pointer_cast<ZAZPinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier(kind));
        if (view)
            view->setAnnotation(annotation);
        else
            view = ZAZPinAnnotationView::create(annotation, kind);
        view->setPinColor(step ? ZAZPinAnnotationColorGreen : ZAZPinAnnotationColorRed);
        return view;
    }
    void didSelectAnnotationView(ZAZMapView&, ZAZAnnotationView& v) override {
        const ZAZAnnotation* a = annotationOf(v.annotation());
        selected = a && a->title() ? *a->title() : std::string();
    }
    void didDeselectAnnotationView(ZAZMapView&, ZAZAnnotationView&) override { selected.clear(); }

    void nextStep() {
        ++step;
        showStep();
    }

    bool complete() const {
        auto map = mapView.lock();
        auto user = map ? map->userLocation() : nullptr;
        return routeShown && placesShown && user && user->location() &&
               !ns::Activity::isPending(ns::Activity::Pace::OnItsOwn);
    }

    std::string fixLine() const {
        auto map = mapView.lock();
        auto user = map ? map->userLocation() : nullptr;
        if (!user || !user->location()) return "位置 · 定位中";
        char text[128];
        std::snprintf(text, sizeof text, "位置 %.5f, %.5f ±%.0f 米", user->coordinate().latitude,
                      user->coordinate().longitude, user->location()->horizontalAccuracy());
        return text;
    }

    std::string status() const {
        const std::string s = selected.empty() ? "第" + std::to_string(step + 1) + "步 · 地点 " + std::to_string(places)
                                               : "选中 " + selected;
        return s + " · " + (complete() ? "完整" : "加载中");
    }

    ns::Ref<ZAZSearch> search;
    ns::Weak<ZAZMapView> mapView;

  private:
    // The marker on the current step, moved when the step moves; none past the last step.
    void showStep() {
        auto map = mapView.lock();
        if (!map) return;
        if (marker) map->removeAnnotation(marker);
        marker = nullptr;
        auto s = at<ZAZStep>(steps, step);
        if (!s) return;
        marker = std::make_shared<StepMarker>();
        marker->setCoordinate(s->pt());
        marker->setTitle(s->content() ? s->content()->str() : std::string());
        map->addAnnotation(marker);
    }

    ZAZList steps;
    ns::Ref<StepMarker> marker;
    size_t step = kFirstStep;
    int places = 0;
    bool routeAsked = false, placesAsked = false, routeShown = false, placesShown = false;
    std::string selected;
};

ns::Ref<ui::Label> sceneLine(ui::Window& window, double y) {
    auto line = ui::makeView<ui::Label>(cg::makeRect(10, y, window.bounds().size.width - 20, 20));
    line->setTextColor(ui::Color::darkGrayColor());
    line->setBackgroundColor(ui::Color::colorWithWhite(1, 0.7));
    line->setFont(ui::Font::systemFontOfSize(13));
    window.addSubview(line);
    return line;
}

void buildMapOverlays(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    ns::Ref<ui::View> keeper;
    auto view = AddSceneMapView(window, &keeper);
    if (!view) return;
    const zazengine::_VPoint merchant = FirstMerchantMapUnits();
    view->setCenterCoordinate(DemoCoordinate({merchant.x + 1400, merchant.y}));
    auto scene = std::make_shared<OverlaysScene>();
    keeper->setAssociatedObject("overlays", scene);
    view->setDelegate(scene);
    view->setShowsUserLocation(true);
    scene->start(view, merchant);

    // Above the map view's logo in the corner.
    auto fix = sceneLine(window, bounds.size.height - 70);
    auto status = sceneLine(window, bounds.size.height - 48);
    ns::Weak<OverlaysScene> weakScene = scene;
    ns::Weak<ui::Label> weakStatus = status, weakFix = fix;
    auto refresh = [weakScene, weakStatus, weakFix] {
        auto s = weakScene.lock();
        if (!s) return false;
        if (auto l = weakStatus.lock(); l && l->text() != s->status()) l->setText(s->status());
        if (auto l = weakFix.lock(); l && l->text() != s->fixLine()) l->setText(s->fixLine());
        return true;
    };
    refresh();
    RefreshWhileShown(*status, 0.05, refresh);
    auto next = MapSceneButton("下一步", cg::makeRect(bounds.size.width - 90, 30, 80, 36), 15);
    next->addTarget(nullptr, ns::Selector("nextStep"), ui::ControlEventTouchUpInside,
                    [weakScene](ui::Control&, ui::Event*) {
                        if (auto s = weakScene.lock()) s->nextStep();
                    });
    window.addSubview(next);
}

}  // namespace

void registerMapOverlaysScene() {
    ui::SceneRegistry::add(
        "map-overlays",
        "search results over the SDK's map view: a driving route with its third step marked, a pin a place "
        "of a place search and the device's position; tap a pin to name it, 下一步 moves the step on",
        buildMapOverlays,
        "wait-for \"第3步 · 地点 6 · 完整\" 30\nidle 10\nshot map-overlays-route\n"
        "tap \"下一步\"\nwait-for \"第4步 · 地点 6 · 完整\" 20\nidle 10\nshot map-overlays-next-step\n");
}

}  // namespace mapscenes

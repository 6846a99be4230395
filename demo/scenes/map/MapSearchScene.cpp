// "map-search": the map SDK's search object against the relay's search answers. Eight buttons run, from the
// first merchant, a place search, a nearby search, transit, driving and walking to the fifth merchant, a
// suggestion, a geocode of the third merchant's address and a reverse geocode at the second merchant; one
// line per search lists the answer's type, error code, count and first texts. Below, the SDK's map view on
// the generated map with the driving route drawn over it as a polyline. The status line counts the
// searches answered.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "mapsdk/ZAZSearch.h"
#include "mapsdk/ZAZSearchDelegate.h"
#include "mapsdk/ZAZShape.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"

namespace mapscenes {

namespace {

using Text = ZAZSearch::Text;

constexpr int kMapWidth = 640, kMapHeight = 440;

// The demo merchants in map units: the first, then 0.005 degrees east and 0.003 north each.
zazengine::_VPoint merchantUnits(int n) { return DemoMapUnits(120.155 + 0.005 * (n - 1), 30.273 + 0.003 * (n - 1)); }
ZAZCoordinate coordinate(zazengine::_VPoint units) { return DemoCoordinate(units); }
ZAZCoordinate merchant(int n) { return coordinate(merchantUnits(n)); }

ns::Ref<ZAZPlanNode> node(int n) {
    auto s = std::make_shared<ZAZPlanNode>();
    s->setPt(merchant(n));
    s->setName(ns::str("m" + std::to_string(n)));
    return s;
}

std::string str(const ZAZText& t) { return t ? t->str() : std::string(); }

template <class T>
ns::Ref<T> at(const ZAZList& l, size_t i) {
    return l && l->count() > i ? std::dynamic_pointer_cast<T>(l->objectAtIndex(i)) : nullptr;
}

// "N 条 · first、second" of a list of places.
std::string names(const ZAZList& pois) {
    const size_t n = pois ? pois->count() : 0;
    std::string out = std::to_string(n) + " 条";
    for (size_t i = 0; i < n && i < 2; ++i)
        if (auto poi = at<ZAZPoiInfo>(pois, i)) out += (i ? "、" : " · ") + str(poi->name());
    return out;
}

struct Search {
    const char* title;
    int type;  // the answer's type
    std::function<bool(ZAZSearch&)> run;
};

std::vector<Search> searches() {
    const zazengine::_VPoint m1 = merchantUnits(1);
    return {
        {"地点", 11, [](ZAZSearch& s) { return s.poiSearchInCity(Text("杭州"), Text("公司"), 0); }},
        {"周边", 21,
         [m1](ZAZSearch& s) {
             return s.poiSearchInbounds(Text("公司"), coordinate({m1.x - 800, m1.y - 800}),
                                        coordinate({m1.x + 800, m1.y + 800}), 0);
         }},
        {"公交", 14, [](ZAZSearch& s) { return s.transitSearch(Text("杭州"), node(1), node(5)); }},
        {"驾车", 20, [](ZAZSearch& s) { return s.drivingSearch({}, node(1), {}, node(5)); }},
        {"步行", 31, [](ZAZSearch& s) { return s.walkingSearch({}, node(1), {}, node(5)); }},
        {"联想", 506, [](ZAZSearch& s) { return s.suggestionSearch(Text("杭州")); }},
        {"地址", 35, [](ZAZSearch& s) { return s.geocode(Text("杭州市西湖区文三路3号"), Text("杭州市")); }},
        {"逆地址", 44, [](ZAZSearch& s) { return s.reverseGeocode(merchant(2)); }},
    };
}

// The scene's search object, map view and delegates; kept alive by the buttons that use it.
class SearchScene : public ns::Object, public ZAZSearchDelegate, public ZAZMapViewDelegate {
  public:
    void start(int i) {
        running = i;
        answeredNow = false;
        if (auto l = lines[size_t(i)].lock()) l->setText(std::string(list[size_t(i)].title) + " · 查询中");
        if (!search || !list[size_t(i)].run(*search)) return answer(list[size_t(i)].type, -1, "");
        // The answer comes over loopback within milliseconds of real time; waiting for it here lets scripted
        // runs, whose clock is the app's own, see it.
        ns::RunLoop::main()->runUntil([this] { return answeredNow; }, 5);
    }

    void onGetPoiResult(const ZAZList& pages, int type, int error) override {
        auto page = at<ZAZPoiResult>(pages, 0);
        // A failure comes without its type: the search asked stands for it.
        if (type == 0 && running >= 0) type = list[size_t(running)].type;
        answer(type, error, page ? names(page->poiInfoList()) : names(nullptr));
    }
    void onGetTransitRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override {
        const ZAZList plans = r ? r->plans() : nullptr;
        std::string out = std::to_string(plans ? plans->count() : 0) + " 个方案";
        if (auto plan = at<ZAZTransitRoutePlan>(plans, 0))
            if (auto line = at<ZAZLine>(plan->lines(), 0)) out += " · " + str(line->title());
        answer(14, error, out);
    }
    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { route(20, r, error); }
    void onGetWalkingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { route(31, r, error); }
    void onGetSuggestionResult(const ns::Ref<ZAZSuggestionResult>& r, int error) override {
        const ZAZList keys = r ? r->keyList() : nullptr;
        std::string out = std::to_string(keys ? keys->count() : 0) + " 条";
        if (keys && keys->count()) {
            // The city the suggestion lies in, then the suggestion.
            const ZAZList cities = r->cityList();
            const std::string* city = cities && cities->count() ? ns::asString(cities->firstObject()) : nullptr;
            const std::string* key = ns::asString(keys->firstObject());
            out += " · " + (city ? *city : std::string()) + (key ? *key : std::string());
        }
        answer(506, error, out);
    }
    void onGetAddrResult(const ns::Ref<ZAZAddrInfo>& r, int error) override {
        if (list[size_t(std::max(running, 0))].type == 44) return answer(44, error, names(r ? r->poiList() : nullptr));
        std::string out;
        if (r) {
            char pt[64];
            std::snprintf(pt, sizeof pt, "(%.4f, %.4f)", r->geoPt().latitude, r->geoPt().longitude);
            out = pt;
        }
        answer(35, error, out);
    }

    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        return MapSceneRouteView(overlay, 2.5f);
    }

    ns::Ref<ZAZMapManager> manager;
    ns::Ref<ZAZSearch> search;
    std::vector<Search> list = searches();
    std::vector<ns::Weak<ui::Label>> lines;
    ns::Weak<ui::Label> status;
    ns::Weak<ZAZMapView> mapView;
    int running = -1;
    bool answeredNow = false;
    std::vector<bool> answered = std::vector<bool>(list.size(), false);

  private:
    void route(int type, const ns::Ref<ZAZPlanResult>& r, int error) {
        auto plan = at<ZAZRoutePlan>(r ? r->plans() : nullptr, 0);
        auto road = plan ? at<ZAZRoute>(plan->routes(), 0) : nullptr;
        std::string out = std::to_string(road ? road->pointsCount() : 0) + " 段 · " +
                          std::to_string(plan ? plan->distance() : 0) + " 米";
        if (type == 20 && error == 0 && road) drawRoute(*road);
        answer(type, error, out);
    }

    void drawRoute(const ZAZRoute& road) {
        auto map = mapView.lock();
        if (!map) return;
        std::vector<ZAZFlatPoint> points;
        for (int i = 0; i < road.pointsCount(); ++i)
            if (const ZAZFlatPoint* part = road.getPoints(i))
                points.insert(points.end(), part, part + road.getPointsNum(i));
        if (points.size() > 1) map->addOverlay(ZAZPolyline::polylineWithPoints(points.data(), points.size()));
    }

    void answer(int type, int error, const std::string& details) {
        answeredNow = true;
        if (running < 0) return;
        const Search& s = list[size_t(running)];
        std::string text = std::string(s.title) + " · " + std::to_string(type) + "/" + std::to_string(error);
        if (error == 0 && !details.empty()) text += " · " + details;
        if (auto l = lines[size_t(running)].lock()) l->setText(text);
        answered[size_t(running)] = true;
        const auto n = std::count(answered.begin(), answered.end(), true);
        if (auto st = status.lock()) st->setText("已答 " + std::to_string(n) + "/" + std::to_string(list.size()));
        running = -1;
    }
};

void buildMapSearch(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    auto scene = std::make_shared<SearchScene>();
    if (ZAZMapManager::liveCount() == 0) {
        scene->manager = ZAZMapManager::create();
        scene->manager->start("demo-map-key", nullptr);
    }
    scene->search = ZAZSearch::create();
    if (scene->search) scene->search->setDelegate(scene->self());
    const double buttonWidth = (bounds.size.width - 20 - 3 * 6) / 4;
    for (size_t i = 0; i < scene->list.size(); ++i) {
        auto b = MapSceneButton(
            scene->list[i].title,
            cg::makeRect(10 + double(i % 4) * (buttonWidth + 6), 24 + double(i / 4) * 38, buttonWidth, 32), 14);
        b->addTarget(nullptr, ns::Selector("search"), ui::ControlEventTouchUpInside,
                     [scene, i](ui::Control&, ui::Event*) { scene->start(int(i)); });
        window.addSubview(b);
    }
    for (size_t i = 0; i < scene->list.size(); ++i) {
        auto l = ui::makeView<ui::Label>(cg::makeRect(10, 104 + double(i) * 16, bounds.size.width - 20, 16));
        l->setFont(ui::Font::systemFontOfSize(11));
        l->setText(std::string(scene->list[i].title) + " · 未查询");
        window.addSubview(l);
        scene->lines.push_back(l);
    }
    const double mapTop = 104 + double(scene->list.size()) * 16 + 6;
    // Halfway between the first and the fifth merchant, so that the route fits the frame.
    const zazengine::_VPoint a = merchantUnits(1), b = merchantUnits(5);
    if (auto map = ZAZMapView::create(
            cg::makeRect(0, mapTop, bounds.size.width, bounds.size.width * kMapHeight / kMapWidth))) {
        window.addSubview(map);
        map->setDelegate(ns::Weak<ZAZMapViewDelegate>(std::shared_ptr<ZAZMapViewDelegate>(scene, scene.get())));
        map->setCenterCoordinate(coordinate({(a.x + b.x) / 2, (a.y + b.y) / 2}));
        map->setZoomLevel(15);
        scene->mapView = map;
    }
    auto status = AddMapSceneStatusLine(window);
    status->setText("已答 0/" + std::to_string(scene->list.size()));
    scene->status = status;
}

}  // namespace

void registerMapSearchScene() {
    std::string tour = "wait-for \"已答 0/8\" 30\n";
    for (int i = 0; i < 8; ++i) {
        static const char* titles[] = {"地点", "周边", "公交", "驾车", "步行", "联想", "地址", "逆地址"};
        tour += std::string("tap \"") + titles[i] + "\"\nwait-for \"已答 " + std::to_string(i + 1) + "/8\" 30\n";
    }
    // The map below loads in real time beside the searches.
    tour += "idle 10\nshot map-search-answers\n";
    ui::SceneRegistry::add("map-search",
                           "the SDK's search object against the relay: place, nearby, transit, driving, walking, "
                           "suggestion, geocode and reverse geocode from the first merchant, each answer's type, "
                           "error code, count and first texts, and the driving route drawn on the map",
                           buildMapSearch, tour);
}

}  // namespace mapscenes

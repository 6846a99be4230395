// "map-search": the search control against the relay's search answers. Eight buttons run, from the first
// merchant, a place search, a nearby search, transit, driving and walking to the fifth merchant, a
// suggestion, a geocode of the third merchant's address and a reverse geocode at the second merchant; one
// line per search lists the answer's type, status, count and first texts. Below, the generated map with
// the driving route's links drawn from its record. The status line counts the searches answered.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/map/MapSceneEngine.h"
#include "demo/scenes/map/MapScenes.h"
#include "engine/base/VCodePage.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/draw/CVGdiObject.h"
#include "engine/services/CSearchControl.h"
#include "mapsdk/VazadMapView.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"

namespace mapscenes {

namespace {

constexpr int kMapWidth = 640, kMapHeight = 440;
constexpr uint32_t kRouteColour = 0xFF3D6DCC;

// The demo merchants in map units: the first, then 0.005 degrees east and 0.003 north each.
_VPoint merchant(int n) {
    constexpr double kPi = 3.14159265358979323846, kR = 6378137.0;
    const double lon = 120.155 + 0.005 * (n - 1), lat = 30.273 + 0.003 * (n - 1);
    return {int32_t(lon * kPi / 180 * kR), int32_t(std::log(std::tan(kPi / 4 + lat * kPi / 360)) * kR)};
}

std::string utf8(const CVString& s) { return EngineTextUtf8(s); }

// The records keep the service's texts in GBK.
std::string fromGbk(const char* gbk) {
    int n = VMultiByteToWideChar(kCodePageGbk, gbk, int(std::strlen(gbk)), nullptr);
    std::u16string wide(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) VMultiByteToWideChar(kCodePageGbk, gbk, int(std::strlen(gbk)), wide.data());
    return utf8(CVString(wide.c_str()));
}

tag_SearchNode node(int n) {
    tag_SearchNode s;
    s.kind = 1;
    s.x = merchant(n).x;
    s.y = merchant(n).y;
    std::snprintf(s.name, sizeof s.name, "m%d", n);
    return s;
}

struct Search {
    const char* title;
    int type;  // the answer it waits for
    std::function<int(CSearchControl&)> run;
};

std::vector<Search> searches() {
    const _VPoint m1 = merchant(1), m2 = merchant(2);
    return {
        {"地点", 11, [](CSearchControl& s) { return s.PoiSearchInCity(CVString(u"公司"), 179, 0); }},
        {"周边", 21,
         [m1](CSearchControl& s) {
             return s.PoiSearchInBounds(CVString(u"公司"), m1.x - 800, m1.y - 800, m1.x + 800, m1.y + 800, 0);
         }},
        {"公交", 14, [](CSearchControl& s) { return s.TransitSearch(179, node(1), node(5), 0); }},
        {"驾车", 20, [](CSearchControl& s) { return s.DrivingSearch(179, node(1), node(5), 0); }},
        {"步行", 31, [](CSearchControl& s) { return s.WalkingSearch(179, node(1), node(5)); }},
        {"联想", 506, [](CSearchControl& s) { return s.SuggestionSearch(CVString(u"杭州"), 0, 179); }},
        {"地址", 35,
         [](CSearchControl& s) { return s.Geocode(CVString(u"杭州市西湖区文三路3号"), 179, CVString(u"杭州市")); }},
        {"逆地址", 44, [m2](CSearchControl& s) { return s.ReverseGeocode(m2.x, m2.y); }},
    };
}

// The answer's count and first texts.
std::string describe(CSearchControl& search, int type) {
    void* r = search.GetResult(type);
    if (!r) return "无结果";
    auto names = [](const CVArray<tag_PoiInfo>& pois) {
        std::string out = std::to_string(pois.GetSize()) + " 条";
        for (int i = 0; i < pois.GetSize() && i < 2; ++i) out += (i ? "、" : " · ") + fromGbk(pois[i].name);
        return out;
    };
    switch (type) {
        case 11:
        case 21:
        case 44:
            return names(static_cast<tag_PoiSearchRst*>(r)->pois);
        case 14: {
            auto* t = static_cast<tag_BusRouteRst*>(r);
            std::string out = std::to_string(t->plans.GetSize()) + " 个方案";
            if (t->plans.GetSize() > 0 && t->plans[0].rides.GetSize() > 0 && t->plans[0].rides[0].GetSize() > 0)
                out += " · " + fromGbk(t->plans[0].rides[0][0].name);
            return out;
        }
        case 20:
        case 31: {
            auto* c = static_cast<tag_CarRouteRst*>(r);
            return std::to_string(c->route.links.GetSize()) + " 段 · " + std::to_string(c->route.distance) + " 米";
        }
        case 506: {
            auto* s = static_cast<tag_SuggestionResult*>(r);
            std::string out = std::to_string(s->suggestions.GetSize()) + " 条";
            if (s->suggestions.GetSize() > 0) out += " · " + utf8(s->prefixes[0]) + utf8(s->suggestions[0]);
            return out;
        }
        case 35: {
            auto* g = static_cast<tag_GeocodeRst*>(r);
            return "(" + std::to_string(g->x / 100) + ", " + std::to_string(g->y / 100) + ")";
        }
        default:
            return "";
    }
}

struct SearchScene {
    std::shared_ptr<MapEngine> engine;
    CEnvInfo env;
    CEnvInfo* previousEnv = nullptr;
    CUrlTranslater urls;
    CSearchControl search;
    std::vector<Search> list = searches();
    std::vector<ns::Weak<ui::Label>> lines;
    ns::Weak<ui::Label> status;
    ns::Weak<VazadMapView> mapView;
    int running = -1;
    std::vector<bool> answered = std::vector<bool>(list.size(), false);
    std::vector<_VPoint> route;  // the driving route's points, hundredths of map units
    CVBitmap bitmap;
    CVDC dc;

    SearchScene() {
        // Halfway between the first and the fifth merchant, so that the route fits the frame.
        const _VPoint a = merchant(1), b = merchant(5);
        engine = std::make_shared<MapEngine>(kMapWidth, kMapHeight, 15, _VPoint{(a.x + b.x) / 2, (a.y + b.y) / 2});
        if (engine->man && !engine->man->m_pEnvInfo) {
            // The addresses' common parameters need the device facts.
            env.m_strVersion1 = "Phone5,2";
            env.m_strAppId = "com.example.tradedir";
            engine->man->m_pEnvInfo = &env;
        }
        UrlHosts hosts;
        const MapServiceHosts given = GetMapServiceHosts();
        auto use = [](CVString& slot, const std::string& value) {
            if (!value.empty()) slot = CVString(value.c_str());
        };
        use(hosts.service, given.service);
        use(hosts.web, given.web);
        use(hosts.api, given.api);
        urls.SetHosts(hosts);
        std::string relay, image;
        int port = 80;
        GetMapEngineConfiguration(relay, port, image);
        search.Manager().SetRelayOfBoth(relay.c_str(), port);
        search.Init(&urls, &engine->sockets);
        engine->otherData = [this](uint32_t msg, uint32_t w, int32_t l) {
            if (w == 0 || w == 3) search.OnDataMessage(msg, w, l);
        };
        engine->otherUi = [this](uint32_t msg, uint32_t w, int32_t l) {
            if (msg == CSearchControl::kMsgSearchResult) answer(int(w), int(l));
        };
        bitmap.CreateBitmap(CVSize(kMapWidth, kMapHeight));
        dc.CreateDC();
        if (tagVBitmap* old = dc.SelectBitmap(bitmap.GetHandle())) DeleteBitmap(old);
    }
    ~SearchScene() {
        search.Manager().CityClient().UnInit();
        search.Manager().UnInit();
        if (engine->man && engine->man->m_pEnvInfo == &env) engine->man->m_pEnvInfo = nullptr;
        dc.SelectBitmap(nullptr);
    }

    void start(int i) {
        running = i;
        if (auto l = lines[size_t(i)].lock()) l->setText(std::string(list[size_t(i)].title) + " · 查询中");
        if (!list[size_t(i)].run(search)) return answer(list[size_t(i)].type, -1);
        // The answer is awaited here (at most five seconds): scripted runs keep their own clock, the network
        // does not.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (running >= 0 && std::chrono::steady_clock::now() < deadline) {
            if (!engine->msgMan.DispatchMessage()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void answer(int type, int statusCode) {
        if (running < 0) return;
        const Search& s = list[size_t(running)];
        std::string text = std::string(s.title) + " · " + std::to_string(type) + "/" + std::to_string(statusCode);
        if (statusCode == 0 || statusCode == 11) text += " · " + describe(search, type);
        if (auto l = lines[size_t(running)].lock()) l->setText(text);
        answered[size_t(running)] = true;
        if (type == 20 && statusCode == 0) {
            takeRoute();
            if (auto m = mapView.lock()) m->setMapImage(image());
        }
        int n = 0;
        for (bool a : answered) n += a;
        if (auto st = status.lock()) st->setText("已答 " + std::to_string(n) + "/" + std::to_string(list.size()));
        running = -1;
        engine->repaint = true;
    }

    void takeRoute() {
        route.clear();
        auto* r = static_cast<tag_CarRouteRst*>(search.GetResult(20));
        for (int i = 0; r && i < r->route.links.GetSize(); ++i) {
            const CComplexPt& line = r->route.links[i].line;
            for (int k = 0; line.GetPartCount() > 0 && k < line.GetPartPointCount(0); ++k)
                route.push_back(line.GetPoint(0, k));
        }
    }

    /// The map with the route over it.
    ns::Ref<cg::Image> image() {
        engine->map().Paint(&dc);
        if (route.size() > 1) {
            std::vector<_VPoint> screen;
            for (const _VPoint& p : route) screen.push_back(MapToScreen(GetMapStatus(), p));
            CVPen pen;
            pen.CreatePen(0, 5, kRouteColour);
            tagVPen* old = dc.SelectPen(pen.GetHandle());
            dc.Polyline(screen.data(), int(screen.size()));
            dc.SelectPen(old);
        }
        return cg::Image::create(kMapWidth, kMapHeight, 8, 32, kMapWidth * 4, cg::ColorSpace::deviceRGB(),
                                 uint32_t(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                                 static_cast<const uint8_t*>(bitmap.GetBits()), size_t(kMapWidth) * kMapHeight * 4);
    }
};

void buildMapSearch(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    auto scene = std::make_shared<SearchScene>();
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
    auto map = ui::makeView<VazadMapView>(
        cg::makeRect(0, mapTop, bounds.size.width, bounds.size.width * kMapHeight / kMapWidth));
    window.addSubview(map);
    auto status = AddMapSceneStatusLine(window);
    status->setText("已答 0/" + std::to_string(scene->list.size()));
    scene->status = status;
    ns::Weak<VazadMapView> weakMap = map;
    scene->mapView = map;
    std::weak_ptr<SearchScene> weakScene = scene;
    // The buttons hold the scene; the poll lives as long as it and the map view.
    ns::Timer::scheduledTimerWithTimeInterval(0.01, true, [weakScene, weakMap](ns::Timer& t) {
        auto s = weakScene.lock();
        auto m = weakMap.lock();
        if (!s || !m) return t.invalidate();
        if (s->engine->poll()) m->setMapImage(s->image());
    });
    scene->engine->settle();
    scene->engine->poll();
    map->setMapImage(scene->image());
}

}  // namespace

void registerMapSearchScene() {
    std::string tour = "wait-for \"已答 0/8\" 30\n";
    for (int i = 0; i < 8; ++i) {
        static const char* titles[] = {"地点", "周边", "公交", "驾车", "步行", "联想", "地址", "逆地址"};
        tour += std::string("tap \"") + titles[i] + "\"\nwait-for \"已答 " + std::to_string(i + 1) + "/8\" 30\n";
    }
    tour += "shot map-search-answers\n";
    ui::SceneRegistry::add("map-search",
                           "the search control against the relay: place, nearby, transit, driving, walking, "
                           "suggestion, geocode and reverse geocode from the first merchant, each answer's type, "
                           "status, count and first texts, and the driving route drawn on the map",
                           buildMapSearch, tour);
}

}  // namespace mapscenes

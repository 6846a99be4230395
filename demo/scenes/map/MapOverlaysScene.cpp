// "map-overlays": search results and the user's position over the generated map, 640 x 960 at level 15
// east of the first merchant. The scene asks the relay for a driving route (drawn with its third step),
// then a place search (the numbered pins) and the POI background places of a keyword, and runs the
// location logic on the cell the demo device is on, resolved by the relay's location service. A tap on a
// pin names it (the map's hit test); "下一步" moves the route's step on. The status line says when
// everything is in; the line above it shows the current fix.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "demo/scenes/map/MapScenes.h"
#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVMap.h"
#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/CDataDisp.h"
#include "engine/map/CMapApp.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/services/CSearchControl.h"
#include "engine/services/CUrlTranslater.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/VazadMapView.h"
#include "platform/cg/Image.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

using namespace zazengine;

namespace mapscenes {

namespace {

constexpr int kWidth = 640, kHeight = 960;
constexpr int kLevel = 15;
constexpr int kCity = 179;
// The demo device's cell: one the relay's location service knows, at the first merchant's corner.
constexpr tagCellInfo kDemoCell{460, 0, 4101, 20211, 0};
// The place search's keyword (the merchants' pins) and the background places' (the markets and stops).
const char16_t kKeyword[] = u"公司";
const char16_t kBackgroundKeyword[] = u"市场";

std::string utf8(const CVString& s) {
    std::string out;
    const char16_t* p = s.GetData();
    for (int i = 0; p && i < s.GetLength(); ++i) {
        uint32_t c = p[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.GetLength()) c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 63));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
        } else {
            out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 63));
            out += char(0x80 | ((c >> 6) & 63)), out += char(0x80 | (c & 63));
        }
    }
    return out;
}

struct OverlayEngine;
OverlayEngine* g_overlay = nullptr;  // the handlers' way back (one scene at a time)
// The timer thread's handler against the scene's end. Recursive: the location logic the timer runs
// sends its change to the UI handler on the same thread, which takes it again.
std::recursive_mutex g_timerMutex;

struct OverlayEngine {
    CVMainGlobalMan ownMan;
    CVMainGlobalMan* man = nullptr;
    CVMsgMan* previousMsgMan = nullptr;
    CEnvInfo* previousEnv = nullptr;
    CIconStore* previousIcons = nullptr;
    CVMsgMan msgMan;
    CVMapWordToPtr clients{10};
    CVSocketMan sockets;
    CUrlTranslater urls;
    CEnvInfo env;
    CIconStore icons;
    PlatformHooks previousHooks;
    CSearchControl* search = nullptr;
    CAppLocationControl* location = nullptr;
    CAppMapControl* control = nullptr;
    std::string relayHost;
    int relayPort = 80;
    bool repaint = false;
    int step = 2;
    bool routeShown = false;
    bool markersShown = false;
    int poiCount = 0;
    std::string selected;
    std::atomic<bool> fixChanged{false};

    OverlayEngine() {
        if (!VGetGlobalMan() && ownMan.Init(nullptr)) {
            ownMan.m_pCMMap->Load();
            VSetGlobalMan(&ownMan);
        }
        man = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
        VInitEnginePaths();
        // The device's cell and networks come from the platform hooks.
        previousHooks = *VPlatformHooks();
        PlatformHooks hooks = previousHooks;
        hooks.cellSource = [] { return kDemoCell; };
        hooks.wifiSource = [] { return std::string("02:00:00:aa:bb:01;-58"); };
        VSetPlatformHooks(hooks);
        msgMan.StartTimerThread();
        msgMan.Init(&OverlayEngine::onData, &OverlayEngine::onUi);
        // A scene still up when the process exits: its timer thread stops calling in before statics go.
        static const bool quietAtExit = (std::atexit([] {
                                             std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
                                             g_overlay = nullptr;
                                         }),
                                         true);
        (void)quietAtExit;
        icons.SetFolder(CVString((ns::Bundle::mainBundle()->resourcePath() + "/mapicons/").c_str()));
        AddDefaultMapIcons(icons);
        if (man) {
            previousMsgMan = man->m_pMsgMan, man->m_pMsgMan = &msgMan;
            if (!man->m_pHttpClients) man->m_pHttpClients = &clients;
            previousEnv = man->m_pEnvInfo;
            if (!man->m_pEnvInfo) man->m_pEnvInfo = &env;
            previousIcons = man->m_pIconStore, man->m_pIconStore = &icons;
        }
        sockets.SetMaxSocketNum(30);
        sockets.StartThread();
        std::string image;
        GetMapEngineConfiguration(relayHost, relayPort, image);
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString(image.c_str()));
        urls.SetMapDomain(domains, 3, 5);
        // Searches go to the service addresses handed over; the location service lives on the relay itself,
        // asked directly.
        UrlHosts hosts;
        const MapServiceHosts given = GetMapServiceHosts();
        if (!given.service.empty()) hosts.service = CVString(given.service.c_str());
        hosts.location = CVString(("http://" + relayHost + ":" + std::to_string(relayPort) + "/loc").c_str());
        urls.SetHosts(hosts);
        g_overlay = this;

        search = VNew<CSearchControl>(1);
        search->Manager().SetRelayOfBoth(relayHost.c_str(), relayPort);
        search->Init(&urls, &sockets);

        location = VNew<CAppLocationControl>(1);
        location->m_nModeBits = 2;  // the cell and Wi-Fi networks, no GPS
        location->m_location.UseNetwork(&sockets, &urls);
        char16_t temp[kVPathUnits] = {};
        VGetTempPath(temp);
        const CVString cache = CVString(temp) + "overlay-loc.dat";
        CVFile::Remove(cache);
        location->m_location.SetCacheFile(cache);

        control = VNew<CAppMapControl>(1);
        control->m_mapControl.UseNetwork(&sockets, &urls, relayHost.c_str(), relayPort);
        control->m_mapControl.m_pSearchControl = search;
        control->m_mapControl.m_pLocationControl = location;
        const _VPoint merchant = FirstMerchantMapUnits();
        control->Init(CVPoint(merchant.x + 1400, merchant.y), CVRect(0, 0, kWidth, kHeight), kLevel);
        control->m_mapControl.SetWindowRect(CVRect(0, 0, kWidth, kHeight));

        location->Start();
        msgMan.SetTimer(1000, 1000);
        // The route from the first merchant to the fifth, 3.6 km east.
        tag_SearchNode start, end;
        start.kind = end.kind = 1;
        start.x = merchant.x, start.y = merchant.y;
        end.x = merchant.x + 3600, end.y = merchant.y;
        search->DrivingSearch(kCity, start, end, 0);
    }
    ~OverlayEngine() {
        msgMan.KillTimer(1000);
        {
            std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
            if (g_overlay == this) g_overlay = nullptr;
        }
        msgMan.Stop();
        location->Stop();
        control->RemoveAllLayers();
        VDelete(control);
        VDelete(location);
        search->Manager().CityClient().UnInit();
        search->Manager().UnInit();
        VDelete(search);
        sockets.UnInit();
        VSetPlatformHooks(previousHooks);
        if (man && man->m_pMsgMan == &msgMan) man->m_pMsgMan = previousMsgMan;
        if (man && man->m_pHttpClients == &clients) man->m_pHttpClients = nullptr;
        if (man && man->m_pEnvInfo == &env) man->m_pEnvInfo = previousEnv;
        if (man && man->m_pIconStore == &icons) man->m_pIconStore = previousIcons;
        if (VGetGlobalMan() == &ownMan) VSetGlobalMan(nullptr);
    }

    CMapControl& map() { return control->m_mapControl; }

    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        if (msg == kMsgTimer) {
            // The timer thread: only the location logic, and only while the scene lives.
            std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
            if (g_overlay && w == 1000) g_overlay->location->OnMessage(msg, w, l);
            return 0;
        }
        OverlayEngine* e = g_overlay;
        if (!e) return 0;
        if (msg == CSearchControl::kMsgPoiBkgData) {
            e->map().UpdatePoiLayer();
            e->repaint = true;
        } else if ((w == 1 || w == 12) && msg >= 1002 && msg <= 1006) {
            e->control->OnMessage(msg, w, l);
        } else if (w == 0 || w == 3) {
            e->search->OnDataMessage(msg, w, l);
        } else if (w == 2 || w == 5) {
            e->location->OnMessage(msg, w, l);
        }
        return 0;
    }
    static int onUi(void*, uint32_t msg, uint32_t w, int32_t l) {
        if (msg == CAppLocation::kMsgLocationChanged) {
            // Sent on the timer thread: only noted here.
            std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
            if (g_overlay) g_overlay->fixChanged = true;
            return 0;
        }
        OverlayEngine* e = g_overlay;
        if (!e) return 0;
        if (msg == kMsgRepaint) e->repaint = true;
        if (msg == CSearchControl::kMsgSearchResult && l == 0) e->onResult(int(w));
        return 0;
    }

    void onResult(int type) {
        CMapControl& m = map();
        if (type == 20 && m.m_pVector5) {
            m.m_pVector5->SetKind(kOverlayDriving);
            m.m_pVector5->GetRequest()->SetStep(0, step);
            m.ShowLayer(kLayerVector5, 1);
            routeShown = true;
            search->PoiSearchInCity(CVString(kKeyword), kCity, 0);
        } else if (type == 11 && m.m_pVector1) {
            auto* list = static_cast<tag_PoiSearchRst*>(search->GetResult(11));
            poiCount = 0;
            for (int i = 0; list && i < list->pois.GetSize(); ++i)
                poiCount += list->pois[i].poiType != 2 && list->pois[i].poiType != 4;
            m.m_pVector1->SetKind(kOverlayPoiMarkers);
            m.ShowLayer(kLayerVector1, 1);
            markersShown = true;
            if (m.m_pBkgLayer) m.m_pBkgLayer->SetKeyword(CVString(kBackgroundKeyword));
            m.ShowLayer(kLayerPoiBackground, 1);
        }
        repaint = true;
    }

    int backgroundPlaces() {
        CMapControl& m = map();
        if (!m.m_pBkgLayer || !m.m_pBkgLayer->IsShown()) return 0;
        int n = 0;
        PoiBkgGrids& grids = m.m_pBkgLayer->GetGrids();
        for (int i = 0; i < grids.GetSize(); ++i) n += grids[i].entries.GetSize();
        return n;
    }

    bool tilesComplete() {
        CMapControl& m = map();
        return m.m_pStreetReq->IsComplete() && m.m_pStreetLayer->GetGridData().GetSize() > 0 &&
               !m.GetStreetLoader().GetClient().IsBusy();
    }

    bool complete() {
        tagLocationRecord fix;
        location->GetLocation(&fix);
        return tilesComplete() && routeShown && markersShown && backgroundPlaces() > 0 && fix.status == 3 &&
               !search->Manager().IsBusy();
    }

    /// Runs what came in; true when the picture changed.
    bool poll() {
        for (int i = 0; i < 200 && msgMan.DispatchMessage(); ++i) {
        }
        if (fixChanged.exchange(false)) {
            map().UpdateLayers();
            repaint = true;
        }
        if (!repaint) return false;
        repaint = false;
        return map().Paint(nullptr) == 1;
    }

    /// Takes replies until everything is in (at most eight seconds): the location logic asks on its first
    /// tick, a second after the start.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < deadline) {
            int handled = 0;
            while (msgMan.DispatchMessage()) ++handled;
            if (!handled && complete()) break;
            if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        repaint = true;
    }

    void nextStep() {
        ++step;
        if (map().m_pVector5) map().m_pVector5->GetRequest()->SetStep(0, step);
        map().UpdateLayers();
        repaint = true;
    }

    std::string fixLine() {
        tagLocationRecord fix;
        location->GetLocation(&fix);
        if (fix.status != 3) return "位置 · 定位中";
        char text[128];
        std::snprintf(text, sizeof text, "位置 %.0f, %.0f ±%d 米", fix.mapX, fix.mapY, fix.radius);
        return text;
    }

    std::string status() {
        std::string s = selected.empty() ? "第" + std::to_string(step + 1) + "步 · 地点 " + std::to_string(poiCount) +
                                               " · 背景 " + std::to_string(backgroundPlaces())
                                         : "选中 " + selected;
        return s + " · " + (complete() ? "完整" : "加载中");
    }

    ns::Ref<cg::Image> image() {
        CVBitmap* b = map().GetBackBitmap();
        return cg::Image::create(kWidth, kHeight, 8, 32, kWidth * 4, cg::ColorSpace::deviceRGB(),
                                 uint32_t(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                                 static_cast<const uint8_t*>(b->GetBits()), size_t(kWidth) * kHeight * 4);
    }
};

/// The map view: a tap on a marker names it; other presses move the map.
class OverlayMapView : public VazadMapView {
  public:
    std::shared_ptr<OverlayEngine> engine;
    CVPoint point(const ui::TouchSet& touches) {
        if (touches.empty()) return CVPoint(0, 0);
        cg::Point p = touches.front()->locationInView(this);
        return CVPoint(int(p.x * kWidth / std::max(1.0, bounds().size.width)),
                       int(p.y * kHeight / std::max(1.0, bounds().size.height)));
    }
    void touchesBegan(const ui::TouchSet& t, ui::Event*) override {
        const CVPoint p = point(t);
        Attribute hit;
        if (engine->map().HitTest(p, &hit)) engine->selected = utf8(hit.label);
        engine->control->OnPointerDown(p);
    }
    void touchesMoved(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerMove(point(t)); }
    void touchesEnded(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerUp(point(t)); }
    void touchesCancelled(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerUp(point(t)); }
};

void buildMapOverlays(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    auto engine = std::make_shared<OverlayEngine>();
    auto map = ui::makeView<OverlayMapView>(bounds);
    map->engine = engine;
    window.addSubview(map);
    auto status = AddMapSceneStatusLine(window);
    auto fix = ui::makeView<ui::Label>(cg::makeRect(10, bounds.size.height - 58, bounds.size.width - 20, 24));
    fix->setTextColor(ui::Color::darkGrayColor());
    fix->setFont(ui::Font::systemFontOfSize(13));
    window.addSubview(fix);
    ns::Weak<VazadMapView> weakMap = map;
    ns::Weak<ui::Label> weakStatus = status, weakFix = fix;
    // The engine is handed in, not held: the poll below must not keep it (and its engine pieces) past the scene.
    auto refresh = [weakMap, weakStatus, weakFix](OverlayEngine& engine, bool picture) {
        if (auto m = weakMap.lock(); m && picture) m->setMapImage(engine.image());
        if (auto l = weakStatus.lock()) {
            std::string text = engine.status();
            if (l->text() != text) l->setText(text);
        }
        if (auto l = weakFix.lock()) {
            std::string text = engine.fixLine();
            if (l->text() != text) l->setText(text);
        }
    };
    std::weak_ptr<OverlayEngine> weakEngine = engine;
    ns::Timer::scheduledTimerWithTimeInterval(0.01, true, [weakEngine, refresh](ns::Timer& t) {
        auto e = weakEngine.lock();
        if (!e) return t.invalidate();
        refresh(*e, e->poll());
    });
    auto next = MapSceneButton("下一步", cg::makeRect(bounds.size.width - 90, 30, 80, 36), 15);
    next->addTarget(nullptr, ns::Selector("nextStep"), ui::ControlEventTouchUpInside,
                    [engine](ui::Control&, ui::Event*) { engine->nextStep(); });
    window.addSubview(next);
    engine->settle();
    refresh(*engine, engine->poll());
}

}  // namespace

void registerMapOverlaysScene() {
    ui::SceneRegistry::add(
        "map-overlays",
        "search results over the generated map: a driving route with its third step, numbered place "
        "pins, the background places of a keyword and the current fix from the location service; tap "
        "a pin to name it, 下一步 moves the step on",
        buildMapOverlays,
        "wait-for \"第3步 · 地点 6 · 背景 3 · 完整\" 30\nshot map-overlays-route\n"
        "tap \"下一步\"\nwait-for \"第4步 · 地点 6 · 背景 3 · 完整\" 20\n"
        "shot map-overlays-next-step\n");
}

}  // namespace mapscenes

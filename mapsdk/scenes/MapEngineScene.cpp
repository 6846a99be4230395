// "map-engine": the map controller on the relay's generated tiles, 640 x 960 on the first merchant at level
// 15. A drag pans and flings, "+" and "−" zoom, three buttons switch street, satellite and traffic. The
// scene runs the engine's message rings itself (a 10 ms poll on the main thread) and shows the back
// buffer after every repaint; its status line says when the view is complete.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVMap.h"
#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/CMapApp.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/services/CUrlTranslater.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/VazadMapView.h"
#include "mapsdk/scenes/MapScenes.h"
#include "platform/cg/Image.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

using namespace zazengine;

namespace mapscenes {

namespace {

// Touch scaling, the control's window rectangle and the row length in image() all rest on this
// size, so they change together.
constexpr int kWidth = 640, kHeight = 960;

struct MapEngine;
MapEngine* g_engine = nullptr;  // the handlers' way back (one scene at a time)

// Runs a map control on its own message ring and sockets, and lends the ring to the global manager
// while it lives. The UI handler mostly sets flags; poll turns them into map steps and paints, and
// settle takes replies until the view is complete. The manager and the ring must be in place
// before the control is made, and the control must go before they do.
struct MapEngine {
    // Initialised only when no global manager exists; otherwise man points to the one already
    // there.
    CVMainGlobalMan ownMan;
    CVMainGlobalMan* man = nullptr;
    // Put back by the destructor, so that an engine already running gets its own ring again.
    CVMsgMan* previousMsgMan = nullptr;
    CVMsgMan msgMan;
    CVMapWordToPtr clients{10};
    CVSocketMan sockets;
    CUrlTranslater urls;
    CAppMapControl* control = nullptr;
    std::string relayHost;
    // Set by repaint messages and by settle. Poll clears it and paints once, however many requests
    // came in.
    bool repaint = false;
    bool smoothStep = false;
    bool flingSteps = false;    // a fling step waits for the next poll
    bool settleWanted = false;  // a release: once the move ends, the view is taken whole

    MapEngine() {
        if (!VGetGlobalMan() && ownMan.Init(nullptr)) {
            ownMan.m_pCMMap->Load();
            VSetGlobalMan(&ownMan);
        }
        // Null when the slot is empty or holds a manager of another type, hence the tests of man
        // further on.
        man = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
        VInitEnginePaths();
        msgMan.StartTimerThread();
        msgMan.Init(&MapEngine::onData, &MapEngine::onUi);
        if (man) {
            previousMsgMan = man->m_pMsgMan, man->m_pMsgMan = &msgMan;
            // The tile clients register under their ids to have their events routed.
            if (!man->m_pHttpClients) man->m_pHttpClients = &clients;
        }
        sockets.SetMaxSocketNum(8);
        sockets.StartThread();
        int port = 80;
        std::string image;
        GetMapEngineConfiguration(relayHost, port, image);
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString(image.c_str()));
        urls.SetMapDomain(domains, 3, 5);
        // The handlers drop messages while this is null, so it is set before the control is made.
        g_engine = this;
        control = VNew<CAppMapControl>(1);
        // Sockets and addresses go in before Init, so that they are there when the first view is
        // set.
        control->m_mapControl.UseNetwork(&sockets, &urls, relayHost.c_str(), port);
        const _VPoint centre = FirstMerchantMapUnits();
        control->Init(CVPoint(centre.x, centre.y), CVRect(0, 0, kWidth, kHeight), 15);
        control->m_mapControl.SetWindowRect(CVRect(0, 0, kWidth, kHeight));
    }
    ~MapEngine() {
        // The control goes first, while the sockets and the ring it was given still exist.
        control->RemoveAllLayers();
        VDelete(control);
        sockets.UnInit();
        msgMan.Stop();
        // Each slot is reset only if it still holds this object's own part; whatever another owner
        // has put there since stays.
        if (man && man->m_pMsgMan == &msgMan) man->m_pMsgMan = previousMsgMan;
        if (man && man->m_pHttpClients == &clients) man->m_pHttpClients = nullptr;
        if (g_engine == this) g_engine = nullptr;
        // ownMan is destroyed with this object, so its address must not stay in the global slot.
        if (VGetGlobalMan() == &ownMan) VSetGlobalMan(nullptr);
    }

    CMapControl& map() { return control->m_mapControl; }

    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        // Passes only messages 1002 to 1006 whose wParam is 1 or 12: (1004, 12) reaches the
        // control, while (1004, 3) and (1100, 1) are dropped.
        if (g_engine && (w == 1 || w == 12) && msg >= 1002 && msg <= 1006) g_engine->control->OnMessage(msg, w, l);
        return 0;
    }
    static int onUi(void*, uint32_t msg, uint32_t w, int32_t l) {
        if (!g_engine) return 0;
        // The path step runs at once because it needs w and l. Fling and smooth steps are only
        // noted, so that a step which posts its successor runs once a poll and the movement takes
        // visible time.
        switch (msg) {
            case kMsgRepaint:
                g_engine->repaint = true;
                break;
            case kMsgFlingStep:
                g_engine->flingSteps = true;
                break;
            case kMsgSmoothMoveStep:
                g_engine->smoothStep = true;  // the next poll, 10 ms on
                break;
            case kMsgPathMoveStep:
                g_engine->map().PathMoveStep(w, l);
                break;
            default:
                break;
        }
        return 0;
    }

    /// Runs what came in; true when the picture changed.
    bool poll() {
        // Steps noted by the last poll run before new messages are read. The flag is cleared
        // before the step, so that a request made during the step is kept.
        if (smoothStep) smoothStep = false, map().MoveSmoothStep();
        if (flingSteps) flingSteps = false, map().FlingStep();
        // At most 200 messages a call, so that a busy ring cannot hold the main thread; the rest
        // wait for the next poll.
        for (int i = 0; i < 200 && msgMan.DispatchMessage(); ++i) {
        }
        // The dispatch above has just renewed both flags; with neither set, no further step is due
        // and the view can settle.
        if (settleWanted && !flingSteps && !smoothStep) settleWanted = false, settle();
        if (!repaint) return false;
        repaint = false;
        return map().Paint(nullptr) == 1;
    }

    /// Takes replies until the view is complete (at most five seconds), so that a picture taken next shows
    /// the whole map; scripted runs keep their own clock, the network does not.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int handled = 0;
            while (msgMan.DispatchMessage()) ++handled;
            // A reply's last event comes just after its client turns idle: complete only once it is quiet.
            if (!handled && complete()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                // A message that came during the pause is handled by this very call, and the loop
                // then starts over until a pause passes quietly.
                if (!msgMan.DispatchMessage() && complete()) break;
                continue;
            }
            if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Set after a timeout too, so that the next poll paints whatever has arrived.
        repaint = true;
    }

    // Judges the street layer when it is shown, else the satellite layer. A layer without grids
    // does not count as complete, even if its request does, and both loaders must be idle, also
    // the one of the layer not judged.
    bool complete() {
        CMapControl& m = map();
        const bool street = m.m_pStreetLayer->IsShown();
        GridReqEx* req = street ? m.m_pStreetReq : m.m_pSatReq;
        CGridLayer* layer = street ? m.m_pStreetLayer : m.m_pSatLayer;
        return req->IsComplete() && layer->GetGridData().GetSize() > 0 && !m.GetStreetLoader().GetClient().IsBusy() &&
               !m.GetSatelliteLoader().GetClient().IsBusy();
    }

    // The scene's script waits for these exact texts, such as "街道+路况 16 级 · 完整", so a change of
    // wording or spacing here must be made there too.
    std::string status() {
        CMapControl& m = map();
        std::string kind = m.m_pStreetLayer->IsShown() ? "街道" : "卫星";
        if (m.m_pTrafficLayer->IsShown()) kind += "+路况";
        return kind + " " + std::to_string(GetMapStatus().level) + " 级 · " + (complete() ? "完整" : "加载中");
    }

    ns::Ref<cg::Image> image() {
        CVBitmap* b = map().GetBackBitmap();
        // Rows are 640 * 4 = 2560 bytes without padding, so the back buffer must have exactly this
        // size. In memory each pixel is blue, green, red and one unused byte.
        return cg::Image::create(kWidth, kHeight, 8, 32, kWidth * 4, cg::ColorSpace::deviceRGB(),
                                 uint32_t(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                                 static_cast<const uint8_t*>(b->GetBits()), size_t(kWidth) * kHeight * 4);
    }
};

/// The map view that hands its touches to the map control: press, move, release.
class EngineMapView : public VazadMapView {
  public:
    std::shared_ptr<MapEngine> engine;
    // Scales the first touch from view points to engine pixels: in a view 320 wide, x = 100
    // becomes 100 * 640 / 320 = 200. The lower bound of 1 avoids a division by zero before layout.
    CVPoint point(const ui::TouchSet& touches) {
        if (touches.empty()) return CVPoint(0, 0);
        cg::Point p = touches.front()->locationInView(this);
        return CVPoint(int(p.x * kWidth / std::max(1.0, bounds().size.width)),
                       int(p.y * kHeight / std::max(1.0, bounds().size.height)));
    }
    void touchesBegan(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerDown(point(t)); }
    void touchesMoved(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerMove(point(t)); }
    void touchesEnded(const ui::TouchSet& t, ui::Event*) override {
        engine->control->OnPointerUp(point(t));
        // The release may start a fling, so the settling is left to poll, which waits until the
        // steps have ended.
        engine->settleWanted = true;
    }
    // Ends the press like a release but asks for no settling; the ordinary polls take the replies.
    void touchesCancelled(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerUp(point(t)); }
};

void buildMapEngine(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    auto engine = std::make_shared<MapEngine>();
    auto map = ui::makeView<EngineMapView>(bounds);
    map->engine = engine;
    window.addSubview(map);
    auto status = AddMapSceneStatusLine(window);
    ns::Weak<VazadMapView> weakMap = map;
    ns::Weak<ui::Label> weakStatus = status;
    // The label is set only when its text differs, since this runs with every poll.
    auto refresh = [engine, weakMap, weakStatus](bool picture) {
        if (auto m = weakMap.lock(); m && picture) m->setMapImage(engine->image());
        if (auto l = weakStatus.lock()) {
            std::string text = engine->status();
            if (l->text() != text) l->setText(text);
        }
    };
    // The poll lives as long as the map view.
    std::weak_ptr<MapEngine> weakEngine = engine;
    ns::Timer::scheduledTimerWithTimeInterval(0.01, true, [weakEngine, refresh](ns::Timer& t) {
        auto e = weakEngine.lock();
        if (!e) return t.invalidate();
        refresh(e->poll());
    });

    // 44 for the button and 10 for the margin: in a window 320 wide the buttons span 266 to 310.
    const double right = bounds.size.width - 54;
    auto plus = MapSceneButton("+", cg::makeRect(right, 30, 44, 44), 22);
    auto minus = MapSceneButton("−", cg::makeRect(right, 80, 44, 44), 22);
    plus->addTarget(nullptr, ns::Selector("zoomIn"), ui::ControlEventTouchUpInside, [engine](ui::Control&, ui::Event*) {
        engine->control->SetLevel(GetMapStatus().level + 1, 1);
        // Holds the main thread until the new level is complete or five seconds have passed; the
        // next poll then paints it.
        engine->settle();
    });
    minus->addTarget(nullptr, ns::Selector("zoomOut"), ui::ControlEventTouchUpInside,
                     [engine](ui::Control&, ui::Event*) {
                         engine->control->SetLevel(GetMapStatus().level - 1, 1);
                         engine->settle();
                     });
    window.addSubview(plus);
    window.addSubview(minus);
    struct Switch {
        const char* title;
        int kind;
    };
    double x = 10;
    // Buttons 64 wide start 72 apart, at x = 10, 82 and 154, which leaves gaps of 8.
    for (Switch s : {Switch{"街道", kLayerStreet}, Switch{"卫星", kLayerSatellite}, Switch{"路况", kLayerTraffic}}) {
        auto b = MapSceneButton(s.title, cg::makeRect(x, 30, 64, 36), 15);
        x += 72;
        b->addTarget(nullptr, ns::Selector("switchLayer"), ui::ControlEventTouchUpInside,
                     [engine, s](ui::Control&, ui::Event*) {
                         CMapControl& m = engine->map();
                         // Traffic is toggled from its current state, while street and satellite
                         // are only ever asked to show, so tapping the active one does not hide
                         // it.
                         if (s.kind == kLayerTraffic)
                             m.ShowLayer(kLayerTraffic, !m.m_pTrafficLayer->IsShown());
                         else
                             m.ShowLayer(s.kind, 1);
                         engine->settle();
                     });
        window.addSubview(b);
    }
    // Settling requests a repaint, so the poll after it paints at once and the scene need not wait
    // for the first timer tick.
    engine->settle();
    refresh(engine->poll());
}

}  // namespace

// The script's steps build on each other: level 15 at the start, 16 after the one tap on "+", and
// the layer taps keep that level. Each wait names layer, level and 完整, so that no picture is taken
// of a half-loaded map.
void registerMapEngineScene() {
    ui::SceneRegistry::add("map-engine",
                           "the map controller on the relay's generated map, level 15 on the first merchant: drag to "
                           "pan and fling, + and − zoom, 街道, 卫星 and 路况 switch the layers",
                           buildMapEngine,
                           "wait-for \"街道 15 级 · 完整\" 10\nshot map-engine-street-15\n"
                           "tap \"+\"\nwait-for \"街道 16 级 · 完整\" 10\nshot map-engine-street-16\n"
                           "tap \"卫星\"\nwait-for \"卫星 16 级 · 完整\" 10\nshot map-engine-satellite-16\n"
                           "tap \"街道\"\ntap \"路况\"\nwait-for \"街道+路况 16 级 · 完整\" 10\n"
                           "shot map-engine-traffic-16\n");
}

}  // namespace mapscenes

// "map-engine": the map controller on the relay's generated tiles, 640 x 960 on the first merchant at level
// 15. A drag pans and flings, "+" and "−" zoom, three buttons switch street, satellite and traffic. The
// scene runs the engine's message rings itself (a 10 ms poll on the main thread) and shows the back
// buffer after every repaint; its status line says when the view is complete.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "demo/scenes/map/MapSceneEngine.h"
#include "demo/scenes/map/MapScenes.h"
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

/// The map view that hands its touches to the map control: press, move, release.
class EngineMapView : public VazadMapView {
  public:
    std::shared_ptr<MapEngine> engine;
    CVPoint point(const ui::TouchSet& touches) {
        if (touches.empty()) return CVPoint(0, 0);
        cg::Point p = touches.front()->locationInView(this);
        return CVPoint(int(p.x * engine->width / std::max(1.0, bounds().size.width)),
                       int(p.y * engine->height / std::max(1.0, bounds().size.height)));
    }
    void touchesBegan(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerDown(point(t)); }
    void touchesMoved(const ui::TouchSet& t, ui::Event*) override { engine->control->OnPointerMove(point(t)); }
    void touchesEnded(const ui::TouchSet& t, ui::Event*) override {
        engine->control->OnPointerUp(point(t));
        engine->settleWanted = true;
    }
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
    // The engine is handed in, not held: the poll below must not keep it (and its engine pieces) past the scene.
    auto refresh = [weakMap, weakStatus](MapEngine& engine, bool picture) {
        if (auto m = weakMap.lock(); m && picture) m->setMapImage(engine.image());
        if (auto l = weakStatus.lock()) {
            std::string text = engine.status();
            if (l->text() != text) l->setText(text);
        }
    };
    // The poll lives as long as the map view.
    std::weak_ptr<MapEngine> weakEngine = engine;
    ns::Timer::scheduledTimerWithTimeInterval(0.01, true, [weakEngine, refresh](ns::Timer& t) {
        auto e = weakEngine.lock();
        if (!e) return t.invalidate();
        refresh(*e, e->poll());
    });

    const double right = bounds.size.width - 54;
    auto plus = MapSceneButton("+", cg::makeRect(right, 30, 44, 44), 22);
    auto minus = MapSceneButton("−", cg::makeRect(right, 80, 44, 44), 22);
    plus->addTarget(nullptr, ns::Selector("zoomIn"), ui::ControlEventTouchUpInside, [engine](ui::Control&, ui::Event*) {
        engine->control->SetLevel(GetMapStatus().level + 1, 1);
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
    for (Switch s : {Switch{"街道", kLayerStreet}, Switch{"卫星", kLayerSatellite}, Switch{"路况", kLayerTraffic}}) {
        auto b = MapSceneButton(s.title, cg::makeRect(x, 30, 64, 36), 15);
        x += 72;
        b->addTarget(nullptr, ns::Selector("switchLayer"), ui::ControlEventTouchUpInside,
                     [engine, s](ui::Control&, ui::Event*) {
                         CMapControl& m = engine->map();
                         if (s.kind == kLayerTraffic)
                             m.ShowLayer(kLayerTraffic, !m.m_pTrafficLayer->IsShown());
                         else
                             m.ShowLayer(s.kind, 1);
                         engine->settle();
                     });
        window.addSubview(b);
    }
    engine->settle();
    refresh(*engine, engine->poll());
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

// The map view's frames against the engine's bare frames, in the same run, on the relay's generated map at
// 640 x 960 pixels (a 320 x 480 window at scale 2), tiles warm (one earlier pass over the same gestures
// filled the caches). 1,000 gestures: 40-point drags around a square (nine a side) and, every tenth, a
// pinch that spreads the fingers to twice (or half) their distance. A gesture's frame is the input frame
// in which the view hands the engine its one move or level change: the engine's repaint, the view's
// updateMap (the frame copied out of the back buffer) and the render of the window. The reference replays
// the same engine states bare: SetMapCenter or SetLevel, Paint, and one blit of the back buffer into a
// window-sized surface, the least any view must do. Also the frame rate while a finger drags (the scroll
// view moves the last frame; no engine work).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "MapViewBench.h"
#include "engine/map/CMapApp.h"
#include "engine/map/MapEntry.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/VSystemInfo.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/MapViewEngine.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/cg/Context.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Window.h"

using namespace zazengine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGestures = 1000;
constexpr double kFrame = ui::SyntheticInput::kFrameInterval;

struct EngineState {
    _VPoint centre;
    int level;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using mapbench::figures;
using mapbench::Figures;
using mapbench::kScreen;
using mapbench::print;

// The map is complete when the shown grid layer has every grid and the downloaders are idle.
bool complete() {
    CAppMapControl* control = mapview::MapControl();
    if (!control) return false;
    CMapControl& m = control->m_mapControl;
    const bool street = m.m_pStreetLayer->IsShown();
    return (street ? m.m_pStreetReq : m.m_pSatReq)->IsComplete() && !m.GetStreetLoader().GetClient().IsBusy() &&
           !m.GetSatelliteLoader().GetClient().IsBusy();
}

// Gesture i: a drag of 40 points (right, down, left, up, nine each) or, every tenth, a pinch in or out.
void startGesture(int i) {
    const cg::Point middle{160, 240};
    if (i % 10 == 9) {
        ui::SyntheticInput::pinch(middle, (i / 10) % 2 == 0 ? 2.0 : 0.5, 0.2);
        return;
    }
    static const cg::Point kDirections[4] = {{40, 0}, {0, 40}, {-40, 0}, {0, -40}};
    const cg::Point d = kDirections[(i / 10) % 4];
    ui::SyntheticInput::drag({middle.x - d.x / 2, middle.y - d.y / 2}, {middle.x + d.x / 2, middle.y + d.y / 2}, 0.2);
}

struct Pass {
    std::vector<double> gestureFrames;          // the frame that ends each gesture (engine, view, render)
    std::vector<double> dragFrames;             // frames while the fingers move the last picture
    std::vector<EngineState> states;            // the engine after each gesture
    std::vector<double> inputPart, renderPart;  // of the gesture-ending frames: the input's turn, the render
};

// One pass over the gestures; `warm` waits for the tiles after each (real time), the timed pass does not
// need to: every tile is in the memory cache.
Pass run(ZAZMapView& view, bool warm) {
    Pass pass;
    for (int i = 0; i < kGestures; ++i) {
        startGesture(i);
        _VPoint before{};
        GetMapCenter(&before);
        const int levelBefore = GetMapLevel();
        bool ended = false;
        for (int frame = 0; frame < 120 && !ended; ++frame) {
            const auto t0 = Clock::now();
            ui::SyntheticInput::advance(kFrame);
            const auto t1 = Clock::now();
            ui::Renderer::renderScreen(kScreen, 2);
            const double took = ms(Clock::now() - t0);
            _VPoint now{};
            GetMapCenter(&now);
            ended = !view.internal()->isFrozen() && !view.internal()->isGestureRunning() &&
                    (now.x != before.x || now.y != before.y || GetMapLevel() != levelBefore);
            if (ended) pass.inputPart.push_back(ms(t1 - t0)), pass.renderPart.push_back(ms(Clock::now() - t1));
            (ended ? pass.gestureFrames : pass.dragFrames).push_back(took);
            if (!ended && !ui::SyntheticInput::isBusy() && !view.internal()->isGestureRunning() &&
                !view.internal()->isFrozen() && frame > 20)
                break;  // a gesture that asked nothing of the engine
        }
        _VPoint c{};
        GetMapCenter(&c);
        pass.states.push_back({c, GetMapLevel()});
        if (warm) ns::RunLoop::main()->runUntil(complete, 10);
        ui::SyntheticInput::advance(0.5);  // no tap count carries over
    }
    return pass;
}

// The engine's bare frames for the same states, each blitted once into a window-sized surface.
std::vector<double> reference(const std::vector<EngineState>& states) {
    CMapApp* app = GetMapApp();
    CMapControl& map = app->m_pMapControl->m_mapControl;
    CVDC* screen = app->GetScreenDC();
    std::vector<uint8_t> surface(640 * 960 * 4);
    auto target = cg::Context::createBitmap(surface.data(), 640, 960, 8, 640 * 4, cg::ColorSpace::deviceRGB(),
                                            uint32_t(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little);
    std::vector<double> frames;
    for (const EngineState& s : states) {
        const auto t0 = Clock::now();
        if (s.level != GetMapLevel()) map.SetLevel(s.level, 1, 0, 0);
        map.SetMapCenter(s.centre.x, s.centre.y, 0, 1, 0);
        map.Paint(screen);
        const CVBitmap* b = mapview::FrameBitmap();
        std::memcpy(surface.data(), b->GetBits(), std::min(surface.size(), size_t(640 * 960 * 4)));
        frames.push_back(ms(Clock::now() - t0));
    }
    return frames;
}

}  // namespace

int main() {
    mapbench::MapViewBench bench("map-view");
    if (!bench.ok) return 1;
    auto& view = bench.view;
    const _VPoint start{13375593, 3538689};  // the first demo merchant
    auto home15 = [&] {
        mapview::MapControl()->m_mapControl.SetMapCenter(start.x, start.y, 0, 1, 1);
        view->setZoomLevel(15);
        ns::RunLoop::main()->runUntil(complete, 10);
    };

    home15();
    run(*view, true);
    home15();
    const Pass timed = run(*view, false);
    home15();
    const std::vector<double> bare = reference(timed.states);

    const Figures viewFigures = figures(timed.gestureFrames), bareFigures = figures(bare);
    std::printf("cores: %u; %d gestures at 640 x 960, tiles warm\n", std::thread::hardware_concurrency(), kGestures);
    print("map view: gesture-ending frames", viewFigures, timed.gestureFrames.size());
    print("engine bare frame + one blit", bareFigures, bare.size());
    print("map view: frames while dragging", figures(timed.dragFrames), timed.dragFrames.size());
    print("  of the gesture frames: input turn", figures(timed.inputPart), timed.inputPart.size());
    print("  of the gesture frames: render", figures(timed.renderPart), timed.renderPart.size());
    std::printf("ratio view / bare: %.2f (target at least 0.5); p99 target under 16 ms\n",
                bareFigures.fps > 0 ? viewFigures.fps / bareFigures.fps : 0.0);

    return 0;
}

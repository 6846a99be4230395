// What the map view's benchmarks share: frame figures (frames per second, median, 99th percentile) and
// a map view on the fake relay's generated tiles, full window at 320 x 480 points on a 640 x 960 screen,
// with the engine started on the manual clock in a fresh app home.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "engine/platform/VSystemInfo.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Window.h"

namespace mapbench {

using Clock = std::chrono::steady_clock;
inline const cg::Size kScreen{320, 480};

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double fps, medianMs, p99Ms;
};

inline Figures figures(std::vector<double> frameMs) {
    if (frameMs.empty()) return {0, 0, 0};
    double total = 0;
    for (double f : frameMs) total += f;
    std::sort(frameMs.begin(), frameMs.end());
    return {1000.0 * double(frameMs.size()) / total, frameMs[frameMs.size() / 2], frameMs[frameMs.size() * 99 / 100]};
}

inline void print(const char* name, const Figures& f, size_t frames) {
    std::printf("%-34s %8.1f frames/s   median %7.2f ms   p99 %7.2f ms   (%zu frames)\n", name, f.fps, f.medianMs,
                f.p99Ms, frames);
}

/// The engine on the relay and the map view in its window; `view` is nil when it did not start.
struct MapViewOnRelay {
    std::string home;
    fakes::MapRelay relay;
    ns::Ref<ZAZMapManager> manager;
    ns::Ref<ui::Window> window;
    ns::Ref<ZAZMapView> view;

    bool start(const std::string& name) {
        home = benchhome::prepare(name);
        if (home.empty()) return false;
        const int port = relay.start();
        if (port <= 0) return false;
        fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(port), "http://maps.relay.test/tiles/");
        ns::Clock::useManual(1000);
        manager = ZAZMapManager::create();
        if (!manager->start("bench", nullptr)) {
            std::fprintf(stderr, "%s: the engine did not start\n", name.c_str());
            return false;
        }
        zazengine::VSetScreenMetrics({640, 960, 326, 326, 326});
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, kScreen.width, kScreen.height));
        window->makeKeyAndVisible();
        view = ZAZMapView::create(window->bounds());
        window->addSubview(view);
        return view != nullptr;
    }
    ~MapViewOnRelay() {
        view.reset();
        window.reset();
        manager.reset();
        relay.stop();
        std::error_code ec;
        if (!home.empty()) std::filesystem::remove_all(home, ec);
    }
};

}  // namespace mapbench

// What the map view benchmarks share: a map view on the fake relay's generated map (the engine started
// on loopback, a 320 x 480 window at 640 x 960 pixels, the manual clock), and the frame figures they print.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchHome.h"
#include "engine/platform/VSystemInfo.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Window.h"

namespace mapbench {

inline const cg::Size kScreen{320, 480};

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
    std::printf("%-36s %8.1f frames/s   median %7.3f ms   p99 %7.3f ms   (%zu frames)\n", name, f.fps, f.medianMs,
                f.p99Ms, frames);
}

/// The map view in its window over the relay; `ok` says whether everything started. Torn down in order.
struct MapViewBench {
    explicit MapViewBench(const std::string& name) {
        home = benchhome::prepare(name);
        if (home.empty()) return;
        const int port = relay.start();
        if (port <= 0) return;
        fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(port), "http://maps.relay.test/tiles/");
        ns::Clock::useManual(1000);
        manager = ZAZMapManager::create();
        if (!manager->start("bench", nullptr)) {
            std::fprintf(stderr, "%s: the engine did not start\n", name.c_str());
            return;
        }
        zazengine::VSetScreenMetrics({640, 960, 326, 326, 326});
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, kScreen.width, kScreen.height));
        window->makeKeyAndVisible();
        view = ZAZMapView::create(window->bounds());
        window->addSubview(view);
        ok = true;
    }
    ~MapViewBench() {
        view.reset();
        window.reset();
        manager.reset();
        relay.stop();
        std::error_code ec;
        if (!home.empty()) std::filesystem::remove_all(home, ec);
    }

    std::string home;
    fakes::MapRelay relay;
    ns::Ref<ZAZMapManager> manager;
    ns::Ref<ui::Window> window;
    ns::Ref<ZAZMapView> view;
    bool ok = false;
};

}  // namespace mapbench

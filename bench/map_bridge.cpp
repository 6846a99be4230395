// The engine message bridge against bare main-run-loop performs, in the same run: a worker posts 10,000
// messages into both rings (alternating) and the dispatcher delivers them on the main thread; then a worker
// makes 10,000 performs of a no-op on the main run loop. Rate from the first post to the last delivery,
// median and 99th-percentile latency from post to delivery, and the bridge's rate over the bare one.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHome.h"
#include "engine/map/CMapApp.h"
#include "mapsdk/bridge/MapEngineCallbacks.h"
#include "mapsdk/ZAZMapManager.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

namespace {

constexpr int kMessages = 10000;
using Clock = std::chrono::steady_clock;

struct Figures {
    double rate;  // deliveries per second
    double medianUs;
    double p99Us;
};

std::vector<Clock::time_point> g_posted(kMessages), g_delivered(kMessages);
std::atomic<int> g_count{0};

int deliver(uint32_t, uint32_t, int32_t index) {
    if (index >= 0 && index < kMessages) g_delivered[size_t(index)] = Clock::now();
    ++g_count;
    return 0;
}

Figures measure(const std::function<void(int)>& post) {
    g_count = 0;
    Clock::time_point start = Clock::now();
    std::thread worker([&post] {
        for (int i = 0; i < kMessages; ++i) {
            g_posted[size_t(i)] = Clock::now();
            post(i);
        }
    });
    ns::RunLoop::main()->runUntil([] { return g_count.load() >= kMessages; }, 120);
    worker.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> latency(kMessages);
    for (int i = 0; i < kMessages; ++i)
        latency[size_t(i)] =
            std::chrono::duration<double, std::micro>(g_delivered[size_t(i)] - g_posted[size_t(i)]).count();
    std::sort(latency.begin(), latency.end());
    return {g_count / seconds, latency[kMessages / 2], latency[size_t(kMessages * 99 / 100)]};
}

void print(const char* name, const Figures& f) {
    std::printf("%-28s %10.0f msg/s   median %9.1f us   p99 %9.1f us\n", name, f.rate, f.medianUs, f.p99Us);
}

}  // namespace

int main() {
    const std::string home = benchhome::prepare("map-bridge");
    if (home.empty()) return 1;

    EngineTargets targets;
    targets.search = deliver;
    targets.mapView = deliver;
    SetEngineTargets(targets);
    auto manager = ZAZMapManager::create();
    if (!manager->start("bench", nullptr)) {
        std::fprintf(stderr, "map_bridge: the engine did not start\n");
        return 1;
    }
    zazengine::CMapApp* app = zazengine::GetMapApp();

    Figures bridge = measure([app](int i) {
        if (i % 2)
            app->m_msgMan.PostMessage(2, zazengine::kMsgFlingStep, 0, i);
        else
            app->m_msgMan.PostMessage(1, 1003, 0, i);
    });
    Figures bare = measure([](int i) { ns::performOnMainThread([i] { deliver(0, 0, i); }, false); });

    std::printf("cores: %u, %d messages each\n", std::thread::hardware_concurrency(), kMessages);
    print("engine bridge (both rings)", bridge);
    print("bare main-loop performs", bare);
    std::printf("ratio bridge / bare: %.2f (target at least 0.5)\n", bridge.rate / bare.rate);

    manager.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

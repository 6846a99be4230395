// The map SDK's searches against the engine's search control alone, in the same run, on the fake relay over
// loopback: 200 driving searches (a route of 2,000 points in 20 stretches, 60 turns) and 200 place searches,
// each awaited, first through ZAZSearch to the delegate's call, then through CSearchControl with the same
// nodes and keywords to the notifier's message (the delegate slot empty, so nothing is converted). Prints
// searches per second, the median latency, the conversion time of one route and the ratio SDK / engine
// (target at least 0.9: the SDK adds the conversion only). TD_BENCH_SMOKE=1 runs 10 of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHome.h"
#include "engine/base/VCoordTransform.h"
#include "engine/map/CMapApp.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "fakes/maprelay/SearchService.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZNotifier.h"
#include "mapsdk/ZAZSearch.h"
#include "platform/ns/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;
using zazengine::CVString;

// The stock driving answer stretched to 2,000 points in 20 stretches and 60 turns.
std::string longRoute() {
    using json = nlohmann::ordered_json;
    json body = json::parse(fakes::search::AnswerBody("car_routes", "driving"));
    json kps = json::array(), rss = json::array();
    const json& turns = body["content"]["kps"];
    for (int i = 0; i < 60; ++i) kps.push_back(turns[size_t(i) % turns.size()]);
    const int32_t x0 = 1337558500, y0 = 353800000;
    for (int s = 0; s < 20; ++s) {
        std::vector<fakes::search::Point> points;
        for (int i = 0; i < 100; ++i) points.push_back({x0 + (s * 100 + i) * 1500, y0 + ((i % 7) - 3) * 900});
        json link = body["content"]["rss"][1];
        link["g"] = fakes::search::LineString(points);
        rss.push_back(link);
    }
    body["content"]["kps"] = kps;
    body["content"]["rss"] = rss;
    return body.dump();
}

struct Figures {
    double rate;
    double medianMs;
};

// One search started by `start` and awaited until `done`; its latency in ms.
double timed(const std::function<bool()>& start, const std::function<bool()>& done) {
    Clock::time_point t = Clock::now();
    if (!start()) {
        std::fprintf(stderr, "map_sdk_search: a search was refused\n");
        std::exit(1);
    }
    if (!ns::RunLoop::main()->runUntil(done, 20)) {
        std::fprintf(stderr, "map_sdk_search: a search was not answered\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Searches per second over the searches' own time, and their median latency.
Figures summarise(std::vector<double> ms) {
    double total = 0;
    for (double m : ms) total += m;
    std::sort(ms.begin(), ms.end());
    return {total > 0 ? double(ms.size()) * 1000 / total : 0, ms.empty() ? 0 : ms[ms.size() / 2]};
}

class Counter : public ns::Object, public ZAZSearchDelegate {
  public:
    void onGetPoiResult(const ZAZList& list, int, int error) override { note(list != nullptr, error); }
    void onGetDrivingRouteResult(const ns::Ref<ZAZPlanResult>& r, int error) override { note(r != nullptr, error); }
    void note(bool result, int error) {
        answered = true;
        ok = result && error == 0;
    }
    bool answered = false;
    bool ok = false;
};

ZAZCoordinate start(int i) { return {30.273 + i * 1e-5, 120.155}; }
const ZAZCoordinate kEnd{30.285, 120.175};

zazengine::tag_SearchNode engineNode(ZAZCoordinate c) {
    zazengine::tag_SearchNode n;
    zazengine::_VDPoint m{};
    zazengine::LatLonToMercator(m, {c.longitude, c.latitude});
    n.x = m.x;
    n.y = m.y;
    n.kind = 1;
    return n;
}

ns::Ref<ZAZPlanNode> planNode(ZAZCoordinate c) {
    auto n = std::make_shared<ZAZPlanNode>();
    n->setPt(c);
    return n;
}

void print(const char* name, const Figures& f) {
    std::printf("%-36s %9.1f searches/s   median %7.3f ms\n", name, f.rate, f.medianMs);
}

}  // namespace

int main() {
    const std::string home = benchhome::prepare("map-sdk-search");
    if (home.empty()) return 1;
    const int n = std::getenv("TD_BENCH_SMOKE") ? 10 : 200;

    fakes::MapRelay relay;
    int port = relay.start();
    auto service = fakes::InstallSearchService(relay);
    // The long route, and the stock place list whatever the keyword: both paths convert the same answers.
    service->setVariant("nav", fakes::SearchVariant::withAnswer(fakes::RelayAnswer::text(longRoute())));
    service->setVariant("con", fakes::SearchVariant::withAnswer(
                                   fakes::RelayAnswer::text(fakes::search::AnswerBody("poi_lists", "list_in_city"))));
    SetMapEngineConfiguration("127.0.0.1:" + std::to_string(port), "");
    auto manager = ZAZMapManager::create();
    if (!manager->start("bench", nullptr)) {
        std::fprintf(stderr, "map_sdk_search: the engine did not start\n");
        return 1;
    }
    auto search = ZAZSearch::create();
    zazengine::CSearchControl* control = zazengine::GetMapApp()->m_pSearchControl;
    auto counter = std::make_shared<Counter>();

    // The SDK path (the search object, the engine, the notifier's conversion, the delegate's call) and the
    // engine alone (the same search through the search control, awaited until the notifier hears of it, with
    // the delegate slot empty so that nothing is converted) take turns, so that both see the same relay and
    // machine. Start points and keywords differ per search, so that no cache answers.
    bool heard = false;
    int awaited = 0;
    ZAZNotifier::setObserverForTesting([&heard, &awaited](int msg, int, int type) {
        if (msg != 0 && type == awaited) heard = true;
    });
    auto sdk = [&](const std::function<bool()>& start) {
        search->setDelegate(counter);
        counter->answered = false;
        double ms = timed(start, [&] { return counter->answered; });
        if (!counter->ok) {
            std::fprintf(stderr, "map_sdk_search: a search ended without its result\n");
            std::exit(1);
        }
        return ms;
    };
    auto engine = [&](int type, const std::function<bool()>& start) {
        search->setDelegate(nullptr);
        heard = false;
        awaited = type;
        return timed(start, [&] { return heard; });
    };
    CVString empty;
    std::vector<double> sdkDriving, engineDriving, sdkPlace, enginePlace;
    // Driving searches first, then place searches, each kind with three rounds to warm up. Each round the
    // other path goes first, so that both paths follow each path equally often and always a search of
    // the same kind: what a search leaves behind (a driving search answered with no conversion slows the
    // search after it, whichever path that takes) then weighs on both alike.
    for (bool driving : {true, false}) {
        for (int i = -3; i < n; ++i) {
            auto sdkSearch = [&] {
                return sdk([&] {
                    return driving ? search->drivingSearch({}, planNode(start(2 * n + i)), {}, planNode(kEnd))
                                   : search->poiSearchInCity({}, "sdk" + std::to_string(i), 0);
                });
            };
            auto engineSearch = [&] {
                if (driving)
                    return engine(20, [&] {
                        return control->DrivingSearch(-1, engineNode(start(4 * n + i)), engineNode(kEnd), 0, &empty,
                                                      &empty) != 0;
                    });
                return engine(11, [&] {
                    std::string k = "eng" + std::to_string(i);
                    std::u16string key(k.begin(), k.end());
                    return control->PoiSearchInCity(CVString(key.c_str()), -1, 0) != 0;
                });
            };
            // The relay records every request for the tests, and the search that took its record past 1,024
            // requests stalled for milliseconds. Nothing here reads the record.
            relay.clearRequests();
            double a, b;
            if (i % 2) {
                a = sdkSearch(), b = engineSearch();
            } else {
                b = engineSearch(), a = sdkSearch();
            }
            if (i < 0) continue;
            (driving ? sdkDriving : sdkPlace).push_back(a);
            (driving ? engineDriving : enginePlace).push_back(b);
        }
    }
    ZAZNotifier::setObserverForTesting(nullptr);

    // The conversion of the stored route alone.
    const auto* record = static_cast<const zazengine::tag_CarRouteRst*>(control->GetResult(20));
    std::vector<double> conversion;
    for (int i = 0; i < n && record; ++i) {
        ZAZPlanResult plan;
        Clock::time_point t = Clock::now();
        ZAZNotifier::getRouteResult(plan, record, 3);
        conversion.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    std::sort(conversion.begin(), conversion.end());

    std::printf("cores: %u, %d searches of each kind\n", std::thread::hardware_concurrency(), n);
    Figures sd = summarise(sdkDriving), ed = summarise(engineDriving), sp = summarise(sdkPlace),
            ep = summarise(enginePlace);
    print("SDK driving (2,000 points, 60 turns)", sd);
    print("engine driving", ed);
    print("SDK place", sp);
    print("engine place", ep);
    std::printf("route conversion: median %.1f us\n", conversion.empty() ? 0 : conversion[conversion.size() / 2]);
    std::printf("ratio SDK / engine: driving %.2f, place %.2f (target at least 0.9)\n", sd.rate / ed.rate,
                sp.rate / ep.rate);

    search.reset();
    manager.reset();
    relay.stop();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

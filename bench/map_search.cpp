// The search control against a bare engine HTTP client, both on the fake relay's search answers over
// loopback: 200 place searches with distinct keywords and 50 route searches (driving, transit, walking
// between the demo merchants), each awaited before the next, against GETs of the same addresses (so the
// same bodies) on one engine HTTP client that only waits for the reply. Each search is followed at once by
// its reference GET, so both sides meet the same machine load and the same warmed engine. Every round gives
// a ratio of the two sides' median latencies (a stall of the shared machine lands on one request, not on a
// whole side's sum), and the figures are medians over the rounds. Prints
// searches per second, the median latency and the ratio. The manager's own work on top: building the
// address, the cache lookup, converting the body to GBK, parsing it into a record, caching it and the
// announcement.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineLoopback.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/net/CHttpClient.h"
#include "engine/services/CSearchControl.h"
#include "fakes/maprelay/SearchService.h"

using namespace zazengine;

namespace {

struct World {
    fakes::MapRelay relay;
    std::shared_ptr<fakes::SearchService> service = fakes::InstallSearchService(relay);
    int port = 0;
    EngineLoopback engine;
    CEnvInfo env;
    CUrlTranslater urls;
    CSearchControl search;
    CHttpClient bare;
    std::vector<unsigned char> bareBuffer = std::vector<unsigned char>(256000);
    int bareReceived = 0;

    static inline World* s_world = nullptr;
    static inline int s_answers = 0;  // messages 2000
    static inline int s_bareDone = 0;
    static inline int s_failed = 0;

    World() {
        port = relay.start();
        s_world = this;
        engine.start({}, &World::onData, &World::onUi);
        env.m_strVersion1 = "Phone5,2";
        env.m_strAppId = "com.example.tradedir";
        engine.man.m_pEnvInfo = &env;
        search.Manager().SetRelayOfBoth("127.0.0.1", port);
        search.Init(&urls, &engine.sockets);
        bare.SetRelay("127.0.0.1", port);
        bare.Init(&engine.sockets);
        bare.SetClientId(5);
        bare.SetRecvBuffer(bareBuffer.data(), &bareReceived, int(bareBuffer.size()));
        bare.SetTimeout(20000);
        bare.SetUseGzip(1);
    }
    ~World() {
        bare.UnInit();
        search.Manager().CityClient().UnInit();
        search.Manager().UnInit();
        engine.stop();
        relay.stop();
    }

    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        const bool final = (msg >= 1003 && msg <= 1008) || msg == 1120;
        if (w == 0 || w == 3) s_world->search.OnDataMessage(msg, w, l);
        if (w == 5 && final) ++s_bareDone, s_failed += msg != 1003;
        return 1;
    }
    static int onUi(void*, uint32_t msg, uint32_t, int32_t l) {
        if (msg == 2000) ++s_answers, s_failed += l != 0 && l != 11;
        return 1;
    }

    // Dispatches until the counter moves past `before`.
    void await(const int& counter, int before) {
        engine.dispatchUntil([&] { return counter > before; }, std::chrono::hours(1));
    }
};

tag_SearchNode node(int merchant, int shift) {
    double x, y;
    fakes::SearchService::PlaceMapUnits(fakes::SearchService::Places()[size_t(merchant)], x, y);
    tag_SearchNode n;
    n.kind = 1;
    n.x = x + shift;
    n.y = y;
    std::strcpy(n.name, "m");
    return n;
}

struct Job {
    int kind;  // 0 place, 1 driving, 2 transit, 3 walking
    int n;
};

std::vector<Job> jobs(int places, int routes) {
    std::vector<Job> out;
    for (int i = 0; i < places; ++i) out.push_back({0, i});
    for (int i = 0; i < routes; ++i) out.push_back({1 + i % 3, i});
    return out;
}

// Runs the job through the control; its address, for the bare side.
CVString runSearch(World& w, const Job& j, int round) {
    const int tag = round * 100000 + j.n;  // new addresses every round: nothing from a cache
    const int shift = round * 60 + j.n;    // map units: a new start point each round, still in the city
    const int before = World::s_answers;
    if (j.kind == 0) {
        w.search.PoiSearchInCity(CVString(("公司 " + std::to_string(tag)).c_str()), 179, 0);
    } else {
        tag_SearchNode a = node(0, shift), b = node(4, 0);
        if (j.kind == 1) w.search.DrivingSearch(179, a, b, 0);
        if (j.kind == 2) w.search.TransitSearch(179, a, b, 0);
        if (j.kind == 3) w.search.WalkingSearch(179, a, b);
    }
    w.await(World::s_answers, before);
    return w.search.Manager().GetLastUrl();
}

void runBare(World& w, const CVString& url) {
    const int before = World::s_bareDone;
    int param = before + 1;
    w.bare.RequestGet(url, &param, 1);
    w.await(World::s_bareDone, before);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
    const bool smoke = std::getenv("TD_BENCH_SMOKE") != nullptr;
    const int places = smoke ? 10 : 200, routes = smoke ? 6 : 50, rounds = smoke ? 1 : 7;
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    World world;
    const std::vector<Job> list = jobs(places, routes);
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    };
    std::vector<double> searchRates, bareRates, ratios, searchLatency, bareLatency;
    double ps = 0, pb = 0, rs = 0, rb = 0;  // summed milliseconds by kind, place and route, measured rounds
    // Round 0 warms both sides (connections, code-page tables, allocator) and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        double searchMs = 0, bareMs = 0;
        std::vector<double> roundSearch, roundBare;
        for (const Job& j : list) {
            // The control's search, then the bare GET of the address it sent: the same body, at once.
            auto t = std::chrono::steady_clock::now();
            const CVString address = runSearch(world, j, round);
            const double s = since(t);
            t = std::chrono::steady_clock::now();
            runBare(world, address);
            const double b = since(t);
            if (round == 0) continue;
            searchMs += s, bareMs += b;
            searchLatency.push_back(s), bareLatency.push_back(b);
            roundSearch.push_back(s), roundBare.push_back(b);
            (j.kind == 0 ? ps : rs) += s;
            (j.kind == 0 ? pb : rb) += b;
        }
        if (round == 0) continue;
        searchRates.push_back(1000.0 * double(list.size()) / searchMs);
        bareRates.push_back(1000.0 * double(list.size()) / bareMs);
        ratios.push_back(median(roundBare) / median(roundSearch));
    }
    // Means by kind: the medians hide the slow tail that sets the rates.
    std::printf("place mean %.3f vs %.3f ms; route mean %.3f vs %.3f ms\n", ps / (places * rounds),
                pb / (places * rounds), rs / (routes * rounds), rb / (routes * rounds));
    std::printf("searches: %d place + %d route, each awaited then fetched bare, %d rounds (medians)\n", places, routes,
                rounds);
    std::printf("search control: %.1f searches/s, median latency %.2f ms\n", median(searchRates),
                median(searchLatency));
    std::printf("bare HTTP client, same addresses: %.1f GETs/s, median latency %.2f ms\n", median(bareRates),
                median(bareLatency));
    std::sort(ratios.begin(), ratios.end());
    std::printf("ratio (search control / bare): %.2f (rounds %.2f to %.2f; target at least 0.8)\n", median(ratios),
                ratios.front(), ratios.back());
    std::printf("failed: %d\n", World::s_failed);
    return World::s_failed == 0 ? 0 : 1;
}

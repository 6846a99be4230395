// The engine's HTTP client against libcurl's multi interface, both fetching from the fake map relay on
// loopback: 200 tile-sized bodies (10 KB) and 20 search-sized bodies (200 KB of text, gzip) through three
// clients (one request in flight each), against curl with three connections. Prints the ratio of elapsed
// times and the latency of one small request. What bounds the ratio: the engine fetches every body in
// 20,480-byte ranged blocks (a compressed 200 KB search body is several requests), each client carries one
// request at a time, and every message reaches the owner through the message ring and its dispatch.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVMap.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/net/CHttpClient.h"
#include "engine/platform/net/CVSocketMan.h"
#include "fakes/maprelay/MapRelay.h"

using namespace zazengine;

namespace {

// Fetches one mixed workload from a relay on loopback, through three CHttpClients and through
// curl. World starts the relay, installs the engine's global managers and owns the clients; run()
// hands jobs to idle clients, dispatches messages on the calling thread and uses the ending ones
// to free clients again. Notifications only wake it, through s_posted and its mutex. curlRun does
// the same job with a multi handle, and World has to exist for it too, since relayUrl takes the
// port from there. The benchmarks leave mean times in globals for main.
constexpr int kTiles = 200;
constexpr int kSearches = 20;
constexpr size_t kTileSize = 10 * 1024;
constexpr size_t kSearchSize = 200 * 1024;

std::string searchText() {
    std::string s;
    // Appends numbered records until the size is reached, then cuts the end so that the body is
    // exactly 204,800 bytes.
    for (int i = 0; s.size() < kSearchSize; ++i)
        s += "{\"name\":\"poi " + std::to_string(i * 7919 % 100003) + "\",\"x\":" + std::to_string(i * 31) + "},\n";
    s.resize(kSearchSize);
    return s;
}

struct World {
    fakes::MapRelay relay;
    int port = 0;
    CVMainGlobalMan man;
    CVMsgMan msgMan;
    CVMapWordToPtr registry{10};
    CVSocketMan sockets;
    std::vector<std::unique_ptr<CHttpClient>> clients;
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<int> received;

    World() {
        relay.route("map.example", "/tile", fakes::MapRelay::generatedBody(kTileSize));
        // Compressed once: the relay's own work should not weigh on the side that asks more often.
        relay.route("map.example", "/search", [zipped = fakes::gzipCompress(searchText())](const fakes::RelayRequest&) {
            fakes::RelayAnswer a;
            a.body = zipped;
            a.headers.emplace_back("Content-Encoding", "gzip");
            return a;
        });
        relay.route("map.example", "/small", fakes::MapRelay::staticBody("ok"));
        port = relay.start();
        man.Init(nullptr);
        man.m_pCMMap->Load();
        // man holds plain pointers to other members of this World, so the object must stay where
        // it is until the destructor uninstalls the manager.
        man.m_pMsgMan = &msgMan;
        man.m_pHttpClients = &registry;
        man.m_pSocketMan = &sockets;
        VSetGlobalMan(&man);
        PlatformHooks hooks;
        // Counts under the lock that waitForMessages uses, so an increase cannot slip in between
        // its check and its sleep.
        hooks.postNotification = [](const std::string&, const ns::Ref<ns::Dictionary>&) {
            std::lock_guard<std::mutex> lock(s_mutex);
            ++s_posted;
            s_cv.notify_all();
        };
        VSetPlatformHooks(hooks);
        msgMan.InstallHandlersForTesting(&World::onData, &World::onUi);
        sockets.SetMaxSocketNum(30);
        sockets.StartThread();
        // The clients are given raw pointers into these vectors, so neither may be resized
        // afterwards. 256,000 bytes is more than a whole uncompressed search body of 204,800.
        buffers.assign(3, std::vector<unsigned char>(256000));
        received.assign(3, 0);
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_unique<CHttpClient>();
            c->SetRelay("127.0.0.1", port);
            c->Init(&sockets);
            // Clients 0, 1 and 2 get the ids 1, 0 and 9; indexOf has to undo exactly this mapping.
            c->SetClientId(i == 0 ? 1 : (i == 1 ? 0 : 9));
            c->SetRecvBuffer(buffers[size_t(i)].data(), &received[size_t(i)], 256000);
            c->SetTimeout(10000);
            c->SetUseGzip(1);
            clients.push_back(std::move(c));
        }
    }
    ~World() {
        // Clients go before the socket manager they were initialised with. The hooks and the
        // global manager are cleared last, after everything that might use them has been shut
        // down.
        for (auto& c : clients) c->UnInit();
        sockets.UnInit();
        relay.stop();
        VSetPlatformHooks({});
        VSetGlobalMan(nullptr);
    }

    // The last request-ending message per client id since the previous call.
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_cv;
    static inline int s_posted = 0;
    // Has no lock: it relies on onData being called while run() is inside DispatchMessage, so that
    // filling and reading happen on the same thread.
    static inline std::vector<std::pair<uint32_t, uint32_t>> s_done;  // client id, message
    static int onData(void*, uint32_t msg, uint32_t w, int32_t) {
        // Only messages that end a request are kept, with w as the client id; run() counts 1003 as
        // success and the rest as failures.
        if ((msg >= 1003 && msg <= 1008) || msg == 1120) s_done.emplace_back(w, msg);
        return 1;
    }
    static int onUi(void*, uint32_t, uint32_t, int32_t) { return 1; }

    // Waits for a notification after `seen` (taken before the last dispatch, so none is missed).
    void waitForMessages(int& seen) {
        std::unique_lock<std::mutex> lock(s_mutex);
        // Returns at once when the count has already moved, e.g. seen = 5 and s_posted = 7, and
        // then seen becomes 7. The 100 ms limit lets run() look at the ring again even without a
        // notification.
        s_cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return s_posted != seen; });
        seen = s_posted;
    }
    int postedCount() {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_posted;
    }

    int indexOf(uint32_t id) { return id == 1 ? 0 : (id == 0 ? 1 : 2); }

    // Runs the jobs over the three clients; returns the number that failed.
    int run(const std::vector<std::string>& urls) {
        std::deque<std::string> jobs(urls.begin(), urls.end());
        int inFlight = 0, failed = 0;
        std::vector<bool> busy(3, false);
        auto feed = [&] {
            for (int i = 0; i < 3 && !jobs.empty(); ++i) {
                if (busy[size_t(i)]) continue;
                int param = int(jobs.size());
                // A refused job stays at the front of the queue and is offered to the next idle
                // client.
                if (clients[size_t(i)]->RequestGet(CVString(jobs.front().c_str()), &param) == 1) {
                    jobs.pop_front();
                    busy[size_t(i)] = true;
                    ++inFlight;
                }
            }
        };
        // Leftovers from an earlier run would free clients and lower inFlight for requests this
        // run never made.
        s_done.clear();
        int seen = postedCount();
        feed();
        while (inFlight > 0) {
            while (msgMan.DispatchMessage()) {
            }
            for (auto& [id, msg] : s_done) {
                busy[size_t(indexOf(id))] = false;
                --inFlight;
                failed += msg != 1003;
            }
            s_done.clear();
            feed();
            // With nothing in flight a wait could sit out its full 100 ms and add that to the
            // measured time.
            if (inFlight > 0) waitForMessages(seen);
        }
        return failed;
    }
};

World& world() {
    static World* w = new World();  // lives for the whole run
    return *w;
}

std::vector<std::string> workload() {
    std::vector<std::string> urls;
    // Indices 10, 21 and so on up to 219 become searches, which makes 20, and the other 200 are
    // tiles. urls.size() equals i here, so the second test holds throughout.
    for (int i = 0; i < kTiles + kSearches; ++i) {
        // A search body among every eleven requests, as a map view mixes them.
        if (i % 11 == 10 && int(urls.size()) - kTiles < kSearches)
            urls.push_back("http://map.example/search?q=" + std::to_string(i));
        else
            urls.push_back("http://map.example/tile?n=" + std::to_string(i));
    }
    return urls;
}

std::string relayUrl(const std::string& target) {
    std::string encoded;
    char hex[4];
    // unsigned char keeps bytes above 127 from turning negative, which isalnum does not allow.
    // Everything but letters and digits is escaped, so the target's own ? and & stay inside the
    // url parameter: /tile?n=5 becomes %2Ftile%3Fn%3D5.
    for (unsigned char c : target) {
        if (std::isalnum(c)) {
            encoded += char(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return "http://127.0.0.1:" + std::to_string(world().port) + "/?qt=rg&url=" + encoded + "&rc=0";
}

// curl takes a return value other than the full byte count as a write error and aborts the
// transfer.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// curl's multi interface with three connections, at most three transfers at a time.
int curlRun(CURLM* multi, const std::vector<std::string>& urls) {
    std::deque<std::string> jobs;
    for (auto& u : urls) jobs.push_back(relayUrl(u));
    int running = 0, failed = 0, inFlight = 0;
    auto add = [&] {
        while (inFlight < 3 && !jobs.empty()) {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, jobs.front().c_str());
            // curl asks for gzip and unpacks it while receiving, to match SetUseGzip(1) on the
            // engine's clients.
            curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
            curl_multi_add_handle(multi, e);
            jobs.pop_front();
            ++inFlight;
        }
    };
    add();
    do {
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            // Counts failed transfers only; an HTTP error status still ends in CURLE_OK because
            // CURLOPT_FAILONERROR is not set.
            failed += m->data.result != CURLE_OK;
            curl_multi_remove_handle(multi, m->easy_handle);
            curl_easy_cleanup(m->easy_handle);
            --inFlight;
        }
        add();
        if (inFlight) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    } while (inFlight > 0);
    return failed;
}

// Seconds per iteration; zero means the benchmark did not run. The library may call a benchmark
// several times while settling the iteration count, and the last call's mean is what stays.
double g_engineSeconds = 0, g_curlSeconds = 0, g_engineSmall = 0, g_curlSmall = 0;

void BM_EngineHttpClient(benchmark::State& state) {
    auto urls = workload();
    int failed = 0;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        failed += world().run(urls);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_engineSeconds = total / double(state.iterations());
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * int64_t(urls.size()));
}

void BM_CurlMulti(benchmark::State& state) {
    auto urls = workload();
    // Created outside the loop, so connections stay open in the multi handle and later iterations
    // can reuse them.
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 3L);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 3L);
    int failed = 0;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        failed += curlRun(multi, urls);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    curl_multi_cleanup(multi);
    g_curlSeconds = total / double(state.iterations());
    state.counters["failed"] = failed;
    state.SetItemsProcessed(state.iterations() * int64_t(urls.size()));
}

void BM_EngineSmallRequest(benchmark::State& state) {
    std::vector<std::string> one{"http://map.example/small"};
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        world().run(one);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_engineSmall = total / double(state.iterations());
}

void BM_CurlSmallRequest(benchmark::State& state) {
    CURLM* multi = curl_multi_init();
    std::vector<std::string> one{"http://map.example/small"};
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        curlRun(multi, one);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    curl_multi_cleanup(multi);
    g_curlSmall = total / double(state.iterations());
}

}  // namespace

// Wall time, since both sides spend part of a request waiting and the engine also works on other
// threads, which the CPU time of this thread would miss.
BENCHMARK(BM_EngineHttpClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineSmallRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlSmallRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Prints only when both sides ran: 660 ms against 440 ms gives 1.50, while a side left out is
    // still zero and skips the line.
    if (g_engineSeconds > 0 && g_curlSeconds > 0)
        std::printf("engine/curl elapsed, 200 tiles + 20 searches: %.1f ms / %.1f ms = %.2f\n", g_engineSeconds * 1e3,
                    g_curlSeconds * 1e3, g_engineSeconds / g_curlSeconds);
    if (g_engineSmall > 0 && g_curlSmall > 0)
        std::printf("one small request: engine %.0f us, curl %.0f us\n", g_engineSmall * 1e6, g_curlSmall * 1e6);
    curl_global_cleanup();
    return 0;
}

// The offline package download: one base-11 block to level 17 (5,461 tiles of 2-8 KB) downloaded from the
// fake relay's tile host on loopback through the map controller's package task into the offline store,
// against the same batches fetched one at a time by a bare engine HTTP client whose replies' items are
// appended to one plain file. Each iteration is the whole block. What bounds the ratio: batches of 10
// tiles, one request at a time, each reply reaching the task through the message ring and its dispatch,
// and the store's marker writes and flush per tile (its block file stays open).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineLoopback.h"
#include "RatioReporter.h"
#include "engine/map/CMapControl.h"
#include "engine/map/MapStatus.h"
#include "engine/offline/COLDataManager.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/net/CHttpClient.h"
#include "engine/services/CUrlTranslater.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/TileBatch.h"

using namespace zazengine;

namespace {

// Grid key of the block at level 11. Each level below doubles both axes, so at level 13 it covers
// x 28 to 31 and y 36 to 39.
constexpr int kBx = 7, kBy = 9;
// Sum of 4^n for the seven levels 11 to 17: 1 + 4 + 16 + 64 + 256 + 1024 + 4096 = 5461. Both
// benchmarks compare their stored count with it, so it must change together with the level range.
constexpr int kTiles = 5461;

// Drops the manager's notifications, so that none of them adds to the measured dispatch.
struct QuietManager : COLDataManager {
    void post(int, uint32_t, uint32_t, int32_t) override {}
};

struct World {
    EngineLoopback engine;
    fakes::MapRelay relay;
    // Filled before the relay starts and left unchanged afterwards, since the route handler looks
    // tiles up here. A key looks like "12/14_18".
    std::map<std::string, std::string> payloads;  // "level/x_y"
    std::filesystem::path home;
    CUrlTranslater urls;
    std::unique_ptr<CMapControl> control;
    QuietManager manager;
    // A batch holds one level and at most 10 keys, which gives 1 + 1 + 2 + 7 + 26 + 103 + 410 =
    // 550 batches for the block.
    std::vector<std::pair<int, CVArray<CVString>>> batches;  // the task's batches, level by level
    size_t bytesTotal = 0;

    // The engine callbacks are static functions, so they reach the instance through this pointer.
    static inline World* s_world = nullptr;
    static inline int s_done = 0;  // 1003 (or a failure) of the bare client

    World() {
        // Set before the engine starts, because onData dereferences it without a null check.
        s_world = this;
        home = std::filesystem::temp_directory_path() / ("bench-offline-download-" + std::to_string(::getpid()));
        // A directory left by an earlier process with the same id would otherwise bring old tiles
        // into this run.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        unsigned seed = 1;
        for (int level = 11; level <= 17; ++level) {
            // Tiles per side of the block at this level: 1 at level 11, 64 at level 17.
            const int s = 1 << (level - 11);
            for (int x = kBx * s; x < kBx * s + s; ++x) {
                for (int y = kBy * s; y < kBy * s + s; ++y) {
                    // Unsigned arithmetic wraps by definition, so the fixed seed gives the same
                    // sizes and bytes on every run.
                    seed = seed * 1103515245u + 12345u;
                    // The remainder is 0 to 6144, so a payload has 2048 to 8192 bytes.
                    std::string bytes(2048 + (seed >> 8) % 6145, '\0');
                    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = char((k * 31 + seed) >> 3);
                    bytesTotal += bytes.size();
                    payloads[std::to_string(level) + "/" + std::to_string(x) + "_" + std::to_string(y)] = bytes;
                    // A change of level closes a batch even when it is not full, because a request
                    // carries a single level for all its keys.
                    if (batches.empty() || batches.back().first != level || batches.back().second.GetSize() == 10)
                        batches.push_back({level, {}});
                    CVString key;
                    key.Format(u"%d_%d", x, y);
                    batches.back().second.SetAtGrow(batches.back().second.GetSize(), key);
                }
            }
        }
        // Splits the comma-separated keys of "c" and answers with one item per key, in request
        // order. With "14_18,14_19" the ends are 5 and 11, and the next start, 12, is past the
        // length and stops the loop. An empty list still makes one pass and yields one missing
        // item.
        relay.route("maps.relay.test", "/tiles/*", [this](const fakes::RelayRequest& r) {
            std::vector<std::string> items;
            std::vector<bool> missing;
            const std::string level = r.params.count("l") ? r.params.at("l") : "";
            std::string keys = r.params.count("c") ? r.params.at("c") : "";
            for (size_t at = 0; at <= keys.size();) {
                size_t end = keys.find(',', at);
                if (end == std::string::npos) end = keys.size();
                auto it = payloads.find(level + "/" + keys.substr(at, end - at));
                // An unknown key keeps its place as an empty item flagged missing, so later items
                // still line up with their keys.
                items.push_back(it == payloads.end() ? std::string() : it->second);
                missing.push_back(it == payloads.end());
                at = end + 1;
            }
            fakes::RelayAnswer a;
            a.body = fakes::BuildTileBatch(items, missing);
            return a;
        });
        // The port is known only once the relay has started, and both the map controller and the
        // bare client need it.
        const int port = relay.start();
        PlatformHooks hooks;
        hooks.documentsPath = [this] { return home.string(); };
        // Messages can arrive before the controller exists, which is why onData tests the pointer
        // first.
        engine.start(hooks, &World::onData, &World::onUi);
        VInitEnginePaths();
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString("http://maps.relay.test/tiles/"));
        urls.SetMapDomain(domains, 3, 5);

        control = std::make_unique<CMapControl>();
        control->UseNetwork(&engine.sockets, &urls, "127.0.0.1", port);
        GetMapStatus() = MapStatus{};
        control->Init(CVPoint(0, 0), CVRect(0, 0, 320, 480), 15);
        const CVString folder((home.string() + "/").c_str());
        control->GetOfflineCache().Init(folder, CVString("10000001"), 0);
        manager.Load(folder);
        // The task keeps working with this raw pointer. Members are destroyed in reverse order, so
        // the manager would go before the controller if the destructor did not reset the
        // controller itself.
        control->GetPackageTask().SetDataManager(&manager);
        relayPort = port;
    }
    // The controller and its clients go first, while the engine and its sockets are still there.
    // The directory is removed last, after everything that may hold files in it.
    ~World() {
        control->RemoveAllLayers();
        control->GetStreetLoader().GetClient().UnInit();
        control->GetSatelliteLoader().GetClient().UnInit();
        control.reset();
        engine.stop();
        relay.stop();
        std::filesystem::remove_all(home);
    }

    // Sorts messages by their w value. 13 is the id the bare client sets, and its result lands in
    // s_done for the waiting loop; 1 and 11 go to the controller, as does message 8013 whatever
    // its w is.
    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        CMapControl* c = s_world->control.get();
        if (w == 13 && msg >= 1003 && msg <= 1008) s_done = int(msg);
        if (c && (w == 1 || w == 11) && msg >= 1002 && msg <= 1006) c->OnMessage(msg, w, l);
        if (c && msg == 8013) c->OnMessage(msg, w, l);
        return 1;
    }
    static int onUi(void*, uint32_t, uint32_t, int32_t) { return 1; }

    // Gives the manager one city covering the block, then queues it. It runs before each timed
    // download, so every iteration has a task to start.
    void queueCity() {
        COLUpdateRecord r;
        // Both halves of the record get the same id, versions and file list.
        for (COLUpdateElement* e : {&r.local, &r.server}) {
            e->cityId = 1;
            e->name = "bench";
            e->dataVersion = e->mapVersion = e->cityVersion = "1";
            e->level = 11;
            e->firstLevel = 11;
            e->lastLevel = 17;
            CVString key;
            key.Format(u"%d_%d", kBx, kBy);
            e->files.SetAtGrow(0, key);
        }
        // Merge comes first, because the queue command names the city only by the id that this
        // record brings in.
        manager.Command(COLDataManager::kMerge, &r);
        int id = 1;
        manager.Command(COLDataManager::kQueue, &id);
    }

    // The zero is applied before the constructor body runs, so it does not undo the port assigned
    // there.
    int relayPort = 0;
};

World* g_world = nullptr;

// Times the span from the start message until the task is no longer busy; clearing, queueing and
// checking run with the timer paused.
void BM_TaskIntoStore(benchmark::State& state) {
    World& w = *g_world;
    COLPackageTask& task = w.control->GetPackageTask();
    CVString block;
    block.Format(u"%d_%d", kBx, kBy);
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the tiles of the previous iteration would still be in the store, and the
        // download would not be a whole block.
        w.control->GetOfflineCache().RemoveGridFile(11, block, 11, 17);
        w.queueCity();
        state.ResumeTiming();
        w.control->OnMessage(8013, 1, 0);
        // A lost batch would wait for the watchdog's tick: none is expected on loopback.
        while (task.IsBusy())
            if (!w.engine.dispatchUntil([&] { return !task.IsBusy(); }, std::chrono::seconds(2)))
                w.control->OnMessage(8013, COLPackageTask::kWatchdogWork, 0);
        state.PauseTiming();
        int stored = 0;
        // Called here for its count of the tiles already in the block, so an incomplete download
        // is reported as an error and not as a fast time.
        w.control->GetOfflineCache().CreateOfflineDat(11, block, 11, 17, &stored);
        if (stored != kTiles) state.SkipWithError("block incomplete");
        state.ResumeTiming();
    }
}

void BM_BareClientIntoFile(benchmark::State& state) {
    World& w = *g_world;
    CHttpClient client;
    // Ten tiles of at most 8192 bytes make 81,920, so a whole batch and its index fit with room to
    // spare.
    std::vector<unsigned char> buffer(256000);
    int received = 0;
    client.SetRelay("127.0.0.1", w.relayPort);
    client.Init(&w.engine.sockets);
    // Must stay equal to the w value onData tests, or s_done would not be set and each request
    // would run into the wait limit.
    client.SetClientId(13);
    client.SetRecvBuffer(buffer.data(), &received, int(buffer.size()));
    client.SetTimeout(10000);
    client.SetUseGzip(0);
    const std::string path = (w.home / "plain.dat").string();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        int stored = 0;
        for (auto& [level, keys] : w.batches) {
            tagTileRequest request;
            request.kind = 3;
            request.level = level;
            request.keys.Copy(keys);
            request.count = keys.GetSize();
            CVString url;
            w.urls.GetTrafficUrl(url, request, 0);
            // Cleared before the request goes out; the 1003 of the previous batch would otherwise
            // end the wait at once.
            World::s_done = 0;
            int param = 1;
            if (client.RequestGet(url, &param, 1) != 1) {
                state.SkipWithError("refused");
                // Leaves only the batch loop, so the file is still closed below.
                break;
            }
            // After ten seconds without a result s_done is still 0, which the next test treats as
            // a failure.
            w.engine.dispatchUntil([] { return World::s_done != 0; }, std::chrono::seconds(10));
            const int n = client.GetReceivedLength();
            int32_t h = 0, count = 0;
            if (World::s_done != 1003 || n < 8) {
                state.SkipWithError("failed");
                break;
            }
            // The reply starts with the base of the item data and the item count, 4 bytes each.
            // Pairs of offset and length follow from byte 8, so item 2 has its offset at byte 24
            // and its length at byte 28. Offsets count from the base.
            std::memcpy(&h, buffer.data(), 4);
            std::memcpy(&count, buffer.data() + 4, 4);
            for (int i = 0; i < count; ++i) {
                int32_t offset = 0, length = 0;
                std::memcpy(&offset, buffer.data() + 8 + 8 * i, 4);
                std::memcpy(&length, buffer.data() + 12 + 8 * i, 4);
                if (offset < 0 || h + offset + length > n) continue;
                std::fwrite(buffer.data() + h + offset, 1, size_t(length), f);
                // Entries skipped by the range test are not counted, so they show up as a total
                // below kTiles.
                ++stored;
            }
        }
        std::fclose(f);
        if (stored != kTiles) state.SkipWithError("file incomplete");
    }
    // Done while the receive buffer still exists: the client was declared before it and would be
    // destroyed after it.
    client.UnInit();
}

// The iteration count is part of the name under which main looks the time up, so the two must
// change together.
BENCHMARK(BM_BareClientIntoFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskIntoStore)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    g_world = &world;
    std::printf("block %d_%d, levels 11-17: %d tiles, %zu bytes, %zu batches\n", kBx, kBy, kTiles, world.bytesTotal,
                world.batches.size());
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    // The benchmarks report milliseconds, so this gives seconds per block.
    const double bare = reporter.times["BM_BareClientIntoFile/iterations:3"] / 1e3;
    const double task = reporter.times["BM_TaskIntoStore/iterations:3"] / 1e3;
    // A benchmark left out by a command line filter has no time to divide by.
    if (bare > 0 && task > 0) {
        // The ratio is the task's speed relative to the bare client: 0.5 s bare against 1.0 s for
        // the task prints 0.50.
        std::printf(
            "package task into the store: %.0f tiles/s; bare client into a plain file: %.0f tiles/s; "
            "%.2f x (target 0.6)\n",
            kTiles / task, kTiles / bare, bare / task);
        std::printf(
            "bounded by batches of 10 tiles, one request at a time, each reply's dispatch through the "
            "message ring, and the store's per-tile marker writes and flush\n");
    }
    return 0;
}

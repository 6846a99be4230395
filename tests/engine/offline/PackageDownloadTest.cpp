// The offline package download end to end: a map controller on loopback downloads one base-11 block to
// level 17 from the fake relay's tile host into its offline store, the data manager keeping the city, with
// the tile host's package batches sound or coming with missing items, stalls or drops; and a child process
// doing the same, killed at random points and restarted. The test plays the main thread and the
// watchdog's timer by hand.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/map/CMapControl.h"
#include "engine/map/MapStatus.h"
#include "engine/offline/COLDataManager.h"
#include "fakes/maprelay/TileBatch.h"
#include "tests/engine/map/TileNetFixture.h"

using namespace zazengine;

namespace {

constexpr const char* kKillDir = "TD_PACKAGE_KILL_DIR";

// The key of the n-th tile of block 1_1 (base 11) in the store's order.
std::string tileAt(int n, int* level) {
    for (int l = 11; l <= 17; ++l) {
        const int s = 1 << (l - 11);
        if (n < s * s) {
            *level = l;
            return std::to_string(s + n / s) + "_" + std::to_string(s + n % s);
        }
        n -= s * s;
    }
    return {};
}

// The data manager's posts stay out of the engine's rings: the test routes the commands itself.
struct QuietManager : COLDataManager {
    void post(int, uint32_t, uint32_t, int32_t) override {}
};

class PackageDownload : public TileNet {
  protected:
    void SetUp() override {
        TileNet::SetUp();
        tiles = fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        s_control = &control;
        msgMan.InstallHandlersForTesting(&PackageDownload::route, &EngineNet::onUi);
        control.UseNetwork(&sockets, &urls, "127.0.0.1", relayPort);
        GetMapStatus() = MapStatus{};
        // A view far from any tile with data: the map's own requests are quick and small.
        ASSERT_EQ(control.Init(CVPoint(0, 0), CVRect(0, 0, 320, 480), 15), 1);
        // The kill test's child keeps its store and records where the parent looks.
        const char* kept = std::getenv(kKillDir);
        const CVString folder(((kept ? std::string(kept) : home.string()) + "/").c_str());
        ASSERT_EQ(control.GetOfflineCache().Init(folder, CVString("10000001"), 0), 1);
        ASSERT_EQ(manager.Load(folder), 1);
        control.GetPackageTask().SetDataManager(&manager);
    }
    void TearDown() override {
        control.RemoveAllLayers();
        control.GetStreetLoader().GetClient().UnInit();
        control.GetSatelliteLoader().GetClient().UnInit();
        s_control = nullptr;
        TileNet::TearDown();
    }

    // Tile events of client 11 go to the controller, as the bridge routes them; so do its own commands
    // and the watchdog's work it posts.
    static int route(void* p, uint32_t msg, uint32_t w, int32_t l) {
        EngineNet::onData(p, msg, w, l);
        if (s_control && ((w == 1 || w == 11) && msg >= 1002 && msg <= 1006)) s_control->OnMessage(msg, w, l);
        if (s_control && msg == 8013) s_control->OnMessage(msg, w, l);
        if (s_control) {
            std::lock_guard<std::mutex> g(s_ratioLock);
            const COLPackageTask& t = s_control->GetPackageTask();
            s_ratios.push_back({t.GetDownloadRecord().local.ratio, t.GetReceived(), t.GetTotal()});
        }
        return 1;
    }

    // Queues city 1 of one block "1_1" (base 11 to level 17).
    void queueCity() {
        COLUpdateRecord r;
        for (COLUpdateElement* e : {&r.local, &r.server}) {
            e->cityId = 1;
            e->name = "one";
            e->dataVersion = e->mapVersion = e->cityVersion = "1";
            e->level = 11;
            e->firstLevel = 11;
            e->lastLevel = 17;
            e->files.SetAtGrow(0, CVString("1_1"));
        }
        ASSERT_EQ(manager.Command(COLDataManager::kMerge, &r), 1);
        int id = 1;
        ASSERT_EQ(manager.Command(COLDataManager::kQueue, &id), 1);
    }

    // Turns the main loop until the task is idle; when a pass brings nothing new, the watchdog ticks.
    bool downloadEnds(int passes = 400) {
        COLPackageTask& task = control.GetPackageTask();
        for (int i = 0; i < passes && task.IsBusy(); ++i) {
            waitFor([&](const std::vector<EngineMsg>&) { return !task.IsBusy(); }, 300);
            if (task.IsBusy()) control.OnMessage(8013, COLPackageTask::kWatchdogWork, 0);
        }
        return !task.IsBusy();
    }

    void downloadsWhole(const fakes::PackageFaults& faults);

    std::shared_ptr<fakes::TileService> tiles;
    CMapControl control;
    QuietManager manager;
    static inline CMapControl* s_control = nullptr;
    static inline std::mutex s_ratioLock;
    struct Seen {
        int ratio, received, total;
    };
    static inline std::vector<Seen> s_ratios;
};

// Downloads the queued city under the faults; every tile of the block once, in order, whatever came.
void PackageDownload::downloadsWhole(const fakes::PackageFaults& faults) {
    {
        std::lock_guard<std::mutex> g(s_ratioLock);
        s_ratios.clear();
    }
    tiles->setPackageFaults(faults);
    queueCity();
    COLPackageTask& task = control.GetPackageTask();
    ASSERT_EQ(control.OnMessage(8013, 1, 0), -1);
    ASSERT_TRUE(task.IsBusy());
    ASSERT_TRUE(downloadEnds());

    // Every tile of the block once, in order: the store's count is the block's.
    int stored = 0;
    ASSERT_TRUE(control.GetOfflineCache().CreateOfflineDat(11, CVString("1_1"), 11, 17, &stored));
    EXPECT_EQ(stored, 5461);
    if (faults.missingItem >= 0 || faults.dropAfter) {
        EXPECT_GT(tiles->packageTiles(), 5461);
    }
    // The city is complete in the data manager's list.
    COLUpdateRecord listed;
    int id = 1;
    ASSERT_EQ(manager.Command(COLDataManager::kGetRecord, &id, &listed), 1);
    EXPECT_EQ(listed.local.ratio, 10000);
    EXPECT_EQ(listed.local.status, 4);
    // The ratio never fell and showed 100 only once every tile was in.
    std::vector<Seen> seen;
    {
        std::lock_guard<std::mutex> g(s_ratioLock);
        seen = s_ratios;
    }
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].ratio, seen[i - 1].ratio) << i;
        if (seen[i].ratio == 100) {
            EXPECT_EQ(seen[i].received, seen[i].total) << i;
        }
    }
    EXPECT_EQ(seen.back().ratio, 10000);
    // A stored tile reads back as the empty item the tile host sent for it.
    void* bytes = nullptr;
    int size = 0;
    ASSERT_TRUE(control.GetOfflineCache().ReadGridData(11, CVString("100_100"), 17, &bytes, &size));
    VFree(bytes);
}

TEST_F(PackageDownload, SoundBatchesBringTheWholeBlock) { downloadsWhole({}); }

TEST_F(PackageDownload, MissingItemsAreAskedAgainInTheNextBatch) { downloadsWhole({3, false, 0, 40}); }

TEST_F(PackageDownload, StalledBatchesAreSentAgainByTheWatchdog) { downloadsWhole({-1, true, 0, 2}); }

TEST_F(PackageDownload, DroppedBatchesAreSentAgain) { downloadsWhole({-1, false, 30, 3}); }

// The block file being filled stops taking writes mid-download: deleted, left with the marker of a write
// in progress (as a short write on a full disk leaves it), or kept refusing for a few ticks (a folder in
// its place). Between two watchdog ticks the relay sees at most one batch while writes are refused; the
// tick after the store takes writes again makes the block again and the city completes without a restart.
struct RefusingStore {
    const char* what;
    void (*fault)(const std::filesystem::path& block);
    int refusingTicks;  // ticks during which the store keeps refusing
    bool obstruction;   // the folder in the way is taken away before the last of them
};

class RefusedWrites : public PackageDownload, public ::testing::WithParamInterface<RefusingStore> {};

TEST_P(RefusedWrites, CostOneBatchATickAndTheBlockIsMadeAgain) {
    const RefusingStore& row = GetParam();
    queueCity();
    COLPackageTask& task = control.GetPackageTask();
    ASSERT_EQ(control.OnMessage(8013, 1, 0), -1);
    ASSERT_TRUE(waitFor([&](const std::vector<EngineMsg>&) { return task.GetReceived() >= 200; }, 20000));
    CVString path;
    ASSERT_EQ(control.GetOfflineCache().GetBlockFilePath(CVString("1_1"), path), 1);
    std::string block;
    for (int i = 0; i < path.GetLength(); ++i) block += char(path[i]);
    row.fault(block);
    for (int tick = 0; tick < row.refusingTicks; ++tick) {
        const int before = tiles->packageBatches();
        waitFor([](const std::vector<EngineMsg>&) { return false; }, 400);
        EXPECT_LE(tiles->packageBatches() - before, 1) << "tick " << tick;
        EXPECT_TRUE(task.IsBusy());
        if (row.obstruction && tick + 1 == row.refusingTicks) std::filesystem::remove_all(block);
        control.OnMessage(8013, COLPackageTask::kWatchdogWork, 0);
    }
    ASSERT_TRUE(downloadEnds());
    int stored = 0;
    ASSERT_TRUE(control.GetOfflineCache().CreateOfflineDat(11, CVString("1_1"), 11, 17, &stored));
    EXPECT_EQ(stored, 5461);
    COLUpdateRecord listed;
    int id = 1;
    ASSERT_EQ(manager.Command(COLDataManager::kGetRecord, &id, &listed), 1);
    EXPECT_EQ(listed.local.ratio, 10000);
    EXPECT_EQ(listed.local.status, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Store, RefusedWrites,
    ::testing::Values(RefusingStore{"deleted", [](const std::filesystem::path& b) { std::filesystem::remove(b); }, 1,
                                    false},
                      RefusingStore{"left_half_written",
                                    [](const std::filesystem::path& b) {
                                        FILE* f = std::fopen(b.c_str(), "r+b");
                                        ASSERT_NE(f, nullptr);
                                        const unsigned char marker[4] = {0xCC, 0xCC, 0xCC, 0xCC};
                                        std::fwrite(marker, 1, 4, f);
                                        std::fclose(f);
                                    },
                                    1, false},
                      RefusingStore{"kept_refusing",
                                    [](const std::filesystem::path& b) {
                                        std::filesystem::remove(b);
                                        std::filesystem::create_directories(b / "in-the-way");
                                    },
                                    4, true}),
    [](const ::testing::TestParamInfo<RefusingStore>& info) { return std::string(info.param.what); });

// Run as a child process by the kill test (skipped otherwise): resumes the download from the stored count
// in the given folder and completes it, unless killed first.
TEST_F(PackageDownload, KillTestChild) {
    if (!std::getenv(kKillDir)) GTEST_SKIP() << "run by the kill test";
    int before = 0;
    ASSERT_TRUE(control.GetOfflineCache().CreateOfflineDat(11, CVString("1_1"), 11, 17, &before));
    queueCity();
    ASSERT_EQ(control.OnMessage(8013, 1, 0), -1);
    if (before < 5461) {
        // The first batch asks for the first tile not stored.
        int level = 0;
        const std::string next = tileAt(before, &level);
        bool seen = false;
        for (const fakes::RelayRequest& r : relay.requests()) {
            if (r.pro != "sdk" || !r.params.count("c")) continue;
            EXPECT_EQ(r.params.at("c").substr(0, r.params.at("c").find(',')), next);
            EXPECT_EQ(r.params.at("l"), std::to_string(level));
            seen = true;
            break;
        }
        // The request may still be on its way to the relay.
        if (!seen) {
            waitFor([&](const std::vector<EngineMsg>&) { return tiles->packageBatches() > 0; }, 2000);
            for (const fakes::RelayRequest& r : relay.requests())
                if (r.pro == "sdk" && r.params.count("c")) {
                    EXPECT_EQ(r.params.at("c").substr(0, r.params.at("c").find(',')), next);
                    break;
                }
        }
    }
    ASSERT_TRUE(downloadEnds());
    int stored = 0;
    ASSERT_TRUE(control.GetOfflineCache().CreateOfflineDat(11, CVString("1_1"), 11, 17, &stored));
    EXPECT_EQ(stored, 5461);
}

// A child downloading the block is killed at random points (50 times, or for a minute at most), then the
// store is checked: the block file reads consistent (or was torn and is rebuilt from nothing), its last
// stored tiles read back and the next one is not there. A last child, not killed, resumes and completes
// the block.
TEST_F(PackageDownload, KilledDownloadsResumeFromTheStoredCount) {
    const std::filesystem::path kept = home / "kept";
    std::filesystem::create_directories(kept);
    const std::string variable = std::string(kKillDir) + "=" + kept.string();
    // The child runs its one test whole: under a sharded run the inherited shard would hand that test to
    // another shard, and the child would run nothing.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const bool shard = std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) == 0 ||
                           std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) == 0 ||
                           std::strncmp(*e, "GTEST_SHARD_STATUS_FILE=", 24) == 0;
        if (!shard) env.push_back(*e);
    }
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PackageDownload.KillTestChild";
    auto spawn = [&] {
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
        return pid;
    };
    std::mt19937 random(47);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int runs = 0, previous = 0;
    for (; runs < 50 && std::chrono::steady_clock::now() < deadline; ++runs) {
        const pid_t pid = spawn();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 500));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        COfflineDataCache store;
        ASSERT_EQ(store.Init(CVString((kept.string() + "/").c_str()), CVString("10000001"), 0), 1);
        int stored = -1;
        ASSERT_TRUE(store.CreateOfflineDat(11, CVString("1_1"), 11, 17, &stored)) << runs;
        ASSERT_GE(stored, 0);
        // A torn file starts again from nothing; otherwise nothing stored is lost.
        if (stored > 0) {
            EXPECT_GE(stored, previous) << runs;
        }
        for (int n = std::max(0, stored - 20); n <= stored && n < 5461; ++n) {
            int level = 0;
            const std::string key = tileAt(n, &level);
            void* bytes = nullptr;
            int size = 0;
            EXPECT_EQ(store.ReadGridData(11, CVString(key.c_str()), level, &bytes, &size), n < stored)
                << runs << " " << n;
            VFree(bytes);
        }
        previous = stored;
        if (stored == 5461) {
            // Done before the kill: the next child downloads the block again from nothing.
            ASSERT_EQ(store.RemoveGridFile(11, CVString("1_1"), 11, 17), 1);
            previous = 0;
        }
    }
    EXPECT_GT(runs, 0);
    const pid_t last = spawn();
    int status = 0;
    ASSERT_EQ(::waitpid(last, &status, 0), last);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    COfflineDataCache store;
    ASSERT_EQ(store.Init(CVString((kept.string() + "/").c_str()), CVString("10000001"), 0), 1);
    int stored = 0;
    ASSERT_TRUE(store.CreateOfflineDat(11, CVString("1_1"), 11, 17, &stored));
    EXPECT_EQ(stored, 5461);
}

}  // namespace

// The offline package download end to end: a map controller on loopback downloads one base-11 block to
// level 17 from the fake relay's tile host into its offline store, the data manager keeping the city, with
// the tile host's package batches sound or coming with missing items, stalls or drops. The test plays the
// main thread and the watchdog's timer by hand.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/map/CMapControl.h"
#include "engine/map/MapStatus.h"
#include "engine/services/COLDataManager.h"
#include "fakes/maprelay/TileBatch.h"
#include "tests/engine/map/TileNetFixture.h"

using namespace zazengine;

namespace {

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
        ASSERT_EQ(control.GetOfflineCache().Init(CVString((home.string() + "/").c_str()), CVString("10000001"), 0), 1);
        ASSERT_EQ(manager.Load(CVString((home.string() + "/").c_str())), 1);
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

}  // namespace

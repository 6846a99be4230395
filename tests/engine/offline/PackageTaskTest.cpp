// The offline package download with a recording downloader and data manager over a real offline store in
// a scratch folder: starting a city, its ranges from the stored counts, the tile walk and its batches,
// progress and completion, the watchdog, the commands, and the install's hold on the download.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/map/CGridDataLoader.h"
#include "engine/map/COfflineDataCache.h"
#include "engine/offline/COLDataManager.h"
#include "engine/offline/COLPackageTask.h"
#include "platform/ns/Activity.h"
#include "tests/support/ActivityPending.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

struct Batch {
    int kind, level, serial, flag;
    std::vector<std::string> keys;
};

std::string narrow(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s[i]);
    return out;
}

// Records the batches; accepts them unless told otherwise.
class RecordingLoader : public CGridDataLoader {
  public:
    int RequestGrids(int kind, int level, int, int, const CVArray<CVString>& keys, int serial, int flag) override {
        if (!accept) return 0;
        Batch b{kind, level, serial, flag, {}};
        for (int i = 0; i < keys.GetSize(); ++i) b.keys.push_back(narrow(keys[i]));
        batches.push_back(b);
        return 1;
    }
    std::vector<Batch> batches;
    bool accept = true;
};

struct Report {
    int city, ratio, status;
    int serverRatio, serverStatus;
};

// The data manager's side: a queue of cities, the reports, reference counts and removed cities.
class ScriptedTask : public COLPackageTask {
  public:
    std::vector<COLUpdateRecord> queue, removed;
    std::vector<Report> reports;
    std::map<std::string, int> references;
    std::vector<std::string> referencesAsked;
    std::vector<bool> timer;  // each set (true) or kill (false) of the watchdog
    std::vector<std::pair<uint32_t, uint32_t>> posts;
    COLUpdateRecord lastReport;

  protected:
    int dataCommand(int command, void* arg, void* out) override {
        switch (command) {
            case COLDataManager::kProgress: {
                lastReport = *static_cast<COLUpdateRecord*>(arg);
                reports.push_back({lastReport.local.cityId, lastReport.local.ratio, lastReport.local.status,
                                   lastReport.server.ratio, lastReport.server.status});
                return 1;
            }
            case COLDataManager::kTakeNext:
                if (queue.empty()) return 0;
                *static_cast<COLUpdateRecord*>(out) = queue.front();
                queue.erase(queue.begin());
                return 1;
            case COLDataManager::kTakeRemoved:
                if (removed.empty()) return 0;
                *static_cast<COLUpdateRecord*>(out) = removed.front();
                removed.erase(removed.begin());
                return 1;
            case COLDataManager::kFileRefs: {
                std::string name = narrow(*static_cast<CVString*>(arg));
                referencesAsked.push_back(name);
                return references[name];
            }
            default:
                return 0;
        }
    }
    void setWatchdog(bool on) override { timer.push_back(on); }
    void postData(uint32_t msg, uint32_t wParam, int32_t) override { posts.emplace_back(msg, wParam); }
};

COLUpdateRecord city(int id, std::vector<const char*> files, int base = 11, int first = 11, int last = 17) {
    COLUpdateRecord r;
    for (COLUpdateElement* e : {&r.local, &r.server}) {
        e->cityId = id;
        e->dataVersion = "1";
        e->mapVersion = "1";
        e->cityVersion = "1";
        e->level = base;
        e->firstLevel = first;
        e->lastLevel = last;
        for (const char* f : files) e->files.SetAtGrow(e->files.GetSize(), CVString(f));
    }
    r.local.status = 2;
    return r;
}

class PackageTask : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("pkgtask-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(store.Init(CVString((dir.string() + "/").c_str()), CVString("10000001"), 0), 1);
        loader = std::make_unique<RecordingLoader>();
        task = std::make_unique<ScriptedTask>();
        task->SetRequester(loader.get());
        task->SetRequestPending(0);
        task->SetDataCache(&store);
        task->Reset();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the first n tiles of a block file in the store's order, straight into the store.
    void store_tiles(int base, int start, int end, int bx, int by, int n) {
        CVString block;
        block.Format(u"%d_%d", bx, by);
        int c = 0;
        ASSERT_TRUE(store.CreateOfflineDat(base, block, start, end, &c));
        for (int level = start; level <= end && n > 0; ++level) {
            const int s = 1 << (level - base);
            for (int x = bx * s; x < bx * s + s && n > 0; ++x)
                for (int y = by * s; y < by * s + s && n > 0; ++y, --n) {
                    CVString key;
                    key.Format(u"%d_%d", x, y);
                    ASSERT_TRUE(store.WriteGridData(base, key, start, end, level, "t", 1));
                }
        }
    }
    // Answers the last batch: every tile stored through the task, then the reply's Advance.
    void answer_last(int upTo = 99) {
        ASSERT_FALSE(loader->batches.empty());
        const Batch b = loader->batches.back();
        for (size_t i = 0; i < b.keys.size() && int(i) < upTo; ++i)
            task->WriteGridData(reinterpret_cast<const unsigned char*>("t"), 1, CVString(b.keys[i].c_str()), b.level);
        task->Advance(task->GetRangeCount(), 1);
    }
    bool exists(const char* name) {
        CVString path;
        store.GetBlockFilePath(CVString(name), path);
        return fs::exists(narrow(path));
    }
    void make_block(const char* key, int start, int end) {
        int c = 0;
        ASSERT_TRUE(store.CreateOfflineDat(11, CVString(key), start, end, &c));
    }

    fs::path dir;
    COfflineDataCache store;
    std::unique_ptr<RecordingLoader> loader;
    std::unique_ptr<ScriptedTask> task;
};

TEST_F(PackageTask, ACompleteCityReportsAHundredThenCompletesAndStartsTheNext) {
    store_tiles(11, 11, 17, 10, 20, 5461);
    task->queue = {city(7, {"10_20"}), city(8, {"11_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    ASSERT_GE(task->reports.size(), 3u);
    EXPECT_EQ(task->reports[0].city, 7);
    EXPECT_EQ(task->reports[0].status, 1);
    EXPECT_EQ(task->reports[1].ratio, 100);
    EXPECT_EQ(task->reports[2].ratio, 10000);
    EXPECT_EQ(task->reports[2].status, 4);
    EXPECT_EQ(task->reports[2].serverRatio, 10000);
    EXPECT_EQ(task->reports[2].serverStatus, 4);
    // Timer on for city 7, off at its end, on again for city 8, whose first batch went out.
    EXPECT_EQ(task->timer, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(task->GetDownloadRecord().local.cityId, 8);
    ASSERT_EQ(loader->batches.size(), 1u);
    EXPECT_EQ(loader->batches[0].keys, std::vector<std::string>{"11_20"});
    EXPECT_EQ(loader->batches[0].kind, 3);
    EXPECT_EQ(loader->batches[0].serial, 1000001);
}

TEST_F(PackageTask, RangesComeFromTheStoredCounts) {
    struct Row {
        const char* what;
        int base, first, last;
        std::vector<const char*> files;
        int stored;  // tiles already in the first block's first file
        int ranges, received, total;
    } rows[] = {
        {"to level 17, two blocks", 11, 11, 17, {"10_20", "11_20"}, 0, 2, 0, 2 * 5461},
        {"to level 18: two ranges per block", 11, 11, 18, {"10_20"}, 0, 2, 0, 5461 + 16384},
        {"base 3", 3, 3, 10, {"1_2"}, 0, 1, 0, 21845},
        {"base 3 to level 6: one file of levels 3 to 6", 3, 3, 6, {"1_2"}, 0, 1, 0, 1 + 4 + 16 + 64},
        {"base 3 to level 6, started", 3, 3, 6, {"10_20"}, 30, 1, 30, 1 + 4 + 16 + 64},
        {"a started block", 11, 11, 17, {"10_20"}, 100, 1, 100, 5461},
        {"a complete block builds no range", 11, 11, 17, {"10_20", "11_20"}, 5461, 1, 5461, 2 * 5461},
        {"keys not of the block form and unknown bases are skipped", 7, 7, 9, {"10_20", "x_1"}, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        if (row.stored) store_tiles(row.base, row.first, row.base == 11 ? 17 : row.last, 10, 20, row.stored);
        task->queue = {city(1, row.files, row.base, row.first, row.last)};
        task->SetRequestPending(1);  // nothing sent: the ranges stay as built
        task->HandleCommand(1, 0);
        EXPECT_EQ(task->GetRanges().GetSize(), row.ranges);
        EXPECT_EQ(task->GetReceived(), row.received);
        EXPECT_EQ(task->GetTotal(), row.total);
        if (row.ranges && row.stored != 5461) {
            EXPECT_EQ(task->GetRangeCount(), row.stored);
        }
    }
    // Tile counts of the three range shapes.
    EXPECT_EQ(COLPackageTask::RangeTiles({11, 11, 17, 0, 0}), 5461);
    EXPECT_EQ(COLPackageTask::RangeTiles({11, 18, 18, 0, 0}), 16384);
    EXPECT_EQ(COLPackageTask::RangeTiles({3, 3, 10, 0, 0}), 21845);
}

// The block file of a base-3 city below level 10 is made and written for the same levels: every tile is
// kept and the city completes.
TEST_F(PackageTask, ABase3CityToLevel5CompletesInOneFileOfItsLevels) {
    task->queue = {city(1, {"1_2"}, 3, 3, 5)};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    for (int i = 0; i < 10 && task->IsBusy(); ++i) answer_last();
    EXPECT_FALSE(task->IsBusy());
    EXPECT_FALSE(task->IsHeld());
    ASSERT_FALSE(task->reports.empty());
    EXPECT_EQ(task->reports.back().status, 4);
    int c = 0;
    ASSERT_TRUE(store.CreateOfflineDat(3, CVString("1_2"), 3, 5, &c));
    EXPECT_EQ(c, 1 + 4 + 16);
    void* bytes = nullptr;
    int size = 0;
    ASSERT_TRUE(store.ReadGridData(3, CVString("7_11"), 5, &bytes, &size));
    EXPECT_EQ(size, 1);
    VFree(bytes);
}

// A task the service sent without block files (none, or only names that are no block) cannot download; the cities
// waiting behind it still do.
TEST_F(PackageTask, ACityWithoutBlockFilesDoesNotHoldUpTheQueue) {
    task->queue = {city(1, {}), city(2, {"readme", "_5"}), city(3, {"11_20"})};
    EXPECT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_EQ(task->GetDownloadRecord().local.cityId, 3);
    ASSERT_EQ(loader->batches.size(), 1u);
    EXPECT_EQ(loader->batches.back().keys, std::vector<std::string>{"11_20"});
    // Nothing but such cities: nothing starts.
    task->HandleCommand(21, 0);
    task->queue = {city(4, {})};
    EXPECT_EQ(task->HandleCommand(1, 0), 0);
    EXPECT_FALSE(task->IsBusy());
}

// A later block with tiles already stored (another city shares it, or an earlier download of this one got
// into it): when the download reaches it, it goes on from the block's stored count, not from its first
// tile, which the store would refuse.
TEST_F(PackageTask, TheNextBlockGoesOnFromItsStoredTiles) {
    store_tiles(3, 3, 4, 1, 1, 4);
    store_tiles(3, 3, 4, 2, 1, 2);
    task->queue = {city(1, {"1_1", "2_1"}, 3, 3, 4)};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    ASSERT_EQ(loader->batches.size(), 1u);
    EXPECT_EQ(loader->batches.back().keys, std::vector<std::string>{"3_3"});
    answer_last();
    EXPECT_FALSE(task->IsHeld());
    ASSERT_EQ(loader->batches.size(), 2u);
    EXPECT_EQ(loader->batches.back().keys, (std::vector<std::string>{"4_3", "5_2", "5_3"}));
    answer_last();
    EXPECT_FALSE(task->IsBusy());
    EXPECT_EQ(task->reports.back().status, 4);
}

// A block file that goes away under the download: the refused tile holds the download (the map's replies
// send nothing) until the watchdog's tick, which makes the block again and starts it from its first tile.
TEST_F(PackageTask, ARefusedWriteWaitsForTheTickWhichMakesALostBlockAgain) {
    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    answer_last();
    answer_last();
    ASSERT_EQ(task->GetReceived(), 5);
    ASSERT_EQ(loader->batches.size(), 3u);
    CVString path;
    ASSERT_EQ(store.GetBlockFilePath(CVString("10_20"), path), 1);
    ASSERT_TRUE(fs::remove(narrow(path)));
    answer_last();
    EXPECT_TRUE(task->IsHeld());
    for (int i = 0; i < 5; ++i) task->Advance(task->GetRangeCount(), 1);
    EXPECT_EQ(loader->batches.size(), 3u);
    task->Watchdog();
    EXPECT_TRUE(fs::exists(narrow(path)));
    EXPECT_EQ(task->GetReceived(), 0);
    EXPECT_EQ(task->GetTotal(), 5461);
    ASSERT_EQ(loader->batches.size(), 4u);
    EXPECT_EQ(loader->batches.back().keys, std::vector<std::string>{"10_20"});
    // The download goes on into the new file.
    answer_last();
    EXPECT_EQ(task->GetReceived(), 1);
    EXPECT_EQ(loader->batches.size(), 5u);
}

TEST_F(PackageTask, TheWalkGoesLevelByLevelInBatchesThatNeverCrossALevel) {
    struct Row {
        int stored, level;
        std::vector<std::string> keys;
    } rows[] = {
        {0, 11, {"10_20"}},
        {3, 12, {"21_40", "21_41"}},
        {5, 13, {"40_80", "40_81", "40_82", "40_83", "41_80", "41_81", "41_82", "41_83", "42_80", "42_81"}},
        {15, 13, {"42_82", "42_83", "43_80", "43_81", "43_82", "43_83"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        TearDown();
        SetUp();
        store_tiles(11, 11, 17, 10, 20, row.stored);
        task->queue = {city(1, {"10_20"})};
        ASSERT_EQ(task->HandleCommand(1, 0), 1);
        ASSERT_EQ(loader->batches.size(), 1u);
        EXPECT_EQ(loader->batches[0].level, row.level);
        EXPECT_EQ(loader->batches[0].keys, row.keys);
    }
}

TEST_F(PackageTask, AnsweredBatchesMoveOnWithTheNextSerialAndRefusedTilesAreAskedAgain) {
    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    answer_last();  // level 11
    answer_last();  // level 12
    ASSERT_EQ(loader->batches.size(), 3u);
    EXPECT_EQ(loader->batches[1].serial, 1000002);
    EXPECT_EQ(loader->batches[2].serial, 1000003);
    EXPECT_EQ(loader->batches[2].level, 13);
    EXPECT_EQ(task->GetReceived(), 5);
    // A tile out of order is refused and counts for nothing; the download waits for the watchdog's tick.
    EXPECT_FALSE(task->WriteGridData(reinterpret_cast<const unsigned char*>("t"), 1, CVString("40_81"), 13));
    EXPECT_EQ(task->GetReceived(), 5);
    EXPECT_TRUE(task->IsHeld());
    // Three tiles of ten came: the next batch, sent at the tick, starts at the fourth.
    answer_last(3);
    EXPECT_EQ(loader->batches.size(), 3u);
    task->Watchdog();
    EXPECT_FALSE(task->IsHeld());
    ASSERT_EQ(loader->batches.size(), 4u);
    EXPECT_EQ(loader->batches.back().keys.front(), "40_83");
    EXPECT_EQ(task->GetReceived(), 8);
    // A batch the loader refuses is not counted as sent: the serial stays.
    loader->accept = false;
    answer_last();
    EXPECT_EQ(task->GetSerial(), 1000004);
}

TEST_F(PackageTask, TheRatioRisesByIntegerDivisionIsReportedOnChangeAndReachesAHundredOnlyAtTheEnd) {
    // The last 25 tiles of a block: 99.5 % and more rounds down to 99 until the very end.
    store_tiles(11, 11, 17, 10, 20, 5461 - 25);
    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    int last = -1;
    int guard = 0;
    while (task->IsBusy() && ++guard < 100) {
        const int ratio = task->GetDownloadRecord().local.ratio;
        EXPECT_GE(ratio, last);
        EXPECT_LT(ratio, 100);
        EXPECT_EQ(ratio, 100 * task->GetReceived() / task->GetTotal());
        last = ratio;
        answer_last();
    }
    EXPECT_FALSE(task->IsBusy());
    // Each report carries a ratio that changed: no two progress reports in a row are equal.
    for (size_t i = 1; i < task->reports.size(); ++i)
        if (task->reports[i].status == 1 && task->reports[i - 1].status == 1) {
            EXPECT_NE(task->reports[i].ratio, task->reports[i - 1].ratio);
        }
    EXPECT_EQ(task->reports.back().ratio, 10000);
    EXPECT_EQ(task->reports[task->reports.size() - 2].ratio, 100);
}

TEST_F(PackageTask, StartingACityComparesTheThreeVersions) {
    struct Row {
        const char* what;
        const char *ldv, *lmv, *lcv;
        int localUpdate, serverUpdate;
        bool filesKept, ratioZeroReported;
    } rows[] = {
        {"all equal", "1", "1", "1", 0, 0, true, false},
        {"data version", "0", "1", "1", 0, 0, false, true},
        {"local update flag", "1", "1", "1", 1, 0, false, true},
        {"server update flag", "1", "1", "1", 0, 1, false, true},
        {"map version only", "1", "0", "1", 0, 0, true, false},
        {"city version only", "1", "1", "0", 0, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        store_tiles(11, 11, 17, 10, 20, 40);
        make_block("10_20", 18, 18);
        COLUpdateRecord r = city(1, {"10_20"}, 11, 11, 18);
        r.local.dataVersion = row.ldv;
        r.local.mapVersion = row.lmv;
        r.local.cityVersion = row.lcv;
        r.local.updateFlag = row.localUpdate;
        r.server.updateFlag = row.serverUpdate;
        r.local.ratio = 3;
        task->queue = {r};
        task->SetRequestPending(1);
        ASSERT_EQ(task->HandleCommand(1, 0), 1);
        EXPECT_EQ(task->GetReceived(), row.filesKept ? 40 : 0);
        const COLUpdateElement& l = task->GetDownloadRecord().local;
        EXPECT_EQ(narrow(l.dataVersion) + narrow(l.mapVersion) + narrow(l.cityVersion), "111");
        EXPECT_EQ(l.updateFlag, 0);
        EXPECT_EQ(task->GetDownloadRecord().server.updateFlag, 0);
        EXPECT_EQ(l.status, 1);
        ASSERT_GE(task->reports.size(), 1u);
        EXPECT_EQ(task->reports.size() == 2 && task->reports[0].ratio == 0, row.ratioZeroReported);
        EXPECT_EQ(task->reports.back().status, 1);
    }
}

TEST_F(PackageTask, TheWatchdogResendsAfterOneIdleTickAndCancelsAMapRequestOnTheThird) {
    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    ASSERT_EQ(loader->batches.size(), 1u);
    // The tick only posts; its work runs where the data message is handled.
    EXPECT_EQ(task->OnTimer(9, 1005), 0);
    EXPECT_EQ(task->OnTimer(8, 1005), 1);
    ASSERT_EQ(task->posts.size(), 1u);
    EXPECT_EQ(task->posts[0], std::make_pair(uint32_t(8013), uint32_t(COLPackageTask::kWatchdogWork)));
    EXPECT_EQ(loader->batches.size(), 1u);
    auto tick = [&] { task->OnMessage(8013, COLPackageTask::kWatchdogWork, 0); };
    tick();  // the first tick after the start only notes the count
    EXPECT_EQ(loader->batches.size(), 1u);
    tick();  // no progress, no map request: the batch again
    ASSERT_EQ(loader->batches.size(), 2u);
    EXPECT_EQ(loader->batches[1].keys, loader->batches[0].keys);

    // A map request holds the downloader: two idle ticks wait, the third cancels it and sends.
    task->SetRequestPending(1);
    tick();
    tick();
    EXPECT_EQ(loader->batches.size(), 2u);
    EXPECT_EQ(task->IsRequestPending(), 1);
    tick();
    EXPECT_EQ(task->IsRequestPending(), 0);
    EXPECT_EQ(loader->batches.size(), 3u);

    // Progress between ticks: nothing is sent again.
    answer_last();
    const size_t sent = loader->batches.size();
    tick();
    EXPECT_EQ(loader->batches.size(), sent);

    // Disabled downloads: the watchdog sleeps too.
    task->HandleCommand(12, 0);
    tick();
    tick();
    EXPECT_EQ(loader->batches.size(), sent);
}

TEST_F(PackageTask, PausingMovesOnOnlyForTheCityBeingDownloaded) {
    task->queue = {city(1, {"10_20"}), city(2, {"11_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_EQ(task->HandleCommand(2, 5), 1);
    EXPECT_EQ(task->GetDownloadRecord().local.cityId, 1);
    EXPECT_EQ(loader->batches.size(), 1u);
    EXPECT_EQ(task->HandleCommand(2, 1), 1);
    EXPECT_EQ(task->GetDownloadRecord().local.cityId, 2);
    ASSERT_EQ(loader->batches.size(), 2u);
    EXPECT_EQ(loader->batches[1].keys, std::vector<std::string>{"11_20"});

    // The last city paused: the task goes idle and a later reply completes nothing.
    EXPECT_EQ(task->HandleCommand(2, 2), 1);
    EXPECT_FALSE(task->IsBusy());
    const size_t reports = task->reports.size();
    task->Advance(task->GetRangeCount(), 1);
    EXPECT_EQ(task->reports.size(), reports);
    EXPECT_EQ(loader->batches.size(), 2u);
    // Busy refuses a second start.
    task->queue = {city(3, {"12_20"}), city(4, {"13_20"})};
    EXPECT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_EQ(task->HandleCommand(1, 0), 0);
}

namespace {
bool downloading() { return td::activityPending("offline cities downloading"); }
}  // namespace

// A city downloading is work a scripted run waits for (its batches and the watchdog's ticks come in real
// time); a pause, a disable or a forget ends it, and so does the task's end.
TEST_F(PackageTask, ADownloadingCityHoldsTheWorkCountUntilItStops) {
    struct Case {
        const char* name;
        int command, parameter;
    } cases[] = {{"paused", 2, 1}, {"disabled", 12, 0}, {"forgotten", 21, 0}};
    ASSERT_FALSE(downloading());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        task->HandleCommand(12, 1);
        task->queue = {city(1, {"10_20"})};
        ASSERT_EQ(task->HandleCommand(1, 0), 1);
        EXPECT_TRUE(downloading());
        task->HandleCommand(c.command, c.parameter);
        EXPECT_FALSE(downloading());
        task->HandleCommand(21, 0);
    }
    task->HandleCommand(12, 1);
    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_TRUE(downloading());
    task.reset();
    EXPECT_FALSE(downloading());
}

TEST_F(PackageTask, RemovingACityDeletesOnlyFilesNoOtherCityUses) {
    for (const char* key : {"10_20", "11_20"}) {
        make_block(key, 11, 17);
        make_block(key, 18, 18);
    }
    task->references = {{"10_20", 1}};
    task->removed = {city(5, {"10_20", "11_20"}, 11, 11, 18)};
    EXPECT_EQ(task->HandleCommand(3, 5), 1);
    EXPECT_TRUE(exists("10_20"));
    EXPECT_TRUE(exists("10_20_18"));
    EXPECT_FALSE(exists("11_20"));
    EXPECT_FALSE(exists("11_20_18"));
    EXPECT_EQ(task->referencesAsked, (std::vector<std::string>{"10_20", "10_20", "11_20", "11_20"}));
    // Nothing to remove: nothing happens.
    EXPECT_EQ(task->HandleCommand(3, 5), 1);

    // The city being downloaded: the download moves on to the next city, then its files go.
    task->queue = {city(6, {"12_20"}), city(7, {"13_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_TRUE(exists("12_20"));
    task->removed = {city(6, {"12_20"})};
    EXPECT_EQ(task->HandleCommand(3, 6), 1);
    EXPECT_FALSE(exists("12_20"));
    EXPECT_EQ(task->GetDownloadRecord().local.cityId, 7);
    EXPECT_EQ(loader->batches.back().keys, std::vector<std::string>{"13_20"});
}

// The downloader carries one request at a time: while the map's own tile request is on it, no batch of the
// task is, and pausing or removing the city being downloaded leaves the map's request alone.
TEST_F(PackageTask, PausingOrRemovingTheCityLeavesTheMapsOwnRequestInFlight) {
    struct Case {
        const char* name;
        int command;
        bool removed;
    } cases[] = {{"paused", 2, false}, {"removed", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        task->HandleCommand(21, 0);
        task->queue = {city(1, {"10_20"}), city(2, {"11_20"})};
        ASSERT_EQ(task->HandleCommand(1, 0), 1);
        const size_t batches = loader->batches.size();
        // The map asks for its tiles on the shared downloader.
        loader->SetRequestPending(1);
        if (c.removed) task->removed = {city(1, {"10_20"})};
        EXPECT_EQ(task->HandleCommand(c.command, 1), 1);
        EXPECT_EQ(task->GetDownloadRecord().local.cityId, 2);
        EXPECT_EQ(task->IsRequestPending(), 1) << "the map's request stands";
        EXPECT_EQ(loader->batches.size(), batches) << "nothing is sent before the map's reply";
        // The map's reply is in: the next city's first batch goes out.
        task->SetRequestPending(0);
        task->Advance(task->GetRangeCount(), 1);
        ASSERT_EQ(loader->batches.size(), batches + 1);
        EXPECT_EQ(loader->batches.back().keys, std::vector<std::string>{"11_20"});
    }
}

TEST_F(PackageTask, DisablingHoldsTheDownloadAndEnablingResumesAtOnce) {
    EXPECT_EQ(task->IsEnabled(), 1);
    task->queue = {city(1, {"10_20"})};
    EXPECT_EQ(task->HandleCommand(12, 0), 1);
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_TRUE(loader->batches.empty());
    EXPECT_TRUE(task->IsBusy());
    EXPECT_EQ(task->HandleCommand(12, 1), 1);
    ASSERT_EQ(loader->batches.size(), 1u);
    // Enabling when already on sends nothing more.
    EXPECT_EQ(task->HandleCommand(12, 1), 1);
    EXPECT_EQ(loader->batches.size(), 1u);
}

TEST_F(PackageTask, ForgettingClearsTheRangesAndOtherCommandsDoNothing) {
    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    EXPECT_EQ(task->HandleCommand(21, 0), 1);
    EXPECT_FALSE(task->IsBusy());
    for (int command : {0, 4, 13, 99, -1}) EXPECT_EQ(task->HandleCommand(command, 0), 1);
    const size_t reports = task->reports.size();
    task->Advance(0, 1);
    EXPECT_EQ(task->reports.size(), reports);
}

TEST_F(PackageTask, InstallingHoldsTheDownloadAndRefusesTileWrites) {
    // Command 14 reaches whatever starts the install.
    EXPECT_EQ(task->HandleCommand(14, 1), 0);
    std::vector<int> started;
    task->SetInstallStarter([&](COLPackageTask& t, int parameter) {
        EXPECT_EQ(&t, task.get());
        started.push_back(parameter);
        return 1;
    });
    EXPECT_EQ(task->HandleCommand(14, 0), 1);
    EXPECT_EQ(task->HandleCommand(14, 2), 1);
    EXPECT_EQ(started, std::vector<int>{2});

    task->queue = {city(1, {"10_20"})};
    ASSERT_EQ(task->HandleCommand(1, 0), 1);
    ASSERT_EQ(loader->batches.size(), 1u);
    task->m_bInstalling = 1;
    // A batch in flight while the install runs: its tile is not written, nothing moves.
    EXPECT_FALSE(task->WriteGridData(reinterpret_cast<const unsigned char*>("t"), 1, CVString("10_20"), 11));
    task->Advance(task->GetRangeCount(), 1);
    EXPECT_EQ(task->GetReceived(), 0);
    EXPECT_EQ(loader->batches.size(), 1u);
    int c = -1;
    ASSERT_TRUE(store.CreateOfflineDat(11, CVString("10_20"), 11, 17, &c));
    EXPECT_EQ(c, 0);
    // After the install the watchdog asks for the same tile again.
    task->m_bInstalling = 0;
    task->Watchdog();
    task->Watchdog();
    ASSERT_EQ(loader->batches.size(), 2u);
    EXPECT_EQ(loader->batches[1].keys, std::vector<std::string>{"10_20"});
}

}  // namespace

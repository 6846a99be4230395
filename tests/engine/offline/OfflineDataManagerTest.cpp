// The offline data manager's commands against record files in a scratch folder: each command's rows and
// refusals, the progress thresholds, server versions, the task-list merge, the rebuilt queue, copies handed
// out, and commands from several threads at once, none of which may find the mutex held for ever.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/offline/COLDataManager.h"
#include "engine/services/CSearchControl.h"
#include "tests/engine/services/ReplyFixture.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

using Post = std::tuple<int, uint32_t, uint32_t, int32_t>;

struct RecordingManager : COLDataManager {
    void post(int target, uint32_t msg, uint32_t w, int32_t l) override {
        std::lock_guard<std::mutex> g(lock);
        posts.emplace_back(target, msg, w, l);
    }
    std::vector<Post> take() {
        std::lock_guard<std::mutex> g(lock);
        return std::exchange(posts, {});
    }
    std::mutex lock;
    std::vector<Post> posts;
};

struct RecordingSearch : CSearchControl {
    int RequestOfflineTaskList(const CVArray<int>& ids) override {
        asked.emplace_back();
        for (int i = 0; i < ids.GetSize(); ++i) asked.back().push_back(ids[i]);
        return 1;
    }
    std::vector<std::vector<int>> asked;
};

const Post kStartNext{1, 8013, 1, 0};

COLUpdateRecord city(int id, int status, std::vector<const char*> files = {"f1"}, int ratio = 0) {
    COLUpdateRecord r;
    for (COLUpdateElement* e : {&r.local, &r.server}) {
        e->cityId = id;
        e->name.Format(u"city%d", id);
        e->status = status;
        e->ratio = ratio;
        e->dataVersion = "1";
        e->mapVersion = "1";
        e->cityVersion = "1";
        for (const char* f : files) e->files.SetAtGrow(e->files.GetSize(), CVString(f));
    }
    r.server.status = 0;
    return r;
}

class OfflineManager : public ReplyTest {
  protected:
    void SetUp() override {
        ReplyTest::SetUp();
        dir = fs::path(::testing::TempDir()) / ("olmanager-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        folder = CVString((dir.string() + "/").c_str());
    }
    void TearDown() override {
        manager.reset();
        fs::remove_all(dir);
        ReplyTest::TearDown();
    }
    // Writes the update list and a search list, then loads a manager from them.
    RecordingManager& load(std::vector<COLUpdateRecord> records, const char* searchList = nullptr) {
        manager.reset();  // its last save comes before the new files
        COLUpdateFile f;
        f.m_strFolder = folder;
        for (auto& r : records) f.m_records.SetAtGrow(f.m_records.GetSize(), r);
        f.Save();
        if (searchList) {
            std::ofstream(dir / "OfflineSearch.dat", std::ios::binary) << searchList;
        }
        manager = std::make_unique<RecordingManager>();
        manager->SetSearchControl(&search);
        manager->Load(folder);
        return *manager;
    }
    std::string file(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::pair<int, int>> listed() {
        CVArray<COLUpdateRecord> list;
        EXPECT_EQ(manager->Command(4, &list), 1);
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < list.GetSize(); ++i) out.emplace_back(list[i].local.cityId, list[i].local.status);
        return out;
    }
    std::vector<int> drainQueue() {
        std::vector<int> ids;
        COLUpdateRecord r;
        while (manager->Command(8, nullptr, &r) || r.local.cityId) {
            ids.push_back(r.local.cityId);
            r = COLUpdateRecord();
            if (ids.size() > 20) break;
        }
        return ids;
    }
    int cmd(int n, int id) { return manager->Command(n, &id); }

    fs::path dir;
    CVString folder;
    RecordingSearch search;
    std::unique_ptr<RecordingManager> manager;
};

TEST_F(OfflineManager, LoadQueuesAnInterruptedDownloadFirst) {
    load({city(1, 2), city(2, 4), city(3, 1), city(4, 3), city(5, 2)});
    EXPECT_EQ(drainQueue(), (std::vector<int>{3, 1, 5}));
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 4}, {3, 1}, {4, 3}, {5, 1}}));
}

TEST_F(OfflineManager, QueuePauseAndRemove) {
    load({city(1, 3, {"a", "b"}), city(2, 4, {"b"})});
    EXPECT_EQ(cmd(1, 1), 1) << "a paused city is queued again";
    EXPECT_EQ(manager->take(), std::vector<Post>{kStartNext});
    EXPECT_NE(file("OfflineUpdate.dat").find("\"ll\":2"), std::string::npos) << "saved";
    EXPECT_EQ(cmd(2, 1), 1);
    EXPECT_EQ(manager->take(), (std::vector<Post>{{1, 8013, 2, 1}}));
    EXPECT_EQ(drainQueue(), std::vector<int>{}) << "pausing took it off the queue";
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 3}, {2, 4}}));

    const CVString b("b");
    EXPECT_EQ(manager->Command(9, const_cast<CVString*>(&b)), 2);
    EXPECT_EQ(cmd(3, 2), 1);
    EXPECT_EQ(manager->take(), (std::vector<Post>{{1, 8013, 3, 2}}));
    EXPECT_EQ(manager->Command(9, const_cast<CVString*>(&b)), 1);
    COLUpdateRecord removed;
    EXPECT_EQ(manager->Command(13, nullptr, &removed), 1);
    EXPECT_EQ(removed.local.cityId, 2);
    EXPECT_EQ(manager->Command(13, nullptr, &removed), 0);

    for (int n : {1, 2, 3}) EXPECT_EQ(cmd(n, 99), 0) << "command " << n << " for an unlisted city";
    EXPECT_EQ(manager->take(), std::vector<Post>{});
    for (int n : {0, 12, 14, 23, -1}) EXPECT_EQ(manager->Command(n), 0) << n;
}

TEST_F(OfflineManager, CallersGetCopies) {
    load({city(1, 2)});
    CVArray<COLUpdateRecord> list;
    ASSERT_EQ(manager->Command(4, &list), 1);
    list[0].local.status = 4;
    COLUpdateRecord one;
    int id = 1;
    ASSERT_EQ(manager->Command(5, &id, &one), 1);
    one.local.name = "changed";
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 2}}));
    ASSERT_EQ(manager->Command(5, &id, &one), 1);
    EXPECT_EQ(utf8(one.local.name), "city1");
    id = 7;
    EXPECT_EQ(manager->Command(5, &id, &one), 0);
}

TEST_F(OfflineManager, MergeOneRecord) {
    load({city(1, 4, {"a"}), city(2, 2, {"b"})});
    // A new city: queued, listed first, its local files counted, the download told.
    COLUpdateRecord fresh = city(3, 0, {"c"});
    fresh.local = COLUpdateElement();
    ASSERT_EQ(manager->Command(6, &fresh), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{3, 2}, {1, 4}, {2, 2}}));
    const CVString c("c");
    EXPECT_EQ(manager->Command(9, const_cast<CVString*>(&c)), 1);
    // A listed city: only its server half changes.
    COLUpdateRecord offer = city(1, 0, {"z"});
    offer.server.cityVersion = "9";
    ASSERT_EQ(manager->Command(6, &offer), 1);
    COLUpdateRecord got;
    int id = 1;
    manager->Command(5, &id, &got);
    EXPECT_EQ(utf8(got.server.cityVersion), "9");
    EXPECT_EQ(got.local.status, 4);
    // Both halves complete: the old entry is removed and the record put first.
    COLUpdateRecord done = city(2, 4, {"b2"});
    done.server.status = 4;
    ASSERT_EQ(manager->Command(6, &done), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{2, 4}, {3, 2}, {1, 4}}));
    EXPECT_EQ(manager->take(), (std::vector<Post>{{1, 8013, 3, 2}}));
    EXPECT_EQ(drainQueue(), std::vector<int>{3}) << "the replaced city left the queue";
}

TEST_F(OfflineManager, ProgressThresholds) {
    load({city(1, 1, {"a"}, 40)});
    const std::string before = file("OfflineUpdate.dat");
    struct Step {
        int ratio, status;
        bool saved;
    } steps[] = {{60, 1, false}, {140, 1, false}, {141, 1, true}, {200, 1, false}, {210, 4, true}};
    for (const Step& s : steps) {
        std::string was = file("OfflineUpdate.dat");
        COLUpdateRecord r = city(1, s.status, {"a"}, s.ratio);
        ASSERT_EQ(manager->Command(7, &r), 1);
        EXPECT_EQ(manager->take(), (std::vector<Post>{{2, 65289, 0, 1}})) << s.ratio;
        EXPECT_EQ(file("OfflineUpdate.dat") != was, s.saved) << s.ratio;
        COLUpdateRecord got;
        int id = 1;
        manager->Command(5, &id, &got);
        EXPECT_EQ(got.local.ratio, s.ratio);
    }
    EXPECT_NE(file("OfflineUpdate.dat").find("\"lr\":210,\"lu\":0,\"ll\":4"), std::string::npos)
        << "the completed state is what the file keeps";
    COLUpdateRecord other = city(5, 1);
    EXPECT_EQ(manager->Command(7, &other), 0);
    EXPECT_EQ(manager->take(), std::vector<Post>{});
}

TEST_F(OfflineManager, ServerVersions) {
    load({city(4, 4), city(9, 2)});
    COLVersionRecord v;
    v.cityList = "1";
    v.data = "2";
    v.map = "3";
    ASSERT_EQ(manager->Command(16, &v), 1);
    EXPECT_EQ(search.asked, (std::vector<std::vector<int>>{{4, 9}}));
    // The task list never came (a failed request, a kill): the triple is not written, so the same triple
    // at the next start still brings the task list and its update flags.
    EXPECT_EQ(file("OfflineVersion.dat"), "");
    load({city(4, 4), city(9, 2)});
    ASSERT_EQ(manager->Command(16, &v), 1);
    EXPECT_EQ(search.asked, (std::vector<std::vector<int>>{{4, 9}, {4, 9}}));
    ASSERT_EQ(manager->Command(16, &v), 1) << "asked again while the list is still out";
    search.asked.pop_back();
    CVArray<COLUpdateRecord> none;
    ASSERT_EQ(manager->Command(18, &none), 1);
    EXPECT_EQ(file("OfflineVersion.dat"), std::string("{\"d\":\"2\",\"m\":\"3\",\"c\":\"1\"}") + '\0');
    EXPECT_EQ(manager->Command(16, &v), 0) << "the same triple again";
    EXPECT_EQ(search.asked.size(), 2u) << "and nothing is sent";
    COLVersionRecord got;
    ASSERT_EQ(manager->Command(17, nullptr, &got), 1);
    EXPECT_TRUE(got == v);
    // With nothing listed there is nobody to ask about.
    load({});
    v.map = "4";
    EXPECT_EQ(manager->Command(16, &v), 1);
    EXPECT_EQ(search.asked.size(), 2u);
    EXPECT_EQ(file("OfflineVersion.dat"), std::string("{\"d\":\"2\",\"m\":\"4\",\"c\":\"1\"}") + '\0');
}

TEST_F(OfflineManager, MergeTheServersTaskList) {
    COLUpdateRecord complete = city(1, 4, {"a", "b"}, 10000);
    COLUpdateRecord older = city(2, 4, {"a"}, 10000);
    COLUpdateRecord mapOnly = city(3, 4, {"m"}, 10000);
    COLUpdateRecord loading = city(4, 1, {"x"});
    load({complete, older, mapOnly, loading});
    auto offer = [](int id, const char* c, const char* d, const char* m, std::vector<const char*> files) {
        COLUpdateRecord r;
        r.server.cityId = id;
        r.server.cityVersion = c;
        r.server.dataVersion = d;
        r.server.mapVersion = m;
        for (const char* f : files) r.server.files.SetAtGrow(r.server.files.GetSize(), CVString(f));
        r.local.updateFlag = r.server.updateFlag = 1;
        return r;
    };
    CVArray<COLUpdateRecord> tasks;
    tasks.SetAtGrow(0, offer(1, "1", "1", "1", {"a", "b"}));  // same versions: nothing to do
    tasks.SetAtGrow(1, offer(2, "2", "1", "1", {"a"}));       // newer city version
    tasks.SetAtGrow(2, offer(3, "1", "1", "5", {"m", "n"}));  // newer map, a file missing locally
    tasks.SetAtGrow(3, offer(4, "9", "9", "9", {"x"}));       // still downloading: no flags
    ASSERT_EQ(manager->Command(18, &tasks), 1);
    EXPECT_EQ(manager->take(), (std::vector<Post>{{2, 65289, 4, 0}}));
    CVArray<COLUpdateRecord> list;
    manager->Command(4, &list);
    std::vector<std::pair<int, int>> flags;
    for (int i = 0; i < list.GetSize(); ++i) flags.emplace_back(list[i].local.cityId, list[i].server.updateFlag);
    EXPECT_EQ(flags, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 1}, {4, 0}}));

    // A newer map version whose files are all on the device raises nothing; a new city starts a download.
    CVArray<COLUpdateRecord> more;
    more.SetAtGrow(0, offer(1, "1", "1", "7", {"a"}));
    more.SetAtGrow(1, offer(8, "1", "1", "1", {"q"}));
    ASSERT_EQ(manager->Command(18, &more), 1);
    EXPECT_EQ(manager->take(), std::vector<Post>{kStartNext});
    EXPECT_EQ(listed().front(), (std::pair<int, int>{8, 2}));
}

TEST_F(OfflineManager, CityListsWifiLogAndForgetting) {
    load({city(1, 2, {"a"})}, R"([{"i":"131","n":"bj","sl":"10"},{"i":"289","n":"sh","sl":"20"}])");
    EXPECT_EQ(cmd(22, 131), 1);
    EXPECT_EQ(cmd(22, 7), 0);
    EXPECT_EQ(cmd(15, 7), 0) << "not in the search list";
    EXPECT_EQ(manager->take(), std::vector<Post>{});
    EXPECT_EQ(cmd(15, 131), 1);
    EXPECT_EQ(cmd(15, 289), 2);
    EXPECT_EQ(cmd(15, 131), 0);
    EXPECT_EQ(manager->take(), (std::vector<Post>{{2, 65289, 1, 131}, {2, 65289, 2, 289}}));
    EXPECT_EQ(file("OfflineWifilog.dat"), std::string("[\r\n{\"i\":131},\r\n{\"i\":289}\r\n]") + '\0');

    CVString keyword("s");
    CVArray<COLSearchRecord> found;
    ASSERT_EQ(manager->Command(11, &keyword, &found), 1);
    ASSERT_EQ(found.GetSize(), 1);
    EXPECT_EQ(found[0].cityId, 289);
    const std::string hot = R"([{"i":"1","n":"h","sl":"5"}])";
    int length = int(hot.size());
    EXPECT_EQ(manager->Command(19, const_cast<char*>(hot.data()), &length), 1);
    CVArray<COLSearchRecord> hotCities;
    ASSERT_EQ(manager->Command(10, &hotCities), 1);
    EXPECT_EQ(hotCities.GetSize(), 1) << "reloaded after the store";

    int forgot = 0;
    manager->SetForgetHook([&] { ++forgot; });
    EXPECT_EQ(manager->Command(21), 1);
    EXPECT_EQ(forgot, 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(file("OfflineUpdate.dat"), std::string("[\r\n]") + '\0');
    EXPECT_EQ(file("OfflineWifilog.dat"), std::string("[\r\n]") + '\0');
    EXPECT_EQ(drainQueue(), std::vector<int>{});
}

TEST_F(OfflineManager, TheDestructorSavesOnceMore) {
    load({city(1, 2)});
    COLUpdateRecord r = city(1, 1, {"f1"}, 50);
    manager->Command(7, &r);  // below the threshold: not saved yet
    EXPECT_EQ(file("OfflineUpdate.dat").find("\"lr\":50"), std::string::npos);
    manager.reset();
    EXPECT_NE(file("OfflineUpdate.dat").find("\"lr\":50"), std::string::npos);
}

// The download thread, the main thread and the package scan all command the manager at once; none may
// find the mutex held for ever (a command that returned without letting go of it hangs here), and each
// command keeps answering while the others run. How long a command waits is the machine's business.
TEST_F(OfflineManager, CommandsFromSeveralThreadsNeverHoldTheMutexForEver) {
    load({city(1, 2, {"a"}), city(2, 2, {"b"}), city(3, 4, {"c"})}, R"([{"i":"1","n":"a","sl":"1"}])");
    std::atomic<bool> stop{false};
    std::atomic<long> searches{0};  // file-reference counts asked
    std::thread watchdog([&] {
        const CVString name("a");
        do {
            manager->Command(9, const_cast<CVString*>(&name));
            ++searches;
        } while (!stop);
    });
    std::thread download([&] {
        for (int i = 0; i < 200; ++i) {
            COLUpdateRecord next;
            manager->Command(8, nullptr, &next);
            COLUpdateRecord r = city(1 + i % 2, 1, {"a"}, i * 50);
            manager->Command(7, &r);
            cmd(1, 1 + i % 2);
        }
    });
    for (int i = 0; i < 200; ++i) {
        CVArray<COLUpdateRecord> list;
        manager->Command(4, &list);
        cmd(15, 1);
        cmd(2, 2);
        COLUpdateRecord removed;
        manager->Command(13, nullptr, &removed);
    }
    download.join();
    stop = true;
    watchdog.join();
    EXPECT_GT(searches.load(), 0);
    CVArray<COLUpdateRecord> list;
    EXPECT_EQ(manager->Command(4, &list), 1) << "the mutex is free once every thread is done";
}

}  // namespace

// The download reports on the main thread; a pause lands between two reports. The report already on its way
// carries the downloading status and must not undo the pause: the city would show as downloading with
// nothing running, and the next start would queue it first as an interrupted download.
TEST_F(OfflineManager, AReportArrivingAfterAPauseKeepsTheCityPaused) {
    load({city(1, 2, {"a"}, 0)});
    COLUpdateRecord taken;
    ASSERT_EQ(manager->Command(8, nullptr, &taken), 1);
    ASSERT_EQ(cmd(2, 1), 1);
    COLUpdateRecord late = city(1, 1, {"a"}, 500);
    ASSERT_EQ(manager->Command(7, &late), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 3}}));
    COLUpdateRecord got;
    int id = 1;
    ASSERT_EQ(manager->Command(5, &id, &got), 1);
    EXPECT_EQ(got.local.ratio, 500) << "the bytes that arrived still count";

    manager.reset();
    manager = std::make_unique<RecordingManager>();
    manager->Load(folder);
    EXPECT_EQ(drainQueue(), std::vector<int>{}) << "a paused city waits for the user after a restart";
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 3}}));

    COLUpdateRecord done = city(1, 4, {"a"}, 10000);
    ASSERT_EQ(manager->Command(7, &done), 1);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1, 4}})) << "a finished city is complete, paused or not";
}

// Queuing a city that already waits (a second tap, or resume pressed twice) must not queue it twice: the
// second copy would be taken after the first download and start the finished city over.
TEST_F(OfflineManager, QueuingAWaitingCityAgainKeepsOneTurn) {
    load({city(1, 3), city(2, 3)});
    for (int id : {1, 2, 1}) EXPECT_EQ(cmd(1, id), 1);
    EXPECT_EQ(manager->take(), (std::vector<Post>{kStartNext, kStartNext, kStartNext}));
    EXPECT_EQ(drainQueue(), (std::vector<int>{1, 2}));
}

// Loading the record files again (the offline map set up a second time on the same manager) rebuilds the
// queue: each waiting city keeps one turn, as after one Load, or a finished city would be fetched again.
TEST_F(OfflineManager, ASecondLoadLeavesTheQueueOfOneLoad) {
    struct Case {
        const char* name;
        int queuedBetween;  // a paused city queued between the two loads (0: none)
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"the same files", 0, {3, 1, 5}},
        // The command saved the list with the interrupted download back to waiting: it now waits in list order.
        {"a city queued in between", 4, {1, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load({city(1, 2), city(2, 4), city(3, 1), city(4, 3), city(5, 2)});
        if (c.queuedBetween) {
            ASSERT_EQ(cmd(1, c.queuedBetween), 1);
        }
        manager->Load(folder);
        EXPECT_EQ(drainQueue(), c.expected);
    }
}

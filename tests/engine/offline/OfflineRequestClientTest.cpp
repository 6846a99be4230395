// The offline request client on loopback with a manual tick: idle rules, the order of the queue, which
// reply ends which task, what is stored where, and the whole start against the fake offline service.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/offline/COLDataManager.h"
#include "engine/offline/COLRequestClient.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/services/CSearchControl.h"
#include "engine/services/CUrlTranslater.h"
#include "fakes/maprelay/OfflineAnswers.h"
#include "platform/ns/Activity.h"
#include "tests/engine/net/NetFixture.h"
#include "tests/support/ActivityPending.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

// A manager whose messages go nowhere: post does nothing, and the tests read the manager's state
// through Command instead.
struct QuietManager : COLDataManager {
    void post(int, uint32_t, uint32_t, int32_t) override {}
};

// Fixture that joins client, data manager and dataset versions to a relay on loopback. No timer
// runs: tick() lets the client send at most one request, deliver() waits for its end and passes
// the result in, and types() shows what is left in the queue. Tests alternate tick() and deliver()
// to walk the queue one task at a time.
class OfflineClient : public EngineNet {
  protected:
    void SetUp() override {
        EngineNet::SetUp();
        // A low density screen. The manager's task-list request and the expected sizeLow further
        // down depend on it.
        env.m_screenDpi = CVSize(163, 163);
        man.m_pEnvInfo = &env;
        man.m_pUrlTranslater = &urls;
        dir = fs::path(::testing::TempDir()) / ("olclient-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        folder = CVString((dir.string() + "/").c_str());
        answers.Install(relay);
        client.SetRelay("127.0.0.1", relayPort);
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works with a
        // client that did not start.
        ASSERT_EQ(client.Init(&sockets), 1);
        client.SetDataManager(&manager);
        client.SetDatasetVersions(&versions);
        // The client and the versions need each other: the client hands over the server's file
        // list, and the versions queue downloads in the client.
        versions.SetRequestClient(&client);
        manager.SetDatasetVersions(&versions);
        // The folder is empty, so no stored records come in and the versions start from their
        // defaults. Everything a test finds later was put there by the test.
        manager.Load(folder);
        versions.Load(folder);
    }
    void TearDown() override {
        // The client is closed before the base fixture takes down the network it uses.
        client.UnInit();
        EngineNet::TearDown();
        fs::remove_all(dir);
    }
    // A missing file reads as an empty string; use fs::exists where the difference matters.
    std::string file(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Packs each queued task into one number, type * 10 + param + 1. A file task of type 3 with
    // parameter 4 gives 35. The added 1 makes room for parameter -1, so the city list task, type
    // 2, shows as 20.
    std::vector<int> types() {
        std::vector<int> t;
        CVArray<tag_CommonTask> q = client.GetQueue();
        for (int i = 0; i < q.GetSize(); ++i) t.push_back(q[i].type * 10 + q[i].param + 1);
        return t;
    }
    // Plays the timer message the client reacts to, so the test decides when the client may send.
    void tick() { client.OnMessage(kMsgTimer, COLRequestClient::kTimerId, 0); }
    // Waits for the end of the client's current request and hands it every message of it.
    uint32_t deliver() {
        // The id is read before waiting, since the wait is for the end of exactly this request.
        const int32_t id = client.GetRequestId();
        uint32_t m = finalMessage(COLRequestClient::kClientId, 10000, id);
        // A result of 0 means that no final message came in time; nothing is handed on and the
        // caller's comparison fails.
        if (m) client.OnMessage(m, COLRequestClient::kClientId, id);
        // Old messages are dropped so that the next wait cannot be satisfied by this reply.
        clearLog();
        return m;
    }
    // Host and path of the latest request, with "?c" added when it had a "c" parameter; empty when
    // nothing was sent.
    std::string lastPath() {
        auto r = relay.requests();
        return r.empty() ? "" : r.back().host + r.back().path + (r.back().params.count("c") ? "?c" : "");
    }

    // Members are destroyed in reverse order, so the environment and the url translater outlive
    // the client, manager and versions declared below them.
    CEnvInfo env;
    CUrlTranslater urls;
    fs::path dir;
    CVString folder;
    fakes::offline::OfflineAnswers answers;
    COLRequestClient client;
    QuietManager manager;
    COLDatasetVersions versions;
};

// Adding a task just appends it. The order is settled at the tick, when the lowest type moves to
// the head; tasks of equal type keep their order, so 35 stays before 34.
TEST_F(OfflineClient, ALowerTypeQueuedLaterGoesFirst) {
    client.AddFileTask(CVString("OfflineSearch.dat"), 4);
    client.AddFileTask(CVString("OfflineHotcity.dat"), 3);
    client.AddCityListTask();
    EXPECT_EQ(types(), (std::vector<int>{35, 34, 20}));
    tick();
    EXPECT_EQ(types(), (std::vector<int>{20, 35, 34}));
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
    EXPECT_EQ(lastPath(), "offline.maps.relay.test/offlinemap/");
    EXPECT_EQ(types(), (std::vector<int>{35, 34})) << "its reply dropped the head";
}

// The client yields to the searches it watches. The stalled route gives no answer, which keeps the
// search busy for as long as the test needs.
TEST_F(OfflineClient, ABusyWatchedClientHoldsTheTick) {
    CHttpClient* search = makeClient(0);
    ASSERT_EQ(client.AddWatchedClient(search), 1);
    EXPECT_EQ(client.AddWatchedClient(nullptr), 0);
    relay.route("stall.test", "/*", [](const fakes::RelayRequest&) {
        fakes::RelayAnswer a;
        a.stall = true;
        return a;
    });
    int id = 1;
    ASSERT_EQ(search->RequestGet(CVString("http://stall.test/x"), &id), 1);
    // Waits until the relay has seen the search, so it really is in flight when the tick comes.
    ASSERT_TRUE(relay.waitForRequests(1, std::chrono::seconds(5)));
    client.AddCityListTask();
    tick();
    EXPECT_EQ(client.GetRequestId(), 0) << "nothing sent while a search is in flight";
    // Cancelling makes the watched client idle again. The queued task was not lost, and the next
    // tick sends it as request 1.
    search->CancelRequest();
    tick();
    EXPECT_EQ(client.GetRequestId(), 1);
    tick();
    EXPECT_EQ(client.GetRequestId(), 1) << "nor while its own request is in flight";
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
}

// Two kinds of failure end differently. A reply that arrives but cannot be parsed drops its task,
// since asking again at once would not help the queue move on; a request that fails keeps its task
// at the head.
TEST_F(OfflineClient, FailuresKeepTheHeadAndParseFailuresDropIt) {
    client.AddCityListTask();
    answers.SetHostile(fakes::offline::Hostile::NotUtf8);
    tick();
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
    // The transfer itself succeeded. The unreadable text shows up in the client's status, and the
    // queue is empty afterwards.
    EXPECT_EQ(client.GetLastStatus(), 102);
    EXPECT_EQ(types(), std::vector<int>{});

    client.AddFileTask(CVString("Nothing.dat"), 1);
    tick();
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpDropped)) << "404";
    EXPECT_EQ(types(), std::vector<int>{32}) << "tried again on a later tick";

    // Every hostile version reply: the task is dropped and nothing stored.
    using fakes::offline::Hostile;
    // `missing` is the index of the member left out and matters for MissingMember alone; the other
    // kinds pass 0.
    struct Case {
        Hostile h;
        int missing;
        int status;
    } cases[] = {{Hostile::Error, 0, 3},         {Hostile::MissingMember, 0, 3}, {Hostile::MissingMember, 1, 3},
                 {Hostile::MissingMember, 2, 3}, {Hostile::WrongKinds, 0, 3},    {Hostile::Truncated, 0, 3}};
    for (const Case& c : cases) {
        CVArray<tag_CommonTask> none;
        answers.SetHostile(c.h, c.missing);
        // The failed Nothing.dat task stays queued through the whole loop. The city list has the
        // lower type and overtakes it each time, so 32 is what remains after every round.
        client.AddCityListTask();
        tick();
        EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
        EXPECT_EQ(client.GetLastStatus(), c.status) << int(c.h) << " " << c.missing;
        EXPECT_EQ(types(), std::vector<int>{32}) << int(c.h);
        EXPECT_FALSE(fs::exists(dir / "OfflineVersion.dat")) << int(c.h);
    }
}

// A reply of an older request (or one delivered twice) must not take the head: that would be a task never
// sent, or the one in flight.
namespace {
// Looks up the pending work by its text, which has to be the one the client registers.
bool queuedWork() { return td::activityPending("offline requests queued"); }
}  // namespace

// A queued task is work a scripted run waits for until the queue drains; a failed request lets go of it (the
// retries of a server that does not answer come on later ticks, which nobody should wait for), and a task
// queued afterwards takes it again.
TEST_F(OfflineClient, TheQueueHoldsTheWorkCountUntilItDrainsOrARequestFails) {
    // The register is not part of the fixture, so work left over from elsewhere would spoil the
    // checks below.
    ASSERT_FALSE(queuedWork());
    client.AddFileTask(CVString("Nothing.dat"), 1);
    EXPECT_TRUE(queuedWork());
    tick();
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpDropped));
    EXPECT_EQ(types(), std::vector<int>{32});
    EXPECT_FALSE(queuedWork()) << "the task stays, nothing waits for it";
    // A new task takes the hold again. It also goes ahead of the failed file by type, so its
    // success leaves that file queued and the hold in place until the file has failed once more.
    client.AddCityListTask();
    EXPECT_TRUE(queuedWork());
    tick();
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
    EXPECT_TRUE(queuedWork()) << "the failed file is still queued behind it";
    tick();
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpDropped));
    EXPECT_FALSE(queuedWork());
}

// Two tasks, one reply each. Messages with an old request id are fed in by hand, both while
// nothing is in flight and while the second request is, and the head has to survive both.
TEST_F(OfflineClient, OnlyTheCurrentRequestsReplyEndsItsTask) {
    client.AddCityListTask();
    client.AddFileTask(CVString("VerDatset.dat"), 0);
    tick();
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
    EXPECT_EQ(types(), std::vector<int>{31});
    client.OnMessage(kMsgHttpComplete, 9, 1);  // the same reply again
    client.OnMessage(kMsgHttpComplete, 9, 0);  // a stale one
    EXPECT_EQ(types(), std::vector<int>{31});
    tick();
    // Id 1 belongs to the finished city list request. Taking it for the current one would drop the
    // VerDatset.dat task before its own answer arrives.
    client.OnMessage(kMsgHttpComplete, 9, 1);  // stale while the second is in flight
    EXPECT_EQ(types(), std::vector<int>{31});
    EXPECT_EQ(deliver(), uint32_t(kMsgHttpComplete));
    // The fetched list has no version that differs from the local ones, so it queues no downloads
    // and the queue is empty.
    EXPECT_EQ(types(), std::vector<int>{});
}

TEST_F(OfflineClient, ServerListQueuesChangedKnownFiles) {
    // Differs from the local version 1.0.0, so the file is queued. Unknown.dat has no local entry
    // and is passed over, however new it is.
    answers.SetFileVersion("OfflineSearch.dat", "2.0.0");
    answers.SetFileVersion("Unknown.dat", "9");
    const std::string list = answers.FileBody("VerDatset.dat");
    ASSERT_EQ(versions.OnServerList(list.data(), int(list.size())), 1);
    EXPECT_EQ(types(), std::vector<int>{35}) << "one download, parameter 4";
    // A body that is not a list is refused, and the queue stays as it was.
    EXPECT_EQ(versions.OnServerList("nope", 4), 0);
    // "d" equals the local version and "a" does not, so a download is queued only if "a" is the
    // one compared.
    const std::string both = R"([{"f":"OfflineHotcity.dat","a":"3","d":"1.0.0"}])";
    ASSERT_EQ(versions.OnServerList(both.data(), int(both.size())), 1);
    EXPECT_EQ(types(), (std::vector<int>{35, 34})) << "\"a\" over \"d\"";
}

TEST_F(OfflineClient, BothCityListsRecordTheirNewVersion) {
    answers.SetFileVersion("OfflineSearch.dat", "2");
    answers.SetFileVersion("OfflineHotcity.dat", "3");
    client.AddFileTask(CVString("VerDatset.dat"), 0);
    // Three rounds: the file list, then the two city lists which it has put in the queue.
    for (int i = 0; i < 3; ++i) {
        tick();
        ASSERT_EQ(deliver(), uint32_t(kMsgHttpComplete)) << i;
    }
    EXPECT_EQ(types(), std::vector<int>{});
    // A second object reads the file, which proves that the versions were written and not just
    // changed in memory.
    COLDatasetVersions reread;
    ASSERT_EQ(reread.Load(folder), 1);
    ASSERT_EQ(reread.m_local.GetSize(), 2);
    std::string got;
    for (int i = 0; i < 2; ++i) {
        const CVString& v = reread.m_local[i].version;
        // Narrowing each unit to char is enough here, because the versions are plain ASCII.
        for (int k = 0; k < v.GetLength(); ++k) got += char(v[k]);
        got += ";";
    }
    EXPECT_EQ(got, "3;2;") << "the hot-city list too, so it is not fetched again at every start";
}

// The server list sets the offered version, and FileUpdated makes it the local one once the file
// is stored. If that cannot be written down, the old version has to stay, or memory and disk would
// disagree.
TEST_F(OfflineClient, FileUpdatedKeepsTheOldVersionWhenTheWriteFails) {
    const std::string list = R"([{"f":"OfflineSearch.dat","d":"5"}])";
    versions.OnServerList(list.data(), int(list.size()));
    // A directory with an entry in it takes the file's name, so the write has to fail.
    fs::create_directories(dir / "VerDatset.dat" / "x");
    EXPECT_EQ(versions.FileUpdated(CVString("OfflineSearch.dat")), 0);
    EXPECT_EQ(versions.m_local[1].version.Compare("1.0.0"), 0);
    fs::remove_all(dir / "VerDatset.dat");
    // The offered version 5 is still held after the failed attempt, so the same call works once
    // the path is free.
    EXPECT_EQ(versions.FileUpdated(CVString("OfflineSearch.dat")), 1);
    EXPECT_EQ(versions.m_local[1].version.Compare("5"), 0);
    EXPECT_EQ(versions.FileUpdated(CVString("CMRequire.dat")), 0) << "not known locally";
}

// From start: the triple, "VerDatset.dat", then the changed files, stored as the relay sent them.
TEST_F(OfflineClient, StartFetchesTheTripleTheListAndTheChangedFiles) {
    // The arguments are city list, map and data, in that order; the stored file below has them as
    // "c", "m" and "d".
    answers.SetVersions("20140301", "20140302", "20140303");
    answers.SetFileVersion("OfflineSearch.dat", "2.0.0");
    answers.SetFileVersion("OfflineHotcity.dat", "2.0.1");
    // Changed on the server, but without a local entry. It must not be fetched, which is why the
    // order below has four paths and not five.
    answers.SetFileVersion("CMRequire.dat", "7");
    client.AddCityListTask();
    client.AddFileTask(CVString("VerDatset.dat"), 0);
    std::vector<std::string> order;
    // Four rounds are expected. The limit of 8 ends the test if the queue keeps filling.
    for (int i = 0; i < 8 && !types().empty(); ++i) {
        tick();
        ASSERT_EQ(deliver(), uint32_t(kMsgHttpComplete)) << i;
        auto r = relay.requests();
        order.push_back(r.back().path);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/offlinemap/", "/update/VerDatset.dat", "/update/OfflineHotcity.dat",
                                               "/update/OfflineSearch.dat"}));
    EXPECT_EQ(file("OfflineSearch.dat"), answers.FileBody("OfflineSearch.dat"));
    EXPECT_EQ(file("OfflineHotcity.dat"), answers.FileBody("OfflineHotcity.dat"));
    EXPECT_EQ(file("OfflineVersion.dat"),
              std::string("{\"d\":\"20140303\",\"m\":\"20140302\",\"c\":\"20140301\"}") + '\0');
    CVString keyword("");
    CVArray<COLSearchRecord> found;
    // An empty keyword asks for the whole list, so the count shows that the downloaded search list
    // is in use by the manager without a restart.
    ASSERT_EQ(manager.Command(11, &keyword, &found), 1);
    EXPECT_EQ(found.GetSize(), int(fakes::offline::DemoCities().size()));
    // The cast is needed because Command takes a pointer to data it could change, and the demo
    // city is const.
    EXPECT_EQ(manager.Command(22, const_cast<int*>(&fakes::offline::DemoCities()[1].id)), 1);
}

// New server versions ask for the task list of the listed cities through the search control, whose reply
// (type 507) is merged into the update list; while that search is in flight the metadata client waits.
TEST_F(OfflineClient, NewVersionsBringTheTaskListOfTheListedCities) {
    CSearchControl control;
    control.Manager().SetRelayOfBoth("127.0.0.1", relayPort);
    ASSERT_EQ(control.Init(&urls, &sockets), 1);
    control.SetOfflineTaskHandler([this](const CVArray<tag_OfflineTask>& tasks) { manager.TakeOfflineTasks(tasks); });
    // From here on the client's tick also waits for the searches of this control.
    client.WatchSearch(control);
    manager.SetSearchControl(&control);
    const auto& city = fakes::offline::DemoCities()[0];
    COLUpdateRecord listed;
    // Puts one city into the update list through its server half; old.dat is a file name that the
    // later offer replaces.
    listed.server.cityId = city.id;
    listed.server.files.SetAtGrow(0, CVString("old.dat"));
    ASSERT_EQ(manager.Command(COLDataManager::kMerge, &listed), 1);
    CVArray<COLUpdateRecord> list;
    manager.Command(COLDataManager::kGetList, &list);
    // Status 4 and ratio 10000 make this a complete city. The update flag checked at the end
    // depends on that.
    list[0].local.status = 4;
    list[0].local.ratio = 10000;
    ASSERT_EQ(manager.Command(COLDataManager::kProgress, &list[0]), 1);

    // Keeps the task-list request open, so that the metadata client can be caught waiting for it.
    answers.SetHostile(fakes::offline::Hostile::Stall);
    COLVersionRecord v;
    v.cityList = "20140301";
    v.data = "20140303";
    v.map = "20140302";
    ASSERT_EQ(manager.Command(COLDataManager::kServerVersions, &v), 1);
    ASSERT_TRUE(relay.waitForRequests(1, std::chrono::seconds(5)));
    // The request names the listed city: the manager asks for what is in its own list.
    EXPECT_EQ(relay.requests().back().params.at("c"), std::to_string(city.id));
    client.AddCityListTask();
    tick();
    EXPECT_EQ(client.GetRequestId(), 0) << "the task-list search is in flight";
    control.Manager().CancelRequest();
    // Removes the messages of the cancelled search before the next one is awaited.
    clearLog();

    answers.SetHostile(fakes::offline::Hostile::None);
    answers.SetVersions("20140301", "20140302", "20140303");
    // A new map version makes the manager ask again. It also differs from the relay's 20140302, so
    // the check on mapVersion can tell the stored versions from those of the relay.
    v.map = "20140309";
    ASSERT_EQ(manager.Command(COLDataManager::kServerVersions, &v), 1);
    // The command has already started the search, so the serial is read after it.
    const int32_t serial = int32_t(control.GetRequestSerial());
    ASSERT_EQ(finalMessage(0, 10000, serial), uint32_t(kMsgHttpComplete));
    // Passes the end of the request to the control, which decodes the reply and calls the handler
    // set above; the handler merges the tasks into the manager's list.
    control.OnDataMessage(kMsgHttpComplete, 0, serial);
    // Emptied first, so that the record read below comes from this call and not from the earlier
    // one.
    list.SetSize(0);
    manager.Command(COLDataManager::kGetList, &list);
    ASSERT_EQ(list.GetSize(), 1);
    const COLUpdateElement& offer = list[0].server;
    EXPECT_EQ(offer.cityId, city.id);
    EXPECT_EQ(offer.centreX, city.centreX);
    EXPECT_EQ(offer.size, city.sizeLow) << "asked at the screen's density";
    EXPECT_EQ(offer.files.GetSize(), int(city.blocks.size()));
    EXPECT_EQ(offer.dataVersion.Compare("20140303"), 0) << "the stored versions: data";
    EXPECT_EQ(offer.mapVersion.Compare("20140309"), 0) << "and map";
    EXPECT_EQ(offer.updateFlag, 1) << "a newer city version for a complete city";
    // Both clients are closed while the fixture's sockets are still there; `control` itself goes
    // at the end of this test, before TearDown.
    control.Manager().CityClient().UnInit();
    control.Manager().UnInit();
}

// Every hostile task list: nothing reaches the update list, and its file is left as it was.
TEST_F(OfflineClient, HostileTaskListsChangeNothing) {
    CSearchControl control;
    control.Manager().SetRelayOfBoth("127.0.0.1", relayPort);
    ASSERT_EQ(control.Init(&urls, &sockets), 1);
    control.SetOfflineTaskHandler([this](const CVArray<tag_OfflineTask>& tasks) { manager.TakeOfflineTasks(tasks); });
    const auto& city = fakes::offline::DemoCities()[0];
    COLUpdateRecord listed;
    listed.server.cityId = city.id;
    listed.server.files.SetAtGrow(0, CVString("old.dat"));
    ASSERT_EQ(manager.Command(COLDataManager::kMerge, &listed), 1);
    // The state after the merge, taken as raw bytes. Each hostile reply is measured against it, so
    // even a rewrite with other content would be noticed.
    const std::string before = file("OfflineUpdate.dat");
    using fakes::offline::Hostile;
    std::vector<std::pair<Hostile, int>> cases = {{Hostile::Error, 0},
                                                  {Hostile::WrongKinds, 0},
                                                  {Hostile::NotUtf8, 0},
                                                  {Hostile::Truncated, 0},
                                                  {Hostile::HugeList, 0}};
    // Adds one case for each member of a task, with that member left out, so a new member is
    // covered as soon as TaskMembers lists it.
    for (int m = 0; m < int(fakes::offline::OfflineAnswers::TaskMembers().size()); ++m)
        cases.emplace_back(Hostile::MissingMember, m);
    CVArray<int> ids;
    ids.SetAtGrow(0, city.id);
    for (auto [h, missing] : cases) {
        answers.SetHostile(h, missing);
        ASSERT_EQ(control.RequestOfflineTaskList(ids), 1);
        const int32_t serial = int32_t(control.GetRequestSerial());
        // The 100,000-item list is far larger than the reply buffer: it ends as a failed reply, slowly under
        // the sanitizers.
        uint32_t m = finalMessage(0, 180000, serial);
        // Whether the request completes or fails does not matter, as long as it ends. Either
        // message goes to the control, which has to cope with both.
        ASSERT_NE(m, 0u) << int(h);
        control.OnDataMessage(m, 0, serial);
        clearLog();
        EXPECT_EQ(file("OfflineUpdate.dat"), before) << int(h) << " " << missing;
        CVArray<COLUpdateRecord> list;
        manager.Command(COLDataManager::kGetList, &list);
        ASSERT_EQ(list.GetSize(), 1);
        // The one entry is old.dat. Another count would mean that blocks of a refused offer had
        // reached the list in memory, even with the file unchanged.
        EXPECT_EQ(list[0].server.files.GetSize(), 1) << int(h) << " " << missing;
    }
    control.Manager().CityClient().UnInit();
    control.Manager().UnInit();
}

}  // namespace

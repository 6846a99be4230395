// The SDK's offline map object on a built engine: the engine objects it makes once and shares, the update
// list as SDK elements (ratio, centre, server size), removal, the scan request with the package task busy
// or idle, the engine's offline state messages reaching its delegate, and the notifier's offline slot
// when an offline map goes away.
#include <cmath>
#include <string>
#include <vector>

#include "SearchDelegateRecorder.h"
#include "engine/base/VCoordTransform.h"
#include "engine/base/VMem.h"
#include "mapsdk/ZAZOfflineMap.h"
#include "mapsdk/ZAZSearch.h"
#include "tests/mapsdk/MapSdkFixture.h"

using namespace zazengine;

namespace {

// A record whose halves are both the given one (the data manager inserts a complete city as it is).
COLUpdateRecord record(int id, int ratio, int status, int localFlag = 0, int serverFlag = 0, int serverSize = 0) {
    // Works in two passes: the loop gives both halves the same values, then the flags and the
    // server size are set for one half each. Callers change single fields afterwards when the
    // halves have to differ.
    COLUpdateRecord r;
    for (COLUpdateElement* e : {&r.local, &r.server}) {
        e->cityId = id;
        e->name.Format(u"city%d", id);
        e->ratio = ratio;
        e->status = status;
        e->size = 700;
        e->dataVersion = "1";
        e->mapVersion = "1";
        e->cityVersion = "1";
        e->files.SetAtGrow(0, CVString("1234_567"));
    }
    r.local.updateFlag = localFlag;
    r.server.updateFlag = serverFlag;
    // Overwrites the 700 the loop gave the server half. With the default serverSize a record has
    // local size 700 and server size 0.
    r.server.size = serverSize;
    return r;
}

// Takes the record by value, so Command works on a copy and the caller's record can still serve as
// the expected value. The data manager must exist, which means ZAZOfflineMap::create() has to come
// first.
void merge(COLUpdateRecord r) { GetMapApp()->m_pOLDataManager->Command(COLDataManager::kMerge, &r); }

// Keeps the offline commands in the order they were routed and drops every other message, so a
// test can compare the whole list and catch an extra command as well as a missing one.
std::vector<Routed> packageCommands(std::vector<Routed> routed) {
    std::vector<Routed> out;
    for (const Routed& r : routed)
        if (r.msg == kMsgOfflineCommand) out.push_back(r);
    return out;
}

}  // namespace

TEST_F(MapSdk, OfflineMapMakesTheEngineObjectsOnceAndASecondOneSharesThem) {
    EXPECT_EQ(ZAZOfflineMap::create(), nullptr) << "no engine yet";
    CMapApp* app = build();
    // The search object comes first, so its control already exists when the offline map is made
    // and the test can see that it is not replaced.
    auto search = ZAZSearch::create();
    CSearchControl* control = app->m_pSearchControl;
    ASSERT_NE(control, nullptr);

    auto first = ZAZOfflineMap::create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(app->m_pOLDatasetVersions, nullptr);
    ASSERT_NE(app->m_pOLDataManager, nullptr);
    ASSERT_NE(app->m_pOLRequestClient, nullptr);
    EXPECT_EQ(app->m_pSearchControl, control) << "the search object's control is kept";
    auto queue = app->m_pOLRequestClient->GetQueue();
    ASSERT_EQ(queue.GetSize(), 2);
    EXPECT_EQ(queue[0].type, 2) << "the version triple first";
    EXPECT_EQ(queue[1].type, 3);
    EXPECT_EQ(queue[1].param, 0) << "then the dataset versions file";

    COLDataManager* manager = app->m_pOLDataManager;
    COLDatasetVersions* versions = app->m_pOLDatasetVersions;
    COLRequestClient* client = app->m_pOLRequestClient;
    // The merged city is the mark of sharing: it goes in while only the first map exists and is
    // looked up through the second one after the first is gone.
    merge(record(131, 10000, 4));
    auto second = ZAZOfflineMap::create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(app->m_pOLDataManager, manager);
    EXPECT_EQ(app->m_pOLDatasetVersions, versions);
    EXPECT_EQ(app->m_pOLRequestClient, client);
    EXPECT_EQ(app->m_pOLRequestClient->GetQueue().GetSize(), 2) << "nothing queued twice";
    first.reset();
    ASSERT_NE(second->getUpdateInfo(131), nullptr) << "the engine objects outlive the object that made them";
}

TEST_F(MapSdk, OfflineMapWithoutASearchObjectMakesTheSearchControl) {
    CMapApp* app = build();
    auto map = ZAZOfflineMap::create();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(app->m_pSearchControl, nullptr);
    auto search = ZAZSearch::create();
    EXPECT_EQ(app->m_pSearchControl, GetMapApp()->m_pSearchControl);
}

TEST_F(MapSdk, OfflineMapListsTheCitiesAsElements) {
    build();
    auto map = ZAZOfflineMap::create();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getAllUpdateInfo(), nullptr) << "nil, not an empty array";
    EXPECT_EQ(map->getUpdateInfo(131), nullptr);

    // Holds the merged record and the values its SDK element must show. A ratio of 10000 reads as
    // 100 for a listed city, while the new city's 57 stays 57 and its status 0 reads as 2.
    struct Case {
        const char* what;
        COLUpdateRecord in;
        int ratio, status, serversize, size;
    };
    // The server size shows only with an update flag on either half or for a new city, so the 999
    // of the complete city reads as 0. The size is the local 700, and 0 for the new city.
    std::vector<Case> cases = {
        {"complete", record(1, 10000, 4, 0, 0, 999), 100, 4, 0, 700},
        {"local update flag", record(2, 10000, 4, 1, 0, 900), 100, 4, 900, 700},
        {"server update flag", record(3, 10000, 4, 0, 1, 800), 100, 4, 800, 700},
        {"a new city takes the server half", record(4, 57, 0, 0, 0, 600), 57, 2, 0, 600},
    };
    _VDPoint centre{};
    // The point goes in as longitude, then latitude. The centre is stored in whole map units, so
    // the cast drops a fraction and the check further down allows 1e-4 degrees.
    LatLonToMercator(centre, {120.1551, 30.2727});
    cases[0].in.local.centreX = int(centre.x);
    cases[0].in.local.centreY = int(centre.y);
    // Only the local half gets this name. The server half is still "city1", so reading the Chinese
    // name back shows that a complete city is described by its local half.
    cases[0].in.local.name = CVString(u"杭州");
    for (const Case& c : cases) merge(c.in);

    auto all = map->getAllUpdateInfo();
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->count(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // With four cases, element 0 is city 4 and element 3 is city 1.
        const Case& c = cases[cases.size() - 1 - i];  // each merged city goes to the front of the list
        auto e = ns::asRef<ZAZOLUpdateElement>(all->objectAtIndex(i));
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->cityID(), c.in.local.cityId) << c.what;
        EXPECT_EQ(e->ratio(), c.ratio) << c.what;
        EXPECT_EQ(e->status(), c.status) << c.what;
        EXPECT_EQ(e->serversize(), c.serversize) << c.what;
        EXPECT_EQ(e->size(), c.size) << c.what;
        // Stays false even for the two records with an update flag; in this test the flags show
        // only through the server size.
        EXPECT_FALSE(e->update()) << c.what;
        // The lookup by id must give the same ratio and server size as the element in the list.
        auto one = map->getUpdateInfo(c.in.local.cityId);
        ASSERT_NE(one, nullptr) << c.what;
        EXPECT_EQ(one->ratio(), c.ratio) << c.what;
        EXPECT_EQ(one->serversize(), c.serversize) << c.what;
    }
    auto hangzhou = map->getUpdateInfo(1);
    EXPECT_EQ(hangzhou->cityName()->str(), "杭州");
    EXPECT_NEAR(hangzhou->pt().latitude, 30.2727, 1e-4);
    EXPECT_NEAR(hangzhou->pt().longitude, 120.1551, 1e-4);
    EXPECT_EQ(map->getUpdateInfo(4)->cityName()->str(), "city4");
    EXPECT_EQ(map->getUpdateInfo(99), nullptr);

    // Without the data manager nothing is answered.
    CMapApp* app = GetMapApp();
    // Takes the manager off the app but keeps the pointer, so that it can be put back at the end
    // of the test. Until then both queries answer nil and a removal reports false.
    COLDataManager* manager = std::exchange(app->m_pOLDataManager, nullptr);
    EXPECT_EQ(map->getAllUpdateInfo(), nullptr);
    EXPECT_EQ(map->getUpdateInfo(1), nullptr);
    EXPECT_FALSE(map->remove(1));
    app->m_pOLDataManager = manager;
}

TEST_F(MapSdk, OfflineMapRemovesAQueuedOrListedCityOnly) {
    // The recorders stand in as targets before the engine starts, so the messages it routes can be
    // read back with takeRouted().
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    auto map = ZAZOfflineMap::create();
    ASSERT_NE(map, nullptr);
    merge(record(7, 0, 0));  // new: listed and queued, waiting
    ASSERT_EQ(map->getUpdateInfo(7)->status(), 2);
    // An unknown id is refused and must leave city 7 alone, which the next removal relies on.
    EXPECT_FALSE(map->remove(8));
    EXPECT_TRUE(map->remove(7));
    EXPECT_EQ(map->getUpdateInfo(7), nullptr);
    EXPECT_EQ(map->getAllUpdateInfo(), nullptr);
    EXPECT_FALSE(map->remove(7)) << "gone from both";
    // The city has to leave the download queue as well as the list. Taking the next queued record
    // returns 0 when nothing waits.
    COLUpdateRecord next;
    EXPECT_EQ(app->m_pOLDataManager->Command(COLDataManager::kTakeNext, nullptr, &next), 0) << "no longer queued";
    drainMain();
    // Exactly one command is expected, with 3 as the request and 7 as the city. The refused
    // removals, of city 8 and of city 7 the second time, must post nothing.
    EXPECT_EQ(packageCommands(takeRouted()), (std::vector<Routed>{{"map", kMsgOfflineCommand, 3, 7, true}}))
        << "the package task is told to delete its files";
}

TEST_F(MapSdk, OfflineMapScanAsksThePackageTaskOnlyWhenItCan) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    auto map = ZAZOfflineMap::create();
    ASSERT_NE(map, nullptr);
    // The package task lives inside the map control, so without a control there is no task to ask
    // and the request is refused.
    EXPECT_FALSE(map->scan()) << "no map control yet";

    auto* control = VNew<CAppMapControl>(1);
    app->m_pMapControl = control;
    COLPackageTask& task = control->m_mapControl.GetPackageTask();
    // Sets the busy flag by hand; no scan runs here. It is cleared further down to let the same
    // request through.
    task.m_bScanning = 1;
    EXPECT_FALSE(map->scan()) << "a scan is running";
    // The main queue is emptied before looking, so an empty list means that nothing was posted,
    // not that a message is still waiting.
    drainMain();
    EXPECT_TRUE(packageCommands(takeRouted()).empty()) << "nothing posted";

    task.m_bScanning = 0;
    EXPECT_TRUE(map->scan());
    drainMain();
    EXPECT_EQ(packageCommands(takeRouted()), (std::vector<Routed>{{"map", kMsgOfflineCommand, 14, 1, true}}));
}

// Command 21 of the data manager forgets every city; the package task then forgets the one it downloads.
TEST_F(MapSdk, ForgettingEveryCityStopsThePackageTasksDownload) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    auto map = ZAZOfflineMap::create();
    ASSERT_NE(map, nullptr);
    // Without a map control there is no package task to tell, yet the command still reports 1.
    EXPECT_EQ(app->m_pOLDataManager->Command(COLDataManager::kForgetAll, nullptr), 1) << "no map control yet";

    auto* control = VNew<CAppMapControl>(1);
    app->m_pMapControl = control;
    COLPackageTask& task = control->m_mapControl.GetPackageTask();
    COLUpdateRecord city = record(7, 0, 0);
    // Both halves get the level, since a new city is taken from its server half.
    city.local.level = city.server.level = 11;  // base-11 blocks to level 17
    merge(city);
    // Starts the download of the queued city. The ranges must be there before the command, or
    // finding none afterwards would prove nothing.
    ASSERT_EQ(task.HandleCommand(1, 0), 1);
    ASSERT_GT(task.GetRanges().GetSize(), 0)
        << "city 7 downloading " << task.GetTotal() << " " << task.GetReceived() << " "
        << task.GetDownloadRecord().local.cityId << " " << task.GetDownloadRecord().local.status << " "
        << task.GetDownloadRecord().local.ratio;
    // The same command again, now with a map control: it must reach the package task and drop its
    // ranges, besides emptying the city list.
    app->m_pOLDataManager->Command(COLDataManager::kForgetAll, nullptr);
    EXPECT_EQ(task.GetRanges().GetSize(), 0);
    EXPECT_EQ(map->getAllUpdateInfo(), nullptr);
}

TEST_F(MapSdk, OfflineStateMessagesReachTheRetainedDelegateConverted) {
    CMapApp* app = buildAndStart();
    auto map = ZAZOfflineMap::create();
    ASSERT_NE(map, nullptr);
    // A weak pointer lets the test watch the delegate without keeping it alive. Once the inner
    // block ends, the delegate lives only through the SDK's own reference.
    std::weak_ptr<SearchDelegateRecorder> recorder;
    {
        auto delegate = std::make_shared<SearchDelegateRecorder>();
        recorder = delegate;
        map->setDelegate(delegate);
    }
    ASSERT_FALSE(recorder.expired()) << "the offline map keeps its delegate";
    EXPECT_EQ(ZAZNotifier::offlineDelegate(), recorder.lock());

    // As the package scan and the data manager post them: unpacking, not installed, finished, installed,
    // progress and the Wi-Fi log (no call), new versions.
    const std::vector<std::pair<uint32_t, int32_t>> posts = {{2, 1}, {2, 2},   {3, 2},   {5, 0}, {5, 1},
                                                             {6, 3}, {0, 131}, {1, 131}, {4, 9}, {7, 1}};
    // Ten messages give seven calls: types 0, 1 and 7 are swallowed, and type 4 arrives with 0 in
    // place of its 9.
    for (auto [w, l] : posts) app->m_msgMan.PostMessage(2, kMsgOfflineState, w, l);
    ASSERT_TRUE(spin([&] { return recorder.lock()->calls.size() >= 7; }));
    // Waiting for seven calls does not rule out an eighth. Draining lets a wrong call for the last
    // message, type 7, show up before the lists are compared.
    drainMain();
    EXPECT_EQ(recorder.lock()->take(),
              (std::vector<std::string>{"offline(2,1)", "offline(2,2)", "offline(3,2)", "offline(5,0)", "offline(5,1)",
                                        "offline(6,3)", "offline(4,0)"}));
    map.reset();
    EXPECT_TRUE(recorder.expired()) << "released with the offline map";
}

TEST_F(MapSdk, AnOfflineMapGoingAwayClearsTheOfflineSlotOnlyWhenItHoldsItsDelegate) {
    build();
    auto mine = std::make_shared<SearchDelegateRecorder>(), theirs = std::make_shared<SearchDelegateRecorder>();
    auto first = ZAZOfflineMap::create(), second = ZAZOfflineMap::create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setDelegate(mine);
    // The notifier has one offline slot for all maps, so this replaces the first map's delegate
    // there.
    second->setDelegate(theirs);
    first.reset();
    EXPECT_EQ(ZAZNotifier::offlineDelegate(), theirs) << "another object's delegate stays";
    second.reset();
    EXPECT_EQ(ZAZNotifier::offlineDelegate(), nullptr);

    // The map without a delegate goes first while the slot holds another map's delegate. Its own
    // nil must not count as a match, or the slot would be emptied too early.
    auto without = ZAZOfflineMap::create(), with = ZAZOfflineMap::create();
    with->setDelegate(mine);
    without.reset();
    EXPECT_EQ(ZAZNotifier::offlineDelegate(), mine) << "an object without a delegate clears nothing";
    with.reset();
    EXPECT_EQ(ZAZNotifier::offlineDelegate(), nullptr);
}

/*
 * Takes the map engine through whole lives: built with the first manager, started, stopped,
 * restarted, shared by a second manager and torn down when the last one goes. The tests reach the
 * engine through GetGlobalMan() and GetMapApp(), and hang controls made with VNew on the map app,
 * which owns them from then on. Custom targets and tick sources are set before the engine is
 * built; controls come after it, since they need the app. Clearing the fixture's `managers` ends a
 * life, so checks on what is freed or still running follow that call.
 */
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>

#include "engine/base/VMem.h"
#include "engine/map/CMapControl.h"
#include "engine/platform/CVMsgMan.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "tests/mapsdk/MapSdkFixture.h"
#include "tests/support/ThreadCensus.h"

using namespace zazengine;

namespace {

class CountingLayer : public CMapLayer {
  public:
    void Draw(CVDC*) override {}
    void Update() override { ++*updates; }

    // Points at the test's own int, so several layers can share one count. Update() dereferences
    // it unchecked: it must be set before the layer joins a controller.
    int* updates = nullptr;
};

CMapLayer* countingLayer(int* updates) {
    auto* layer = VNew<CountingLayer>(1);
    layer->updates = updates;
    return layer;
}

// Counts the process's open descriptors through /proc. The one opendir() holds is counted too, in
// each call alike, so it cancels out when two results are compared. Returns 0 if the directory
// can't be opened.
int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

}  // namespace

TEST_F(MapSdk, ManagersBuildShareAndReleaseOneEngine) {
    auto delegate = std::make_shared<ns::Object>(), other = std::make_shared<ns::Object>();
    CMapApp* app = build();
    // The cast gives null both for a missing manager and for one of another type, so the assert
    // below covers the two cases.
    auto* g = dynamic_cast<CVMainGlobalMan*>(GetGlobalMan());
    ASSERT_NE(g, nullptr);
    ASSERT_NE(app, nullptr);
    // The global manager holds pointers into the app's own members, not copies, so these pointers
    // are good only as long as the app is.
    EXPECT_EQ(g->m_pMsgMan, &app->m_msgMan);
    EXPECT_EQ(g->m_pSocketMan, &app->m_socketMan);
    EXPECT_EQ(g->m_pHttpClients, &app->m_httpClients);
    EXPECT_EQ(g->m_pUrlTranslater, &app->m_urlTranslater);
    EXPECT_EQ(g->m_pEnvInfo, &app->m_envInfo);
    EXPECT_EQ(g->m_nBitsPerPixel, 32);
    EXPECT_EQ(app->m_bNetworkOk, 0);

    EXPECT_FALSE(managers[0]->start(std::nullopt, delegate)) << "nil key";
    EXPECT_EQ(ZAZNotifier::generalDelegate(), nullptr);
    EXPECT_TRUE(managers[0]->start("key", delegate));
    EXPECT_EQ(app->m_bNetworkOk, 1);
    EXPECT_EQ(ZAZNotifier::generalDelegate(), delegate);
    EXPECT_FALSE(managers[0]->start(std::nullopt, other));
    EXPECT_EQ(ZAZNotifier::generalDelegate(), delegate) << "a refused start keeps the previous delegate";

    // A second manager shares the engine; releasing either leaves it to the other.
    build();
    EXPECT_EQ(GetGlobalMan(), g);
    EXPECT_EQ(ZAZMapManager::liveCount(), 2);
    // Erasing the first manager moves the second to index 0: managers[0] is the survivor from here
    // on.
    managers.erase(managers.begin());
    // An assert, because the next line reads through `app`, which would dangle had the engine gone
    // with the first manager.
    ASSERT_EQ(GetGlobalMan(), g);
    EXPECT_EQ(app->m_msgMan.IsStopped(), 0) << "the surviving manager's engine keeps running";
    EXPECT_TRUE(managers[0]->stop());
    EXPECT_EQ(app->m_msgMan.IsStopped(), 1);
    EXPECT_TRUE(managers[0]->start("key", delegate));

    // Without an engine neither start nor stop works.
    VSetGlobalMan(nullptr);
    EXPECT_FALSE(managers[0]->start("key", delegate));
    EXPECT_FALSE(managers[0]->stop());
    // Put back before the teardown: with the global left null, the null check after it would pass
    // whatever the teardown did.
    VSetGlobalMan(g);

    managers.clear();
    EXPECT_EQ(GetGlobalMan(), nullptr);
    EXPECT_EQ(GetMapApp(), nullptr);
    // A later manager builds a fresh engine.
    CMapApp* again = buildAndStart();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetGlobalMan(), nullptr);
}

TEST_F(MapSdk, RestartEmptiesTheRingsAndTheTimersFireAgain) {
    std::atomic<uint32_t> tick{1000};
    // Engine time now moves only when the test adds to `tick`. It is atomic because the engine's
    // threads read it too.
    VSetTickSource([&tick] { return tick.load(); });
    // Only the search target is replaced, so location timers still reach the real control and
    // count its ticks.
    EngineTargets t = ProductionEngineTargets();
    t.search = recorder("search");
    SetEngineTargets(t);
    CMapApp* app = buildAndStart();
    auto* location = VNew<CAppLocationControl>(1);
    app->m_pLocationControl = location;
    location->Start();
    tick += 1000;
    ASSERT_TRUE(spin([&] { return location->m_location.m_nTimerTicks >= 1; }));

    ASSERT_TRUE(managers[0]->stop());
    int ticks = location->m_location.m_nTimerTicks;
    app->m_msgMan.PostMessage(1, 1003, 0, 7);  // waits in the ring: the main loop does not run
    tick += 5000;
    ASSERT_TRUE(managers[0]->start("key", nullptr));
    // Lets dispatches already queued for the main thread run first; otherwise an empty log could
    // just mean a message not yet delivered.
    drainMain();
    EXPECT_TRUE(takeRouted().empty()) << "a restart empties the rings";
    EXPECT_EQ(location->m_location.m_nRequestCycles, 1) << "a start with a location control begins its cycle";
    tick += 1000;
    // Compared with the count taken while stopped, so an old tick can't satisfy it. Engine time
    // went 1000, 2000, 7000 across the stop, then 8000.
    ASSERT_TRUE(spin([&] { return location->m_location.m_nTimerTicks > ticks; }));
}

TEST_F(MapSdk, StartRepaintsOnlyOnceAMapControlExists) {
    CMapApp* app = buildAndStart();
    drainMain();
    EXPECT_TRUE(takeNotes().empty()) << "no map view yet: no repaint";
    managers[0]->stop();

    int updates = 0;
    auto* control = VNew<CAppMapControl>(1);
    // Both layers add to the same counter: 1 after the start means one layer was updated, 2 would
    // mean both.
    control->ControllerForTests().AddLayer(countingLayer(&updates));
    control->ControllerForTests().AddLayer(countingLayer(&updates));
    app->m_pMapControl = control;
    ASSERT_TRUE(managers[0]->start("key", nullptr));
    EXPECT_EQ(updates, 1) << "only the first layer";
    EXPECT_EQ(control->ControllerForTests().m_nPaints, 1);
    EXPECT_EQ(takeNotes(), (std::vector<std::array<int, 3>>{{0, 0, 0}}));
}

// Sets up a possible deadlock: the timer callback blocks until the main thread runs its block,
// while the main thread is inside the teardown waiting for that callback. The teardown can finish
// only if it keeps running main-thread blocks while it waits.
TEST_F(MapSdk, TeardownWaitsForATimerCallbackThatWaitsForTheMainThread) {
    std::mutex gate;
    std::condition_variable changed;
    bool entered = false, go = false;
    std::atomic<bool> performed{false}, returned{false};
    EngineTargets t = ProductionEngineTargets();
    t.location = [&](uint32_t, uint32_t, int32_t) {
        {
            std::unique_lock<std::mutex> lock(gate);
            // The timer may fire again; later calls return here, so a single callback goes through
            // the gate.
            if (entered) return 0;
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return go; });
        }
        // Called after the gate is released, with `true` to wait until the main thread has run the
        // block.
        ns::performOnMainThread([&] { performed = true; }, true);
        returned = true;
        return 0;
    };
    SetEngineTargets(t);
    CMapApp* app = buildAndStart();
    app->m_msgMan.SetTimer(kTimerLocation, 0);
    {
        std::unique_lock<std::mutex> lock(gate);
        // Makes sure the callback is in flight before the teardown begins. The limit turns a timer
        // that never fires into a failure instead of a hang.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
        go = true;
    }
    changed.notify_all();
    managers.clear();  // stop and teardown while the callback runs
    EXPECT_TRUE(performed);
    // Set as the callback's last step, so it shows that clear() waited for the callback's end and
    // not just for its block.
    EXPECT_TRUE(returned);
    EXPECT_EQ(GetGlobalMan(), nullptr);
}

TEST_F(MapSdk, FiftyEngineLivesLeaveNoThreadOrDescriptor) {
    auto life = [this] {
        CMapApp* app = buildAndStart();
        auto* control = VNew<CAppMapControl>(1);
        // Lives until the lambda returns, after managers.clear(), so the layer's pointer stays
        // good for the engine's whole life.
        int updates = 0;
        control->ControllerForTests().AddLayer(countingLayer(&updates));
        app->m_pMapControl = control;
        auto* location = VNew<CAppLocationControl>(1);
        app->m_pLocationControl = location;
        location->Start();
        app->m_msgMan.SetTimer(kTimerLocation, 0);
        // The result is ignored: after 5 seconds without a tick the life is ended all the same.
        spin([&] { return location->m_location.m_nTimerTicks > 0; }, 5);
        managers.back()->stop();
        managers.clear();
    };
    life();  // the first life makes the process-wide pieces (dispatcher, run loop, caches)
    drainMain();
    // The baselines are taken after the warm-up life, so what is made once per process doesn't
    // count as a leak.
    td::test::ThreadCensus census;
    int descriptors = openDescriptors();
    // A leak of one descriptor per life would show as a difference of 50.
    for (int i = 0; i < 50; ++i) life();
    EXPECT_EQ(GetGlobalMan(), nullptr);
    // The managers' detached threads end by themselves.
    EXPECT_EQ(census.addedOnceSettled(), 0);
    // Checked after the census has settled, since a thread still ending may hold descriptors.
    EXPECT_EQ(openDescriptors(), descriptors);
}

namespace {
// Shared by the four counting types below. Their destructors are marked `override`, which compiles
// only if the base destructor is virtual, so deleting through a base pointer is counted as well.
int g_freed = 0;
struct CountedManager : COLDataManager {
    ~CountedManager() override { ++g_freed; }
};
struct CountedVersions : COLDatasetVersions {
    ~CountedVersions() override { ++g_freed; }
};
struct CountedClient : COLRequestClient {
    ~CountedClient() override { ++g_freed; }
};
struct CountedSearch : CSearchControl {
    ~CountedSearch() override { ++g_freed; }
};
}  // namespace

TEST_F(MapSdk, TeardownFreesEveryObjectTheMapAppHolds) {
    CMapApp* app = buildAndStart();
    app->m_pOLDataManager = VNew<CountedManager>(1);
    app->m_pOLDatasetVersions = VNew<CountedVersions>(1);
    app->m_pOLRequestClient = VNew<CountedClient>(1);
    auto* search = VNew<CountedSearch>(1);
    app->m_pSearchControl = search;
    auto* location = VNew<CAppLocationControl>(1);
    app->m_pLocationControl = location;
    location->Start();
    // Reset right before the teardown, so only what the teardown frees is counted.
    g_freed = 0;
    managers.clear();
    EXPECT_EQ(g_freed, 4) << "the offline manager, the dataset versions, the request client, the search control";
}

// The release frees the manager the engine start made, and only that one: a demo scene may have
// installed a manager of its own as the process's in the meantime, and that one is the scene's.
TEST_F(MapSdk, ReleaseFreesOnlyTheManagerTheStartMade) {
    ASSERT_NE(build(), nullptr);
    // Lives on the stack: a release that deleted whatever manager is installed would free memory
    // that never came from the heap.
    CVMainGlobalMan sceneOwn;
    VSetGlobalMan(&sceneOwn);
    ReleaseMapEngine();
    EXPECT_EQ(VGetGlobalMan(), &sceneOwn);
    // Uninstalled before sceneOwn goes out of scope, or the global would point at a dead object
    // during the fixture's TearDown.
    VSetGlobalMan(nullptr);
    ReleaseMapEngine();  // nothing left to release
    EXPECT_EQ(VGetGlobalMan(), nullptr);
}

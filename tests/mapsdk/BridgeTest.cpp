/*
 * Checks the bridge that carries the engine's messages to the SDK. Messages posted to the app's
 * message manager, from whatever thread, wait there until the dispatcher delivers them on the main
 * thread, where data messages are routed by id and client and UI messages become notes for the
 * notifier; timer ticks instead run on the timer's own thread. Tests that watch the routing
 * install recording targets before they start the engine, then let the main loop run and take what
 * was recorded. Others keep the production targets and look at notes, notifications or the map
 * control. Taking the records also empties them, so each check sees only what came since the last
 * one.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "engine/base/VMem.h"
#include "engine/map/CMapControl.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/net/CHttpClient.h"
#include "fakes/maprelay/MapRelay.h"
#include "mapsdk/bridge/EngineMsgDispatcher.h"
#include "platform/ns/Clock.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/system/Application.h"
#include "tests/mapsdk/MapSdkFixture.h"

using namespace zazengine;
using Notes = std::vector<std::array<int, 3>>;

// The first argument of PostMessage picks the queue: 1 for data messages, which arrive at "search"
// here, and 2 for UI messages, which arrive at "view". The worker alternates between them, but all
// five UI messages must come out first, each queue keeping its own order. The loop index travels
// in lParam for one kind and in wParam for the other.
TEST_F(MapSdk, PostsFromAThreadAreDeliveredOneByOneOnTheMainThreadUiFirst) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    std::thread worker([app] {
        for (uint32_t i = 0; i < 5; ++i) {
            app->m_msgMan.PostMessage(1, 1003, 0, int32_t(i));
            app->m_msgMan.PostMessage(2, kMsgFlingStep, i, 0);
        }
    });
    // All ten messages are queued before the main loop runs; otherwise a data message could be
    // delivered before a later UI message existed, and the expected order would not be fixed.
    worker.join();
    ASSERT_TRUE(spin([this] { return routedCount() >= 10; }));
    // Waiting stops at ten, so the loop is drained once more to let a surplus delivery show up in
    // the exact count below.
    drainMain();
    auto got = takeRouted();
    ASSERT_EQ(got.size(), 10u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i], (Routed{"view", kMsgFlingStep, i, 0, true}));
        EXPECT_EQ(got[5 + i], (Routed{"search", 1003, 0, int32_t(i), true}));
    }
    for (const Routed& r : got) EXPECT_TRUE(r.onMain) << r;
}

TEST_F(MapSdk, TwoHundredPostsWhileTheMainThreadIsBusyAllArriveInOrder) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    std::thread worker([app] {
        for (int i = 0; i < 200; ++i) app->m_msgMan.PostMessage(1, 1003, 3, i);
    });
    worker.join();  // the main thread is blocked meanwhile: the rings overflow into their lists
    ASSERT_TRUE(spin([this] { return routedCount() >= 200; }));
    drainMain();
    auto got = takeRouted();
    ASSERT_EQ(got.size(), 200u);
    // lParam carries the position, so a message that overflowed into the list must neither
    // overtake those in the ring nor get lost.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(got[size_t(i)].lParam, i);
}

TEST_F(MapSdk, PostsFlowWhileTheMainLoopTracksADrag) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    std::thread([app] { app->m_msgMan.PostMessage(2, kMsgPathMoveStep, 4, 5); }).join();
    auto loop = ns::RunLoop::main();
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop is run by hand, in tracking mode only and in slices of 0.05 s. A delivery scheduled
    // just for the default mode would never arrive, and the test would give up after ten seconds
    // instead of hanging.
    while (routedCount() == 0 && std::chrono::steady_clock::now() < limit)
        loop->runMode(ns::kTrackingRunLoopMode, 0.05);
    EXPECT_EQ(takeRouted(), (std::vector<Routed>{{"view", kMsgPathMoveStep, 4, 5, true}}));
}

TEST_F(MapSdk, TimerTicksRunTheDataCallbackOnTheTimerThread) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    // With an interval of 0 the timers fire at once and may fire repeatedly, so the checks below
    // ask for at least three ticks and not for an exact number.
    app->m_msgMan.SetTimer(kTimerLocation, 0);
    app->m_msgMan.SetTimer(kTimerOfflineClient, 0);
    app->m_msgMan.SetTimer(kTimerOfflineWatchdog, 0);
    app->m_msgMan.SetTimer(4242, 0);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (routedCount() < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // Stopped before the record is taken, so that ticks do not keep arriving while it is examined.
    managers[0]->stop();
    auto got = takeRouted();
    ASSERT_GE(got.size(), 3u);
    bool location = false, offline = false, map = false;
    for (const Routed& r : got) {
        EXPECT_FALSE(r.onMain) << r;
        EXPECT_EQ(r.msg, kMsgTimer);
        EXPECT_NE(r.wParam, 4242u) << "an unknown timer id reaches nobody";
        // Found over all ticks together, since neither their order nor their repetition is fixed.
        // The timer's id, carried in wParam, decides the target: the watchdog's tick goes to the
        // map, not to the offline target.
        location |= r.target == "location" && r.wParam == kTimerLocation;
        offline |= r.target == "offline" && r.wParam == kTimerOfflineClient;
        map |= r.target == "map" && r.wParam == kTimerOfflineWatchdog;
    }
    EXPECT_TRUE(location && offline && map);
}

TEST_F(MapSdk, DataMessagesAreRoutedByClientAndUnknownIdsIgnored) {
    SetEngineTargets(recorders());
    buildAndStart();
    struct Case {
        uint32_t msg, client;
        std::vector<std::string> targets;
    };
    // For the ordinary data messages the client decides: 0 and 3 are search, 1, 11 and 12 the map,
    // 2 and 5 location, 9 offline, and 77 nobody. The message id counts too: 1101 and 1102 reach
    // no one even for known clients, a network change goes to three targets in a fixed order, and
    // the fling, offline command and POI messages go to the map although client 0 is otherwise
    // search.
    const Case cases[] = {
        {1003, 0, {"search"}},
        {1002, 3, {"search"}},
        {1000, 1, {"map"}},
        {1120, 11, {"map"}},
        {1007, 12, {"map"}},
        {1001, 2, {"location"}},
        {1003, 5, {"location"}},
        {1003, 9, {"offline"}},
        {1003, 77, {}},
        {1004, 9, {"offline"}},
        {1006, 3, {"search"}},
        {1005, 2, {"location"}},
        {1008, 0, {"search"}},
        {1008, 1, {"map"}},
        {1008, 12, {"map"}},
        {1008, 5, {"location"}},
        {1008, 9, {"offline"}},
        {1008, 77, {}},
        {1101, 1, {}},
        {1102, 0, {}},
        {kMsgNetChange, 0, {"searchManager", "map", "location"}},
        {kMsgFlingStep, 0, {"map"}},
        {kMsgOfflineCommand, 0, {"map"}},
        {kMsgPoiDataReady, 0, {"map"}},
        {5555, 0, {}},
        {kMsgTimer, 99, {}},
    };
    for (const Case& c : cases) {
        // The callback is called directly, without the queue, and returns 0 whether or not a
        // target took the message.
        EXPECT_EQ(OnEngineDataMessage(nullptr, c.msg, c.client, 6), 0);
        std::vector<std::string> got;
        for (const Routed& r : takeRouted()) {
            got.push_back(r.target);
            EXPECT_EQ(r.msg, c.msg);
            EXPECT_EQ(r.wParam, c.client);
        }
        EXPECT_EQ(got, c.targets) << c.msg << " client " << c.client;
    }
}

TEST_F(MapSdk, UiMessagesAndErrorsReachTheNotifier) {
    SetEngineTargets(recorders());
    struct Case {
        uint32_t msg, wParam;
        int32_t lParam;
        int result;
        Notes notes;
    };
    // For a search result the note holds a kind chosen from wParam, a status made from lParam, and
    // wParam itself as a signed number. Statuses 11 to 14 become 100, while 2, 10 and 15 pass
    // unchanged: (20, 12) gives {3, 100, 20}. An unlisted wParam such as 999 gets kind 0. A
    // location change turns 1 into 200 and keeps 0. Unknown messages still produce an all-zero
    // note; the fling step produces none.
    const Case cases[] = {
        {kMsgSearchResult, 20, 12, 1, {{3, 100, 20}}},
        {kMsgSearchResult, 999, 2, 1, {{0, 2, 999}}},
        {kMsgSearchResult, 7, 11, 1, {{1, 100, 7}}},
        {kMsgSearchResult, 507, 14, 1, {{12, 100, 507}}},
        {kMsgSearchResult, 14, 15, 1, {{2, 15, 14}}},
        {kMsgSearchResult, uint32_t(-1), 2, 1, {{7, 2, -1}}},
        {kMsgSearchResult, 18, 10, 1, {{14, 10, 18}}},
        {kMsgSearchResult, 506, 13, 1, {{15, 100, 506}}},
        {kMsgLocationChanged, 0, 1, 0, {{5, 200, 0}}},
        {kMsgLocationChanged, 0, 0, 0, {{5, 0, 0}}},
        {kMsgOfflineState, 3, 4, 1, {{13, 3, 4}}},
        {kMsgRepaint, 0, 0, 0, {{0, 0, 0}}},
        {2002, 1, 3, 0, {{0, 0, 0}}},
        {12345, 1, 1, 0, {{0, 0, 0}}},
        {kMsgSmoothMoveEnd, 0, 0, 0, {{0, 0, 0}}},
        {kMsgFlingStep, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnEngineUIMessage(nullptr, c.msg, c.wParam, c.lParam), c.result) << c.msg;
        EXPECT_EQ(takeNotes(), c.notes) << c.msg << " " << c.wParam << " " << c.lParam;
    }
}

TEST_F(MapSdk, ATileFailureIsReportedOnceUntilASuccess) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    struct Step {
        uint32_t msg, client;
        Notes notes;
    };
    // The steps share one network state, so their order matters. The first failure is reported,
    // the next two are silent, and the success for client 12 arms the report again. The success
    // for client 1 comes just before clients 11 and 9 fail, so their silence is due to the client
    // and not to an earlier report; the 1008 rows rely on the same success.
    const Step steps[] = {
        {1004, 1, {{7, 2, -1}}},
        {1004, 1, {}},
        {1006, 12, {}},
        {1003, 12, {}},
        {1005, 12, {{7, 2, -1}}},
        {1003, 1, {}},
        {1004, 11, {}},
        {1004, 9, {}},
        // A failure status is no network failure: the server answered.
        {1008, 1, {}},
        {1008, 12, {}},
    };
    for (const Step& s : steps) {
        app->m_msgMan.PostMessage(1, s.msg, s.client, 0);
        drainMain();
        drainMain();  // the report is a UI message of its own
        EXPECT_EQ(takeNotes(), s.notes) << s.msg << " client " << s.client;
    }
}

TEST_F(MapSdk, AnAnimatedMoveStepsOnTheClock) {
    // Switched to the manual clock before the engine starts, so that the delay of a step is
    // measured on it from the beginning.
    ns::Clock::useManual();
    CMapApp* app = buildAndStart();
    auto* control = VNew<CAppMapControl>(1);
    app->m_pMapControl = control;
    int begins = 0, ends = 0;
    auto center = ns::NotificationCenter::defaultCenter();
    auto b = center->addObserverForName(std::string(kNotificationEngineAnimationBegin), nullptr,
                                        [&](const ns::Ref<ns::Notification>&) { ++begins; });
    auto e = center->addObserverForName(std::string(kNotificationEngineAnimationEnd), nullptr,
                                        [&](const ns::Ref<ns::Notification>&) { ++ends; });
    for (int step = 1; step <= 3; ++step) {
        // Each step message posts the begin notification at once but moves the map 0.01 s later.
        // On the first pass begins is 1 while the step count is still 0; only advancing the clock
        // brings it to 1.
        app->m_msgMan.PostMessage(2, kMsgSmoothMoveStep, 0, 0);
        drainMain();
        EXPECT_EQ(begins, step);
        EXPECT_EQ(control->ControllerForTests().m_nSmoothSteps, step - 1) << "not before 0.01 s";
        ns::Clock::advance(0.01);
        ASSERT_TRUE(spin([&] { return control->ControllerForTests().m_nSmoothSteps == step; }));
    }
    // Sent, not posted: the end notification must have gone out when the call returns, and no
    // draining stands between it and the check.
    app->m_msgMan.SendMessage(2, kMsgSmoothMoveEnd, 0, 0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(begins, 3);
    // Both blocks refer to counters on this function's stack, so they must not outlive it.
    center->removeObserver(b);
    center->removeObserver(e);
}

TEST_F(MapSdk, TheActivityIndicatorFollowsBusyClients) {
    ns::Clock::useManual();
    fakes::MapRelay relay;
    // The relay accepts the request but stalls its answer, which keeps the client busy until it is
    // cancelled; a quick reply could end the busy time before the indicator was seen.
    relay.fallback([](const fakes::RelayRequest&) {
        fakes::RelayAnswer a = fakes::RelayAnswer::text("late");
        a.stall = true;
        return a;
    });
    int port = relay.start();
    ASSERT_GT(port, 0);
    CMapApp* app = buildAndStart();
    auto indicator = [] { return ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible(); };
    {
        CHttpClient client;
        client.SetRelay("127.0.0.1", port);
        ASSERT_EQ(client.Init(&app->m_socketMan), 1);
        ASSERT_EQ(client.SetClientId(0), 1);
        std::vector<unsigned char> buffer(15360);
        int received = 0;
        client.SetRecvBuffer(buffer.data(), &received, int(buffer.size()));
        int param = 0;
        ASSERT_EQ(client.RequestGet(CVString("http://search.example/?q=1"), &param), 1);
        // The manual clock stands still unless it is moved, so each try advances it by a second to
        // let the indicator follow the client's state.
        ASSERT_TRUE(spin([&] {
            ns::Clock::advance(1.0);
            return indicator();
        }));
        client.CancelRequest();
        ASSERT_TRUE(spin([&] {
            ns::Clock::advance(1.0);
            return !indicator();
        }));
        // Frees the id taken with SetClientId(0). This and UnInit() come while the receive buffer
        // still exists: declared after the client, it is destroyed before it.
        CHttpClientRegistry::Remove(0);
        client.UnInit();
    }
    relay.stop();
}

// The engine is never started here. Calling the dispatcher directly and posting its notification
// must both do nothing, and the recorders are installed so that a stray delivery would be noticed.
TEST_F(MapSdk, WithoutAnEngineADispatchDeliversNothing) {
    SetEngineTargets(recorders());
    auto dispatcher = EngineMsgDispatcher::getInstance();
    dispatcher->dispatchMessage();
    ns::NotificationCenter::defaultCenter()->postNotification(kNotificationEngineMessage, nullptr);
    drainMain();
    EXPECT_TRUE(takeRouted().empty());
    EXPECT_TRUE(takeNotes().empty());
    dispatcher->moveSmooth();  // no map app: nothing to move
}

TEST_F(MapSdk, WithoutTheMapAppsControlsTheirMessagesAreDropped) {
    CMapApp* app = buildAndStart();  // production targets, no map view, location, search or offline objects
    // The order of the ids matters: 1003, a success, comes before the failures 1004 and 1005, so
    // nothing sets the network state back to good and m_bNetworkOk is still 0 at the end.
    for (uint32_t msg : {1003u, 1004u, 1005u, 1100u, 8008u, 8010u, 8013u})
        for (uint32_t client : {0u, 1u, 2u, 9u, 12u}) EXPECT_EQ(OnEngineDataMessage(nullptr, msg, client, 0), 0);
    for (uint32_t timer : {kTimerLocation, kTimerOfflineClient, kTimerOfflineWatchdog})
        EXPECT_EQ(OnEngineDataMessage(nullptr, kMsgTimer, timer, 0), 0);
    for (uint32_t msg : {kMsgRepaint, kMsgFlingStep, kMsgPathMoveStep}) OnEngineUIMessage(nullptr, msg, 0, 0);
    EngineMsgDispatcher::getInstance()->moveSmooth();
    drainMain();
    drainMain();
    // Only the repaint's notice and then the one network failure report (a posted message) reach it.
    EXPECT_EQ(takeNotes(), (Notes{{0, 0, 0}, {7, 2, -1}}));
    EXPECT_EQ(app->m_bNetworkOk, 0);
}

// Released, the bridge delivers nothing and the messages wait in their ring; the next instance delivers
// them again, the oldest first.
TEST_F(MapSdk, AReleasedBridgeDeliversNothingUntilTheNextInstance) {
    SetEngineTargets(recorders());
    CMapApp* app = buildAndStart();
    EngineMsgDispatcher::releaseInstance();
    EngineMsgDispatcher::releaseInstance();  // none: nothing
    EXPECT_FALSE(EngineMsgDispatcher::existingInstance());
    app->m_msgMan.PostMessage(1, 1003, 0, 7);
    drainMain();
    EXPECT_TRUE(takeRouted().empty());

    ASSERT_TRUE(EngineMsgDispatcher::getInstance());
    // Creating the new instance does not deliver the waiting 7; this post does. One post brings
    // one delivery, and that takes the oldest message, so 7 arrives and 8 is still queued when the
    // test ends.
    app->m_msgMan.PostMessage(1, 1003, 0, 8);
    ASSERT_TRUE(spin([this] { return routedCount() >= 1; }));
    drainMain();
    auto got = takeRouted();
    ASSERT_EQ(got.size(), 1u) << "one delivery per post";
    EXPECT_EQ(got[0], (Routed{"search", 1003, 0, 7, true}));
}

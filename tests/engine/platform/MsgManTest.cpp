/*
 * Exercises the engine's message manager: two message rings, 1 for data and 2 for UI, and a set of
 * interval timers. The fixture supplies its own tick source and notification hook, so its tests
 * step time by hand and poll timers on the test thread. Handlers append to one shared log, which
 * the assertions read back. Tests outside the fixture run the real timer thread, where the log's
 * mutex and condition variable matter, or post without a hook.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VTick.h"
#include "platform/ns/Activity.h"
#include "platform/ns/NotificationCenter.h"
#include "tests/support/ThreadCensus.h"
#include "tests/support/ActivityPending.h"

using namespace zazengine;

namespace {

struct Call {
    int ring;
    uint32_t msg, wParam;
    int32_t lParam;
    bool operator==(const Call&) const = default;
};

// Handlers are plain functions: they record into this log.
std::mutex g_logMutex;
std::condition_variable g_logChanged;
std::vector<Call> g_log;
std::function<void(uint32_t)> g_onTimer;

int dataHandler(void*, uint32_t msg, uint32_t w, int32_t l) {
    // Runs before the log mutex is taken, so a callback may block or edit timers while other
    // threads can still read the log.
    if (msg == kMsgTimer && g_onTimer) g_onTimer(w);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back({1, msg, w, l});
    g_logChanged.notify_all();
    // The handlers add different amounts, so a result tells which one ran: data message 1003 gives
    // 1004, UI message 9 gives 11. Neither is 0 for the messages used here, which keeps 0 free to
    // mean that both rings are empty.
    return int(msg) + 1;
}

int uiHandler(void*, uint32_t msg, uint32_t w, int32_t l) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back({2, msg, w, l});
    return int(msg) + 2;
}

// Copies the ids under the lock because the timer thread may be appending to the log at the same
// moment.
std::vector<uint32_t> timerFires() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::vector<uint32_t> ids;
    for (const Call& c : g_log)
        if (c.ring == 1 && c.msg == kMsgTimer) ids.push_back(c.wParam);
    return ids;
}

class MsgMan : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        g_onTimer = nullptr;
        PlatformHooks hooks;
        hooks.postNotification = [this](const std::string& name, const ns::Ref<ns::Dictionary>&) {
            if (name == kNotificationEngineMessage) ++notifications;
        };
        VSetPlatformHooks(hooks);
        VSetTickSource([this] { return tick.load(); });
        // Installs the handlers without a timer thread, which Init would insist on; timers then
        // fire only when a test polls.
        man.InstallHandlersForTesting(dataHandler, uiHandler);
    }
    void TearDown() override {
        // The tick source and the hook both capture the fixture, so they must be withdrawn before
        // it is destroyed.
        VSetTickSource(nullptr);
        VSetPlatformHooks({});
        g_onTimer = nullptr;
    }
    void at(uint32_t t) {
        // The tick has to move before the poll, since the poll decides what is due from the
        // current tick.
        tick = t;
        man.PollTimers();
    }

    std::atomic<uint32_t> tick{0};
    std::atomic<int> notifications{0};
    CVMsgMan man;
};

}  // namespace

// A full ring parks further posts in its overflow list and refills from it in order; only past the
// list's bound is the oldest message dropped. Every post is delivered by exactly one dispatch.
TEST_F(MsgMan, AFullRingOverflowsInOrderAndDropsOnlyPastTheBound) {
    struct Case {
        uint32_t posts;
        uint32_t firstDelivered;
    };
    // The ring itself takes 49 messages and the overflow list takes the rest. One post beyond this
    // total loses message 1, and three beyond lose 1 to 3, so delivery starts at 4.
    const uint32_t held = 49 + uint32_t(CVMsgMan::kOverflowLimit);
    for (const Case& c : {Case{50, 1}, Case{held, 1}, Case{held + 1, 2}, Case{held + 3, 4}}) {
        SCOPED_TRACE(c.posts);
        g_log.clear();
        notifications = 0;
        for (uint32_t i = 1; i <= c.posts; ++i) ASSERT_EQ(man.PostMessage(1, 100000 + i, i, 0), 1);
        EXPECT_EQ(notifications, int(c.posts));
        // Posts between dispatches keep their place behind what waits.
        ASSERT_EQ(man.DispatchMessage(), int(100000 + c.firstDelivered) + 1);
        ASSERT_EQ(man.PostMessage(1, 100000 + c.posts + 1, 0, 0), 1);
        uint32_t dispatched = 1;
        while (man.DispatchMessage()) ++dispatched;
        // The posts plus the later one, less those dropped: 50 posts with nothing dropped give 50
        // + 2 - 1 = 51 dispatches.
        EXPECT_EQ(dispatched, c.posts + 2 - c.firstDelivered);
        bool inOrder = true;
        // Message numbers rise by one from the first delivered, so a gap, a repeat or a swap
        // breaks the match.
        for (size_t i = 0; i < g_log.size(); ++i) inOrder &= g_log[i].msg == 100000 + c.firstDelivered + i;
        EXPECT_TRUE(inOrder);
    }
}

TEST_F(MsgMan, UiRingIsDispatchedBeforeDataRing) {
    man.PostMessage(1, 1003, 7, -1);
    man.PostMessage(2, 9, 0, 0);
    // The UI message was posted second but comes out first, giving 9 + 2 = 11; the data message
    // follows with 1003 + 1 = 1004.
    EXPECT_EQ(man.DispatchMessage(), 11);
    EXPECT_EQ(man.DispatchMessage(), 1004);
    EXPECT_EQ(man.DispatchMessage(), 0);
    EXPECT_EQ(g_log, (std::vector<Call>{{2, 9, 0, 0}, {1, 1003, 7, -1}}));
}

TEST_F(MsgMan, OnlyTargetsOneAndTwoExist) {
    for (int target : {0, 3, -1}) {
        EXPECT_EQ(man.PostMessage(target, 1, 0, 0), 0);
        EXPECT_EQ(man.SendMessage(target, 1, 0, 0), 0);
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(man.DispatchMessage(), 0);
    // SendMessage runs the handler at once and hands back its result, 2004 + 2, with no dispatch
    // in between.
    EXPECT_EQ(man.SendMessage(2, 2004, 1, 2), 2006);
    EXPECT_EQ(g_log, (std::vector<Call>{{2, 2004, 1, 2}}));
}

TEST_F(MsgMan, InitWithoutTimerThreadInstallsNothing) {
    CVMsgMan fresh;
    EXPECT_EQ(fresh.Init(dataHandler, uiHandler), 0);
    // Had the failed Init kept the handlers, this would return 6.
    EXPECT_EQ(fresh.SendMessage(1, 5, 0, 0), 0);
}

TEST_F(MsgMan, TimerFiresOnTheFirstTickAtOrAfterItsInterval) {
    tick = 50;
    // Set at tick 50, the timer is due at 1050. That firing starts the next interval, so 1950 is
    // 100 ms early and 2050 fires again.
    man.SetTimer(1000, 1000);
    at(150);
    at(1049);
    EXPECT_TRUE(timerFires().empty());
    at(1050);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1000}));
    at(1950);
    at(2050);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1000, 1000}));
}

TEST_F(MsgMan, TimerSurvivesTheTickWrapping) {
    // The tick wraps 256 ms after the timer is set, so the two polls see 743 and 744. Unsigned
    // subtraction of the start still gives 999 and 1000 ms elapsed, and only the second is due.
    tick = 0xFFFFFF00u;
    man.SetTimer(5, 1000);
    at(0xFFFFFF00u + 999);
    EXPECT_TRUE(timerFires().empty());
    at(0xFFFFFF00u + 1000);  // wrapped past zero
    EXPECT_EQ(timerFires().size(), 1u);
}

TEST_F(MsgMan, SettingAnExistingTimerMakesItDueWithoutANewRecord) {
    tick = 10000;
    EXPECT_EQ(man.SetTimer(1004, 5000), 1004u);
    at(10100);
    EXPECT_TRUE(timerFires().empty());
    // Makes the record due at the next poll but ignores the new interval. If 99 had been stored,
    // the poll at 10300, 100 ms after the firing at 10200, would fire again.
    EXPECT_EQ(man.SetTimer(1004, 99), 1004u);
    EXPECT_EQ(man.GetTimerCount(), 1);
    at(10200);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1004}));
    at(10300);
    EXPECT_EQ(timerFires().size(), 1u) << "the stored interval of 5000 ms stays";
}

TEST_F(MsgMan, KillingKeepsTheOtherTimersInOrder) {
    for (uint32_t id : {1u, 2u, 3u}) man.SetTimer(id, 100);
    EXPECT_EQ(man.KillTimer(9), 0);
    EXPECT_EQ(man.KillTimer(2), 1);
    ASSERT_EQ(man.GetTimerCount(), 2);
    EXPECT_EQ(man.GetTimerId(0), 1u);
    // Index 1 now gives timer 3: the records behind the killed one move up without changing order.
    EXPECT_EQ(man.GetTimerId(1), 3u);
    at(100);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1, 3}));
}

TEST_F(MsgMan, CallbacksMaySetAndKillTimers) {
    // The download watchdog kills itself and sets another from inside its callback.
    man.SetTimer(1005, 100);
    man.SetTimer(1006, 100);
    g_onTimer = [this](uint32_t id) {
        if (id == 1005) {
            man.KillTimer(1005);
            man.KillTimer(1006);  // due in this same tick: must not fire any more
            // Set at tick 100 for 100 ms, this timer is first due at 200, so it stays silent in
            // the poll that is still running.
            man.SetTimer(1004, 100);
        }
    };
    at(100);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1005}));
    at(200);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1005, 1004}));
}

TEST_F(MsgMan, StopSilencesTimersAndInitClearsRingsButKeepsTimers) {
    man.SetTimer(1000, 100);
    man.PostMessage(1, 1002, 0, 0);
    EXPECT_EQ(man.Stop(), 1);
    // The timer has been due since tick 100, so only Stop can be holding it back.
    at(500);
    EXPECT_TRUE(timerFires().empty());
    man.PostMessage(2, 9, 0, 0);  // rings keep working while stopped
    man.InstallHandlersForTesting(dataHandler, uiHandler);
    EXPECT_EQ(man.DispatchMessage(), 0) << "Init after Stop clears both rings";
    at(600);
    EXPECT_EQ(timerFires(), (std::vector<uint32_t>{1000}));
}

namespace {
bool messagesWaiting() { return td::activityPending("map engine messages waiting"); }
}  // namespace

// A posted message is work a scripted run waits for until its handler has run; the count goes once both
// rings are empty, by dispatch, by the clearing Init after Stop, or with the service.
TEST_F(MsgMan, QueuedMessagesHoldTheWorkCountUntilHandledClearedOrGone) {
    struct Case {
        const char* name;
        std::function<void(CVMsgMan&)> empty;
    } cases[] = {
        {"dispatched",
         [](CVMsgMan& m) {
             EXPECT_NE(m.DispatchMessage(), 0);
             EXPECT_TRUE(messagesWaiting()) << "one message is still queued";
             EXPECT_NE(m.DispatchMessage(), 0);
         }},
        {"cleared", [](CVMsgMan& m) { m.Stop(), m.InstallHandlersForTesting(dataHandler, uiHandler); }},
    };
    ASSERT_FALSE(messagesWaiting());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        man.PostMessage(1, 1003, 0, 0);
        man.PostMessage(2, 9, 0, 0);
        EXPECT_TRUE(messagesWaiting());
        c.empty(man);
        EXPECT_FALSE(messagesWaiting());
    }
    // The handler runs under the count, and whatever it starts takes over before the count goes.
    bool heldInHandler = false;
    g_onTimer = [&](uint32_t) { heldInHandler = messagesWaiting(); };
    // Posting the timer message by hand makes dataHandler call g_onTimer during the dispatch, with
    // no timer set.
    man.PostMessage(1, kMsgTimer, 7, 0);
    man.DispatchMessage();
    EXPECT_TRUE(heldInHandler);
    EXPECT_FALSE(messagesWaiting());
    {
        // This manager gets no handlers and no dispatch, so only its destructor can let the count
        // go.
        CVMsgMan gone;
        gone.PostMessage(1, 1003, 0, 0);
        EXPECT_TRUE(messagesWaiting());
    }
    EXPECT_FALSE(messagesWaiting());
}

// Taking messages out of a ring keeps the others in their order, across the ring and its overflow list,
// leaves the other ring alone, and lets the work count go once nothing is left.
TEST_F(MsgMan, RemovedMessagesLeaveTheOthersInOrder) {
    const auto odd = [](const tagMsg& m) { return m.wParam % 2 == 1; };
    struct Case {
        // Six posts stay inside the ring, 49 fill it exactly, and 120 put 71 in the overflow list.
        uint32_t posts;  // on the UI ring, wParam 1..posts; more than 49 reach the overflow list
    } cases[] = {{6}, {49}, {120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posts);
        g_log.clear();
        // This data message has an odd wParam as well, so it would vanish if the removal reached
        // beyond the UI ring.
        man.PostMessage(1, 1003, 1, 0);
        for (uint32_t i = 1; i <= c.posts; ++i) man.PostMessage(2, 2000, i, 0);
        // Counts the odd numbers from 1 to posts: 25 of 49, 60 of 120. The repeated call finds
        // none left.
        EXPECT_EQ(man.RemoveMessages(2, odd), int((c.posts + 1) / 2));
        EXPECT_EQ(man.RemoveMessages(2, odd), 0);
        // A post after the removal queues behind what stayed.
        man.PostMessage(2, 2000, 1000, 0);
        while (man.DispatchMessage()) {
        }
        std::vector<Call> expected;
        for (uint32_t i = 2; i <= c.posts; i += 2) expected.push_back({2, 2000, i, 0});
        expected.push_back({2, 2000, 1000, 0});
        // Posted first but expected last, since the UI ring empties before the data ring is
        // served.
        expected.push_back({1, 1003, 1, 0});
        EXPECT_EQ(g_log, expected);
    }
    EXPECT_EQ(man.RemoveMessages(3, odd), 0);
    man.PostMessage(2, 2000, 1, 0);
    ASSERT_TRUE(messagesWaiting());
    EXPECT_EQ(man.RemoveMessages(2, odd), 1);
    EXPECT_FALSE(messagesWaiting());
    EXPECT_EQ(man.DispatchMessage(), 0);
}

TEST(MsgManThread, TheTimerThreadTicksAndCallbacksMayEditTimers) {
    g_log.clear();
    // Atomic because the callback reads it on the timer thread while the test thread sets and
    // clears it.
    std::atomic<CVMsgMan*> target{nullptr};
    g_onTimer = [&](uint32_t id) {
        if (id == 1 && target) {
            target.load()->KillTimer(1);
            // With an interval of 0 the timer is due at every poll, so two firings of timer 2 show
            // that the edit took hold and the thread kept ticking.
            target.load()->SetTimer(2, 0);
        }
    };
    {
        CVMsgMan man;
        target = &man;
        ASSERT_EQ(man.StartTimerThread(), 1);
        EXPECT_EQ(man.StartTimerThread(), 0);
        ASSERT_EQ(man.Init(dataHandler, uiHandler), 1);
        man.SetTimer(1, 0);
        // Declared after man, so the lock is released before man is destroyed and a handler
        // waiting for the log can finish. While it waits, wait_for gives the mutex up so that
        // handlers can append.
        std::unique_lock<std::mutex> lock(g_logMutex);
        bool fired = g_logChanged.wait_for(lock, std::chrono::seconds(10), [] {
            int twos = 0;
            for (const Call& c : g_log) twos += c.msg == kMsgTimer && c.wParam == 2;
            return twos >= 2;
        });
        EXPECT_TRUE(fired);
        target = nullptr;
    }
    // Cleared only after the manager is gone, as its thread may call the callback until then.
    g_onTimer = nullptr;
}

// A teardown frees what timer callbacks reach only once none runs: Stop keeps new ones from starting,
// IsTimerCallbackRunning tells when the one already collected has returned.
TEST(MsgManThread, StopThenWaitOutlastsACallbackAlreadyRunning) {
    g_log.clear();
    std::mutex gate;
    std::condition_variable changed;
    bool entered = false, release = false;
    g_onTimer = [&](uint32_t) {
        std::unique_lock<std::mutex> lock(gate);
        entered = true;
        changed.notify_all();
        // Parks the timer thread inside the callback until the test sets release, so that Stop is
        // sure to find a callback under way.
        changed.wait(lock, [&] { return release; });
    };
    CVMsgMan man;
    ASSERT_EQ(man.StartTimerThread(), 1);
    ASSERT_EQ(man.Init(dataHandler, uiHandler), 1);
    man.SetTimer(1000, 0);
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    // Stop must return without waiting for the callback; release is set only further down, so
    // waiting here would hang the test.
    man.Stop();
    EXPECT_EQ(man.IsTimerCallbackRunning(), 1);
    {
        std::lock_guard<std::mutex> lock(gate);
        // Set under the gate so that the callback cannot check the flag, miss the change and then
        // sleep through the wake-up.
        release = true;
    }
    changed.notify_all();
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (man.IsTimerCallbackRunning() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(man.IsTimerCallbackRunning(), 0);
    // Taken once the callback has returned, because dataHandler logs the firing after g_onTimer;
    // an earlier count could miss that entry and make the next check fail.
    size_t fired = timerFires().size();
    man.PollTimers();
    EXPECT_EQ(timerFires().size(), fired) << "nothing fires after Stop";
    g_onTimer = nullptr;
}

TEST(MsgManThread, StartStopDestroyAHundredTimesLeavesNoThread) {
    // Built before the first manager, so that a thread surviving from the loop counts as added.
    td::test::ThreadCensus census;
    for (int i = 0; i < 100; ++i) {
        CVMsgMan man;
        ASSERT_EQ(man.StartTimerThread(), 1);
        ASSERT_EQ(man.Init(dataHandler, uiHandler), 1);
        man.SetTimer(1000, 1000);
        man.SetTimer(1004, 5000);
        man.Stop();
    }
    EXPECT_EQ(census.addedOnceSettled(), 0);
}

TEST(MsgManNotification, WithoutAHookPostsGoToTheDefaultCentre) {
    VSetPlatformHooks({});
    int seen = 0;
    auto token = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(kNotificationEngineMessage), nullptr, [&](const ns::Ref<ns::Notification>& n) {
            EXPECT_EQ(n->object(), nullptr);
            ++seen;
        });
    CVMsgMan man;
    // A post to either ring notifies once, hence two in all. Delivery has to happen inside
    // PostMessage, as the observer is removed straight after the posts.
    man.PostMessage(2, 9, 0, 0);
    man.PostMessage(1, 1003, 1, 2);
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(seen, 2);
}

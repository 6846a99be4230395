// Run loops: which work runs in which mode, the order of one turn, performs across threads,
// nested runs and stop, descriptor and custom sources.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ns/Exception.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"

using namespace ns;
using RunResult = RunLoop::RunResult;

namespace {

// A mode outside the common modes until a test adds it with addCommonMode.
constexpr const char* kCustom = "CustomMode";

class RunLoopTest : public ::testing::Test {
  protected:
    // From here time stands at 100.0 and moves just when a test calls Clock::advance, so a timer
    // set for one second is due at exactly 101.0.
    void SetUp() override { Clock::useManual(100.0); }
    void TearDown() override {
        // The loop outlives the fixture. A port left on it would keep the default mode alive, and
        // later tests that expect a run to finish would wait instead.
        for (auto& p : ports_) p->invalidate();
        Clock::useMonotonic();
    }
    // A port on the main loop's default mode, so that a run waits instead of finishing at once; gone
    // with the test.
    void keepDefaultModeAlive() {
        ports_.push_back(Port::port());
        loop->addSource(ports_.back(), kDefaultRunLoopMode);
    }
    Ref<RunLoop> loop = RunLoop::current();

  private:
    std::vector<Ref<Port>> ports_;
};

// One kind of work added for a mode; `fire` makes it due.
enum class Kind { Timer, Perform, DelayedPerform, Source };

// One row of the mode table: work is added for one mode, the loop is run in another, and `fires`
// says whether that first run must do the work.
struct ModeCase {
    Kind kind;
    const char* addedFor;
    const char* runIn;
    bool extraCommonMode;  // kCustom joins the common modes first
    bool fires;
};

class ModeTest : public RunLoopTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, WorkRunsOnlyInItsModes) {
    const ModeCase& c = GetParam();
    if (c.extraCommonMode) loop->addCommonMode(kCustom);
    int ran = 0;
    Ref<RunLoopSource> source;
    switch (c.kind) {
        case Kind::Timer:
            // The date is fixed when the timer is made, at 100.0, so it falls due at 101.0, after
            // the advance below.
            loop->addTimer(Timer::timerWithTimeInterval(1.0, false, [&](Timer&) { ++ran; }), c.addedFor);
            break;
        case Kind::Perform:
            loop->perform([&] { ++ran; }, {c.addedFor});
            break;
        case Kind::DelayedPerform:
            loop->performAfterDelay([&] { ++ran; }, 1.0, {c.addedFor});
            break;
        case Kind::Source:
            source = std::make_shared<RunLoopSource>([&] { ++ran; });
            loop->addSource(source, c.addedFor);
            // A source does nothing until signalled, so it is made due here and needs no clock
            // change.
            source->signal();
            break;
    }
    // Brings the clock to 101.0, where the timer and the delayed perform fall due. Plain performs
    // and the signalled source are due already.
    Clock::advance(1.0);
    // With a limit of 0 the run handles what is due and returns without waiting.
    loop->runMode(c.runIn, 0, false);
    EXPECT_EQ(ran, c.fires ? 1 : 0);
    // What did not run is kept, not lost: it runs in its own mode.
    loop->runMode(c.addedFor == std::string(kRunLoopCommonModes) ? kDefaultRunLoopMode : c.addedFor, 0, false);
    // One check covers both outcomes: work that already fired must not run a second time, and work
    // held back must run now.
    EXPECT_EQ(ran, 1);
    if (source) source->invalidate();  // it counts into `ran`, gone with the test
}

// Crosses four kinds of work with nine pairs of modes, 36 cases in all. Work for the common modes
// is expected in the default and tracking modes without any setup, but in the custom mode only
// once that has joined them.
std::vector<ModeCase> modeCases() {
    std::vector<ModeCase> out;
    for (Kind k : {Kind::Timer, Kind::Perform, Kind::DelayedPerform, Kind::Source}) {
        out.push_back({k, kDefaultRunLoopMode, kDefaultRunLoopMode, false, true});
        out.push_back({k, kDefaultRunLoopMode, kTrackingRunLoopMode, false, false});
        out.push_back({k, kTrackingRunLoopMode, kDefaultRunLoopMode, false, false});
        out.push_back({k, kRunLoopCommonModes, kDefaultRunLoopMode, false, true});
        out.push_back({k, kRunLoopCommonModes, kTrackingRunLoopMode, false, true});
        out.push_back({k, kRunLoopCommonModes, kCustom, false, false});
        out.push_back({k, kRunLoopCommonModes, kCustom, true, true});
        out.push_back({k, kCustom, kCustom, false, true});
        out.push_back({k, kCustom, kDefaultRunLoopMode, false, false});
    }
    return out;
}

// Gives short words of plain letters, because the result ends up in test names, where gtest
// accepts just letters, digits and underscores.
std::string shortMode(const std::string& m) {
    if (m == kDefaultRunLoopMode) return "default";
    if (m == kTrackingRunLoopMode) return "tracking";
    if (m == kRunLoopCommonModes) return "common";
    return "custom";
}

// Serves both failure messages and the test names built below through PrintToString, so its output
// must be unique per case, such as "Timer_for_common_in_custom_joined".
void PrintTo(const ModeCase& c, std::ostream* os) {
    // Indexed by the enum's numeric value, so the order must follow the declaration of Kind.
    static const char* kinds[] = {"Timer", "Perform", "DelayedPerform", "Source"};
    *os << kinds[static_cast<int>(c.kind)] << "_for_" << shortMode(c.addedFor) << "_in_" << shortMode(c.runIn)
        << (c.extraCommonMode ? "_joined" : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::ValuesIn(modeCases()),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(RunLoopTest, OneTurnFiresDueTimersByDateThenPerformsInOrder) {
    std::vector<std::string> order;
    auto timerAt = [&](double at, std::string name) {
        // The date is absolute: 100.0, where the clock stands, plus the offset. An interval of 0
        // and `false` make it fire once.
        auto timer = std::make_shared<Timer>(100.0 + at, 0.0, false, [&order, name](Timer&) { order.push_back(name); });
        loop->addTimer(timer, kDefaultRunLoopMode);
        return timer;
    };
    loop->perform([&] { order.push_back("p1"); });
    timerAt(3, "t3");
    timerAt(1, "t1");
    timerAt(2, "t2a");
    // Same date as the timer before; ties are expected to fire in the order they were added.
    timerAt(2, "t2b");
    // Due at 109, while the clock goes no further than 105, so it must stay out of the order
    // checked below.
    auto later = timerAt(9, "later");
    loop->perform([&] {
        order.push_back("p2");
        // Queued while the turn is already running its performs. It has to wait for the next turn,
        // or a perform that queues itself again could keep one turn going forever.
        loop->perform([&] { order.push_back("queued during the turn"); });
    });
    Clock::advance(5);
    // With `true` as the last argument the run returns after the first turn that handled
    // something, which lets the test look at a single turn.
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 10, true), RunResult::HandledSource);
    // The timers come first even though p1 was queued before any of them was added.
    EXPECT_EQ(order, (std::vector<std::string>{"t1", "t2a", "t2b", "t3", "p1", "p2"}));
    loop->runMode(kDefaultRunLoopMode, 10, true);
    EXPECT_EQ(order.back(), "queued during the turn");
    later->invalidate();  // it writes to `order`, which ends with this test
}

TEST_F(RunLoopTest, RunModeResults) {
    // Nothing added for the mode: finished at once, even with a long time-out.
    EXPECT_EQ(loop->runMode(kCustom, 1e10), RunResult::Finished);
    EXPECT_FALSE(loop->runModeBeforeDate(kCustom, nullptr));
    // A port keeps the mode alive: the run waits for its time-out instead.
    auto port = Port::port();
    loop->addSource(port, kCustom);
    // TimedOut rather than Finished shows that the port alone is enough to give the mode something
    // to wait for.
    EXPECT_EQ(loop->runMode(kCustom, 0), RunResult::TimedOut);
    loop->perform([] {}, {kCustom});
    // The perform is done at once despite the huge limit; the port itself brings no work.
    EXPECT_EQ(loop->runMode(kCustom, 1e10), RunResult::HandledSource);
    // Invalidating the port also takes it off the loop, so the mode is empty again and the next
    // run finishes.
    port->invalidate();
    EXPECT_FALSE(loop->containsSource(port, kCustom));
    EXPECT_EQ(loop->runMode(kCustom, 1e10), RunResult::Finished);
}

TEST_F(RunLoopTest, ManualDeadlineWaitsForTheClock) {
    keepDefaultModeAlive();
    std::atomic<bool> returned{false};
    RunResult result{};
    auto waiter = Thread::detachNewThread([&] {
        auto l = RunLoop::current();
        // The new thread has a loop of its own with nothing in it. Without this port the run would
        // finish at once instead of waiting for its deadline.
        l->addSource(Port::port(), kDefaultRunLoopMode);
        // Stored before the atomic flag is set, so the main thread may read the plain variable
        // once it has seen the flag.
        result = l->runMode(kDefaultRunLoopMode, 5.0);
        returned = true;
    });
    // The clock must not move until the worker is waiting. Its deadline is then 100 + 5 = 105; an
    // earlier advance would push the deadline out of reach of the two steps below.
    ASSERT_TRUE(loop->runUntil([&] { return waiter->runLoop()->isWaiting(); }, 10));
    Clock::advance(4.0);
    // At 104 the deadline is still one second off. The 0.05 here is real time, which gives a
    // worker that wakes too early the chance to show it.
    EXPECT_FALSE(loop->runUntil([&] { return returned.load(); }, 0.05));
    // Reaches 105 exactly, so a deadline equal to the current time counts as passed, and moving
    // the clock has to wake a loop that waits on another thread.
    Clock::advance(1.0);
    EXPECT_TRUE(loop->runUntil([&] { return returned.load(); }, 5.0));
    EXPECT_EQ(result, RunResult::TimedOut);
}

TEST_F(RunLoopTest, RunUntilTimesOutInRealTimeWhateverTheClock) {
    // Measured with the real clock because the manual one stands still; the last check confirms
    // that waiting did not move it.
    double start = Clock::realNow();
    EXPECT_FALSE(loop->runUntil([] { return false; }, 0.05));
    EXPECT_GE(Clock::realNow() - start, 0.05);
    EXPECT_EQ(Clock::now(), 100.0);
}

struct CancelCase {
    const char* name;
    bool bySelector;              // cancel (target, "refresh") rather than every request of the target
    std::vector<bool> expectRan;  // (a, refresh), (a, reload), (b, refresh)
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelTest : public RunLoopTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CancelsDelayedPerformsOfTheTargetAndSelector) {
    const CancelCase& c = GetParam();
    // Used for their addresses alone, as the identities of two targets.
    int a = 0, b = 0;
    std::vector<bool> ran(3, false);
    performAfterDelay(
        &a, "refresh", [&] { ran[0] = true; }, 1.0);
    performAfterDelay(
        &a, "reload", [&] { ran[1] = true; }, 1.0);
    // Shares its selector with the first request but has another target, so it must survive both
    // ways of cancelling.
    performAfterDelay(
        &b, "refresh", [&] { ran[2] = true; }, 1.0);
    if (c.bySelector) {
        cancelPreviousPerformRequestsWithTarget(&a, "refresh");
    } else {
        cancelPreviousPerformRequestsWithTarget(&a);
    }
    // All the requests are due from here, so one that did not run was cancelled and not merely
    // early.
    Clock::advance(1.0);
    loop->runMode(kDefaultRunLoopMode, 0, false);
    EXPECT_EQ(ran, c.expectRan);
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelTest,
                         ::testing::Values(CancelCase{"selector", true, {false, true, true}},
                                           CancelCase{"target", false, {false, false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both performs are due in the same turn. The cancel made by the first must still reach the
// second, so a loop that gathers its due work up front has to check again before running each
// item.
TEST_F(RunLoopTest, DelayedPerformCancelledFromItsOwnEarlierPerformNeverRuns) {
    int target = 0;
    std::vector<std::string> order;
    performAfterDelay(
        &target, "first",
        [&] {
            order.push_back("first");
            cancelPreviousPerformRequestsWithTarget(&target, "second");
        },
        1.0);
    performAfterDelay(
        &target, "second", [&] { order.push_back("second"); }, 1.0);
    Clock::advance(2.0);
    loop->runMode(kDefaultRunLoopMode, 0, false);
    EXPECT_EQ(order, std::vector<std::string>{"first"});
}

TEST_F(RunLoopTest, PerformForATargetThatWentAwayIsDropped) {
    auto target = std::make_shared<int>(1);
    // Handed to perform as the target without keeping the object alive.
    std::weak_ptr<int> weak = target;
    bool ran = false;
    // Takes the shared pointer, yet must not hold on to the object: if it did, the reset below
    // would not destroy the target and the block would run.
    performAfterDelay(
        target, "tick", [&] { ran = true; }, 1.0);
    loop->perform([&] { ran = true; }, {kDefaultRunLoopMode}, weak, "tock");
    target.reset();
    // The target is gone before the request is even made. An expired pointer must not be mistaken
    // for a request without a target, which would run.
    loop->perform([&] { ran = true; }, {kDefaultRunLoopMode}, weak, "gone before queued");
    Clock::advance(1.0);
    loop->runMode(kDefaultRunLoopMode, 0, false);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, PerformsFromOtherThreadsReachTheMainThreadInOrderOnceEach) {
    constexpr int kThreads = 4, kEach = 200;
    // Filled by the performs on the main thread, one list per worker, so it needs no lock; the
    // workers themselves do not touch it.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> total{0};
    std::atomic<bool> offMain{false};
    for (int t = 0; t < kThreads; ++t) {
        Thread::detachNewThread([&, t] {
            for (int i = 0; i < kEach; ++i) {
                performOnMainThread(
                    [&, t, i] {
                        if (!Thread::isMainThread()) offMain = true;
                        seen[t].push_back(i);
                        ++total;
                    },
                    false);
            }
        });
    }
    // Waits for all 4 * 200 = 800 performs; a lost one would show up as a time-out here.
    ASSERT_TRUE(RunLoop::main()->runUntil([&] { return total.load() == kThreads * kEach; }, 10));
    EXPECT_FALSE(offMain.load());
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kEach));
        // Order is promised per sending thread. How the four sequences mix is left open, which is
        // why they are recorded apart.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST_F(RunLoopTest, WaitingPerformOnTheMainThreadRunsInlineAheadOfQueuedOnes) {
    std::vector<std::string> order;
    performOnMainThread([&] { order.push_back("queued"); }, false);
    // Waiting in the queue would block the very thread that has to empty it, so a waiting call
    // made on the main thread runs its block on the spot, ahead of earlier queued ones.
    performOnMainThread([&] { order.push_back("inline"); }, true);
    EXPECT_EQ(order, std::vector<std::string>{"inline"});
    loop->runMode(kDefaultRunLoopMode, 0, false);
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "queued"}));
}

TEST_F(RunLoopTest, WaitingPerformFromAWorkerReturnsAfterTheMainThreadRanIt) {
    // 0 at the start, 1 once the block ran, then 2 if the waiting call returned after it or -1 if
    // it returned too early.
    std::atomic<int> step{0};
    std::atomic<bool> ranOnMain{false};
    Thread::detachNewThread([&] {
        performOnMainThread(
            [&] {
                ranOnMain = Thread::isMainThread();
                step = 1;
            },
            true);
        step = step.load() == 1 ? 2 : -1;  // returned only after the block ran
    });
    // Value 1 is a passing state, so the wait goes on until the worker has written its verdict, 2
    // or -1.
    ASSERT_TRUE(loop->runUntil([&] { return step.load() != 0 && step.load() != 1; }, 10));
    EXPECT_EQ(step.load(), 2);
    EXPECT_TRUE(ranOnMain.load());
}

// The outer perform starts a second run inside the first, in the tracking mode. Both timers are
// due by then, but the default one does not belong to that mode and must wait until the default
// mode runs again.
TEST_F(RunLoopTest, NestedRunInTrackingModeHoldsDefaultWorkAndStops) {
    std::vector<std::string> order;
    std::string nestedMode;
    RunResult nested{};
    auto defaultTimer = Timer::timerWithTimeInterval(1.0, false, [&](Timer&) { order.push_back("default timer"); });
    auto commonTimer = Timer::timerWithTimeInterval(1.0, false, [&](Timer&) {
        order.push_back("common timer");
        // Ends the innermost run, the nested one. The outer run carries on and still reports that
        // it handled a source.
        loop->stop();
    });
    loop->perform([&] {
        order.push_back("outer");
        loop->addTimer(defaultTimer, kDefaultRunLoopMode);
        loop->addTimer(commonTimer, kRunLoopCommonModes);
        // Runs inside the nested run, the moment when currentMode must name the tracking mode.
        loop->perform([&] { nestedMode = loop->currentMode(); }, {kTrackingRunLoopMode});
        Clock::advance(1.0);
        // The limit is practically endless, so the stop from the common timer is what brings this
        // call back.
        nested = loop->runMode(kTrackingRunLoopMode, 1e10, false);
        order.push_back("nested returned");
    });
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 0, true), RunResult::HandledSource);
    EXPECT_EQ(nested, RunResult::Stopped);
    EXPECT_EQ(nestedMode, kTrackingRunLoopMode);
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "common timer", "nested returned"}));
    // Outside any run the current mode is the empty string.
    EXPECT_EQ(loop->currentMode(), "");
    loop->runMode(kDefaultRunLoopMode, 0, false);
    EXPECT_EQ(order.back(), "default timer");
}

TEST_F(RunLoopTest, StopFromAnotherThreadWakesTheLoop) {
    keepDefaultModeAlive();
    std::atomic<bool> waiting{false};
    Thread::detachNewThread([&] {
        auto main = RunLoop::main();
        while (!main->isWaiting()) std::this_thread::yield();
        waiting = true;
        main->stop();
    });
    // The port keeps the run from finishing and the limit is out of reach, so the stop sent by the
    // other thread is what ends it.
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 1e10, false), RunResult::Stopped);
    EXPECT_TRUE(waiting.load());
}

// Work handed over from another thread right as the loop goes back to wait (the next item follows
// each handled one at once) must wake it every time: a wake-up lost between the loop's last look at
// its items and its wait would leave a run waiting for its whole limit.
class HandOverTest : public RunLoopTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(HandOverTest, WorkFromAnotherThreadWakesTheWaitingLoopEveryTime) {
    // Replaces the manual clock set up by the fixture. The 2.0 second limit below must pass in
    // real time, or a lost wake-up would hang the test instead of showing as a time-out.
    Clock::useMonotonic();
    constexpr int kRounds = 2000;
    keepDefaultModeAlive();
    std::atomic<int> handled{0};
    std::atomic<bool> quit{false};
    auto source = std::make_shared<RunLoopSource>([&] { ++handled; });
    loop->addSource(source, kDefaultRunLoopMode);
    std::thread worker([&] {
        unsigned spread = 1;
        for (int i = 0; i < kRounds && !quit.load(); ++i) {
            while (handled.load() < i && !quit.load()) std::this_thread::yield();
            // A varying pause, so that some items land while the loop is between looking and waiting.
            spread = spread * 1103515245u + 12345u;
            // Uses the upper bits for a pause of 0 to 4095 steps; the first round gives 1103527590
            // >> 16 = 16838, and 16838 % 4096 = 454. The fence keeps the compiler from removing
            // the empty loop.
            for (unsigned spin = (spread >> 16) % 4096; spin > 0; --spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            switch (GetParam()) {
                case Kind::Perform:
                    loop->perform([&] { ++handled; });
                    break;
                case Kind::Source:
                    source->signal();
                    break;
                case Kind::Timer:
                    // Dated at the present moment, so it is due as soon as it is added and the
                    // loop has to notice it without waiting out its limit.
                    loop->addTimer(std::make_shared<Timer>(Clock::now(), 0.0, false, [&](Timer&) { ++handled; }),
                                   kDefaultRunLoopMode);
                    break;
                case Kind::DelayedPerform:
                    loop->performAfterDelay([&] { ++handled; }, 0.0);
                    break;
            }
        }
    });
    int late = 0;
    while (handled.load() < kRounds && late == 0) {
        // Returning after each handled item sends the loop back to waiting again and again, which
        // gives a wake-up many chances to get lost. One time-out is enough to end the test.
        if (loop->runMode(kDefaultRunLoopMode, 2.0, true) == RunResult::TimedOut) ++late;
    }
    // Must come before the join: after a time-out the worker may be spinning for a count that will
    // not be reached, and this flag lets it leave.
    quit = true;
    worker.join();
    source->invalidate();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(handled.load(), kRounds);
}

// Supplies the last part of each test name, so a new Kind needs a case here; gtest does not accept
// an empty name.
std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::Timer:
            return "Timer";
        case Kind::Perform:
            return "Perform";
        case Kind::DelayedPerform:
            return "DelayedPerform";
        case Kind::Source:
            return "Source";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HandOverTest,
                         ::testing::Values(Kind::Perform, Kind::Source, Kind::Timer, Kind::DelayedPerform), kindName);

TEST_F(RunLoopTest, StopBeforeARunEndsThatRunAtOnceAndRunReturnsOnStop) {
    keepDefaultModeAlive();
    // No run is active yet, so the stop has to be remembered and used up by the next run, which
    // otherwise would wait on the port.
    loop->stop();
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 1e10), RunResult::Stopped);
    loop->perform([&] { loop->stop(); });
    loop->run();  // returns: stopped from inside
    SUCCEED();
}

TEST_F(RunLoopTest, RunOnAnotherThreadsLoopRaises) {
    std::atomic<bool> raised{false};
    // Fetched here and captured, so the new thread calls into a loop that belongs to another
    // thread.
    auto main = RunLoop::main();
    auto t = Thread::detachNewThread([&] {
        try {
            main->runMode(kDefaultRunLoopMode, 0);
        } catch (const Exception& e) {
            // Checks the name as well, so an exception raised for some other reason does not pass.
            raised = e.name() == kInternalInconsistencyException;
        }
    });
    ASSERT_TRUE(loop->runUntil([&] { return t->isFinished(); }, 10));
    EXPECT_TRUE(raised.load());
}

TEST_F(RunLoopTest, CallbackExceptionsStayInsideTheLoop) {
    bool after = false;
    // The failure of one callback must neither leave runMode nor keep the next perform of the
    // queue from running.
    loop->perform([] { throw std::runtime_error("boom"); });
    loop->perform([&] { after = true; });
    EXPECT_NO_THROW(loop->runMode(kDefaultRunLoopMode, 0, false));
    EXPECT_TRUE(after);
}

TEST_F(RunLoopTest, SourceSignalledManyTimesRunsOnceOnTheLoopThread) {
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{true};
    auto source = std::make_shared<RunLoopSource>([&] {
        // Folds the answer over all runs: a single run on another thread leaves it false for good.
        onMain = onMain && Thread::isMainThread();
        ++runs;
    });
    loop->addSource(source, kDefaultRunLoopMode);
    // Signalled while the loop is not running: the signals fold into one run.
    std::thread([&] {
        for (int i = 0; i < 5; ++i) source->signal();
    }).join();
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 0, true), RunResult::HandledSource);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(onMain.load());
    source->invalidate();
    // An invalidated source must ignore the signal, so the count stays at 1 after the next run.
    source->signal();
    loop->runMode(kDefaultRunLoopMode, 0, false);
    EXPECT_EQ(runs.load(), 1);
}

// Owns both ends of a pipe and closes them when it goes out of scope. An end of -1 is not open:
// either pipe2 failed, which the tests can check, or the test closed that end itself.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
};

// Describes one watched pipe end: which end, the events asked for, what happens to the pipe, and
// the exact set of event bits the callback must report.
struct FdCase {
    const char* name;
    bool watchReadEnd;
    int events;
    int action;       // 0 nothing, 1 write a byte from another thread, 2 close the write end
    int expectReady;  // 0: no callback
};

void PrintTo(const FdCase& c, std::ostream* os) { *os << c.name; }

class DescriptorTest : public RunLoopTest, public ::testing::WithParamInterface<FdCase> {};

TEST_P(DescriptorTest, ReportsReadinessOnTheLoopThread) {
    const FdCase& c = GetParam();
    Pipe p;
    ASSERT_GE(p.r, 0);
    std::atomic<int> ready{0};
    std::atomic<bool> onMain{false};
    auto src = std::make_shared<FileDescriptorSource>(c.watchReadEnd ? p.r : p.w, c.events,
                                                      [&](FileDescriptorSource& s, int r) {
                                                          onMain = Thread::isMainThread();
                                                          ready = r;
                                                          s.setEvents(0);  // level-triggered: stop watching
                                                      });
    loop->addFileDescriptorSource(src, kDefaultRunLoopMode);
    std::thread writer;
    if (c.action == 1) {
        // Copies the descriptor number, so the thread does not read the Pipe object while the test
        // uses it.
        writer = std::thread([w = p.w] { [[maybe_unused]] auto n = ::write(w, "x", 1); });
    } else if (c.action == 2) {
        ::close(p.w);
        // Tells the destructor that this end is closed already. Closing the number twice could hit
        // an unrelated descriptor that has since been given the same number.
        p.w = -1;
    }
    if (c.expectReady) {
        ASSERT_TRUE(loop->runUntil([&] { return ready.load() != 0; }, 10));
        EXPECT_EQ(ready.load(), c.expectReady);
        EXPECT_TRUE(onMain.load());
    } else {
        // A quiet pipe must not call back; 0.05 seconds of real time is how long the test watches
        // for a stray report.
        EXPECT_FALSE(loop->runUntil([&] { return ready.load() != 0; }, 0.05));
    }
    if (writer.joinable()) writer.join();
    // Done before the pipe closes at the end of the scope, so the loop does not go on watching a
    // closed descriptor or call back into variables that are gone.
    src->invalidate();
}

// With the write end closed, kRead is expected together with kError, so a reader that asked just
// for kRead still learns that the other side is gone.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorTest,
    ::testing::Values(FdCase{"readable_after_write", true, FileDescriptorSource::kRead, 1, FileDescriptorSource::kRead},
                      FdCase{"nothing_to_read", true, FileDescriptorSource::kRead, 0, 0},
                      FdCase{"writable_at_once", false, FileDescriptorSource::kWrite, 0, FileDescriptorSource::kWrite},
                      FdCase{"peer_closed", true, FileDescriptorSource::kRead, 2,
                             FileDescriptorSource::kRead | FileDescriptorSource::kError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunLoopTest, DescriptorSourceCountsAsHandledAndKeepsTheModeAlive) {
    Pipe p;
    auto src =
        std::make_shared<FileDescriptorSource>(p.r, FileDescriptorSource::kRead, [](FileDescriptorSource& s, int) {
            // Takes the byte out of the pipe. Readiness is reported for as long as data is there,
            // so an unread byte would make the source due again on the next turn.
            char c;
            [[maybe_unused]] auto n = ::read(s.fd(), &c, 1);
        });
    loop->addFileDescriptorSource(src, kDefaultRunLoopMode);
    // There is nothing to read yet, but the watched descriptor counts as something to wait for,
    // hence TimedOut and not Finished.
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 0), RunResult::TimedOut);
    ASSERT_EQ(::write(p.w, "x", 1), 1);
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 1e10), RunResult::HandledSource);
    // With its one source removed the mode is empty, and the next run finishes at once in spite of
    // its limit.
    loop->removeFileDescriptorSource(src, kDefaultRunLoopMode);
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 1e10), RunResult::Finished);
}

}  // namespace

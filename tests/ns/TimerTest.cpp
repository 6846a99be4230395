// Timers on the manual clock: one-shot and repeating schedules, invalidation, moving the fire date,
// and a loop on another thread woken by the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ns/Exception.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"

using namespace ns;

namespace {

// Puts each test on a manual clock that starts at 0, so fire dates are exact numbers and time
// passes only through advance. TearDown brings the monotonic clock back for whatever runs next.
class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { Clock::useManual(0.0); }
    void TearDown() override { Clock::useMonotonic(); }
    // Moves the clock and runs the loop over everything due.
    void advanceAndRun(double seconds) {
        // The clock moves first, so the single pass that follows finds the timers due; with a
        // limit of 0 and no waiting it returns even if there are none.
        Clock::advance(seconds);
        loop->runMode(kDefaultRunLoopMode, 0, false);
    }
    // The loop of the thread that runs the test; the worker threads below have their own.
    Ref<RunLoop> loop = RunLoop::current();
};

struct ScheduleCase {
    const char* name;
    double interval;
    bool repeats;
    std::vector<double> steps;  // clock advances, each followed by a run of the loop
    // Running totals after each step, not the firings of that step alone.
    std::vector<int> firedAfterEach;
    // The timer's fire date once the steps are over: the next due time for a repeating timer, the
    // original one for a one-shot timer.
    double lastFireDate;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class ScheduleTest : public TimerTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(ScheduleTest, FiresOnTheClock) {
    const ScheduleCase& c = GetParam();
    int fired = 0;
    auto t = Timer::scheduledTimerWithTimeInterval(c.interval, c.repeats, [&](Timer&) { ++fired; });
    std::vector<int> seen;
    for (double s : c.steps) {
        advanceAndRun(s);
        seen.push_back(fired);
    }
    EXPECT_EQ(seen, c.firedAfterEach);
    // A one-shot timer becomes invalid by firing, while a repeating one stays valid until it is
    // invalidated.
    EXPECT_EQ(t->isValid(), c.repeats);
    EXPECT_DOUBLE_EQ(t->fireDate(), c.lastFireDate);
    t->invalidate();  // a repeating one would go on counting into `fired`, gone with the test
}

// In the row that skips, the clock jumps to 3.5 past the dates 1, 2 and 3, and the block runs
// once. The next date is 4.0, not 4.5, so the step to 4.0 fires again and leaves 5.0.
INSTANTIATE_TEST_SUITE_P(Schedules, ScheduleTest,
                         ::testing::Values(ScheduleCase{"one_shot", 1.0, false, {0.5, 0.5, 5.0}, {0, 1, 1}, 1.0},
                                           ScheduleCase{
                                               "repeating", 1.0, true, {1.0, 1.0, 0.5, 0.5}, {1, 2, 2, 3}, 4.0},
                                           // A jump over several intervals fires once; the schedule keeps its phase.
                                           ScheduleCase{"repeating_skips_missed", 1.0, true, {3.5, 0.5}, {1, 2}, 5.0},
                                           ScheduleCase{"zero_delay_one_shot", 0.0, false, {0.0}, {1}, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerTest, InvalidateStopsFiringFromAnyThreadAndInsideItsCallback) {
    int inside = 0;
    auto self = Timer::scheduledTimerWithTimeInterval(1.0, true, [&](Timer& t) {
        // Ends the timer from within its own second call, at time 2.0.
        if (++inside == 2) t.invalidate();
    });
    int outside = 0;
    auto other = Timer::scheduledTimerWithTimeInterval(1.0, true, [&](Timer&) { ++outside; });
    advanceAndRun(1.0);
    // The block holds its own reference to the timer, so the thread does not depend on the test's
    // variable.
    auto th = Thread::detachNewThread([other] { other->invalidate(); });
    // Waits for the invalidation before the clock moves on. The loop turns meanwhile, but the
    // clock stands at 1.0 and the next firing is due at 2.0, so the counts do not change.
    ASSERT_TRUE(loop->runUntil([&] { return th->isFinished(); }, 10));
    for (int i = 0; i < 3; ++i) advanceAndRun(1.0);
    EXPECT_EQ(inside, 2);
    EXPECT_EQ(outside, 1);
    EXPECT_FALSE(self->isValid());
    EXPECT_FALSE(loop->containsTimer(self, kDefaultRunLoopMode));
}

TEST_F(TimerTest, SetFireDateMovesTheNextFiring) {
    int fired = 0;
    auto t = Timer::scheduledTimerWithTimeInterval(10.0, false, [&](Timer&) { ++fired; });
    // The timer was due at 10.0. Moving it after it was scheduled must also change when the loop
    // finds it due.
    t->setFireDate(2.0);
    advanceAndRun(2.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, FireRunsNowAndEndsAOneShotTimer) {
    int fired = 0;
    auto t = Timer::scheduledTimerWithTimeInterval(5.0, false, [&](Timer&) { ++fired; });
    t->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t->isValid());
    // Time reaches the original fire date, which must not bring a second call.
    advanceAndRun(5.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, TimerBelongsToOneLoop) {
    auto t = Timer::scheduledTimerWithTimeInterval(1.0, false, [](Timer&) {});
    std::atomic<bool> raised{false};
    auto th = Thread::detachNewThread([&] {
        // Caught on the worker itself, because the test's thread cannot catch what another thread
        // raises; only the flag crosses over.
        try {
            RunLoop::current()->addTimer(t, kDefaultRunLoopMode);
        } catch (const Exception& e) {
            raised = e.name() == kInvalidArgumentException;
        }
    });
    ASSERT_TRUE(loop->runUntil([&] { return th->isFinished(); }, 10));
    EXPECT_TRUE(raised.load());
    loop->addTimer(t, kTrackingRunLoopMode);  // another mode of the same loop is fine
    EXPECT_TRUE(loop->containsTimer(t, kTrackingRunLoopMode));
    // The clock never reached the fire date, so the timer is still pending in two modes and has to
    // be taken off the loop here.
    t->invalidate();
}

TEST_F(TimerTest, AdvancingTheClockWakesALoopWaitingOnAnotherThread) {
    std::atomic<int> fired{0};
    std::atomic<bool> onWorker{false};
    auto worker = Thread::thread([&] {
        auto l = RunLoop::current();
        l->addTimer(Timer::timerWithTimeInterval(30.0, false,
                                                 [&](Timer&) {
                                                     onWorker = !Thread::isMainThread();
                                                     ++fired;
                                                 }),
                    kDefaultRunLoopMode);
        l->runMode(kDefaultRunLoopMode, 1e10, true);
    });
    worker->start();
    // The worker must already be waiting with its timer added. If the clock moved first, the 30
    // seconds would count from 29 and the timer would be due at 59.
    ASSERT_TRUE(loop->runUntil([&] { return worker->runLoop()->isWaiting(); }, 10));
    Clock::advance(29.0);
    // One second short of the fire date, so this is expected to run out. The short limit is the
    // time given for a wrong firing to show up.
    EXPECT_FALSE(loop->runUntil([&] { return fired.load() > 0; }, 0.05));
    // Makes 30.0 in total. Nothing else touches the worker's loop, so the change of the clock is
    // what has to wake it.
    Clock::advance(1.0);
    ASSERT_TRUE(loop->runUntil([&] { return worker->isFinished(); }, 10));
    EXPECT_EQ(fired.load(), 1);
    EXPECT_TRUE(onWorker.load());
}

TEST_F(TimerTest, MonotonicTimerFiresInRealTime) {
    // Replaces the manual clock from SetUp, on which this timer would never come due.
    Clock::useMonotonic();
    bool fired = false;
    double start = Clock::realNow();
    // The returned timer is not kept, so the loop alone has to hold it until it fires.
    Timer::scheduledTimerWithTimeInterval(0.02, false, [&](Timer&) { fired = true; });
    // Waits for real; a fired timer counts as handled work, which ends the call well before the
    // limit.
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, 5.0, true), RunLoop::RunResult::HandledSource);
    EXPECT_TRUE(fired);
    // The start was read before scheduling, so the elapsed time cannot be shorter than the
    // interval unless the timer fired early.
    EXPECT_GE(Clock::realNow() - start, 0.02);
}

}  // namespace

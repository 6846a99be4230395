#include <gtest/gtest.h>

#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ns/Timer.h"

using namespace ns;

TEST(RunLoopSmoke, TimerFires) {
    Clock::useManual(100);
    int fired = 0;
    auto t = Timer::scheduledTimerWithTimeInterval(1.0, false, [&](Timer&) { ++fired; });
    EXPECT_EQ(RunLoop::current()->runMode(kDefaultRunLoopMode, 0, false), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(fired, 0);
    Clock::advance(1.0);
    EXPECT_TRUE(RunLoop::current()->runUntil([&] { return fired == 1; }, 1.0));
    EXPECT_FALSE(t->isValid());
}

// The tests' shared main undoes each test: a test that leaves work on the main run loop fails and the
// failure names it; the reset hooks, the clock and the app home start afresh for the next test. The
// probes below run only in a child of this binary, which the cases start with a filter.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ns/Clock.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Timer.h"

namespace {

int gProbeState = 0;
TD_RESET_HOOK("the probes' state", [] { gProbeState = 0; });

std::string& lastHome() {
    static std::string home;
    return home;
}

// Each probe is its own test in the child run; the leftovers are what the listener must catch. The
// probes that leave timed work stand on the manual clock, so "due in" reads the same on a loaded machine.
TEST(StateProbe, DISABLED_LeavesATimer) {
    ns::Clock::useManual(100);
    ns::RunLoop::main()->addTimer(ns::Timer::timerWithTimeInterval(9, false, [](ns::Timer&) {}),
                                  ns::kDefaultRunLoopMode);
}

TEST(StateProbe, DISABLED_LeavesADelayedPerform) {
    ns::Clock::useManual(100);
    ns::RunLoop::main()->performAfterDelay([] {}, 5);
}

TEST(StateProbe, DISABLED_LeavesASource) {
    ns::RunLoop::main()->addSource(std::make_shared<ns::RunLoopSource>([] {}), ns::kDefaultRunLoopMode);
}

TEST(StateProbe, DISABLED_RemovesItsTimer) {
    auto timer = ns::Timer::timerWithTimeInterval(9, false, [](ns::Timer&) {});
    ns::RunLoop::main()->addTimer(timer, ns::kDefaultRunLoopMode);
    timer->invalidate();
}

// A perform queued for the next turn is dropped, not run in the next test, and is no failure.
bool gPerformRan = false;

TEST(StateProbe, DISABLED_QueuesAPerform) {
    ns::RunLoop::main()->perform([] { gPerformRan = true; });
}

TEST(StateProbe, DISABLED_SeesNoEarlierPerform) {
    ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, false);
    EXPECT_FALSE(gPerformRan);
}

// Changes everything the listener undoes; the next probe finds it undone, in either order.
TEST(StateProbe, DISABLED_ChangesState) {
    ASSERT_FALSE(ns::Clock::isManual());
    ASSERT_EQ(gProbeState, 0);
    EXPECT_NE(ns::homeDirectory(), lastHome());
    EXPECT_FALSE(std::filesystem::exists(ns::documentsDirectory() + "/mark"));
    lastHome() = ns::homeDirectory();
    ns::Clock::useManual(50);
    gProbeState = 1;
    std::ofstream(ns::documentsDirectory() + "/mark") << "left";
}

TEST(StateProbe, DISABLED_ChangesStateAgain) {
    ASSERT_FALSE(ns::Clock::isManual());
    ASSERT_EQ(gProbeState, 0);
    EXPECT_NE(ns::homeDirectory(), lastHome());
    EXPECT_FALSE(std::filesystem::exists(ns::documentsDirectory() + "/mark"));
    lastHome() = ns::homeDirectory();
    ns::Clock::useManual(50);
    gProbeState = 1;
    std::ofstream(ns::documentsDirectory() + "/mark") << "left";
}

struct ChildRun {
    int status = -1;
    std::string output;
};

ChildRun runProbes(const std::string& filter, const std::string& extra = "") {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "'" + exe + "' --gtest_also_run_disabled_tests --gtest_filter='" + filter + "' " + extra + " 2>&1";
    ChildRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct LeftCase {
    const char* probe;
    const char* named;  // what the failure must say
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.probe; }

class LeftBehindTest : public testing::TestWithParam<LeftCase> {};

TEST_P(LeftBehindTest, FailsTheTestAndNamesWhatItLeft) {
    const LeftCase& c = GetParam();
    const ChildRun run = runProbes(std::string("StateProbe.DISABLED_") + c.probe);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the test left 1 item(s) on the main run loop"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    // The lambda's type names the test that made it.
    EXPECT_NE(run.output.find(std::string("StateProbe_DISABLED_") + c.probe + "_Test::TestBody()"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(std::string("[  FAILED  ] StateProbe.DISABLED_") + c.probe), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftBehindTest,
                         testing::Values(LeftCase{"LeavesATimer", "a timer due in 9.000 s"},
                                         LeftCase{"LeavesADelayedPerform", "a delayed perform due in 5.000 s"},
                                         LeftCase{"LeavesASource", "a source"}),
                         [](const testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.probe); });

TEST(TestState, ATestThatRemovesItsTimerPasses) {
    const ChildRun run = runProbes("StateProbe.DISABLED_RemovesItsTimer");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(TestState, AQueuedPerformIsDroppedBeforeTheNextTest) {
    const ChildRun run = runProbes("StateProbe.DISABLED_QueuesAPerform:StateProbe.DISABLED_SeesNoEarlierPerform");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(TestState, EachTestStartsWithAFreshHomeClockAndHookedState) {
    for (const char* order : {"", "--gtest_shuffle --gtest_random_seed=2", "--gtest_repeat=2"}) {
        const ChildRun run = runProbes("StateProbe.DISABLED_ChangesState*", order);
        EXPECT_EQ(run.status, 0) << order << "\n" << run.output;
    }
}

}  // namespace

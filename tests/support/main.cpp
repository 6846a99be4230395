// The one main of every test binary. A binary runs whole (or a filtered part of it, in any order, as
// --gtest_shuffle does): each test gets a fresh app home and leaves the process as it found it (see
// StateListener).
#include <gtest/gtest.h>

#include "platform/ns/Clock.h"
#include "platform/ns/Log.h"
#include "platform/ns/Thread.h"
#include "tests/support/SourceDir.h"
#include "tests/support/StateListener.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The test's thread is the main thread with the main run loop; the clock is the monotonic one
    // until a test switches to the manual clock.
    ns::Thread::setMainThreadToCurrent();
    ns::Clock::useMonotonic();
    ns::captureLogForTesting();
    testing::UnitTest::GetInstance()->listeners().Append(new td::StateListener(td::sourceDir() + "/resources"));
    return RUN_ALL_TESTS();
}

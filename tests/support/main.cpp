// The one main of every test binary: each test runs in its own process (CTest runs them one by one).
#include <gtest/gtest.h>

#include "platform/ns/Clock.h"
#include "platform/ns/Thread.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The test's thread is the main thread with the main run loop; the clock is the monotonic one
    // until a test switches to the manual clock.
    ns::Thread::setMainThreadToCurrent();
    ns::Clock::useMonotonic();
    return RUN_ALL_TESTS();
}

// The one main of every test binary: each test runs in its own process (CTest runs them one by one).
// Each process gets a fresh app home (removed at exit) and the source tree's resources as its main bundle.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Log.h"
#include "platform/ns/Thread.h"
#include "tests/support/SourceDir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The test's thread is the main thread with the main run loop; the clock is the monotonic one
    // until a test switches to the manual clock.
    ns::Thread::setMainThreadToCurrent();
    ns::Clock::useMonotonic();
    std::string home = (std::filesystem::temp_directory_path() / "td-home-XXXXXX").string();
    if (!mkdtemp(home.data())) return 2;
    ns::setHomeDirectory(home);
    ns::Bundle::setMainBundlePath(td::sourceDir() + "/resources");
    ns::captureLogForTesting();
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}

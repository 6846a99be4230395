// An environment of a test's own, as a fixture makes it: the test's home, a "Configuration" of the given
// keys written to a file there, the device's facts and position and the map engine's hosts that it names,
// installed while it lives, and caches of its own in that home. When it goes, the shared accessors answer
// as before it came. Main thread.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/shell/Environment.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/PropertyList.h"
#include "platform/ui/system/SystemFacts.h"

namespace apptest {

class TestEnvironment {
  public:
    /// Writes `configuration` to `path` (default: Configuration.plist in the home) and installs it.
    explicit TestEnvironment(const ns::Ref<ns::Dictionary>& configuration, std::string path = {}) {
        if (path.empty()) path = ns::homeDirectory() + "/Configuration.plist";
        EXPECT_TRUE(ns::PropertyList::writeToFile(configuration, path, true)) << "cannot write " << path;
        environment_.emplace(ns::homeDirectory(), path, configuration);
        // The facts are fixed once read; the test's device is the one its configuration names.
        ui::resetSystemFactsForTesting();
        current_.emplace(*environment_);
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;
    ~TestEnvironment() {
        current_.reset();
        // The home goes at the test's end: no image written or read there after it.
        environment_->imageCache()->waitForDiskWork();
        environment_.reset();
    }

    const shell::Environment& environment() const { return *environment_; }

  private:
    std::optional<shell::Environment> environment_;
    std::optional<shell::Environment::Current> current_;
};

}  // namespace apptest

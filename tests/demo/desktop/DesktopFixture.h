// A scene on the manual clock with a fresh folder for pictures, for the runner, tour and window tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "demo/desktop/PinnedTime.h"
#include "demo/desktop/Tour.h"
#include "demo/scenes/ui/DemoScenes.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"

namespace desktoptest {

// Time stands still at 1000 until a test advances the clock, so touches, animations and waits give
// the same result on each run. Derived fixtures that override SetUp or TearDown must call these
// versions.
class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::Clock::useManual(1000);
        scenes::registerDemoScenes();
        // mkdtemp replaces the six X characters in the string itself, so it needs a writable
        // buffer and the final name is read back from the same string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "td-shots-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        out = tmpl;
    }
    void TearDown() override {
        // The window is let go before the input, animation and window state it works with is
        // reset.
        window.reset();
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        ui::Animator::resetForTesting();
        ui::Window::resetForTesting();
        ui::SceneRegistry::resetForTesting();
        desktop::unpinTime();
        ns::Clock::useMonotonic();
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(out, ec);
    }
    void open(const std::string& scene) {
        std::string error;
        window = desktop::openScene(scene, &error);
        ASSERT_TRUE(window) << error;
    }
    desktop::RunOptions options() const {
        desktop::RunOptions o;
        o.outDir = out.string();
        o.scriptName = "test.script";
        return o;
    }

    std::filesystem::path out;
    ns::Ref<ui::Window> window;
};

}  // namespace desktoptest

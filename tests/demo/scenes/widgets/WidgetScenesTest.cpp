// The three widget scenes driven by scripts as a person would, each shot compared with its golden
// picture: toasts (mid-hold, above the keyboard, turned), the overlay (expanding, settled, both marks,
// the ring at a quarter, the confirmation glow) and each mode of the round-progress HUD.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "demo/desktop/ScriptRunner.h"
#include "demo/desktop/Tour.h"
#include "demo/scenes/widgets/WidgetScenes.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "tests/ui/Golden.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// One picture to check. The script holds the steps that lead to it but no final shot command,
// because expectShot appends one; the golden name carries no folder or extension.
struct Shot {
    const char* script;
    const char* golden;
};

class WidgetScenesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerWidgetScenes();
        // mkdtemp replaces the six trailing X characters in place, so it needs a writable string,
        // and out is set once the folder exists.
        std::string tmpl = (std::filesystem::temp_directory_path() / "td-widget-shots-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        out = tmpl;
    }
    void TearDown() override {
        reset();
        ui::SceneRegistry::resetForTesting();
        // The error code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(out, ec);
    }
    // Clears the process-wide state that one shot would otherwise pass to the next. It runs before
    // each shot as well as at teardown, since one test opens a scene several times. The window is
    // released first, while the toolkit state around it still stands.
    void reset() {
        window.reset();
        ZMProgressHUD::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ui::Keyboard::resetForTesting();
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        ui::Animator::resetForTesting();
        ui::Window::resetForTesting();
        ui::Application::resetForTesting();
        ns::Clock::useMonotonic();
    }
    /// Opens `scene` afresh, runs the script, and compares its last shot with the golden picture.
    void expectShot(const std::string& scene, const Shot& shot) {
        reset();
        // The manual clock is set before the scene opens, so whatever the scene times from its
        // opening starts at 1000 in each run.
        ns::Clock::useManual(1000);
        std::string error;
        window = desktop::openScene(scene, &error);
        ASSERT_TRUE(window) << error;
        desktop::RunOptions o;
        o.outDir = out.string();
        o.scriptName = shot.golden;
        // The leading newline ends the table script's last command, so a script ending in "wait
        // 0.6" is followed by a line of its own, "shot last".
        auto result = desktop::ScriptRunner(o).runText(std::string(shot.script) + "\nshot last\n");
        // Shots of one test share the file last.png. Stopping here after a failed run keeps the
        // picture of an earlier shot from being compared with this golden.
        ASSERT_TRUE(result.ok) << result.message;
        uitest::expectMatchesGolden(ui::readPNG((out / "last.png").string()),
                                    std::string("widgets/") + shot.golden + ".png");
    }

    std::filesystem::path out;
    ns::Ref<ui::Window> window;
};

TEST_F(WidgetScenesTest, Toasts) {
    // The second script taps the text field first, so the toast appears with the keyboard up. The
    // third turns the screen 0.3 into the toast and takes its picture 0.5 later.
    const Shot shots[] = {
        {"tap \"中文通知\"\nwait 0.6", "toast-mid-hold"},
        {"tap \"输入关键词\"\ntap \"英文句子\"\nwait 0.6", "toast-above-keyboard"},
        {"tap \"中文通知\"\nwait 0.3\nrotate landscape-left\nwait 0.5", "toast-landscape-left"},
    };
    // A fatal assertion inside expectShot leaves just that call, so the remaining shots are still
    // tried, each from a fresh reset.
    for (const auto& s : shots) expectShot("toast", s);
}

TEST_F(WidgetScenesTest, ProgressOverlay) {
    // The first three scripts sample one animation at 0.1, 0.5 and 1.8 after the same tap, each in
    // a newly opened scene. The last one needs its 0.5 wait so that the overlay is up before the
    // second tap lands on it.
    const Shot shots[] = {
        {"tap \"展开\"\nwait 0.1", "overlay-expand-midway"},
        {"tap \"展开\"\nwait 0.5", "overlay-expand-settled"},
        {"tap \"展开\"\nwait 1.8", "overlay-success"},
        {"tap \"收缩\"\nwait 1.8", "overlay-error"},
        {"tap \"进度环\"\nwait 0.9", "overlay-radial-25"},
        {"tap \"可取消\"\nwait 0.5\ntap 160 240\nwait 0.2", "overlay-confirmation-glow"},
    };
    for (const auto& s : shots) expectShot("progress-overlay", s);
}

TEST_F(WidgetScenesTest, RoundProgressHUD) {
    // The zoom picture is taken at 0.1, while the HUD is still growing; the others wait 0.5.
    const Shot shots[] = {
        {"tap \"菊花\"\nwait 0.5", "hud-indeterminate"}, {"tap \"饼图\"\nwait 0.5", "hud-pie"},
        {"tap \"圆环\"\nwait 0.5", "hud-ring"},          {"tap \"自定义\"\nwait 0.5", "hud-custom"},
        {"tap \"纯文字\"\nwait 0.5", "hud-text"},        {"tap \"暗背景\"\nwait 0.5", "hud-dimmed"},
        {"tap \"缩放\"\nwait 0.1", "hud-zoom-midway"},
    };
    for (const auto& s : shots) expectShot("round-progress-hud", s);
}

TEST_F(WidgetScenesTest, TheTourVisitsEachSceneWithItsOwnSteps) {
    // The count makes a scene missing from the tour fail the test; without it the loop would
    // simply skip the absent stop and pass.
    int found = 0;
    for (const auto& stop : desktop::tourStops()) {
        if (stop.scene == "toast" || stop.scene == "progress-overlay" || stop.scene == "round-progress-hud") {
            ++found;
            EXPECT_NE(stop.script.find("shot "), std::string::npos) << stop.scene;
            EXPECT_EQ(stop.script.find("idle 10\nshot"), std::string::npos) << stop.scene;
        }
    }
    EXPECT_EQ(found, 3);
}

}  // namespace

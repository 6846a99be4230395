// Scripts drive the "drawer" and "drawer-button" scenes as a person would (the bar's buttons, a tap on
// the centre, the menu's rows, a drag past the width) and each shot matches its frozen picture in
// tests/golden/widgets/; the tour visits both scenes with the drawer's own stops.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo/desktop/PinnedTime.h"
#include "demo/desktop/ScriptRunner.h"
#include "demo/desktop/Tour.h"
#include "demo/scenes/widgets/DrawerScenes.h"
#include "platform/ui/Renderer.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace {

// Plays step scripts against an opened scene, then judges the run by the PNG files it left in the
// output directory and by the drawer's state afterwards. A script has to run before its shots are
// compared, since the comparison finds them by name on disk. The visual state manager is shared by
// the whole process, so a look picked in one test would carry over into the next unless TearDown
// reset it.
class DrawerSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        desktoptest::SceneTest::SetUp();
        desktop::pinTime(desktop::defaultPinnedTime());
        drawerscenes::registerDrawerScenes();
    }
    void TearDown() override {
        desktoptest::SceneTest::TearDown();
        ZMBaseDrawerVisualStateManager::resetForTesting();
    }
    desktop::RunResult run(const std::string& script) { return desktop::ScriptRunner(options()).runText(script); }
    // Call only while the window's root is a ZMDrawerController; the cast result is dereferenced
    // without a check.
    ZMDrawerController& drawer() { return *ns::asRef<ZMDrawerController>(window->rootViewController()); }
    // The shot "left-mid" is read from left-mid.png in the output directory and compared with
    // widgets/drawer-left-mid.png.
    void expectShots(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            uitest::expectMatchesGolden(ui::readPNG((out / (name + ".png")).string()),
                                        "widgets/drawer-" + name + ".png");
        }
    }
};

TEST_F(DrawerSceneTest, GoldenOpenCloseAndTheRightDrawer) {
    open("drawer");
    // The 0.08 wait catches the drawer partway; the other shots follow an idle, so they show it at
    // rest.
    auto result =
        run("idle 10\n"
            "shot closed\n"
            "tap 20 42\n"  // the menu button
            "wait 0.08\n"
            "shot left-mid\n"
            "idle 10\n"
            "shot left\n"
            "tap 250 300\n"  // the centre: the tap closes the drawer
            "idle 10\n"
            "shot closed-again\n"
            "tap \"省份\"\n"
            "idle 10\n"
            "shot right\n");
    ASSERT_TRUE(result.ok) << result.message;
    // The script ends with the right drawer open, which reads as 2; the next test expects 0 once
    // closed.
    EXPECT_EQ(drawer().openSide(), 2);
    expectShots({"closed", "left-mid", "left", "closed-again", "right"});
}

TEST_F(DrawerSceneTest, GoldenLooksStretchAndBounce) {
    open("drawer");
    // The looks are rows of the left menu, so the menu button is tapped again before each pick.
    // The "stretched" shot follows the drag with no idle between, because idling would let the
    // drawer spring back first.
    auto result =
        run("idle 10\n"
            "tap 20 42\n"
            "idle 10\n"
            "tap \"旋转门\"\n"  // the door, seen as the drawer closes
            "wait 0.08\n"
            "shot door-mid\n"
            "idle 10\n"
            "tap 20 42\n"
            "idle 10\n"
            "tap \"视差\"\n"
            "wait 0.08\n"
            "shot parallax-mid\n"
            "idle 10\n"
            "tap 20 42\n"
            "idle 10\n"
            "tap \"缩放滑动\"\n"
            "idle 10\n"
            "tap 20 42\n"
            "idle 10\n"
            "drag 200 300 320 300 0.3\n"  // past the width: stretched, then back
            "shot stretched\n"
            "idle 10\n"
            "tap \"弹一下\"\n"
            "wait 0.35\n"
            "shot bounce-peak\n"
            "idle 10\n"
            "shot after-bounce\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(drawer().openSide(), 0);
    // Three looks were picked in turn, and the manager keeps the last one.
    EXPECT_EQ(ZMBaseDrawerVisualStateManager::sharedManager().leftDrawerAnimationType(), 2);
    // "after-bounce" is left out because it has no golden of its own; it is held against
    // drawer-closed.png below.
    expectShots({"door-mid", "parallax-mid", "stretched", "bounce-peak"});
    // After the bounce the screen is the closed one again.
    int worst = 0;
    auto closed = ui::readPNG((out / "after-bounce.png").string());
    auto golden = ui::readPNG(td::sourceDir() + "/tests/golden/widgets/drawer-closed.png");
    ASSERT_TRUE(closed && golden);
    EXPECT_TRUE(ui::imagesMatch(*closed, *golden, 8, 0.002, &worst)) << worst;
}

TEST_F(DrawerSceneTest, GoldenMenuButtonStates) {
    open("drawer-button");
    auto result = run("idle 5\nshot button\n");
    ASSERT_TRUE(result.ok) << result.message;
    expectShots({"button"});
}

TEST_F(DrawerSceneTest, TheTourShootsBothScenes) {
    auto result = desktop::runTour(options());
    ASSERT_TRUE(result.ok) << result.message;
    std::vector<std::string> names;
    // The tour may shoot other scenes too, so only file names that start with "drawer" are kept.
    for (const auto& shot : result.shots) {
        std::string name = std::filesystem::path(shot).filename().string();
        if (name.rfind("drawer", 0) == 0) names.push_back(name);
    }
    // Comparing whole vectors also checks the order, and fails on a missing or extra stop.
    EXPECT_EQ(names, (std::vector<std::string>{"drawer-closed.png", "drawer-left.png", "drawer-right.png",
                                               "drawer-button.png"}));
}

}  // namespace

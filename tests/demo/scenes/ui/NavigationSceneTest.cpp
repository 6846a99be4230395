// A script drives the navigation scene (a table of merchants, a card per merchant) through a tap on
// a row, the back button and a drag; each shot matches its frozen picture in tests/golden/app/. `idle`
// waits for the list to come to rest, and turned shots stand upright.
#include <gtest/gtest.h>

#include "demo/desktop/ScriptRunner.h"
#include "platform/ns/Activity.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/system/Application.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/ui/Golden.h"

namespace {

class NavigationSceneTest : public desktoptest::SceneTest {};

TEST_F(NavigationSceneTest, ScriptedVisitMatchesTheGoldenPictures) {
    desktop::pinTime(desktop::defaultPinnedTime());
    open("navigation");
    auto result = desktop::ScriptRunner(options()).runText(
        "idle 5\n"
        "shot list\n"
        "tap \"广州恒丰布业\"\n"
        "wait-for \"电话：020-8356 1200\" 2\n"
        "idle 5\n"
        "shot detail\n"
        "tap \"商家\"\n"
        "idle 5\n"
        "drag 160 400 160 100 0.3\n"
        "idle 10\n"
        "shot scrolled\n");
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"list", "detail", "scrolled"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("app/navigation-") + name + ".png");
    }
}

// The table makes its rows when it is laid out; a script's first step may already tap one, before
// anything was drawn, by its text or by its place.
TEST_F(NavigationSceneTest, ARowCanBeTappedBeforeAnyShot) {
    for (const char* tap : {"tap \"广州恒丰布业\"\n", "tap 100 90\n"}) {
        SCOPED_TRACE(tap);
        if (window) window->setHidden(true);
        open("navigation");
        auto result =
            desktop::ScriptRunner(options()).runText(std::string(tap) + "wait-for \"电话：020-8356 1200\" 2\n");
        EXPECT_TRUE(result.ok) << result.message;
    }
}

TEST_F(NavigationSceneTest, AMissingRowFailsAtItsLine) {
    open("navigation");
    auto result = desktop::ScriptRunner(options()).runText("idle 5\ntap \"上海没有的店\"\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 2);
    EXPECT_TRUE(ui::readPNG(result.failureShot));
}

// After a fling the list coasts past its end and springs back on the app's clock: `idle` waits for it, so
// the picture after idle is the one after a long wait.
TEST_F(NavigationSceneTest, IdleAfterADragGivesTheSettledPicture) {
    struct Case {
        const char* name;
        const char* settle;
    } cases[] = {{"idled", "idle 5\n"}, {"waited", "wait 10\n"}};
    for (const auto& c : cases) {
        if (window) window->setHidden(true);
        open("navigation");
        auto result = desktop::ScriptRunner(options()).runText(std::string("idle 5\ndrag 160 400 160 100 0.5\n") +
                                                               c.settle + "shot " + c.name + "\n");
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_FALSE(ns::Activity::isPending()) << c.name;
    }
    auto idled = ui::readPNG((out / "idled.png").string()), waited = ui::readPNG((out / "waited.png").string());
    ASSERT_TRUE(idled && waited);
    int worst = 0;
    EXPECT_TRUE(ui::imagesMatch(*idled, *waited, 0, 0, &worst)) << "worst channel difference " << worst;

    // While the list still moves, idle names what it waits for.
    window->setHidden(true);
    open("navigation");
    auto busy = desktop::ScriptRunner(options()).runText("idle 5\ndrag 160 400 160 100 0.5\nidle 0.05\n");
    EXPECT_FALSE(busy.ok);
    EXPECT_NE(busy.message.find("scroll views moving"), std::string::npos) << busy.message;
}

// A turned device gives an upright picture of the interface, as a phone's screenshot is, and a script's
// points after the turn are the upright screen's.
TEST_F(NavigationSceneTest, TurnedShotsStandUprightAndTapsFollowTheTurn) {
    struct Case {
        const char* orientation;
        unsigned width, height;
    } cases[] = {{"landscape-left", 480, 320}, {"landscape-right", 480, 320}, {"portrait", 320, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        if (window) window->setHidden(true);
        open("navigation");
        auto result = desktop::ScriptRunner(options()).runText(std::string("rotate ") + c.orientation +
                                                               "\nidle 5\nshot turned\n");
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_TRUE(result.notes.empty()) << result.notes.front();
        auto shot = ui::readPNG((out / "turned.png").string());
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->width(), c.width);
        EXPECT_EQ(shot->height(), c.height);
        // The root view drawn on its own, unturned, is the interface the right way up (its translucent bar
        // over nothing rather than over the window: a few shades apart).
        auto root = ns::asRef<ui::ViewController>(window->rootViewController());
        ASSERT_TRUE(root);
        auto upright = ui::Renderer::renderView(*root->view(), 1);
        ASSERT_TRUE(upright);
        int worst = 0;
        EXPECT_TRUE(ui::imagesMatch(*shot, *upright, 24, 0, &worst)) << "worst channel difference " << worst;

        // The first row sits under the bar at the top of the upright screen, across its whole width.
        result = desktop::ScriptRunner(options()).runText(std::string("tap ") + std::to_string(c.width - 40) +
                                                          " 90\nwait-for \"电话：020-8356 1200\" 2\n");
        EXPECT_TRUE(result.ok) << result.message;
        ui::Application::resetForTesting();
    }
}

// The list does not stand on its head (a phone's screens seldom do): the run says so and goes on.
TEST_F(NavigationSceneTest, ATurnTheControllerRefusesIsSaidOnce) {
    open("navigation");
    auto result =
        desktop::ScriptRunner(options()).runText("rotate upside-down\nrotate upside-down\nidle 5\nshot still\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.notes, std::vector<std::string>{"test.script:1: the screen does not turn to upside-down: its "
                                                     "view controller keeps it as it is"});
    auto shot = ui::readPNG((out / "still.png").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 320u);
    EXPECT_EQ(shot->height(), 480u);
    ui::Application::resetForTesting();
}

}  // namespace

// A script drives the navigation scene (a table of merchants, a card per merchant) through a tap on
// a row, the back button and a drag; each shot matches its frozen picture in tests/golden/app/.
#include <gtest/gtest.h>

#include "app/desktop/ScriptRunner.h"
#include "platform/ui/Renderer.h"
#include "tests/app/desktop/DesktopFixture.h"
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

}  // namespace

// The controls scene: taps count and change colour, its field takes typed text and echoes it, and a
// turn of the device leaves it standing (it has no view controller to turn it), said once.
#include <gtest/gtest.h>

#include "demo/desktop/ScriptRunner.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/system/Application.h"
#include "tests/demo/desktop/DesktopFixture.h"

namespace {

class ControlsSceneTest : public desktoptest::SceneTest {};

TEST_F(ControlsSceneTest, TheFieldTakesTextAndEchoesIt) {
    open("controls");
    auto result = desktop::ScriptRunner(options()).runText(
        "tap \"输入城市\"\n"
        "type \"广州\"\n"
        "wait-for \"输入了：广州\" 1\n"
        "type \"市\"\n"
        "return\n"
        "wait-for \"确认了：广州市\" 1\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(ui::Keyboard::isVisible()) << "return ends the editing";
    // Without a tap on the field nothing takes the keys.
    auto untapped = desktop::ScriptRunner(options()).runText("type \"深圳\"\n");
    EXPECT_FALSE(untapped.ok);
    EXPECT_NE(untapped.message.find("nothing on the screen takes text"), std::string::npos) << untapped.message;
}

TEST_F(ControlsSceneTest, ASceneThatDoesNotTurnSaysSoOnceAndStaysUpright) {
    open("controls");
    auto before = ui::Renderer::renderScreen({320, 480}, 1);
    auto result = desktop::ScriptRunner(options()).runText(
        "rotate landscape-left\n"
        "rotate landscape-right\n"
        "shot after\n");
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.notes,
              std::vector<std::string>{"test.script:1: the screen does not turn: no view controller holds "
                                       "it; it stays as it is"});
    EXPECT_EQ(ui::Application::sharedApplication()->statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    auto after = ui::readPNG((out / "after.png").string());
    ASSERT_TRUE(after);
    EXPECT_TRUE(ui::imagesMatch(*after, *before, 0, 0));
}

TEST(CountOf, SaysOneWithoutAnS) {
    struct Case {
        std::size_t n;
        const char* says;
    } cases[] = {{0, "0 screenshots"}, {1, "1 screenshot"}, {2, "2 screenshots"}, {11, "11 screenshots"}};
    for (const auto& c : cases) EXPECT_EQ(desktop::countOf(c.n, "screenshot"), c.says);
}

}  // namespace

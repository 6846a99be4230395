// The tour: one picture per registered screen, named after it, and a stop that cannot settle
// reported by name.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/system/Screen.h"
#include "tests/demo/desktop/DesktopFixture.h"

namespace {

// Runs the tour over the registered scenes and the added app stops, and checks the pictures, their
// order and the messages of tours that fail. Scenes are drawn in windows of their own; app stops
// run in the window that the launch callback makes, which the fixture keeps alive. The list of app
// stops outlives a test, so teardown clears it and releases that window before the base class
// cleans up.
class TourTest : public desktoptest::SceneTest {
  protected:
    void TearDown() override {
        desktop::clearAppTourStopsForTesting();
        appWindow.reset();
        desktoptest::SceneTest::TearDown();
    }
    ns::Ref<ui::Window> appWindow;
};

TEST_F(TourTest, WritesOnePicturePerScreen) {
    ui::SceneRegistry::add("plain/red", "a red screen",
                           [](ui::Window& w) { w.setBackgroundColor(ui::Color::redColor()); });
    auto result = desktop::runTour(options());
    ASSERT_TRUE(result.ok) << result.message;
    // The two scenes already registered come first. The slash in "plain/red" becomes a dash, so
    // the picture lands in the output folder itself and not in a subfolder.
    std::vector<std::string> expected = {(out / "controls.png").string(), (out / "navigation.png").string(),
                                         (out / "plain-red.png").string()};
    EXPECT_EQ(result.shots, expected);
    auto red = ui::readPNG(expected.back());
    ASSERT_TRUE(red);
    EXPECT_EQ(red->pixel(5, 5), (cg::RGBA8{255, 0, 0, 255}));
    // Each stop has its own window: the red one does not show the controls underneath.
    EXPECT_EQ(red->pixel(160, 150), (cg::RGBA8{255, 0, 0, 255}));
}

TEST_F(TourTest, AStopThatNeverSettlesFailsTheTourByName) {
    ui::SceneRegistry::add("restless", "animates for ever", [](ui::Window& w) {
        auto v = ui::makeView<ui::View>(cg::makeRect(0, 0, 50, 50));
        w.addSubview(v);
        // Drawn once before the change, so that the change animates.
        ui::Renderer::renderView(w, 1);
        // 1000 s outlasts the time the tour gives a stop to settle.
        ui::ViewAnimation::animate(1000, [&] { v->setAlpha(0); });
    });
    auto result = desktop::runTour(options());
    EXPECT_FALSE(result.ok);
    // The message has the form of a script error, with the stop's name in place of the file's.
    EXPECT_NE(result.message.find("tour:restless:1: still busy"), std::string::npos) << result.message;
    EXPECT_FALSE(result.failureShot.empty());
}

// App stops follow the scenes in one launch; without a way to launch, the first app stop fails by name.
TEST_F(TourTest, AppStopsRunAfterTheScenesInOneLaunch) {
    desktop::addAppTourStop("app-one", "shot app-one\n");
    desktop::addAppTourStop("app-two", "shot app-two\n");
    int launches = 0;
    // Launches are counted to show that both app stops share one. The returned text is an error,
    // and empty means the app is up.
    auto result = desktop::runTour(options(), [&] {
        ++launches;
        auto b = ui::Screen::mainScreen()->bounds();
        appWindow = ui::makeView<ui::Window>(cg::makeRect(0, 0, b.size.width, b.size.height));
        appWindow->setBackgroundColor(ui::Color::blueColor());
        appWindow->makeKeyAndVisible();
        return std::string();
    });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(launches, 1);
    ASSERT_EQ(result.shots.size(), 4u);
    // Indexes 0 and 1 belong to the two scenes, so the app stops begin at 2.
    EXPECT_EQ(result.shots[2], (out / "app-one.png").string());
    EXPECT_EQ(result.shots[3], (out / "app-two.png").string());
    auto shot = ui::readPNG(result.shots[3]);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixel(5, 5), (cg::RGBA8{0, 0, 255, 255}));

    // The launch comes only after the scenes, so a refused one still leaves their two pictures in
    // the result.
    auto refused = desktop::runTour(options(), [] { return std::string("the tenant is gone"); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "the tenant is gone");
    EXPECT_EQ(refused.shots.size(), 2u);
    desktop::clearAppTourStopsForTesting();
}

}  // namespace

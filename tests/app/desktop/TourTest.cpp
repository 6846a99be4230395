// The tour: one picture per registered screen, named after it, and a stop that cannot settle
// reported by name.
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/app/desktop/DesktopFixture.h"

namespace {

class TourTest : public desktoptest::SceneTest {};

TEST_F(TourTest, WritesOnePicturePerScreen) {
    ui::SceneRegistry::add("plain/red", "a red screen",
                           [](ui::Window& w) { w.setBackgroundColor(ui::Color::redColor()); });
    auto result = desktop::runTour(options());
    ASSERT_TRUE(result.ok) << result.message;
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
        ui::Renderer::renderView(w, 1);
        ui::ViewAnimation::animate(1000, [&] { v->setAlpha(0); });
    });
    auto result = desktop::runTour(options());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("tour:restless:1: still busy"), std::string::npos) << result.message;
    EXPECT_FALSE(result.failureShot.empty());
}

}  // namespace

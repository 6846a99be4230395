// The five scenes, driven as a person would: held pulls of the refresh header (the pull look, the
// release look, the loading band, normal again with the last-updated line) and of the gum drop (30 and
// 70 points, the snap), taps on the page controls, the buttons, and the drop-down list open and
// chosen from. Each picture matches its frozen copy in tests/golden/widgets/. Held fingers come from
// the touch path directly (a script's drag lifts at its end); the rest from scripts. The wall clock,
// zone and locale are pinned, so the last-updated line does not change with the day.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo/desktop/PinnedTime.h"
#include "demo/desktop/ScriptRunner.h"
#include "demo/desktop/Tour.h"
#include "demo/scenes/widgets/RefreshControlsScenes.h"
#include "platform/ns/Locale.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchDispatcher.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/ui/Golden.h"
#include "widgets/refresh/ZDRefreshControl.h"
#include "widgets/refresh/ZORefreshTableHeaderView.h"

namespace {

class RefreshControlsScenesTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        desktop::pinTime(desktop::defaultPinnedTime());
        ns::Locale::setCurrentLocaleForTesting(ns::Locale::localeWithLocaleIdentifier("zh_CN"));
        widgetscenes::registerRefreshControlsScenes();
    }
    void TearDown() override {
        ui::SearchBar::setResignFirstResponderHook({});
        ns::Locale::setCurrentLocaleForTesting(nullptr);
        SceneTest::TearDown();
    }
    ui::TableView* table() const {
        for (const auto& v : window->subviews())
            if (auto* t = ns::as<ui::TableView>(v)) return t;
        return nullptr;
    }
    desktop::RunResult run(const std::string& script) { return desktop::ScriptRunner(options()).runText(script); }
    void send(ui::TouchPhase phase, double y) {
        ui::SyntheticInput::advance(ui::SyntheticInput::kFrameInterval);
        ui::TouchDispatcher::sendTouches({{1, phase, {160, y}}}, ns::Clock::now());
    }
    // A finger down on the list, moved far enough to drag it, then held.
    void hold() {
        send(ui::TouchPhase::Began, 200);
        for (double y : {205.0, 215.0, 225.0}) send(ui::TouchPhase::Moved, y);
        ASSERT_TRUE(table()->isDragging());
    }
    void lift() { ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Ended, {160, 225}}}, ns::Clock::now()); }
    // The held pull at `pull` points, after its animations (the arrow's turn) ended.
    void pullTo(double pull) {
        table()->setContentOffset({0, -pull});
        ui::SyntheticInput::advance(0.3);
    }
    void expectScreen(const std::string& name) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::Renderer::renderScreen({320, 480}, 1), "widgets/" + name + ".png");
    }
    void expectShot(const std::string& name) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (name + ".png")).string()), "widgets/" + name + ".png");
    }
};

TEST_F(RefreshControlsScenesTest, TheHeaderPulledReleasedLoadingAndBack) {
    open("refresh-header");
    ui::SyntheticInput::advance(0.5);
    hold();
    pullTo(40);
    expectScreen("refresh-header-pull-40");
    pullTo(80);
    expectScreen("refresh-header-release-80");
    lift();
    ui::SyntheticInput::advance(1.0);
    ZORefreshTableHeaderView* header = nullptr;
    for (const auto& v : table()->subviews())
        if (auto* h = ns::as<ZORefreshTableHeaderView>(v)) header = h;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->state(), ZORefreshTableHeaderView::Loading);
    expectScreen("refresh-header-loading");
    // The scene's list answers two seconds after the release; the band closes over 0.3 s.
    ui::SyntheticInput::advance(1.5);
    EXPECT_EQ(header->state(), ZORefreshTableHeaderView::Normal);
    EXPECT_EQ(table()->contentOffset().y, 0);
    hold();
    pullTo(60);
    expectScreen("refresh-header-normal-updated");
    lift();
}

TEST_F(RefreshControlsScenesTest, TheGumDropStretchesAndSnaps) {
    open("gum-drop");
    ui::SyntheticInput::advance(0.5);
    hold();
    pullTo(30);
    expectScreen("gum-drop-30");
    pullTo(70);
    expectScreen("gum-drop-70");
    table()->setContentOffset({0, -100});
    // The activity view follows the offsets after the snap; a finger is never quite still.
    table()->setContentOffset({0, -101});
    ui::SyntheticInput::advance(0.5);
    expectScreen("gum-drop-snapped");
    lift();
}

TEST_F(RefreshControlsScenesTest, ScriptedPageControlsButtonsAndList) {
    open("page-control");
    // Two taps right of the first row's middle; one on the deferred row, whose mark waits.
    auto result =
        run("idle 2\nshot page-control\ntap 290 100\ntap 290 100\ntap 290 342\nidle 2\nshot page-control-tapped\n");
    ASSERT_TRUE(result.ok) << result.message;
    expectShot("page-control");
    expectShot("page-control-tapped");

    window->setHidden(true);
    open("buttons");
    result = run("idle 2\nshot buttons\n");
    ASSERT_TRUE(result.ok) << result.message;
    expectShot("buttons");

    window->setHidden(true);
    open("drop-down");
    result =
        run("tap \"选择城市\"\nidle 2\nshot drop-down-open\ntap 160 183\nwait-for \"选了：广州（第 3 行）\" 1\nshot "
            "drop-down-chosen\n");
    ASSERT_TRUE(result.ok) << result.message;
    expectShot("drop-down-open");
    expectShot("drop-down-chosen");
}

TEST_F(RefreshControlsScenesTest, TheTourVisitsEveryScene) {
    auto result = desktop::runTour(options());
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"refresh-header", "gum-drop", "page-control", "buttons", "drop-down"})
        EXPECT_TRUE(std::filesystem::exists(out / (std::string(name) + ".png"))) << name;
    expectShot("refresh-header");
}

}  // namespace

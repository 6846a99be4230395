// The base screen's scenes as the tour takes them (a category, the search bar sliding in, the pushed
// message's alert and the stand-in detail; the share page and its sheet) against the goldens in
// tests/golden/app/, and a scripted share from the sheet to the fake chat app.
#include <gtest/gtest.h>

#include "screens/base/DetailScreenFactory.h"
#include "core/MySingleton.h"
#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/base/BaseScenes.h"
#include "fakes/wechat/WeChatPeer.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "social/wechat/WXApi.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/social/wechat/WeChatFixture.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

// Runs the base screen and share page scenes by script, comparing their shots with goldens and
// following one share to a fake chat app. SetUp clears the singletons, installs the peer as the
// chat app and registers the scenes before a test opens one. The scripts write their shots to the
// output folder, where expectGolden reads them, so a run must come before its comparison. The
// singletons outlive a test, which is why TearDown resets them again.
class BaseScenesTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
        MySingleton::resetForTesting();
        ui::Application::resetForTesting();
        WXApi::resetForTesting();
        wechattest::installOnDevice(peer);
        peer.setAnswer(std::nullopt);
        peer.setInstallation(fakes::WeChatPeer::Installation::Installed);
        registerBaseScenes([] {
            return BaseSceneApps{"sinakey", "sinasecret", "tencentkey", "tencentsecret", "wxdemo"};
        });
        // The clock is fixed so that times drawn on screen cannot make a shot differ from its
        // golden between runs.
        desktop::pinTime(desktop::defaultPinnedTime());
    }
    void TearDown() override {
        SceneTest::TearDown();
        DetailScreenFactory::resetForTesting();
        ZTAlertCenter::resetForTesting();
        WXApi::resetForTesting();
        MySingleton::resetForTesting();
        ui::Application::resetForTesting();
    }
    desktop::RunResult run(const std::string& steps) {
        auto result = desktop::ScriptRunner(options()).runText(steps);
        // A failed script is reported here with its message but does not stop the test; callers
        // assert on the returned result to stop.
        EXPECT_TRUE(result.ok) << result.message;
        return result;
    }
    void expectGolden(const std::string& shot) {
        SCOPED_TRACE(shot);
        uitest::expectMatchesGolden(ui::readPNG((out / (shot + ".png")).string()), "app/" + shot + ".png");
    }

    fakes::WeChatPeer peer{ui::Pasteboard::storeDirectory()};
};

TEST_F(BaseScenesTest, TheTourShowsTheStripTheSearchBarThePushAlertAndTheShareSheet) {
    open("base-screen");
    ASSERT_TRUE(run(ui::SceneRegistry::find("base-screen")->tour).ok);
    for (const char* shot : {"base-screen", "base-screen-search", "base-screen-push", "base-screen-detail"})
        expectGolden(shot);
    // The first scene's window is released and the window state reset before the second scene
    // opens within the same test.
    window.reset();
    ui::Window::resetForTesting();
    open("share-sheet");
    ASSERT_TRUE(run(ui::SceneRegistry::find("share-sheet")->tour).ok);
    expectGolden("share-sheet-page");
    expectGolden("share-sheet");
}

TEST_F(BaseScenesTest, ThePushedMessagesDetailIsTheStandInWithTypeAndId) {
    open("base-screen");
    ASSERT_TRUE(run("idle 10\ntap 20 42\nidle 10\ntap \"查看详情\"\nwait-for \"类型 0，编号 42\" 5\nidle 10\n").ok);
}

TEST_F(BaseScenesTest, ASheetEntrySendsTheItemToTheChatApp) {
    open("share-sheet");
    ASSERT_TRUE(run("idle 10\ntap 300 42\nidle 10\ntap \"微信朋友圈分享\"\nidle 10\nwait 1\n").ok);
    // The share may arrive after the script has ended, so the main run loop turns until the peer
    // has one. The assertion also keeps front() from being called on an empty list.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return !peer.arrivals().empty(); }, 5));
    const auto arrival = peer.arrivals().front();
    ASSERT_TRUE(arrival.accepted) << arrival.problem;
    // In the WeChat SDK scene 1 is the timeline, which matches the entry tapped in the sheet; a
    // chat would be 0.
    EXPECT_EQ(arrival.text("scene"), "1");
    // Four Chinese characters at three UTF-8 bytes each make 12 bytes, so the cut falls on a
    // character boundary and only the start of the description is compared.
    EXPECT_EQ(arrival.text("description").substr(0, 12), "福建白茶");
}

}  // namespace

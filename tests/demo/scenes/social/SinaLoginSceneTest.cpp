// The "sina-login" scene over the fake open platform: the login page as frozen in
// tests/golden/social/, and a scripted run that submits the form, ends logged in and posts a status
// that the platform records.
#include <gtest/gtest.h>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/social/SinaLoginScene.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/web/WebView.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/social/sina/SinaFixture.h"
#include "tests/ui/Golden.h"

namespace {

class SinaLoginSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        platform.start();
        platform.server.setPrefilledForm(true);
        const auto app = platform.server.firstApp();
        registerSinaLoginScene([app] { return SinaSceneApp{app.key, app.secret, app.redirect}; });
    }
    void TearDown() override {
        SceneTest::TearDown();
        platform.server.stop();
    }
    desktop::RunOptions sceneOptions() const { return options(); }

    sinatest::SinaPlatform platform;
};

TEST_F(SinaLoginSceneTest, ThePageOverThePlatformThenLoggedInAndPosted) {
    desktop::pinTime(desktop::defaultPinnedTime());
    open("sina-login");
    auto result = desktop::ScriptRunner(sceneOptions())
                      .runText(
                          "idle 10\nshot page\ntap 46 251\nidle 10\n"
                          "wait-for \"已发布：来自商贸名录的演示微博\" 20\nshot posted\n");
    ASSERT_TRUE(result.ok) << result.message;
    uitest::expectMatchesGolden(ui::readPNG((out / "page.png").string()), "social/sina-login.png");
    auto posts = platform.server.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].status, "来自商贸名录的演示微博");
    EXPECT_EQ(posts[0].uid, "1904178193");
    EXPECT_EQ(platform.server.requestsTo("/oauth2/access_token").size(), 1u);
}

}  // namespace

// The "tencent-login" scene over the in-process open platform: its picture, then a scripted login
// through the page that ends with the platform's token on the scene.
#include <gtest/gtest.h>

#include "demo/scenes/social/TencentLoginScene.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/web/WebView.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/social/tencent/TencentFixture.h"
#include "tests/ui/Golden.h"

namespace {

class LoginSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        platform.start();
        tctest::pointClientAt(environment, platform.baseURL());
        WeiboApi::resetForTesting();
        registerTencentLoginScene([this] {
            return std::optional<TencentSceneApp>({"demo_tent", "demo_tsecret", platform.baseURL() + "/cb"});
        });
    }
    void TearDown() override {
        SceneTest::TearDown();
        platform.stop();
        environment.reset();
    }
    desktop::RunOptions webOptions() const { return options(); }
    fakes::TencentPlatform platform{{"demo_tent", "demo_tsecret", ""}};
    std::optional<apptest::TestEnvironment> environment;
};

TEST_F(LoginSceneTest, ShowsTheLoginPageThenLogsInThroughIt) {
    open("tencent-login");
    auto result = desktop::ScriptRunner(webOptions())
                      .runText("idle 10\nshot tencent-login\ntap 46 228\nwait-for \"已登录\" 10\nidle 5\nshot done\n");
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.shots.size(), 2u);
    uitest::expectMatchesGolden(ui::readPNG(result.shots[0]), "social/tencent-login.png");
    ASSERT_EQ(platform.authorizePageLoads(), 1);
    // The scene shows the token the platform issued for the page's account.
    auto issued = platform.requests();
    ASSERT_GE(issued.size(), 2u);
    EXPECT_EQ(issued[1].path, "/cgi-bin/oauth2/authorize/ios/approve");
    EXPECT_TRUE(platform.isValid("at1x7Qe", "oid1F2"));
    auto done = desktop::ScriptRunner(webOptions()).runText("wait-for \"demo · 令牌 at1x7Q…\" 20\n");
    EXPECT_TRUE(done.ok) << done.message;
}

// The account typed after the one the page fills in, and a password, go with the form; the scene shows
// the account as typed.
TEST_F(LoginSceneTest, TheAccountTypedIntoThePageIsTheOneLoggedIn) {
    open("tencent-login");
    auto result = desktop::ScriptRunner(webOptions())
                      .runText(
                          "idle 10\ntap 180 148\ntype \"买家\"\ntap 128 188\ntype \"秘密\"\ntap 46 228\n"
                          "wait-for \"demo买家 · 令牌 at1x7Q…\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
    auto issued = platform.requests();
    ASSERT_GE(issued.size(), 2u);
    EXPECT_EQ(issued[1].path, "/cgi-bin/oauth2/authorize/ios/approve");
    EXPECT_EQ(issued[1].params.at("u"), "demo买家");
    EXPECT_EQ(issued[1].params.at("p"), "秘密");
}

}  // namespace

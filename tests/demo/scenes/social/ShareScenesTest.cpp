// The share scenes over both in-process platforms: their tour steps (logging in through the login
// page, the counter at 140 and past it) against the goldens, scripted shares from each screen through
// its login page to the toast, and the OAuth 1.0 login page from its request token to the access token.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/OAuthTokenHolder.h"
#include "core/ZSKeychainUtils_ZEP.h"
#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/social/ShareScenes.h"
#include "platform/ns/Activity.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/web/WebView.h"
#include "social/screens/TencentShareViewController.h"
#include "social/tencent/AutherizeViewController.h"
#include "social/tencent/TencentLoginViewController.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/social/screens/ShareFixture.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

bool microblogRequestPending() {
    auto work = ns::Activity::pending();
    return std::find(work.begin(), work.end(), "microblog requests pending") != work.end();
}

class ShareScenesTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        sina.start();
        tencent.start();
        sharetest::pointAt(environment, sina.baseURL(), tencent.baseURL());
        registerShareScreens();
        const auto app = sina.firstApp();
        const std::string callback = tencent.baseURL() + "/cb";
        registerShareScenes([app, callback] {
            return ShareSceneApps{app.key, app.secret, app.redirect, sharetest::kTencentKey, sharetest::kTencentSecret,
                                  callback};
        });
        desktop::pinTime(desktop::defaultPinnedTime());
    }
    void TearDown() override {
        SceneTest::TearDown();
        ZTAlertCenter::resetForTesting();
        ShareScreenFactory::resetForTesting();
        MySingleton::resetForTesting();
        ui::Application::resetForTesting();
        sina.stop();
        tencent.stop();
        environment.reset();
    }
    desktop::RunOptions sceneOptions() const { return options(); }
    desktop::RunResult run(const std::string& steps) {
        auto result = desktop::ScriptRunner(sceneOptions()).runText(steps);
        EXPECT_TRUE(result.ok) << result.message;
        return result;
    }
    /// The share screen, presented over the scene's stand-in page, has begun to close: the post's
    /// answer (which comes in real time) has been taken.
    bool shareScreenClosing() const {
        auto* nav = dynamic_cast<ui::NavigationController*>(window->rootViewController().get());
        if (!nav || nav->viewControllers().empty()) return false;
        auto* presented = nav->viewControllers().front()->presentedViewController();
        return !presented || presented->isBeingDismissed();
    }
    /// Runs the app's clock on until the toast shows (it comes once the screen has closed).
    static bool toastComes(const std::string& text) {
        for (int step = 0; step < 100; ++step) {
            for (const auto& e : ZTAlertCenter::defaultCenter()->alerts())
                if (e.text == text) return true;
            ns::Clock::advance(0.05);
            ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, true);
        }
        return false;
    }
    /// The share screen's navigation controller, presented over the scene's stand-in page.
    ui::ViewController* shareNavigation() const {
        auto* nav = dynamic_cast<ui::NavigationController*>(window->rootViewController().get());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return nav->viewControllers().front()->presentedViewController();
    }
    TencentShareViewController* tencentScreen() const {
        auto* nav = dynamic_cast<ui::NavigationController*>(shareNavigation());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return dynamic_cast<TencentShareViewController*>(nav->viewControllers().front().get());
    }
    /// The login page's navigation controller over the share screen, or null.
    ui::ViewController* loginPage() const {
        auto* share = shareNavigation();
        return share ? share->presentedViewController() : nullptr;
    }
    static bool isLoginPage(ui::ViewController* c) {
        auto* nav = dynamic_cast<ui::NavigationController*>(c);
        return nav && !nav->viewControllers().empty() &&
               dynamic_cast<AutherizeViewController*>(nav->viewControllers().front().get());
    }
    void expectGolden(const std::string& shot, const std::string& golden) {
        uitest::expectMatchesGolden(ui::readPNG((out / (shot + ".png")).string()), "social/" + golden + ".png");
    }

    fakes::SinaServer sina;
    fakes::TencentPlatform tencent{{sharetest::kTencentKey, sharetest::kTencentSecret, ""}};
    std::optional<apptest::TestEnvironment> environment;
};

TEST_F(ShareScenesTest, TheTourShowsBothShareScreensAtTheLimitAndPastIt) {
    for (const char* name : {"share-sina", "share-tencent"}) {
        SCOPED_TRACE(name);
        ZTAlertCenter::resetForTesting();
        open(name);
        auto result = run(ui::SceneRegistry::find(name)->tour);
        ASSERT_TRUE(result.ok);
        expectGolden(name, name);
        expectGolden(std::string(name) + "-over", std::string(name) + "-over");
        window.reset();
        ui::Window::resetForTesting();
    }
    EXPECT_TRUE(sina.posts().empty());
    EXPECT_TRUE(tencent.uploads().empty());
}

TEST_F(ShareScenesTest, EachScreenSharesThroughItsLoginPageToTheToast) {
    open("share-sina");
    // The demo account typed into the empty form.
    ASSERT_TRUE(run("idle 10\ntap 150 171\ntype \"demo@example.com\"\ntap 150 218\ntype \"demo123\"\ntap 46 251\n").ok);
    ASSERT_TRUE(sharetest::spinUntil(
        [&] { return sina.requestsTo("/oauth2/access_token").size() == 1 && !microblogRequestPending(); }));
    ASSERT_TRUE(run("idle 10\ntap 285 42\n").ok);
    ASSERT_TRUE(sharetest::spinUntil([&] { return shareScreenClosing(); }));
    ASSERT_TRUE(toastComes("分享成功!"));
    ASSERT_EQ(sina.posts().size(), 1u);
    EXPECT_EQ(sina.posts()[0].status, shareSceneText());

    window.reset();
    ui::Window::resetForTesting();
    ZTAlertCenter::resetForTesting();
    open("share-tencent");
    ASSERT_TRUE(run("idle 10\ntap 46 228\nidle 10\ntap 285 42\n").ok);
    ASSERT_TRUE(sharetest::spinUntil([&] { return shareScreenClosing(); }));
    ASSERT_TRUE(toastComes("分享成功!"));
    ASSERT_EQ(tencent.uploads().size(), 1u);
    EXPECT_EQ(tencent.requests().back().path, "/api/t/add_pic");
}

TEST_F(ShareScenesTest, TheOAuth1LoginPageTurnsItsRequestTokenIntoAnAccessToken) {
    open("oauth1-login");
    ASSERT_TRUE(run("idle 10\nshot oauth1-login\ntap 46 244\nwait-for \"已登录\" 10\n").ok);
    expectGolden("oauth1-login", "oauth1-login");
    auto* owner = OAuthTokenOwner::ofApplication();
    ASSERT_TRUE(owner && owner->tokenKey && owner->tokenSecret);
    EXPECT_EQ(ZSKeychainUtils_ZEP::getPasswordForUsername(
                  std::string("accessToken"), TencentLoginViewController::keychainServiceName(sharetest::kTencentKey),
                  nullptr),
              owner->tokenKey);
    EXPECT_TRUE(tencent.oauth1Refusals().empty());
}

// The reported run: 授权 with the password empty, then 更换账户; the new login page ends up whole.
TEST_F(ShareScenesTest, ChangingAccountAfterTheLoginBringsANewLoginPageUpWhole) {
    open("share-tencent");
    std::ifstream file(td::sourceDir() + "/tests/app/scripts/change-account.txt");
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    ASSERT_TRUE(run(text.str()).ok);
    expectGolden("change-account", "change-account");
    ASSERT_TRUE(isLoginPage(loginPage()));
    EXPECT_FALSE(loginPage()->isBeingPresented());
    EXPECT_EQ(loginPage()->view()->frame(), cg::makeRect(0, 0, 320, 480));
    // Its 取消 takes the tap where it is drawn.
    ui::View* hit = ui::Window::hitTestScreen({35, 42}, nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOfView(loginPage()->view().get()));
}

// 更换账户 while the first login page is still sliding away: a tap there is held (the page is drawn over
// the button), and the account change itself ends the slide and brings the new page up whole.
TEST_F(ShareScenesTest, ChangingAccountWhileTheLoginPageSlidesAwayEndsWhole) {
    open("share-tencent");
    ASSERT_TRUE(run("idle 10\ntap 46 228\n").ok);
    // The redirect comes in real time; the page's slide waits for the app's clock.
    ASSERT_TRUE(sharetest::spinUntil([&] { return loginPage() && loginPage()->isBeingDismissed(); }));
    auto first = std::static_pointer_cast<ui::ViewController>(loginPage()->shared_from_this());
    ui::Animator::advance(0.15);
    ui::SyntheticInput::tap({55, 214});  // 更换账户, under the page's picture
    ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, true);
    EXPECT_EQ(loginPage(), first.get());
    EXPECT_TRUE(first->isBeingDismissed());

    ASSERT_TRUE(tencentScreen());
    tencentScreen()->changeAccountAction();
    ASSERT_TRUE(isLoginPage(loginPage()));
    EXPECT_NE(loginPage(), first.get());
    EXPECT_EQ(first->view()->window(), nullptr);
    ASSERT_TRUE(run("idle 10\nwait 1\nshot change-account-cut\n").ok);
    expectGolden("change-account-cut", "change-account");
    EXPECT_FALSE(loginPage()->isBeingPresented());
    EXPECT_EQ(loginPage()->view()->frame(), cg::makeRect(0, 0, 320, 480));
    ui::View* hit = ui::Window::hitTestScreen({35, 42}, nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOfView(loginPage()->view().get()));
}

}  // namespace

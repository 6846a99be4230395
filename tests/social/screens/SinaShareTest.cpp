// The first microblog's share screen over the fake platform: logged out it opens the login page and
// posts nothing; logged in it posts the text with the token, closes, then toasts; failures, an
// expired login and logging out.
#include "ShareFixture.h"

namespace {

class SinaShareTest : public sharetest::ShareTest {
  protected:
    /// Logs in with the password grant, as the login page would, leaving the login in the keychain.
    void logIn() {
        struct Wait : WBEngineDelegate {
            bool done = false;
            void engineDidLogIn(WBEngine&) override { done = true; }
        };
        auto wait = std::make_shared<Wait>();
        auto engine = WBEngine::initWithAppKey(sinaApp.key, sinaApp.secret);
        engine->redirectURI = sinaApp.redirect;
        engine->delegate = wait;
        engine->logInUsingUserID("demo@example.com", "demo123");
        ASSERT_TRUE(sharetest::spinUntil([&] { return wait->done; }));
    }
    SinaShareViewController* open(const std::string& text = "来自测试的分享") {
        return present<SinaShareViewController>(ShareScreenFactory::Service::Sina, text);
    }
    bool showsLoginPage() {
        auto* nav = shareNavigation();
        return nav && dynamic_cast<SinaLoginViewController*>(nav->topViewController().get());
    }
};

TEST_F(SinaShareTest, LoggedOutItOpensTheLoginPageAndPostsNothing) {
    auto* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "新浪微博分享");
    EXPECT_EQ(screen->accountButton()->titleForState(ui::ControlStateNormal), "登出");
    EXPECT_TRUE(showsLoginPage()) << "the login page comes while the screen loads";
    screen->shareButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_TRUE(showsLoginPage());
    EXPECT_TRUE(sina.posts().empty());
    EXPECT_TRUE(sina.requestsTo("/2/statuses/update.json").empty());
}

TEST_F(SinaShareTest, LoggedInTheTextIsPostedWithTheTokenThenTheScreenClosesAndToasts) {
    logIn();
    auto* screen = open("第一条");
    ASSERT_TRUE(screen);
    EXPECT_FALSE(showsLoginPage());
    type(*screen, "，第二句");
    // Share fires as the finger lands.
    screen->shareButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    ASSERT_TRUE(closedWithToast("分享成功!"));
    auto posts = sina.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].status, "第一条，第二句");
    EXPECT_FALSE(posts[0].accessToken.empty());
}

// The share button fires as the finger lands: a second tap while the post is out (a double tap)
// posts the text once.
TEST_F(SinaShareTest, ASecondTapWhileThePostIsOutPostsNothingMore) {
    logIn();
    auto* screen = open("只发一次");
    ASSERT_TRUE(screen);
    screen->shareButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    screen->shareButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
    ASSERT_TRUE(closedWithToast("分享成功!"));
    sharetest::spinUntil([] { return false; }, 0.5);
    EXPECT_EQ(sina.posts().size(), 1u);
}

TEST_F(SinaShareTest, FailedPostsCloseWithTheFailureToast) {
    // Fault::None, last, stands for the service refusing the post with an error code.
    for (auto fault :
         {fakes::SinaServer::Fault::HTML502, fakes::SinaServer::Fault::NotJSON, fakes::SinaServer::Fault::Huge,
          fakes::SinaServer::Fault::Drop, fakes::SinaServer::Fault::None}) {
        SCOPED_TRACE(int(fault));
        ZTAlertCenter::resetForTesting();
        logIn();
        if (fault == fakes::SinaServer::Fault::None)
            sina.setAnswer("/2/statuses/update.json",
                           fakes::Response::json(R"({"error":"repeated","error_code":20019})", 400));
        sina.setFault("/2/statuses/update.json", fault);
        auto* screen = open();
        ASSERT_TRUE(screen);
        screen->sendShare();
        ASSERT_TRUE(closedWithToast("分享失败!"));
        EXPECT_FALSE(toasted("分享成功!"));
    }
}

TEST_F(SinaShareTest, AnExpiredLoginAsksToLogInAgainAndLogOutLogsOut) {
    logIn();
    auto* screen = open();
    ASSERT_TRUE(screen);
    ASSERT_FALSE(showsLoginPage());
    screen->engineAuthorizeExpired(*screen->weiBoEngine());
    EXPECT_TRUE(toasted("请重新登录!"));
    EXPECT_TRUE(showsLoginPage());
    shareNavigation()->popToRootViewControllerAnimated(false);

    logIn();
    screen->prepareSendShare();
    EXPECT_TRUE(screen->weiBoEngine()->isLoggedIn());
    screen->accountButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);  // "登出"
    EXPECT_FALSE(screen->weiBoEngine()->isLoggedIn());
    EXPECT_TRUE(showsLoginPage());
    auto fresh = WBEngine::initWithAppKey(sinaApp.key, sinaApp.secret);
    EXPECT_FALSE(fresh->isLoggedIn()) << "the stored login is gone";
}

}  // namespace

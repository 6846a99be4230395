// The second microblog's share screen over the fake platform: the login check once shown, logins that
// end either way, the post to "t/add_pic", success only for an answer with "ret" 0, a post refused
// for want of a login, and the system-account route whose callbacks come off the main thread.
#include "ShareFixture.h"
#include "platform/ns/Thread.h"
#include "social/tencent/AutherizeViewController.h"
#include "tests/social/tencent/TencentFixture.h"

namespace {

using Fault = fakes::TencentPlatform::Fault;

// Notes on which thread the client's answers came.
class ObservedTencentScreen : public TencentShareViewController {
  public:
    // Atomic because it is raised on whichever thread delivers the answer and read by the test on
    // the main thread.
    std::atomic<int> offMainAnswers{0};
    // Counts first and then hands the answer to the real screen, so the screen behaves as it would
    // without the observer.
    void didReceiveRawData(const ns::Ref<ns::Data>& data, int reqNo) override {
        if (!ns::Thread::isMainThread()) ++offMainAnswers;
        TencentShareViewController::didReceiveRawData(data, reqNo);
    }
};

// Each test saves a login before opening a screen, or grants a system account, because the screen
// makes its login check as it comes up. That check ends later on the run loop, so the tests spin
// until its result shows before they act on it.
class TencentShareTest : public sharetest::ShareTest {
  protected:
    /// A saved login the platform accepts (or, with valid false, one that expired and cannot be
    /// refreshed).
    void saveLogin(bool valid = true) {
        // The token is issued by the fake platform itself, so the access token and the openid
        // belong to a login it knows.
        auto t = tencent.issueToken();
        auto api = WeiboApi::initWithAppKey(sharetest::kTencentKey, sharetest::kTencentSecret,
                                            tencent.baseURL() + "/callback", 0, 1);
        api->weiboObj->accessToken = t.accessToken;
        api->weiboObj->openid = t.openid;
        // An empty refresh token leaves the client nothing to renew the login with. Together with
        // an expiry 60 seconds in the past this forces a new login, while the valid case has an
        // hour left.
        api->weiboObj->refreshToken = valid ? t.refreshToken : "";
        api->weiboObj->expires = std::time(nullptr) + (valid ? 3600.0 : -60.0);
        // This client goes out of scope here, so the login has to be in the cache for a screen
        // opened afterwards to find it.
        api->saveAuthToCache();
    }
    TencentShareViewController* open(const std::string& text = "腾讯分享测试") {
        auto* screen = present<TencentShareViewController>(ShareScreenFactory::Service::Tencent, text);
        return screen;
    }
    // The web login is presented over the screen's navigation controller inside a navigation
    // controller of its own, not pushed beside the screen. With nothing presented the first cast
    // gives null and the answer is false.
    bool showsWebLogin(TencentShareViewController& screen) {
        auto* nav = dynamic_cast<ui::NavigationController*>(screen.navigationController()->presentedViewController());
        return nav && dynamic_cast<AutherizeViewController*>(nav->topViewController().get());
    }
    // Taps share and waits until the platform has recorded an upload, which may be before the
    // screen has handled the answer. Uploads are not cleared here, so the wait means something
    // only for the first post of a test.
    bool share(TencentShareViewController& screen) {
        screen.shareButton()->sendActionsForControlEvents(ui::ControlEventTouchDown);
        return sharetest::spinUntil([&] { return !tencent.uploads().empty(); });
    }
};

TEST_F(TencentShareTest, AValidSavedLoginNeedsNoLoginPage) {
    saveLogin();
    auto* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "腾讯微博分享");
    ASSERT_TRUE(sharetest::spinUntil([&] { return screen->islogin(); }));
    EXPECT_FALSE(showsWebLogin(*screen));
}

TEST_F(TencentShareTest, AnInvalidSavedLoginOpensTheLoginPage) {
    saveLogin(false);
    auto* screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(sharetest::spinUntil([&] { return showsWebLogin(*screen); }));
    EXPECT_FALSE(screen->islogin());
}

TEST_F(TencentShareTest, ALoginThatEndsEitherWayEnablesTheButtonFromAnyThread) {
    saveLogin();
    auto* screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(sharetest::spinUntil([&] { return screen->islogin(); }));
    // The failure comes first because the screen starts logged in: islogin() then goes from true
    // to false and back to true, so both callbacks have a change to show.
    struct Case {
        bool finished;
        bool loggedIn;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finished);
        // Disabled by hand, so the enabling seen below can only come from the callback.
        screen->shareButton()->setEnabled(false);
        // The callback runs on a second thread and is joined at once. The main thread is blocked
        // meanwhile and cannot drain its queue, so a button still disabled after the join shows
        // that the change was queued and not made on the calling thread.
        std::thread([&] {
            if (c.finished)
                screen->DidAuthFinished(screen->wbapi()->getToken());
            else
                screen->DidAuthFailWithError(nullptr);
        }).join();
        EXPECT_FALSE(screen->shareButton()->isEnabled()) << "the effect waits for the main queue";
        ASSERT_TRUE(sharetest::spinUntil([&] { return screen->shareButton()->isEnabled(); }));
        EXPECT_EQ(screen->islogin(), c.loggedIn);
    }
    // Logged out, a tap starts the login instead of posting.
    screen->DidAuthFailWithError(nullptr);
    ASSERT_TRUE(sharetest::spinUntil([&] { return !screen->islogin(); }));
    screen->sendShare();
    EXPECT_FALSE(screen->shareButton()->isEnabled());
    EXPECT_TRUE(tencent.uploads().empty());
}

TEST_F(TencentShareTest, APostReachesAddPicWithTheTextAndTheLoginThenClosesAndToasts) {
    saveLogin();
    auto* screen = open("分享 & 文字");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(sharetest::spinUntil([&] { return screen->islogin(); }));
    // The share helper returns as soon as the upload is recorded, so the button is looked at
    // before closedWithToast spins on to the end of the post.
    ASSERT_TRUE(share(*screen));
    EXPECT_FALSE(screen->shareButton()->isEnabled()) << "disabled first";
    ASSERT_TRUE(closedWithToast("分享成功!"));
    auto upload = tencent.uploads().front();
    auto sent = tencent.requests().back();
    EXPECT_EQ(sent.path, "/api/t/add_pic");
    // The form fields are laid over the query parameters, so the checks hold whichever of the two
    // carries a value; a name in both takes the form's. The "&" in the text would split the
    // content if it were sent unescaped.
    std::map<std::string, std::string> fields = sent.params;
    for (const auto& [k, v] : upload.fields) fields[k] = v;
    EXPECT_EQ(fields["format"], "json");
    EXPECT_EQ(fields["content"], "分享 & 文字");
    EXPECT_EQ(fields["oauth_consumer_key"], sharetest::kTencentKey);
    EXPECT_FALSE(fields["access_token"].empty());
    EXPECT_FALSE(fields["openid"].empty());
    EXPECT_EQ(fields.count("pic"), 0u);
}

TEST_F(TencentShareTest, OnlyAnAnswerWithRetZeroCountsAsShared) {
    for (Fault fault : {Fault::RetNonZero, Fault::Html, Fault::WrongJsonTypes, Fault::Empty, Fault::Huge}) {
        SCOPED_TRACE(int(fault));
        ZTAlertCenter::resetForTesting();
        saveLogin();
        // The previous round's fault is cleared before the screen opens and the new one is set
        // only after the login check has passed, so it strikes the post and not the check.
        tencent.setFault(Fault::None);
        auto* screen = open();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(sharetest::spinUntil([&] { return screen->islogin(); }));
        tencent.setFault(fault);
        screen->sendShare();
        ASSERT_TRUE(closedWithToast("分享失败!"));
        EXPECT_FALSE(toasted("分享成功!"));
    }
}

TEST_F(TencentShareTest, APostRefusedForWantOfALoginLetsTheNextTapLogIn) {
    saveLogin();
    auto* screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(sharetest::spinUntil([&] { return screen->islogin(); }));
    // Puts the button in the state it has while a post is out; the callback must then both enable
    // it and drop the login, or the next tap could not start one.
    screen->shareButton()->setEnabled(false);
    screen->didNeedRelogin(nullptr, 7);
    ASSERT_TRUE(sharetest::spinUntil([&] { return screen->shareButton()->isEnabled(); }));
    EXPECT_FALSE(screen->islogin());
    EXPECT_TRUE(root->presentedViewController()) << "the screen stays";
}

TEST_F(TencentShareTest, TheSystemAccountRouteAnswersOffTheMainThread) {
    tctest::grantSystemAccount(tencent);

    // Built by hand instead of through open(), because the factory would not make the observing
    // subclass. The reference held here also lets the count be read after the screen has closed.
    auto screen = ui::makeViewController<ObservedTencentScreen>();
    screen->setPromptText("系统帐号分享");
    root->presentViewController(ui::NavigationController::withRootViewController(screen), false);
    screen->onExtend();
    ASSERT_TRUE(sharetest::spinUntil([&] { return screen->islogin(); }));
    screen->sendShare();
    ASSERT_TRUE(closedWithToast("分享成功!"));
    // Exactly one answer, and it came off the main thread, yet the toast and the closing still
    // happened.
    EXPECT_EQ(screen->offMainAnswers.load(), 1);
}

}  // namespace

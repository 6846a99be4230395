// The client's decisions: which way a login goes, refreshing, checking, numbering and refusing calls,
// failures in transport, and the nested wait of the system-account login.
#include <gtest/gtest.h>

#include "PeerFixture.h"
#include "platform/ns/Timer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/SystemFacts.h"
#include "social/tencent/AutherizeViewController.h"

namespace {

using G = fakes::TencentWeiboPeer::Generation;
using F = fakes::TencentPlatform::Fault;
using tctest::spinUntil;

// Fixture whose tests share one root controller for showing login screens. The helpers change
// state outside the client (system facts, account store), so a test sets them before it starts a
// login.
class ClientTest : public tctest::PeerTest {
  protected:
    // The system version is set for the whole process, so it is put back here. Otherwise a test
    // that ran as "6.1" would leave the next one without the system-account route.
    void TearDown() override {
        ui::resetSystemFactsForTesting();
        PeerTest::TearDown();
    }
    void setSystemVersion(const std::string& version) {
        // This is a copy taken before the reset, so the facts other than the version carry over
        // unchanged.
        auto facts = ui::systemFacts();
        facts.systemVersion = version;
        ui::resetSystemFactsForTesting();
        ui::setSystemFacts(facts);
    }
    // Only Granted needs an account to exist; the other modes just change how the store answers.
    // The current configuration is the base, but delay and twice are overwritten on each call, so
    // leaving them out turns both off again.
    void setAccounts(accounts::AccountStore::Mode mode, double delay = 0, bool twice = false) {
        if (mode == accounts::AccountStore::Mode::Granted) grantAccount();
        auto c = accounts::AccountStore::configuration();
        c.mode = mode;
        c.delaySeconds = delay;
        c.answerTwice = twice;
        accounts::AccountStore::configure(c);
    }
    // Looks for the web login at the top of a presented navigation controller. With nothing
    // presented the cast gets null and the result is false.
    bool webLoginShown() const {
        auto nav = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
        return nav && std::dynamic_pointer_cast<AutherizeViewController>(nav->topViewController());
    }

    // Must stay declared before root: members are initialised in this order, and root is read out
    // of shown.
    tctest::ShownRoot shown;
    ns::Ref<ui::ViewController> root = shown.root;
};

// Runs each row with a new client but the same root controller, account store and app
// registration. That is why the end of the loop body undoes what the row left behind.
TEST_F(ClientTest, LoginRouteTable) {
    using M = accounts::AccountStore::Mode;
    struct Case {
        int authMode;
        // No value means the app is not installed, which the trace prints as -1.
        std::optional<G> peer;
        const char* version;
        M account;
        int realAuthMode;    // 0: nothing started
        const char* events;  // heard by the login delegate at once
        // As the rows show, 0 means the system account was not asked, 1 that it gave a login, and
        // 2 that it refused.
        int systemSSO;
    };
    // With everything allowed, the app is tried first, then the system account, then the web page.
    // The third row has no app and a granted account, so it ends at 2; the fourth has no account
    // either and falls through to 4.
    const Case cases[] = {
        {0, G::V2, "8.1", M::Granted, 1, "", 0},
        {0, G::V1, "8.1", M::Granted, 1, "", 0},
        {0, std::nullopt, "8.1", M::Granted, 2, "finished", 1},
        {0, std::nullopt, "8.1", M::NoAccount, 4, "", 2},
        {0, std::nullopt, "8.1", M::Denied, 4, "", 2},
        {0, std::nullopt, "6.1", M::Granted, 4, "", 0},    // too old for the system account
        {2, std::nullopt, "8.1", M::NoAccount, 2, "", 2},  // refused: marked, nothing more
        {6, G::V2, "8.1", M::Granted, 2, "finished", 1},   // the app is not allowed
        {4, G::V2, "8.1", M::Granted, 4, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.authMode) + " " + c.version + " " + std::to_string(c.peer ? int(*c.peer) : -1));
        setSystemVersion(c.version);
        setAccounts(c.account);
        // The app takes the request but never answers. The login stays pending, so the row sees
        // only which route was chosen.
        if (c.peer) install(*c.peer).setReply(fakes::TencentWeiboPeer::Reply::None);
        auto api = makeApi(c.authMode);
        auto auth = std::make_shared<tctest::AuthRecorder>();
        api->loginWithDelegate(auth, root);
        EXPECT_EQ(api->weiboObj->realAuthMode, c.realAuthMode);
        // Mode 0 is stored as 7, which is 1 + 2 + 4: app, system account and web page together.
        // Mode 6 is 2 + 4, so that row skips the app although it is installed.
        EXPECT_EQ(api->weiboObj->authMode, c.authMode == 0 ? 7 : c.authMode);
        EXPECT_EQ(api->weiboObj->systemSSOUsable, c.systemSSO);
        std::string heard;
        // Events are joined without a separator, so one heard twice would read "finishedfinished"
        // and fail the row.
        for (const auto& e : auth->events) heard += e;
        EXPECT_EQ(heard, c.events);
        EXPECT_EQ(webLoginShown(), c.realAuthMode == 4);
        // The app must see exactly one request when its route is taken and none otherwise, even in
        // the rows where it is installed but not allowed.
        EXPECT_EQ(peer ? peer->seen().size() : 0u, c.realAuthMode == 1 ? 1u : 0u);
        // A login from the system account counts at once as a valid local login, and a new object
        // read from the cache carries the mark too.
        if (c.systemSSO == 1) {
            EXPECT_TRUE(api->checkAuthLocal());
            EXPECT_EQ(WeiboApi::initWeiboApiObjFromCache(tctest::kAppKey)->systemSSOUsable, 1);
        }
        if (root->presentedViewController()) {
            // Dismissed once shown: a presentation cut short in its slide is not what this table is about.
            spinUntil(
                [&] { return root->presentedViewController()->appearanceState() == ui::AppearanceState::Appeared; }, 2);
            root->dismissViewControllerAnimated(false);
            // The next row presents on the same root, and webLoginShown() would take a leftover
            // controller for that row's own.
            spinUntil([&] { return !root->presentedViewController(); }, 2);
        }
        if (peer) {
            // A later row without a peer must find neither the URL handler nor the named
            // pasteboard. The peer is released last because its scheme is still needed here.
            app->unregisterURLHandler(peer->scheme());
            ui::Pasteboard::removePasteboardWithName(fakes::TencentWeiboPeer::pasteboardName());
            peer.reset();
        }
        // Drops the login and its cached copy, so a row that was granted one does not hand it on
        // to the next.
        api->cancelAuth();
    }
}

// The app answers with error 4, which the client maps to -4. From then on this client passes the
// app over although it is still installed: the second login goes to the web page and the app has
// still seen one request.
TEST_F(ClientTest, AppErrorMinusFourTurnsTheAppLoginOff) {
    // Without an account the system route is closed as well, so the second login can only end at
    // 4.
    setAccounts(accounts::AccountStore::Mode::NoAccount);
    install(G::V2).setReply(fakes::TencentWeiboPeer::Reply::ErrorNumber, 4);
    auto api = makeApi();
    appDelegate->api = api;
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, root);
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(auth->last(), "failed 100 206");
    EXPECT_TRUE(logContains("login failed , errcode = -4"));
    api->loginWithDelegate(auth, root);
    EXPECT_EQ(api->weiboObj->realAuthMode, 4);
    EXPECT_EQ(peer->seen().size(), 1u);
    EXPECT_TRUE(webLoginShown());
}

TEST_F(ClientTest, SavedLoginIsUsedAndAnExpiredOneIsRefreshed) {
    auto api = makeApi();
    auto t = logIn(*api);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    // A login that is still valid is reported before the call returns, and no request is sent.
    api->loginWithDelegate(auth, root);
    EXPECT_EQ(auth->last(), "finished");
    EXPECT_TRUE(platform.requests().empty());

    // Expired with a refresh token: a refresh, not a new login. The first request of the process is 0
    // and, before any check, its reply counts as a refresh reply.
    api->weiboObj->expires = 1;
    api->loginWithDelegate(auth, root);
    EXPECT_FALSE(webLoginShown());
    ASSERT_TRUE(spinUntil([&] { return auth->count() == 2; }));
    EXPECT_EQ(auth->last(), "finished");
    ASSERT_EQ(platform.requests().size(), 1u);
    EXPECT_EQ(platform.requests()[0].query,
              "refresh_token=" + t.refreshToken + "&grant_type=refresh_token&client_id=" + tctest::kAppKey);
    EXPECT_TRUE(api->reqDic.empty()) << "the finished refresh is let go";
    EXPECT_NE(api->weiboObj->accessToken, t.accessToken);
    // The new token must be one the platform accepts for this openid, not merely a different
    // string.
    EXPECT_TRUE(platform.isValid(api->weiboObj->accessToken, api->weiboObj->openid));
    EXPECT_TRUE(api->checkAuthLocal());
}

// Two kinds of failure are kept apart. A reply that arrives but holds no login reports "failed
// nil" and clears the refresh token; a transport error reports its code and leaves the token
// alone.
TEST_F(ClientTest, RefreshAnswers) {
    useShortTimeOuts();
    struct Case {
        F fault;
        bool badToken;
        const char* heard;
        bool keepsRefreshToken;
    };
    const Case cases[] = {
        {F::None, true, "failed nil", false},  // "errorCode=..."
        {F::Empty, false, "failed nil", false},
        {F::Html, false, "failed nil", false},
        {F::PiecesWithoutEquals, false, "failed nil", false},
        {F::NotFound, false, "failed nil", false},
        // Failures in transport answer too, and keep the refresh token for the next try.
        {F::Dropped, false, "failed -1005", true},
        {F::Slow, false, "failed -1001", true},
        {F::Huge, false, "failed -1103", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        platform.setFault(c.fault);
        auto api = makeApi();
        logIn(*api);
        // An expired login that still has its refresh token makes loginWithDelegate() refresh
        // instead of starting a new login.
        api->weiboObj->expires = 0;
        if (c.badToken) api->weiboObj->refreshToken = "unknown";
        std::string before = api->weiboObj->refreshToken;
        auto auth = std::make_shared<tctest::AuthRecorder>();
        api->loginWithDelegate(auth, root);
        ASSERT_TRUE(spinUntil([&] { return auth->count() == 1; }, 5));
        // Only the start of the event is compared, so "failed -1005" matches whatever text follows
        // the code.
        EXPECT_EQ(auth->last().substr(0, std::string(c.heard).size()), c.heard);
        EXPECT_EQ(api->weiboObj->refreshToken, c.keepsRefreshToken ? before : "");
        EXPECT_FALSE(api->checkAuthLocal());
        api->cancelAuth();
    }
    // No refresh token at all: 101 / "204", no request.
    auto api = makeApi();
    auto auth = std::make_shared<tctest::AuthRecorder>();
    // Forgets the requests of the rows above, so the emptiness check below speaks for this one
    // call.
    platform.server().clearRequests();
    EXPECT_EQ(api->refreshAuthWithAppKey(tctest::kAppKey, "", auth), -1);
    EXPECT_EQ(auth->last(), "failed 101 204");
    EXPECT_TRUE(platform.requests().empty());
}

TEST_F(ClientTest, ExpiryThatIsNotANumberCountsAsExpired) {
    auto api = makeApi();
    // The save succeeds because the fields are present; only the later check treats "soon" as
    // expired.
    EXPECT_TRUE(api->saveAuth("access_token=T&expires_in=soon&openid=O"));
    EXPECT_FALSE(api->checkAuthLocal());
    // An errorCode wins over an access token in the same reply.
    EXPECT_FALSE(api->saveAuth("errorCode=3&access_token=T"));
    EXPECT_FALSE(api->saveAuth(""));
    EXPECT_FALSE(api->saveAuth("<html><body>busy</body></html>"));
    EXPECT_FALSE(api->saveAuth("access_token=T&expires_in=60", true));  // the web login needs an openid
    EXPECT_TRUE(api->saveAuth("access_token=T&expires_in=60&openid=O", true));
    EXPECT_TRUE(api->checkAuthLocal());
}

TEST_F(ClientTest, CallsWhileLoggedOutAreRefusedAndNothingIsSent) {
    auto api = makeApi();
    auto delegate = std::make_shared<tctest::RequestRecorder>();
    EXPECT_EQ(api->requestWithParams(nullptr, "t/add", "POST", delegate), -1);
    ASSERT_EQ(delegate->all(), std::vector<std::string>{"relogin 0"});
    // The lines below index the first error, so the test has to stop here if none was recorded.
    ASSERT_FALSE(delegate->errors.empty());
    EXPECT_EQ(delegate->errors[0]->code(), 100);
    EXPECT_EQ(ns::stringValue((*delegate->errors[0]->userInfo())["errcode"]), "203:auth invalid,please login again");
    EXPECT_TRUE(platform.requests().empty());
    EXPECT_TRUE(api->reqDic.empty());
    EXPECT_EQ(WeiboApi::getReqNo(), 0);  // no number was taken
}

TEST_F(ClientTest, ValidityChecks) {
    struct Case {
        int mode;
        bool loggedIn;
        bool revoked;
        F fault;
        const char* heard;
    };
    const Case cases[] = {
        {1, true, false, F::None, "check 1 No suggestion. Token is valid now!"},
        {1, true, true, F::None, "check 0 relogin please"},
        {1, true, false, F::Empty, "check 0 relogin please"},
        {1, true, false, F::RetNonZero, "check 0 relogin please"},
        {1, true, false, F::Dropped, "check 0 relogin please"},  // a transport failure answers too
        {1, true, false, F::WrongJsonTypes, "check 1 No suggestion. Token is valid now!"},  // only "ret":3 fails
        {0, true, false, F::None, "check 1 No suggestion"},
        {1, false, false, F::None, "check 0 relogin please"},
        {5, true, false, F::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        platform.setFault(c.fault);
        auto api = makeApi();
        if (c.loggedIn) logIn(*api);
        // Revoking after the login leaves the client's own copy looking valid. Only by asking the
        // platform can the check find out that the token is dead.
        if (c.revoked) platform.revokeAll();
        auto auth = std::make_shared<tctest::AuthRecorder>();
        api->checkAuthValid(c.mode, auth);
        // An empty expectation means no answer is due, so there is nothing to wait for and last()
        // is read straight after the call.
        if (*c.heard) {
            ASSERT_TRUE(spinUntil([&] { return auth->count() == 1; }, 5));
        }
        EXPECT_EQ(auth->last(), c.heard);
    }
}

TEST_F(ClientTest, SystemAccountWaitRunsTimersAndHearsOneAnswer) {
    grantAccount();
    auto c = accounts::AccountStore::configuration();
    // The account answers after 0.2 s and the timer is due after 0.01 s. Since fired is read right
    // after the login call returns, it can be 1 only if the run loop turned inside that call.
    c.delaySeconds = 0.2;
    c.answerTwice = true;
    accounts::AccountStore::configure(c);
    int fired = 0;
    auto timer = ns::Timer::timerWithTimeInterval(0.01, false, [&](ns::Timer&) { ++fired; });
    ns::RunLoop::main()->addTimer(timer, ns::kDefaultRunLoopMode);
    auto api = makeApi(2);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, root);
    EXPECT_EQ(fired, 1);  // the timer ran inside the wait
    // The whole list is compared, so the store's second answer must not produce a second
    // "finished".
    EXPECT_EQ(auth->events, std::vector<std::string>{"finished"});
    EXPECT_EQ(api->weiboObj->realAuthMode, 2);

    // An answer that comes before the wait starts is not lost, and the next run is not cut short.
    c.delaySeconds = 0;
    c.answerTwice = false;
    accounts::AccountStore::configure(c);
    for (int i = 0; i < 20; ++i) {
        auto again = makeApi(2);
        // A saved valid login would finish without asking the account, so every trace of one is
        // cleared before each run.
        again->weiboObj->systemSSOUsable = 0;
        again->weiboObj->expires = 0;
        auto heard = std::make_shared<tctest::AuthRecorder>();
        again->cancelAuth();
        again->loginWithDelegate(heard, root);
        ASSERT_EQ(heard->last(), "finished");
        bool done = false;
        // After the nested wait the main loop must still serve a delayed block, here due after
        // 0.02 s.
        ns::RunLoop::main()->performAfterDelay([&] { done = true; }, 0.02);
        EXPECT_TRUE(spinUntil([&] { return done; }, 2));
    }

    // Calls then travel through the account.
    auto delegate = std::make_shared<tctest::RequestRecorder>();
    int n = api->requestWithParams(nullptr, "user/info", "GET", delegate);
    ASSERT_TRUE(spinUntil([&] { return delegate->count() == 1; }));
    // The expected text is built from the returned number, which ties the answer to this request.
    EXPECT_EQ(delegate->all()[0], "data " + std::to_string(n));
}

}  // namespace

// A second check sent while the first is still out (here: by this client and by another screen's) must not
// turn the first reply into a refresh reply: that would clear the refresh token and report a failed login.
TEST_F(ClientTest, ChecksInFlightTogetherAreAllAnsweredAsChecks) {
    auto api = makeApi();
    auto other = makeApi();
    logIn(*api);
    logIn(*other);
    std::string refreshToken = api->weiboObj->refreshToken;
    auto auth = std::make_shared<tctest::AuthRecorder>();
    auto otherAuth = std::make_shared<tctest::AuthRecorder>();
    api->checkAuthValid(1, auth);
    api->checkAuthValid(1, auth);
    other->checkAuthValid(1, otherAuth);
    // All three answers are awaited before anything is judged, as one reply taken for a refresh
    // could spoil the state after the others had passed.
    ASSERT_TRUE(spinUntil([&] { return auth->count() == 2 && otherAuth->count() == 1; }, 10));
    EXPECT_EQ(auth->events, (std::vector<std::string>{"check 1 No suggestion. Token is valid now!",
                                                      "check 1 No suggestion. Token is valid now!"}));
    EXPECT_EQ(otherAuth->last(), "check 1 No suggestion. Token is valid now!");
    EXPECT_EQ(api->weiboObj->refreshToken, refreshToken);
}

// Logging out while a refresh is out: its answer must not log the user back in nor put the login back
// into the keychain; the login delegate still hears that no login came of it.
TEST_F(ClientTest, LoggingOutDropsTheAnswerOfARefreshStillOut) {
    auto api = makeApi();
    logIn(*api);
    api->weiboObj->expires = 0;
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, root);
    // The main loop has not run since the refresh was sent, so its answer can only arrive after
    // the logout.
    api->cancelAuth();
    ASSERT_TRUE(spinUntil([&] { return auth->count() == 1; }, 10));
    EXPECT_EQ(auth->last(), "failed nil");
    EXPECT_FALSE(api->checkAuthLocal());
    EXPECT_TRUE(api->weiboObj->accessToken.empty());
    // The cache is checked apart from the object in memory, since a late save could refill either
    // one.
    EXPECT_FALSE(WeiboApi::initWeiboApiObjFromCache(tctest::kAppKey));
}

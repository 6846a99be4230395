/*
 * Drives the login page through its embedded web view against the fake platform, from the engine
 * pushing the page to the code being exchanged for a token. The engine's delegate log shows how
 * each login ended, and the server's request list shows whether an exchange was tried at all. Page
 * loads and answers arrive on the main run loop, so the tests spin it before checking. The share
 * screen has to be on its navigation controller before the engine logs in, since that is where the
 * page is pushed.
 */
#include <gtest/gtest.h>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "social/sina/NSString+WBEncode.h"
#include "social/sina/SinaLoginViewController.h"
#include "tests/social/sina/SinaFixture.h"
#include "tests/support/URLCacheContents.h"

namespace {

using sinatest::SinaTest;

// A share screen stand-in: a navigation controller presented over the window's root, whose own
// root the engine pushes the login page onto.
class SinaLoginPage : public SinaTest {
  protected:
    // The base set-up comes first because it starts the server and fills in the app that
    // makeEngine reads.
    void SetUp() override {
        SinaTest::SetUp();
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        base = ui::makeViewController<ui::ViewController>();
        window->setRootViewController(base);
        window->makeKeyAndVisible();
        share = ui::makeViewController<ui::ViewController>();
        nav = ui::NavigationController::withRootViewController(share);
        base->presentViewController(nav, false);
        engine = makeEngine();
        engine->rootViewController = share;
    }
    // The engine and the window are let go while the server still runs; the base tear-down stops
    // it last.
    void TearDown() override {
        engine.reset();
        window.reset();
        ui::Window::resetForTesting();
        SinaTest::TearDown();
    }

    /// The login page on top, once its page has loaded (false on a time-out or another top).
    SinaLoginViewController* page() { return dynamic_cast<SinaLoginViewController*>(nav->topViewController().get()); }
    // Also true once the login page is gone, because a finished login pops it while the test
    // waits. A failed load counts as settled too, so tests that need the page check page()
    // afterwards.
    bool pageSettled() {
        return ns::RunLoop::main()->runUntil(
            [&] { return !page() || (page()->webView() && !page()->webView()->isLoading()); }, 10);
    }
    /// Opens the page and waits for the authorise page.
    void open() {
        // The push happens inside logIn(), so the page can be checked before the run loop turns.
        // The load that follows needs the loop.
        engine->logIn();
        ASSERT_TRUE(page()) << "pushed at once";
        ASSERT_TRUE(pageSettled());
    }
    // The login page must be on top with its form loaded, since page() is used without a check. A
    // failed assertion here leaves only this helper and the calling test carries on.
    void submit(const std::string& user, const std::string& password) {
        auto* web = page()->webView();
        ASSERT_TRUE(web->fillField("userId", user));
        ASSERT_TRUE(web->fillField("passwd", password));
        ASSERT_TRUE(web->submitFormAtIndex(0));
    }

    // The window's root is base, which presents nav; nav holds share with the login page above it.
    // Popping the page therefore leads back to share, and dismissing from base removes the whole
    // stack.
    ns::Ref<ui::Window> window;
    ns::Ref<ui::ViewController> base, share;
    ns::Ref<ui::NavigationController> nav;
    ns::Ref<WBEngine> engine;
};

TEST_F(SinaLoginPage, ThePageAsPlaced) {
    engine->redirectURI.clear();
    engine->logIn();
    auto* p = page();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title(), "新浪用户登录");
    EXPECT_TRUE(p->navigationItem()->hidesBackButton());
    auto item = p->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item && item->customView());
    auto* button = dynamic_cast<ui::Button*>(item->customView().get());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), "取消");
    EXPECT_TRUE(button->backgroundImageForState(ui::ControlStateNormal)) << "the shareback-button picture";
    EXPECT_EQ(item->customView()->frame().size.width, 60);
    EXPECT_EQ(item->customView()->frame().size.height, 30);
    // The web view is 416 high, the window's 480 less 44 and 20, and the indicator sits midway
    // across the 320 width.
    EXPECT_EQ(p->webView()->frame(), cg::makeRect(0, 0, 320, 480 - 44 - 20));
    EXPECT_EQ(p->indicatorView()->center(), (cg::Point{160, 200}));
    EXPECT_TRUE(p->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(p->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(p->urlString(), server.baseURL() + "/oauth2/authorize?client_id=" + app.key +
                                  "&response_type=code&redirect_uri=http%3A%2F%2F&display=mobile")
        << "an empty redirect address goes as \"http://\"";
}

TEST_F(SinaLoginPage, ApprovingExchangesTheCodeAndPopsThePage) {
    struct Case {
        const char* name;
        std::function<void(fakes::SinaServer&)> set;
        bool form;
    };
    // The settings are made on one server and are not undone between rounds, so the last round
    // also has parameters after the code.
    const Case cases[] = {
        {"the form", [](fakes::SinaServer&) {}, true},
        {"parameters after the code", [](fakes::SinaServer& s) { s.setParamsAfterCode(true); }, true},
        {"approved at once", [](fakes::SinaServer& s) { s.setApproveAtOnce(true); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(server);
        // Each round leaves the engine logged in, so it is logged out before the next. The log is
        // cleared after that and not before, because logging out can write an event of its own,
        // which waitForEvents(1) would take for the login.
        engine->logOut();
        log->events.clear();
        open();
        // When the platform approves at once no form appears; the redirect comes straight from the
        // first load, and the page may be gone before open() returns.
        if (c.form) submit("demo@example.com", "demo123");
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_EQ(log->joined(), "didLogIn");
        EXPECT_EQ(nav->topViewController(), share) << "popped";
        // Requests and codes pile up over the rounds, so the last of each belongs to this one. The
        // body is compared whole, which fixes the order of its fields and the escaping of the
        // redirect address.
        auto sent = server.requestsTo("/oauth2/access_token");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().body, "client_id=" + app.key + "&client_secret=" + app.secret +
                                        "&grant_type=authorization_code&redirect_uri=" +
                                        URLEncodedString(app.redirect) + "&code=" + server.issuedCodes().back());
        EXPECT_TRUE(engine->isLoggedIn());
        // The page's address (the app key) and the redirect's (the code) never reach the disk cache.
        EXPECT_EQ(td::urlCacheFilesHolding(app.key), std::vector<std::string>{});
        EXPECT_EQ(td::urlCacheFilesHolding(server.issuedCodes().back()), std::vector<std::string>{});
    }
}

TEST_F(SinaLoginPage, CancellingDismissesTheShareScreenAndExchangesNothing) {
    open();
    ASSERT_TRUE(page()->webView()->followLinkWithText("取消"));
    // Cancelling takes away the presented navigation controller and the share screen with it,
    // where a finished login only pops the login page.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return !base->presentedViewController(); }, 10));
    EXPECT_TRUE(log->events.empty());
    EXPECT_TRUE(server.requestsTo("/oauth2/access_token").empty());
}

TEST_F(SinaLoginPage, AddressesWithoutACodeLoadWithoutACall) {
    open();
    submit("demo@example.com", "wrong");
    ASSERT_TRUE(pageSettled());
    EXPECT_TRUE(page()) << "a wrong password shows the form again";

    // Turned on only now, so the wrong password above meets the plain form and the right one below
    // is led to the verification page.
    server.setVerifyCodeStep(true);
    submit("demo@example.com", "demo123");
    ASSERT_TRUE(pageSettled());
    ASSERT_TRUE(page()) << "the verification page's \"verifycode=\" is not a code";
    EXPECT_TRUE(log->events.empty());
    EXPECT_TRUE(server.requestsTo("/oauth2/access_token").empty());

    // Following the link completes the same login, which shows that the page was still working
    // after two loads that carried no code.
    ASSERT_TRUE(page()->webView()->followLinkWithText("继续"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(log->joined(), "didLogIn");
}

TEST_F(SinaLoginPage, AnotherErrorCodeFailsAtTheExchange) {
    open();
    // Loads the redirect address directly, as if the platform had sent the browser there. The
    // 21327 is taken as if it were a code and goes to the exchange, which refuses it; the page is
    // popped and the failure reaches the delegate.
    page()->webView()->loadRequest(
        ns::URLRequest::requestWithURL(ns::URL::withString(app.redirect + "?error=server&error_code=21327")));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_EQ(log->joined(), "didFailToLogIn");
    ASSERT_TRUE(log->error);
    EXPECT_EQ(log->error->code(), 100);
    EXPECT_EQ(nav->topViewController(), share);
    EXPECT_FALSE(engine->isLoggedIn());
}

TEST_F(SinaLoginPage, ARedirectLoopEndsTheLoadAndExchangesNothing) {
    server.setRedirectLoop(true);
    // The helper asserts that the page settles, so a loop followed without end would fail here on
    // the time-out. The request count below then bounds how often it was followed.
    open();
    EXPECT_TRUE(page()) << "the page stays, its load failed";
    EXPECT_TRUE(log->events.empty());
    EXPECT_TRUE(server.requestsTo("/oauth2/access_token").empty());
    EXPECT_LE(server.requestsTo("/oauth2/authorize").size(), 17u);
}

TEST_F(SinaLoginPage, DestroyingTheEngineLeavesThePageHarmless) {
    open();
    // The navigation controller still holds the page, which now outlives the engine it would
    // report to.
    engine.reset();
    submit("demo@example.com", "demo123");
    // Waiting for an issued code proves that the platform approved the login, so the empty log and
    // the missing exchange below are not just checked too early.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return !server.issuedCodes().empty(); }, 10));
    ASSERT_TRUE(pageSettled());
    EXPECT_TRUE(log->events.empty());
    EXPECT_TRUE(server.requestsTo("/oauth2/access_token").empty());
}

}  // namespace

// The web login screen against the fake open platform: the redirect's fragment handed over whole,
// cancelling, a failed load, turning the device, and the client's handling of what the screen reports.
#include <gtest/gtest.h>

#include "TencentFixture.h"
#include "platform/ns/Coercion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "social/tencent/AutherizeViewController.h"
#include "social/tencent/TCCommon.h"
#include "tests/support/URLCacheContents.h"

namespace {

using tctest::spinUntil;

// Stands in for the client as the screen's delegate and stores fragments and errors apart. The
// count adds both, so a test that waits for one report also wakes up on the wrong kind and then
// fails on the details instead of timing out.
struct ScreenRecorder : AutherizeDelegate {
    std::vector<std::string> fragments;
    std::vector<ns::Ref<ns::Error>> errors;
    void authorizeDidSucceedWithAccessToken(AutherizeViewController&, const std::string& f) override {
        fragments.push_back(f);
    }
    void authorizeDidFailuredWithError(AutherizeViewController&, const ns::Ref<ns::Error>& e) override {
        errors.push_back(e);
    }
    std::size_t count() const { return fragments.size() + errors.size(); }
};

// Adds a visible window to the fake platform, so that the login screen can really be presented,
// loaded and dismissed. Tests either let the client present the screen or present one themselves
// with a recorder as its delegate, and both ways are then awaited through the same helper.
class WebLoginTest : public tctest::TencentTest {
  protected:
    /// The screen the client presented, once its page has loaded (or failed).
    ns::Ref<AutherizeViewController> shownScreen(int loads = 1) {
        ns::Ref<AutherizeViewController> screen;
        // Looks the screen up anew on each turn, since it appears only once the presentation has
        // begun. The page count tells a finished reload from the old page still standing: after
        // one turn of the device, 2 loads are required.
        spinUntil([&] {
            auto nav = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
            screen = nav ? std::dynamic_pointer_cast<AutherizeViewController>(nav->topViewController()) : nullptr;
            return screen && screen->webView() && !screen->webView()->isLoading() &&
                   platform.authorizePageLoads() >= loads;
        });
        return screen;
    }
    /// Presents a bare screen on the root with a recording delegate.
    ns::Ref<AutherizeViewController> present(const std::string& url, const std::shared_ptr<ScreenRecorder>& recorder) {
        auto screen = ui::makeViewController<AutherizeViewController>();
        // The address and the delegate are set before presenting, because nothing later tells the
        // screen to start its page.
        screen->requestURLString = url;
        screen->delegate = recorder;
        root->presentViewController(ui::NavigationController::withRootViewController(screen), true);
        return screen;
    }

    tctest::ShownRoot shown;
    // Copied from the member above, so it has to be declared after it: members are initialised in
    // the order of their declaration.
    ns::Ref<ui::ViewController> root = shown.root;
};

TEST_F(WebLoginTest, ApprovingLogsInWithTheWholeFragment) {
    auto api = makeApi(4);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, root);
    auto screen = shownScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationItem()->title(), "授权");
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem()->title(), "取消");
    // The page is the first thing asked of the platform. Its query must carry the callback
    // escaped, or the "://" and slashes of that address would stand bare inside the parameter.
    auto page = platform.requests().at(0);
    EXPECT_EQ(page.query, std::string("client_id=") + tctest::kAppKey + "&response_type=token&redirect_uri=" +
                              TCCommon::URLEncodedString(callback) + "&appfrom=iossdkv3&htmlVersion=1");
    EXPECT_EQ(screen->webView()->frame().size.width, 320);
    EXPECT_EQ(screen->webView()->frame().size.height, 480);

    ASSERT_TRUE(screen->webView()->fillField("u", "alice"));
    // Submitting makes the platform redirect to the callback. The screen catches that address,
    // hands its fragment to the client, and the client fills in its login and tells the recorder.
    ASSERT_TRUE(screen->webView()->submitFormAtIndex(0));
    ASSERT_TRUE(spinUntil([&] { return auth->count() == 1; }));
    EXPECT_EQ(auth->last(), "finished");
    // The screen has already been dismissed when the login is reported, so a delegate may present
    // something of its own at once.
    EXPECT_FALSE(root->presentedViewController());
    ASSERT_TRUE(screen->returnCode);
    // The fragment is checked at its first field and again at the nick, to show that it was handed
    // over uncut.
    EXPECT_EQ(screen->returnCode->rfind("access_token=", 0), 0u);
    EXPECT_NE(screen->returnCode->find("&nick=alice.nick"), std::string::npos);
    EXPECT_EQ(api->weiboObj->userName, "alice");
    EXPECT_TRUE(platform.isValid(api->weiboObj->accessToken, api->weiboObj->openid));
    EXPECT_TRUE(api->checkAuthLocal());
    EXPECT_EQ(api->weiboObj->realAuthMode, 4);
    // Neither the page (the app key) nor the form's answer (the token) went to the disk cache.
    EXPECT_EQ(td::urlCacheFilesHolding(tctest::kAppKey), std::vector<std::string>{});
    EXPECT_EQ(td::urlCacheFilesHolding(api->weiboObj->accessToken), std::vector<std::string>{});

    // The login is then used for calls.
    auto delegate = std::make_shared<tctest::RequestRecorder>();
    // Null parameters are accepted, as the client adds the login's fields itself.
    api->requestWithParams(nullptr, "user/info", "GET", delegate);
    ASSERT_TRUE(spinUntil([&] { return delegate->count() == 1; }));
    EXPECT_NE(delegate->body.find("\"ret\":0"), std::string::npos);
}

TEST_F(WebLoginTest, RedirectWithoutAFragmentHandsOverItsQuery) {
    // Makes the platform redirect without "#", leaving the token in the query. The client must be
    // able to log in from that text just as well.
    platform.setFault(fakes::TencentPlatform::Fault::NoHash);
    auto api = makeApi(4);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, root);
    auto screen = shownScreen();
    ASSERT_TRUE(screen);
    screen->webView()->fillField("u", "bob");
    screen->webView()->submitFormAtIndex(0);
    ASSERT_TRUE(spinUntil([&] { return auth->count() == 1; }));
    EXPECT_EQ(auth->last(), "finished");
    EXPECT_TRUE(api->checkAuthLocal());
}

TEST_F(WebLoginTest, RedirectInterception) {
    struct Case {
        const char* url;
        bool allowed;
        std::optional<std::string> returnCode;
    };
    // Text after "#" wins over the query, even when the token stands in the query, as the second
    // row shows. The last address has a fragment but no login in it, so it loads like any page and
    // no return code is set.
    const Case cases[] = {
        {"http://cb/#access_token=A&expires_in=60&openid=O", false, "access_token=A&expires_in=60&openid=O"},
        {"http://cb/?access_token=A&x=1#later=2", false, "later=2"},  // "#" after a query still counts
        {"http://cb/?access_token=A&openid=O", false, "access_token=A&openid=O"},
        {"http://cb/page#fragment", true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto screen = ui::makeViewController<AutherizeViewController>();
        screen->requestURLString = platform.baseURL() + "/none";
        ui::WebView web;
        // Asks the screen directly, without a window or a load. False tells the web view not to
        // follow the address, which is how the callback page is never fetched.
        bool allowed = screen->shouldStartLoadWithRequest(
            web, ns::URLRequest::requestWithURL(ns::URL::withString(c.url)), ui::WebViewNavigationType::Other);
        EXPECT_EQ(allowed, c.allowed) << c.url;
        EXPECT_EQ(screen->returnCode, c.returnCode) << c.url;
    }
}

TEST_F(WebLoginTest, CancelReportsOnceAfterTheScreenIsGone) {
    auto recorder = std::make_shared<ScreenRecorder>();
    std::string url = WeiboApi::authorizeURL() + "?client_id=" + tctest::kAppKey + "&response_type=token";
    auto screen = present(url, recorder);
    ASSERT_TRUE(shownScreen());
    // Cancelled once it stands: a cancel while it still slides in (its page may load first) ends the
    // presentation where it is drawn, at once.
    auto nav = root->presentedViewController();
    ASSERT_TRUE(nav);
    ASSERT_TRUE(spinUntil([&] { return !nav->isBeingPresented(); }));
    screen->onButtonCancel();
    // The second press comes while the dismissal is still running and must not lead to a second
    // report.
    screen->onButtonCancel();
    EXPECT_EQ(recorder->count(), 0u);  // not before the dismissal ends
    ASSERT_TRUE(spinUntil([&] { return recorder->count() == 1; }));
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0]->domain(), kTCSDKErrorDomain);
    EXPECT_EQ(recorder->errors[0]->code(), 101);
    EXPECT_EQ(ns::stringValue((*recorder->errors[0]->userInfo())["TCSDKErrorCodeKey"]), "205");
    // The condition is never true, so this turns the run loop for the full 0.3 seconds and gives a
    // second report time to show up.
    spinUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder->count(), 1u);

    // After a failed load the load's error is reported instead.
    platform.stop();
    auto failed = std::make_shared<ScreenRecorder>();
    auto second = present(url, failed);
    // The failed load leaves its error on the screen, and the cancel that follows reports this one
    // in place of the usual 101.
    ASSERT_TRUE(spinUntil([&] { return second->err != nullptr; }));
    second->onButtonCancel();
    ASSERT_TRUE(spinUntil([&] { return failed->count() == 1; }));
    EXPECT_EQ(failed->errors.at(0)->code(), ns::URLErrorCannotConnectToHost);
}

TEST_F(WebLoginTest, TurningTheDeviceReloadsThePage) {
    auto recorder = std::make_shared<ScreenRecorder>();
    auto screen =
        present(WeiboApi::authorizeURL() + "?client_id=" + tctest::kAppKey + "&response_type=token", recorder);
    ASSERT_TRUE(shownScreen(1));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    // Turning swaps the window's sides, so the web view goes from 320 by 480 to 480 by 320, and
    // the page is fetched again rather than merely stretched.
    ui::Application::sharedApplication()->rotateToInterfaceOrientationForTesting(
        ui::InterfaceOrientation::LandscapeLeft);
    ASSERT_TRUE(shownScreen(2));
    EXPECT_EQ(platform.authorizePageLoads(), 2);
    EXPECT_EQ(screen->webView()->frame().size.width, 480);
    EXPECT_EQ(screen->webView()->frame().size.height, 320);
    // The turn back is still running when the window goes: it must not keep the screen alive.
    ui::Application::sharedApplication()->rotateToInterfaceOrientationForTesting(ui::InterfaceOrientation::Portrait);
}

TEST_F(WebLoginTest, ClientRefusesAReplyWithoutATokenAndForwardsErrors) {
    auto api = makeApi(4);
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, root);
    // This screen is never shown. It only fills the argument, as the reports are made by hand to
    // try replies that the platform would not send.
    auto screen = ui::makeViewController<AutherizeViewController>();
    // Each reply lacks something: any pair at all, the token, a token that is not empty, or the
    // openid. The last one has both but also an error code, which outweighs them.
    for (const char* fragment : {"", "<html>", "expires_in=60&openid=O", "access_token=&openid=O", "access_token=T",
                                 "errorCode=1&access_token=T&openid=O"}) {
        api->authorizeDidSucceedWithAccessToken(*screen, fragment);
        // The recorder writes the error's code and then the "errcode" of its user info, so this
        // means code 100 with reason 203. A forwarded error, as below, keeps its own code.
        EXPECT_EQ(auth->last(), "failed 100 203") << fragment;
        EXPECT_FALSE(api->checkAuthLocal()) << fragment;
    }
    api->authorizeDidFailuredWithError(*screen, ns::Error::make("X", 7));
    EXPECT_EQ(auth->last(), "failed 7");
    // Accepted by the same client after all the refusals, so a refused reply neither drops the
    // delegate nor blocks a later login.
    api->authorizeDidSucceedWithAccessToken(*screen, "access_token=T&expires_in=60&openid=O&name=n&nick=k");
    EXPECT_EQ(auth->last(), "finished");
    EXPECT_EQ(api->weiboObj->userNick, "k");
}

}  // namespace

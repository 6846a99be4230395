// The OAuth 1.0 API against the fake platform, which checks every signature with its own signer:
// the token dance, the timeline and the posts (sync and async), refusals, faults and bad calls; then
// the login page with an empty and a real verifier, and an exchange that brings no token.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TencentFixture.h"
#include "core/MySingleton.h"
#include "core/OAuthTokenHolder.h"
#include "core/ZSKeychainUtils_ZEP.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/web/WebView.h"
#include "social/sina/NSString+WBEncode.h"
#include "social/tencent/QOauth.h"
#include "social/tencent/QSyncHttp.h"
#include "social/tencent/QWeiboAsyncApi.h"
#include "social/tencent/QWeiboRequest.h"
#include "social/tencent/QWeiboSyncApi.h"
#include "social/tencent/TencentLoginViewController.h"
#include "tests/support/URLCacheContents.h"

namespace {

using Fault = fakes::TencentPlatform::Fault;

// The application delegate the login page finds its token holder through.
struct TestAppDelegate : ui::ApplicationDelegate, OAuthTokenOwner {
    // The tests read and reset this holder directly while the page reaches the same object through
    // oauthTokenHolder(), so each side sees the other's changes.
    OAuthTokenHolder holder;
    OAuthTokenHolder& oauthTokenHolder() override { return holder; }
};

// Collects an asynchronous answer for a waiting test. Data may arrive in several pieces, so they
// are appended, and either flag tells the test that the connection has ended.
struct ConnectionLog : ns::URLConnectionDelegate {
    std::string body;
    bool finished = false, failed = false;
    void didReceiveData(ns::URLConnection&, const ns::Ref<ns::Data>& d) override { body += d->view(); }
    void didFinishLoading(ns::URLConnection&) override { finished = true; }
    void didFailWithError(ns::URLConnection&, const ns::Ref<ns::Error>&) override { failed = true; }
};

// Picks one value out of a query string: from "oauth_token=a&oauth_token_secret=b" the key
// "oauth_token" gives "a". A key that is missing gives an empty string, so callers check for that
// before they go on.
std::string queryValue(const std::string& text, const std::string& key) {
    auto d = parseURLQueryString(text);
    return ns::stringValue((*d)[key]).value_or("");
}

// The key, secret and callback sit in MySingleton, and the time limit and the fixed nonce are
// static settings too. They outlive a single test, so SetUp puts the shared ones in place and
// TearDown undoes them; a setting left behind would change the results of later tests.
class OAuth1ApiTest : public tctest::TencentTest {
  protected:
    void SetUp() override {
        // The base fixture comes first because the callback below is built from its platform's
        // address. TearDown runs the other way round and calls the base last.
        TencentTest::SetUp();
        MySingleton::resetForTesting();
        MySingleton::getInstance().setTencentKeyString(tctest::kAppKey);
        MySingleton::getInstance().setTencentSecertString(tctest::kAppSecret);
        MySingleton::getInstance().setTencentCallbackString(platform.baseURL() + "/oauth1cb");
        // One second in place of the 20 that TearDown puts back, so the tests with a slow platform
        // end soon.
        QSyncHttp::setTotalTimeoutForTesting(1.0);
    }
    void TearDown() override {
        QSyncHttp::setTotalTimeoutForTesting(20.0);
        // Done here and not at the end of the tests that fix the values, because TearDown also
        // runs when an ASSERT has left a test early.
        QOauth::setFixedNonceAndTimestampForTesting(std::nullopt, std::nullopt);
        MySingleton::resetForTesting();
        TencentTest::TearDown();
    }
    // Passes only the key and the secret; the callback that travels with the request is the one
    // SetUp gave to MySingleton. The answer is a query string with the token and its secret.
    QWeiboSyncApi::Text requestToken() {
        return api->getRequestTokenWithConsumerKey(tctest::kAppKey, tctest::kAppSecret);
    }
    // Looks at the path alone, not at the method or the parameters, and sees what the platform has
    // recorded since its last clearRequests(). Tests that expect exactly one request in a loop
    // must therefore clear first.
    std::vector<fakes::RecordedRequest> requestsTo(const std::string& path) {
        std::vector<fakes::RecordedRequest> out;
        for (auto& r : platform.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    ns::Ref<QWeiboSyncApi> api = std::make_shared<QWeiboSyncApi>();
};

TEST_F(OAuth1ApiTest, RequestTokenApprovalAndAccessTokenEndWithAnAcceptedToken) {
    auto answer = requestToken();
    ASSERT_TRUE(answer);
    // Both halves are kept, because the exchange below is signed with the request token's secret
    // as well as the application's.
    const std::string key = queryValue(*answer, "oauth_token"), secret = queryValue(*answer, "oauth_token_secret");
    ASSERT_FALSE(key.empty()) << *answer;
    auto sent = requestsTo("/cgi-bin/request_token");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params.at("oauth_callback"), platform.baseURL() + "/oauth1cb");
    // No token exists yet at this step, so the parameter must be left out rather than sent empty.
    EXPECT_EQ(sent[0].params.count("oauth_token"), 0u);

    // Plays the user's consent on the authorise page and hands back the verifier that goes with
    // this request token.
    const std::string verifier = platform.approveRequestToken(key);
    auto access = api->getAccessTokenWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, key, secret, verifier);
    ASSERT_TRUE(access);
    const std::string accessKey = queryValue(*access, "oauth_token");
    const std::string accessSecret = queryValue(*access, "oauth_token_secret");
    ASSERT_FALSE(accessKey.empty()) << *access;
    EXPECT_EQ(requestsTo("/cgi-bin/access_token")[0].params.at("oauth_verifier"), verifier);

    // The new token signs a timeline call the platform accepts.
    auto timeline =
        api->getHomeMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, accessKey, accessSecret, 1, 0, 20);
    ASSERT_TRUE(timeline);
    EXPECT_NE(timeline->find("\"ret\":0"), std::string::npos) << *timeline;
    // The platform keeps a list of the calls it refused, so this one check covers the request
    // token and the exchange as well as the timeline.
    EXPECT_TRUE(platform.oauth1Refusals().empty());
    // Each of these calls carried a token in its address or its answer: none reached the disk cache.
    EXPECT_EQ(tctest::cachedSecrets({key, secret, accessKey, accessSecret, "oauth_token"}), std::vector<std::string>{});
}

TEST_F(OAuth1ApiTest, TimelineAsksForXmlWithResultTypeZeroAndJsonOtherwise) {
    auto token = platform.issueOAuth1AccessToken();
    struct Case {
        int resultType;
        const char* format;
        const char* answerStart;
    } cases[] = {{0, "xml", "<?xml"}, {1, "json", "{"}, {2, "json", "{"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resultType);
        // Cleared for each case, so that the count of 1 below speaks for this call alone.
        platform.server().clearRequests();
        auto answer = api->getHomeMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret,
                                                     c.resultType, 1, 5);
        ASSERT_TRUE(answer);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: 0 when the answer begins with the text, npos otherwise.
        EXPECT_EQ(answer->rfind(c.answerStart, 0), 0u) << *answer;
        auto sent = requestsTo("/api/statuses/home_timeline");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_EQ(sent[0].params.at("format"), c.format);
        // The call passed 1 and then 5. As the numbers differ, swapped arguments would show up
        // here.
        EXPECT_EQ(sent[0].params.at("pageflag"), "1");
        EXPECT_EQ(sent[0].params.at("reqnum"), "5");
    }
}

TEST_F(OAuth1ApiTest, PostsGoToAddAsFormsAndToAddPicAsMultipartWithThePicture) {
    auto token = platform.issueOAuth1AccessToken();
    const std::string picture = ns::homeDirectory() + "/tmp/p.png";
    std::filesystem::create_directories(ns::homeDirectory() + "/tmp");
    // An output stream does not create folders, hence the line above. The temporary stream closes
    // at the end of this statement, so the bytes are on disk before the upload reads them.
    std::ofstream(picture, std::ios::binary) << "PNGDATA";

    // A topic is written between two "#": the text must not end the address it is signed for.
    auto plain = api->publishMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret,
                                                "#话题# 你好 world/:", std::nullopt, 1);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->find("\"ret\":0"), std::string::npos) << *plain;
    auto add = requestsTo("/api/t/add");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The platform has taken the form apart again, so equality shows that "#", the space, "/" and
    // ":" survived the escaping on the way.
    EXPECT_EQ(add[0].params.at("content"), "#话题# 你好 world/:");
    // None of the arguments above is an address: the API adds this field itself.
    EXPECT_EQ(add[0].params.at("clientip"), "127.0.0.1");

    auto withPicture =
        api->publishMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret, "图", picture, 1);
    ASSERT_TRUE(withPicture);
    EXPECT_NE(withPicture->find("\"ret\":0"), std::string::npos) << *withPicture;
    auto uploads = platform.uploads();
    // The plain post counts as an upload too, so there are two entries and the post with the
    // picture is at index 1.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].fields.at("content"), "图");
    ASSERT_EQ(uploads[1].files.size(), 1u);
    EXPECT_EQ(uploads[1].files[0].name, "pic");
    // Only the last part of the path is sent, not the folder it came from.
    EXPECT_EQ(uploads[1].files[0].filename, "p.png");
    EXPECT_EQ(uploads[1].files[0].body, "PNGDATA");
    EXPECT_EQ(requestsTo("/api/t/add_pic").size(), 1u);
    EXPECT_TRUE(platform.oauth1Refusals().empty());
}

TEST_F(OAuth1ApiTest, AsyncCallsReachTheirDelegates) {
    auto token = platform.issueOAuth1AccessToken();
    auto async = std::make_shared<QWeiboAsyncApi>();
    // Each case wraps one call and leaves the delegate open, so the loop can give every call a
    // fresh log and put all of them through the same checks.
    struct Case {
        const char* what;
        std::function<ns::Ref<ns::URLConnection>(const QAsyncHttp::Delegate&)> call;
        const char* path;
    } cases[] = {
        {"timeline",
         [&](auto d) {
             return async->getHomeMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret, 1, 0,
                                                     10, d);
         },
         "/api/statuses/home_timeline"},
        {"text post",
         [&](auto d) {
             return async->publishMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret, "hi",
                                                     std::nullopt, 1, d);
         },
         "/api/t/add"},
        {"post with a picture address (no such file: the part goes empty)",
         [&](auto d) {
             return async->publishMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret, "hi",
                                                     std::string("http://img.example/a.png"), 1, d);
         },
         "/api/t/add_pic_url"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the requests of the cases before would stay in the record that the path
        // count at the end of the loop reads.
        platform.server().clearRequests();
        auto log = std::make_shared<ConnectionLog>();
        auto connection = c.call(log);
        ASSERT_TRUE(connection);
        // Waits for either outcome. A failed connection then ends the wait at once and is reported
        // by the next check, instead of running into the time limit.
        ASSERT_TRUE(tctest::spinUntil([&] { return log->finished || log->failed; }));
        EXPECT_TRUE(log->finished);
        EXPECT_NE(log->body.find("\"ret\":0"), std::string::npos) << log->body;
        EXPECT_EQ(requestsTo(c.path).size(), 1u);
    }
    auto uploads = platform.uploads();
    ASSERT_FALSE(uploads.empty());
    // The case with the picture address runs last, so its upload is the last entry.
    EXPECT_EQ(uploads.back().fields.at("pic_url"), "http://img.example/a.png");
    // The name "pic_url" is used twice in this post: once for the field with the address and once
    // for a file part.
    ASSERT_EQ(uploads.back().files.size(), 1u);
    EXPECT_EQ(uploads.back().files[0].name, "pic_url");
    EXPECT_TRUE(platform.oauth1Refusals().empty());
    // The signed addresses carry the token: the timeline's answer stayed off the disk.
    EXPECT_EQ(td::urlCacheFilesHolding(token.key), std::vector<std::string>{});
}

TEST_F(OAuth1ApiTest, ThePlatformRefusesBadSignaturesStaleTimesAndReusedNonces) {
    auto token = platform.issueOAuth1AccessToken();
    // Only the secret varies between calls. Whatever else makes the platform refuse one must come
    // from the nonce and the time fixed further down.
    auto timeline = [&](const std::string& secret) {
        return api->getHomeMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, secret, 1, 0, 1);
    };
    auto wrong = timeline("not-the-secret");
    ASSERT_TRUE(wrong);  // the status is not examined: the refusal is the answer
    EXPECT_EQ(*wrong, "oauth_problem=signature");

    // The time is the current one, so that the nonce alone is under test: its first use is
    // accepted and the same nonce is refused on the second call.
    QOauth::setFixedNonceAndTimestampForTesting("5550001", std::to_string(std::time(nullptr)));
    EXPECT_NE(timeline(token.secret).value_or("").find("\"ret\":0"), std::string::npos);
    EXPECT_EQ(timeline(token.secret), "oauth_problem=nonce");
    // A nonce not used before rules out the previous refusal, so the old time is the only reason
    // left.
    QOauth::setFixedNonceAndTimestampForTesting("5550002", "1000000000");
    EXPECT_EQ(timeline(token.secret), "oauth_problem=stale");
    // The accepted call in between adds nothing to the list, and the reasons stand in the order of
    // the calls.
    EXPECT_EQ(platform.oauth1Refusals(), (std::vector<std::string>{"signature", "nonce", "stale"}));

    // A test that fixes the nonce and the time turns those checks off.
    platform.setReplayChecks(false);
    // Nonce 5550002 and its old time are still fixed here. The same call that was just refused as
    // stale now passes, as its signature is right.
    EXPECT_NE(timeline(token.secret).value_or("").find("\"ret\":0"), std::string::npos);
}

TEST_F(OAuth1ApiTest, FaultsAndBadCallsAnswerNilOrTheTextAsItCame) {
    auto token = platform.issueOAuth1AccessToken();
    auto timeline = [&] {
        return api->getHomeMsgWithConsumerKey(tctest::kAppKey, tctest::kAppSecret, token.key, token.secret, 1, 0, 1);
    };
    // An absent answer and an empty one are different results: std::nullopt means that the call
    // failed, "" that an answer came without any bytes. The loop compares the whole optional, so
    // mixing them up fails the test.
    struct Case {
        Fault fault;
        std::optional<std::string> answer;
    } cases[] = {
        {Fault::Huge, std::nullopt},     // past 2 MiB: failed
        {Fault::Slow, std::nullopt},     // past the whole wait
        {Fault::Dropped, std::nullopt},  // no body
        {Fault::Html, std::string("<html><body><h1>Service busy</h1></body></html>")},
        {Fault::Empty, std::string()},
    };
    platform.setReplayChecks(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.fault));
        // A fault stays in force until the next setFault. With Slow, the one second from SetUp
        // decides when the call gives up.
        platform.setFault(c.fault);
        EXPECT_EQ(timeline(), c.answer);
    }
    // Cleared so that the refusals below can be put down to the arguments alone.
    platform.setFault(Fault::None);

    auto request = std::make_shared<QWeiboRequest>();
    auto key = std::make_shared<QOauthKey>();
    const std::string url = platform.baseURL() + "/api/t/add";
    // Each of these calls spoils either the address or the method and leaves the other one good,
    // so both checks are tried separately, with an absent and with an empty value.
    EXPECT_FALSE(request->syncRequestWithUrl(std::nullopt, "GET", key, nullptr, nullptr));
    EXPECT_FALSE(request->syncRequestWithUrl("", "GET", key, nullptr, nullptr));
    EXPECT_FALSE(request->syncRequestWithUrl(url, std::nullopt, key, nullptr, nullptr));
    EXPECT_FALSE(request->syncRequestWithUrl(url, "", key, nullptr, nullptr));
    // The asynchronous form answers with no connection at all, so a caller has to look at the
    // result before waiting for the delegate.
    EXPECT_FALSE(request->asyncRequestWithUrl("", "POST", key, nullptr, nullptr, std::make_shared<ConnectionLog>()));
    EXPECT_FALSE(request->asyncRequestWithUrl(url, "", key, nullptr, nullptr, std::make_shared<ConnectionLog>()));
}

// The login page in a navigation controller over a plain root, with a test delegate holding the
// request token.
class OAuth1LoginPageTest : public OAuth1ApiTest {
  protected:
    // The order matters: the delegate is set and its holder has the request token before the page
    // is made and pushed, because the page builds its authorise address from that token.
    void SetUp() override {
        OAuth1ApiTest::SetUp();
        ui::Application::sharedApplication()->setDelegate(app);
        auto answer = requestToken();
        ASSERT_TRUE(answer);
        app->holder.parseTokenKeyWithResponse(answer);
        ASSERT_TRUE(app->holder.tokenKey);
        nav = ui::NavigationController::withRootViewController(shown.root);
        shown.window->setRootViewController(nav);
        page = ui::makeViewController<TencentLoginViewController>();
        nav->pushViewController(page, false);
        // The web view is tested first, since it may not exist right after the push. Waiting until
        // nothing loads makes sure that the authorise request is on record when the test body
        // starts.
        ASSERT_TRUE(tctest::spinUntil([&] { return page->webView() && !ui::WebView::isAnyLoading(); }));
    }
    // Releases the page and then its navigation controller, the reverse of how they were made,
    // before the fixture underneath is taken down.
    void TearDown() override {
        page.reset();
        nav.reset();
        OAuth1ApiTest::TearDown();
    }
    // Asks the page directly what it would do with an address instead of following a link, so the
    // decision is known at once: true lets the web view load it, false means that the page has
    // dealt with the address itself.
    bool navigate(const std::string& address) {
        return page->shouldStartLoadWithRequest(*page->webView(),
                                                ns::URLRequest::requestWithURL(ns::URL::withString(address)),
                                                ui::WebViewNavigationType::LinkClicked);
    }
    // Looks under the service name the page derives from the app key. The result is empty when
    // nothing is stored; the null error pointer means that the reason for it is not asked for.
    std::optional<std::string> stored(const char* account) {
        return ZSKeychainUtils_ZEP::getPasswordForUsername(
            std::string(account), TencentLoginViewController::keychainServiceName(tctest::kAppKey), nullptr);
    }

    std::shared_ptr<TestAppDelegate> app = std::make_shared<TestAppDelegate>();
    tctest::ShownRoot shown;
    ns::Ref<ui::NavigationController> nav;
    ns::Ref<TencentLoginViewController> page;
};

TEST_F(OAuth1LoginPageTest, LoadsTheAuthorisePageForTheHeldRequestToken) {
    EXPECT_EQ(page->title(), "腾讯用户登录");
    // Counts the load that SetUp has already waited for, so no further waiting is needed here.
    auto pages = requestsTo("/cgi-bin/authorize");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].params.at("oauth_token"), *app->holder.tokenKey);
    EXPECT_EQ(page->webView()->frame().size.width, 320);
}

// The page's address and body carry the request token: the disk cache never sees them.
TEST_F(OAuth1LoginPageTest, TheAuthorisePageStaysOutOfTheURLCache) {
    // Gives the next check its meaning: without a recorded load, an empty result could simply mean
    // that the page was never fetched.
    ASSERT_EQ(requestsTo("/cgi-bin/authorize").size(), 1u);
    EXPECT_EQ(td::urlCacheFilesHolding(*app->holder.tokenKey), std::vector<std::string>{});
}

TEST_F(OAuth1LoginPageTest, AnEmptyVerifierKeepsLoadingAndARealOneIsExchangedStoredAndPopped) {
    // A copy, because the exchange replaces the holder's token and the old one is needed for the
    // comparison afterwards.
    const std::string requestKey = *app->holder.tokenKey;
    // The callback address alone does not end the login. With nothing after "oauth_verifier=" the
    // page lets the load go on and starts no exchange, just as with the unrelated address below.
    EXPECT_TRUE(navigate(platform.baseURL() + "/oauth1cb?oauth_token=" + requestKey + "&oauth_verifier="));
    EXPECT_TRUE(navigate(platform.baseURL() + "/elsewhere?x=1"));
    EXPECT_TRUE(requestsTo("/cgi-bin/access_token").empty());
    EXPECT_EQ(nav->topViewController(), page);

    const std::string verifier = platform.approveRequestToken(requestKey);
    // The exchange runs inside this call: the next line finds its request on record without any
    // waiting, and the holder, the keychain and the navigation stack are already changed.
    EXPECT_FALSE(navigate(platform.baseURL() + "/oauth1cb?oauth_token=" + requestKey + "&oauth_verifier=" + verifier));
    ASSERT_EQ(requestsTo("/cgi-bin/access_token").size(), 1u);
    ASSERT_TRUE(app->holder.tokenKey);
    EXPECT_NE(*app->holder.tokenKey, requestKey);
    // The holder and the keychain must agree after the exchange, for the key here and for the
    // secret in the next line.
    EXPECT_EQ(stored("accessToken"), app->holder.tokenKey);
    EXPECT_EQ(stored("accessSecret"), app->holder.tokenSecret);
    EXPECT_EQ(nav->topViewController(), shown.root);
}

TEST_F(OAuth1LoginPageTest, AnExchangeThatBringsNoTokenStoresNothingAndStillPops) {
    const std::string requestKey = *app->holder.tokenKey;
    const std::string verifier = platform.approveRequestToken(requestKey);
    // The two faults reach the same end by different ways: in the first an answer comes but yields
    // no token, in the second none comes in time.
    for (Fault fault : {Fault::PiecesWithoutEquals, Fault::Slow}) {
        SCOPED_TRACE(int(fault));
        // The first round leaves the holder empty, so the request token has to be put back for the
        // second.
        app->holder.tokenKey = requestKey;
        platform.setFault(fault);
        // The first round also popped the page. It is pushed again so that the second pop can be
        // observed.
        if (nav->topViewController() != page) nav->pushViewController(page, false);
        EXPECT_FALSE(navigate(platform.baseURL() + "/oauth1cb?oauth_verifier=" + verifier));
        // Even the request token is dropped when the exchange fails; left in place, it could be
        // taken for an access token later.
        EXPECT_FALSE(app->holder.tokenKey);
        EXPECT_FALSE(app->holder.tokenSecret);
        EXPECT_FALSE(stored("accessToken"));
        EXPECT_EQ(nav->topViewController(), shown.root);
    }
}

TEST_F(OAuth1LoginPageTest, CancelForgetsTheTokenAndClosesThePresentation) {
    // The page from SetUp was pushed, not presented. Cancelling is checked by a presentation
    // closing, so this test puts a second page into a controller of its own.
    auto presented =
        ui::NavigationController::withRootViewController(ui::makeViewController<TencentLoginViewController>());
    shown.root->presentViewController(presented, false);
    // The cast holds because the controller was just made with this page as its only content.
    auto& modal = static_cast<TencentLoginViewController&>(*presented->topViewController());
    modal.cancelAction();
    EXPECT_FALSE(app->holder.tokenKey);
    EXPECT_FALSE(app->holder.tokenSecret);
    // The closing need not be complete when cancelAction() returns, hence the wait.
    ASSERT_TRUE(tctest::spinUntil([&] { return !shown.root->presentedViewController(); }));
}

}  // namespace

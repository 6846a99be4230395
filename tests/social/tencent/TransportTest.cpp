// How calls travel: the query and escaping helpers, plain requests (GET query, multipart POST bytes,
// limits), calls carried by the system account, and the log's levels.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "TencentFixture.h"
#include "platform/ns/Number.h"
#include "platform/ns/URLCache.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ns/ThreadContract.h"
#include "social/tencent/AppleRequest.h"
#include "social/tencent/TCCommon.h"

namespace {

using tctest::spinUntil;
using tctest::TencentTest;

// Builds the parameter dictionary a call is sent with. The expected queries and form bodies in
// this file list the keys in the order written here ("b", "a", "c" stays "b", "a", "c"), so
// reordering the pairs of a call also changes the text its test must expect.
ns::Ref<ns::MutableDictionary> params(std::initializer_list<std::pair<const char*, ns::Id>> pairs) {
    auto d = ns::MutableDictionary::dictionary();
    for (const auto& [k, v] : pairs) d->setObject(v, k);
    return d;
}
ns::Id s(const char* text) { return ns::String::make(text); }

TEST(TCCommonTest, QueryStringsEscapingAndReplies) {
    EXPECT_EQ(TCCommon::urlSchemeString("k"), "TC_k");
    // A space becomes %20 rather than "+", reserved signs are escaped, "~-._" pass unchanged, and
    // a character outside ASCII is escaped byte by byte in UTF-8, so the last one yields three
    // groups, %E5%95%86.
    EXPECT_EQ(TCCommon::URLEncodedString("a b!*'();:@&=+$,/?%#[]~-._商"),
              "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~-._%E5%95%86");
    auto p = params({{"b", s("x y")}, {"a", ns::Number::numberWithInt(3)}, {"c", s("&")}});
    EXPECT_EQ(TCCommon::stringFromDictionary(p), "b=x%20y&a=3&c=%26");  // numbers are printed, not dropped
    EXPECT_EQ(TCCommon::serializeURL("http://h/p", p, "GET"), "http://h/p?b=x%20y&a=3&c=%26");
    // An address that already has a query gets the parameters joined with "&" instead of a second
    // "?". For POST, below, the address stays as it was, because the parameters travel in the
    // body.
    EXPECT_EQ(TCCommon::serializeURL("http://h/p?q=1", p, "GET"), "http://h/p?q=1&b=x%20y&a=3&c=%26");
    EXPECT_EQ(TCCommon::serializeURL("http://h/p", p, "POST"), "http://h/p");

    struct Case {
        const char* text;
        const char* expected;  // the pairs as read back, "k=v;" each
    };
    // A piece without "=" is dropped, as is the empty piece between two "&", while "c=" is kept
    // with an empty value. Of "k=v=w" only the text between the first two "=" survives, and a page
    // of markup gives no pairs at all.
    for (Case c : {Case{"access_token=A&expires_in=60&openid=O", "access_token=A;expires_in=60;openid=O;"},
                   Case{"a&b=1&&c=", "b=1;c=;"}, Case{"", ""}, Case{"k=v=w", "k=v;"}, Case{"<html>", ""}}) {
        std::string out;
        TCCommon::createDicforAccesstoken(c.text)->enumerateKeysAndObjects(
            [&](const ns::Id& k, const ns::Id& v, bool&) { out += k->description() + "=" + v->description() + ";"; });
        EXPECT_EQ(out, c.expected) << c.text;
    }

    // Taking the image out also removes it from the dictionary: three entries go in, "PNG" comes
    // back, and "content" and "other" remain. The second data value is left alone, so a call
    // yields one image at most.
    auto withData =
        params({{"content", s("hi")}, {"pic", ns::Data::withString("PNG")}, {"other", ns::Data::withString("2")}});
    EXPECT_EQ(TCCommon::getImageFromDic(withData)->toString(), "PNG");
    EXPECT_EQ(withData->count(), 2u);
    EXPECT_FALSE(withData->objectForStringKey("pic"));
    EXPECT_FALSE(TCCommon::getImageFromDic(params({{"content", s("hi")}})));
}

TEST(WeiboRequestTest, MultipartBodyWithAndWithoutFiles) {
    const std::string b = WeiboRequest::kBoundary;
    auto noFiles = WeiboRequest::initWithURL(
        "http://h/api/t/add", "POST", params({{"content", s("hello")}, {"n", ns::Number::numberWithInt(1)}}), {}, {});
    // Starts out true so that the false expected below proves the call wrote the flag, rather than
    // leaving it untouched.
    bool raw = true;
    // Without files the body ends with the closing delimiter, so that a reader finds every part.
    EXPECT_EQ(noFiles->postBodyHasRawData(&raw)->toString(),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\nhello\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n1\r\n--" + b + "--\r\n");
    EXPECT_FALSE(raw);

    // The file is put in first but must come out last: text parts are written before file parts,
    // whatever the order of the dictionary. The part's name is the key, while the file name is the
    // fixed word "file".
    auto withFile =
        WeiboRequest::initWithURL("http://h/api/t/add_pic", "POST",
                                  params({{"pic", ns::Data::withString("BYTES")}, {"content", s("hi")}}), {}, {});
    EXPECT_EQ(withFile->postBodyHasRawData(&raw)->toString(),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\nhi\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"file\"\r\nContent-Type: "
                  "content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\nBYTES\r\n--" +
                  b + "--\r\n");
    EXPECT_TRUE(raw);
    // The flag is optional, so null may be passed. This is also the second body built from the
    // same request, which shows that building it does not use up the parameters.
    EXPECT_TRUE(fakes::TencentPlatform::parseMultipart(noFiles->postBodyHasRawData(nullptr)->toString(), b));
}

TEST_F(TencentTest, GetPutsParametersInTheQueryAndPostSendsAMultipartImage) {
    auto api = makeApi();
    auto t = logIn(*api);
    auto delegate = std::make_shared<tctest::RequestRecorder>();
    int get = api->requestWithParams(params({{"format", s("json")}}), "user/info", "GET", delegate);
    // A new client numbers its requests from 0, and the delegate gets that number back with each
    // answer. It is how the two answers below are told apart.
    EXPECT_EQ(get, 0);
    // Draws a small real image, since the upload must show that an image object, not only raw
    // data, is turned into PNG bytes on its way out.
    ui::graphicsBeginImageContextWithOptions(cg::Size{4, 4}, true, 1);
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    int post = api->requestWithParams(params({{"content", s("商 品")}, {"pic", image}}), "t/add_pic", "POST", delegate);
    EXPECT_EQ(post, 1);
    ASSERT_TRUE(spinUntil([&] { return delegate->count() == 2; }));
    auto events = delegate->all();
    // Both requests are out at once and may be answered in either order, so the events are sorted
    // before they are compared.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"data 0", "data 1"}));

    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 2u);
    if (requests[0].method != "GET") std::swap(requests[0], requests[1]);  // the two ran side by side
    EXPECT_EQ(requests[0].method, "GET");
    // The client appends the login's token and openid and its own fixed fields after the caller's
    // parameters, so "format" comes first. The empty "clientip" is still sent.
    EXPECT_EQ(requests[0].query,
              "format=json&access_token=" + t.accessToken + "&openid=" + t.openid +
                  "&clientip=&oauth_version=2.a&scope=all&appfrom=iossdkv3&oauth_consumer_key=" + tctest::kAppKey);
    EXPECT_EQ(requests[1].method, "POST");
    // Everything a POST carries, the token included, is in the body. A token in the query here
    // would mean that the parameters were sent in the address as well.
    EXPECT_EQ(requests[1].query, "");
    auto uploads = platform.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fields["content"], "商 品");
    EXPECT_EQ(uploads[0].fields["access_token"], t.accessToken);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].name, "pic");
    EXPECT_EQ(uploads[0].files[0].filename, "file");
    EXPECT_EQ(uploads[0].files[0].contentType, "image/png");
    // A PNG file opens with one non-text byte followed by the letters "PNG", hence the comparison
    // from offset 1.
    EXPECT_EQ(uploads[0].files[0].body.substr(1, 3), "PNG");
    // Waits instead of checking at once, because hearing the answer does not promise that the
    // client has already dropped the request.
    EXPECT_TRUE(spinUntil([&] { return api->reqDic.empty(); })) << "both answered requests are let go";
}

TEST_F(TencentTest, HostileAnswersReachTheFailureCallbackWithinTheTimeOut) {
    using F = fakes::TencentPlatform::Fault;
    struct Case {
        F fault;
        bool fails;  // else the body arrives
        long code;
        double timeout;  // only the slow answer must outlast it; the others get room on a loaded machine
    };
    // A code of 0 means that the code is not compared. A 404 and an empty answer count as data
    // here, not as failures: a plain request passes on whatever body arrived and leaves its
    // meaning to the delegate.
    for (Case c : {Case{F::Huge, true, ns::URLErrorDataLengthExceedsMaximum, 30.0},
                   Case{F::Slow, true, ns::URLErrorTimedOut, 1.0}, Case{F::Dropped, true, 0, 30.0},
                   Case{F::NotFound, false, 0, 30.0}, Case{F::Empty, false, 0, 30.0}}) {
        SCOPED_TRACE(int(c.fault));
        platform.setFault(c.fault);
        WeiboRequest::setTimeoutForTesting(c.timeout);
        auto owner = std::make_shared<tctest::OwnerRecorder>();
        auto delegate = std::make_shared<tctest::RequestRecorder>();
        // Built without a client, so the owner and the delegate are the only listeners and the
        // request number stays outside the test.
        auto request = WeiboRequest::initWithURL(WeiboApi::apiURL("user/info"), "GET", nullptr, owner, delegate);
        request->connect();
        // The owner's call marks the end of the request. The delegate is then read without
        // waiting, so it must have been told by that time. For the slow row the wait is at most 1
        // + 5 = 6 seconds.
        ASSERT_TRUE(spinUntil([&] { return owner->count() == 1; }, c.timeout + 5));
        ASSERT_EQ(delegate->count(), 1u);
        EXPECT_EQ(delegate->all()[0].rfind("fail", 0) == 0, c.fails);
        if (c.code) {
            EXPECT_EQ(delegate->errors.at(0)->code(), c.code);
        }
    }
}

TEST_F(TencentTest, TokensNeverReachTheDiskCache) {
    // The login below is given a controller to present on, which has to stand in a window.
    tctest::ShownRoot shown;
    auto api = makeApi();
    auto first = logIn(*api);
    auto delegate = std::make_shared<tctest::RequestRecorder>();
    // The saved login's user information (a GET whose address holds access_token and openid).
    api->requestWithParams(params({{"format", s("json")}}), "user/info", "GET", delegate);
    ASSERT_TRUE(spinUntil([&] { return delegate->count() == 1; }));
    // A refresh answers with new access and refresh tokens.
    api->weiboObj->expires = 1;
    auto auth = std::make_shared<tctest::AuthRecorder>();
    api->loginWithDelegate(auth, shown.root);
    ASSERT_TRUE(spinUntil([&] { return auth->count() == 1; }));
    ASSERT_EQ(auth->last(), "finished");
    api->requestWithParams(params({{"format", s("json")}}), "user/info", "GET", delegate);
    api->requestWithParams(params({{"content", s("hi")}}), "t/add", "POST", delegate);
    ASSERT_TRUE(spinUntil([&] { return delegate->count() == 3; }));
    auto heard = delegate->all();
    std::sort(heard.begin(), heard.end());  // the last two run at once
    // Number 1 is missing because the login between the calls used it, and its outcome went to the
    // other recorder.
    EXPECT_EQ(heard, (std::vector<std::string>{"data 0", "data 2", "data 3"}));

    // Holds the tokens from before and after the refresh. The bare parameter name is searched for
    // too, so a stored address or answer is found even if its token is none of these.
    const std::vector<std::string> secrets = {
        first.accessToken,           first.refreshToken, api->weiboObj->accessToken,
        api->weiboObj->refreshToken, "access_token",     "openid=" + first.openid};
    EXPECT_EQ(tctest::cachedSecrets(secrets), std::vector<std::string>{});
}

TEST_F(TencentTest, SystemAccountCallsReportNotFoundAndRefusalAsFailures) {
    grantAccount();
    auto object = makeApi()->weiboObj;
    struct Case {
        const char* api;
        bool grant;
        std::string expected;
    };
    // The refused row must stay last: it switches the account store to denied, and nothing grants
    // access again for a later row.
    for (const Case& c :
         {Case{"user/info", true, "data 7"}, Case{"no/such", true, "fail 7"}, Case{"user/info", false, "fail 7"}}) {
        SCOPED_TRACE(c.api);
        if (!c.grant) {
            accounts::AccountStore::Configuration denied;
            denied.mode = accounts::AccountStore::Mode::Denied;
            accounts::AccountStore::configure(denied);
        }
        auto owner = std::make_shared<tctest::OwnerRecorder>();
        auto delegate = std::make_shared<tctest::RequestRecorder>();
        auto request = std::make_shared<AppleRequest>();
        // No client hands out a number here, so one is set by hand. It must come back in each
        // event, as in "data 7".
        request->reqNo = 7;
        request->requestWithURL(WeiboApi::apiURL(c.api), "GET", params({{"format", s("json")}}), nullptr, object, owner,
                                delegate);
        ASSERT_TRUE(spinUntil([&] { return owner->count() == 1; }, 5));
        EXPECT_EQ(delegate->all(), std::vector<std::string>{c.expected});
        if (c.expected != "data 7") {
            EXPECT_FALSE(delegate->errors.at(0));  // a 404 and a refusal carry no error
        }
    }
    // Reading the captured log empties it, so the helper keeps the lines it has read. That lets
    // the second search still find lines already fetched by the first.
    EXPECT_TRUE(logContains("status code 404"));
    EXPECT_TRUE(logContains("asking for user authorization"));
    // The granted calls carried the account's credentials and the app key.
    auto requests = platform.requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.at("oauth_consumer_key"), tctest::kAppKey);
    EXPECT_FALSE(requests[0].params.at("access_token").empty());
}

TEST_F(TencentTest, SystemAccountPostSendsThePictureAsMultipartData) {
    grantAccount();
    auto api = makeApi();
    // These two fields send the client's calls through the system account instead of its own
    // connection. No token is put into the client, since the granted account brings its own.
    api->weiboObj->systemSSOUsable = 1;
    api->weiboObj->realAuthMode = 2;
    auto delegate = std::make_shared<tctest::RequestRecorder>();
    int n = api->requestWithParams(params({{"content", s("hi")}, {"pic", ns::Data::withString("IMG")}}), "t/add_pic",
                                   "POST", delegate);
    EXPECT_EQ(n, 0);
    ASSERT_TRUE(spinUntil([&] { return delegate->count() == 1; }, 5));
    EXPECT_EQ(delegate->all()[0], "data 0");
    auto uploads = platform.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fields["content"], "hi");
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].name, "pic");
    // On this path the file name repeats the key, whereas the client's own multipart body says
    // "file".
    EXPECT_EQ(uploads[0].files[0].filename, "pic");
    EXPECT_EQ(uploads[0].files[0].body, "IMG");
}

// A client lives as long as its share screen: each request it sent is let go when it ends, whichever way
// (with the answer's bytes it holds), while the delegate hears what it always heard. Calls carried by the
// system account end on the account's queue.
TEST_F(TencentTest, ARequestThatEndedLeavesTheClient) {
    using F = fakes::TencentPlatform::Fault;
    // The slow answer comes after 2 seconds and the time-out is now 1, so no row can hang on it
    // for long.
    useShortTimeOuts();
    struct Case {
        const char* name;
        F fault;
        bool systemAccount;
        bool cancel;
        const char* heard;  // what the delegate hears ("" nothing)
    };
    const Case cases[] = {
        {"answered", F::None, false, false, "data"},
        {"failed", F::Dropped, false, false, "fail"},
        {"cancelled", F::Slow, false, true, ""},
        {"answered through the system account", F::None, true, false, "data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.setFault(c.fault);
        // Each row gets a new client, so a request left over from one row cannot hide in the next
        // one's table.
        auto api = makeApi();
        if (c.systemAccount) {
            grantAccount();
            api->weiboObj->systemSSOUsable = 1;
            api->weiboObj->realAuthMode = 2;
        } else {
            logIn(*api);
        }
        auto delegate = std::make_shared<tctest::RequestRecorder>();
        int n = api->requestWithParams(params({{"format", s("json")}}), "user/info", "GET", delegate);
        ASSERT_GE(n, 0);
        // Requests out on the wire are kept under their number written as text, so request 0 is
        // found under "0".
        ASSERT_EQ(api->reqDic.count(std::to_string(n)), 1u) << "kept while it is out";
        if (c.cancel) {
            auto request = std::dynamic_pointer_cast<WeiboRequest>(api->reqDic.at(std::to_string(n)));
            ASSERT_TRUE(request);
            // Cancelling takes the request out of the client before the call returns, as the check
            // below runs without turning the run loop. The delegate is told nothing.
            request->disconnect();
            EXPECT_TRUE(api->reqDic.empty());
        }
        ASSERT_TRUE(spinUntil([&] { return api->reqDic.empty(); }, 5));
        if (*c.heard) {
            // The client letting go and the delegate hearing the answer are waited for separately,
            // so the test does not depend on which comes first.
            ASSERT_TRUE(spinUntil([&] { return delegate->count() == 1; }, 5));
            EXPECT_EQ(delegate->all(), std::vector<std::string>{c.heard + (" " + std::to_string(n))});
        } else {
            EXPECT_TRUE(delegate->all().empty());
        }
    }
}

TEST(TCWBLogerTest, WritesMessagesAtOrAboveTheLevel) {
    // Throws away lines captured earlier, so that the count below covers this test's messages
    // only.
    ns::captureLogForTesting();
    auto& log = TCWBLoger::sharedInstance();
    for (int level : {0, 2, 3}) {
        // A message is written when its own level is at least the one set. With a message of level
        // 2, settings 0 and 2 let it through and 3 holds it back.
        log.setLoglevel(level);
        log.log(2, "fn", 42, "value %d", level);
    }
    auto lines = ns::captureLogForTesting();
    int written = 0;
    for (const auto& l : lines) {
        if (l.find("[func:fn][line:42]value ") != std::string::npos) ++written;
    }
    EXPECT_EQ(written, 2);  // levels 0 and 2, not 3
    // The logger is shared by the whole process, so the level is put back for the tests that
    // follow.
    log.setLoglevel(0);
}

// The system account answers on its own queue; a delegate the main thread lets go of meanwhile must still
// end on the main thread, where its owner lives.
TEST_F(TencentTest, ADelegateLetGoDuringASystemAccountAnswerEndsOnTheMainThread) {
    // The flags are pointers to the test's own variables because the destructor writes one of them
    // and the test reads it once this object is gone.
    struct Delegate : tctest::RequestRecorder {
        std::atomic<bool>* called;
        std::atomic<bool>* dropped;
        std::atomic<bool>* destroyedOffMain;
        // Runs on the account's queue and blocks it, for at most 1000 waits of 10 ms, about 10
        // seconds. This guarantees that the main thread's reference goes while the answer is still
        // being delivered.
        void didReceiveRawData(const ns::Ref<ns::Data>& data, int reqNo) override {
            tctest::RequestRecorder::didReceiveRawData(data, reqNo);
            *called = true;
            // Hold the queue until the main thread has dropped its reference.
            for (int i = 0; i < 1000 && !*dropped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ~Delegate() override { *destroyedOffMain = !ns::onMainThread(); }
    };
    grantAccount();
    auto api = makeApi();
    api->weiboObj->systemSSOUsable = 1;
    api->weiboObj->realAuthMode = 2;
    std::atomic<bool> called{false}, dropped{false}, destroyedOffMain{false};
    auto delegate = std::make_shared<Delegate>();
    // The pointers have no default value, so they must be set before the request goes out and its
    // answer can use them.
    delegate->called = &called;
    delegate->dropped = &dropped;
    delegate->destroyedOffMain = &destroyedOffMain;
    // Watches the delegate without keeping it alive. A second strong reference here would stop it
    // from ever ending.
    std::weak_ptr<Delegate> watch = delegate;
    ASSERT_EQ(api->requestWithParams(params({{"format", s("json")}}), "user/info", "GET", delegate), 0);
    ASSERT_TRUE(spinUntil([&] { return called.load(); }, 10));
    // The reference goes before the flag is raised. The other way round, the queue could finish
    // first and leave the last reference with the main thread, and the case under test would not
    // arise.
    delegate.reset();
    dropped = true;
    // Waiting by turning the main run loop matters, since a release handed over to the main thread
    // can run only while that loop turns.
    ASSERT_TRUE(spinUntil([&] { return watch.expired(); }, 10));
    EXPECT_FALSE(destroyedOffMain.load());
}

}  // namespace

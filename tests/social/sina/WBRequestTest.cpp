/*
 * Checks WBRequest first as a builder of bodies and URLs, with no network, and then as a sender
 * whose answers come from a fake server. In the second part run() posts one small form, turns the
 * main run loop until the request has ended, and hands back a RequestLog of the delegate calls. A
 * complete answer shows up there as response, raw, then finish or fail. The loop has to be turned
 * because the delegate calls arrive through it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/kit/FakeServer.h"
#include "platform/ns/Array.h"
#include "platform/ns/Number.h"
#include "platform/ns/URLCache.h"
#include "platform/ui/graphics/ImageContext.h"
#include "social/sina/WBRequest.h"
#include "tests/social/sina/SinaFixture.h"

namespace {

using sinatest::SinaTest;

// A missing body reads as (nil), which keeps it apart from an empty one. The length is passed
// along because PNG data contains zero bytes.
std::string text(const ns::Ref<ns::Data>& d) {
    return d ? std::string(reinterpret_cast<const char*>(d->bytes()), d->length()) : "(nil)";
}

ns::Ref<ui::Image> smallPicture() {
    ui::graphicsBeginImageContextWithOptions(cg::Size{2, 2}, true, 1);
    ui::graphicsGetCurrentContext()->setRGBFillColor(0.9, 0.3, 0.1, 1);
    ui::graphicsGetCurrentContext()->fillRect(cg::Rect(0, 0, 2, 2));
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return image;
}

// Params in insertion order, of mixed types.
ns::Ref<ns::MutableDictionary> mixedParams() {
    auto p = ns::MutableDictionary::dictionary();
    p->setObject(ns::str("你好 world&more"), "status");
    p->setObject(ns::Number::numberWithInt(7), "count");
    p->setObject(ns::str("a=b"), "k y");
    return p;
}

TEST(WBRequestBodies, FormBodyKeepsOnlyStringValuesInOrder) {
    // The number 7 is dropped together with its key. Values are escaped but keys are not, so "k y"
    // keeps its space while a=b becomes a%3Db.
    EXPECT_EQ(WBRequest::stringFromDictionary(mixedParams()), "status=%E4%BD%A0%E5%A5%BD%20world%26more&k y=a%3Db");
    auto r = WBRequest::requestWithURL("http://h/x", "POST", mixedParams(), kWBRequestPostDataTypeNormal, nullptr, {});
    EXPECT_EQ(text(r->postBody()), "status=%E4%BD%A0%E5%A5%BD%20world%26more&k y=a%3Db");
    // The body is built when asked for, from the fields as they are then, so changing the type
    // afterwards takes effect.
    r->postDataType = 3;
    EXPECT_FALSE(r->postBody()) << "another type sends no body";
}

TEST(WBRequestBodies, SerializeURL) {
    auto p = ns::MutableDictionary::dictionary();
    p->setObject(ns::str("1 2"), "a");
    p->setObject(ns::str("x"), "b");
    EXPECT_EQ(WBRequest::serializeURL("http://h/p", p, "GET"), "http://h/p?a=1%202&b=x");
    // The address already has a query, so the parameters join with & instead of ?. For POST they
    // stay out of the address altogether.
    EXPECT_EQ(WBRequest::serializeURL("http://h/p?q=0", p, "GET"), "http://h/p?q=0&a=1%202&b=x");
    EXPECT_EQ(WBRequest::serializeURL("http://h/p?q=0", p, "POST"), "http://h/p?q=0");
}

TEST(WBRequestBodies, MultipartWithTextAndOnePicture) {
    auto picture = smallPicture();
    auto p = ns::MutableDictionary::dictionary();
    p->setObject(ns::str("带图 status"), "status");
    p->setObject(picture, "pic");
    p->setObject(ns::str("tok"), "access_token");
    auto r = WBRequest::requestWithURL("http://h/x", "POST", p, kWBRequestPostDataTypeMultipart, nullptr, {});
    const std::string b = "981jceiwanswbpnohlgn06ogfffa914i41ngkqgcyqvf5nl";
    // Strings come first and the picture last, although it was put in between them. Text goes in
    // unescaped here, unlike in a form body. Each part closes with the boundary line that opens
    // the next one, and the final boundary ends in two more dashes.
    const std::string expected =
        "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"status\"\r\n\r\n带图 status\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"access_token\"\r\n\r\ntok\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"pic\"; filename=\"file.png\"\r\n"
        "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
        text(ui::imagePNGRepresentation(picture)) + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(text(r->postBody()), expected);

    // The request shares this dictionary, so replacing the value changes the next body. Plain data
    // gets no file name and an unknown content type, but still comes after the strings.
    p->setObject(ns::Data::withString("RAW"), "pic");
    const std::string raw = text(r->postBody());
    EXPECT_NE(raw.find("Content-Disposition: form-data; name=\"pic\"\r\nContent-Type: content/unknown\r\n"
                       "Content-Transfer-Encoding: binary\r\n\r\nRAW\r\n--" +
                       b + "--\r\n"),
              std::string::npos)
        << raw;
}

struct RequestLog : WBRequestDelegate {
    std::vector<std::string> events;
    ns::Id result;
    ns::Ref<ns::Error> error;
    void requestDidReceiveResponse(WBRequest&, const ns::Ref<ns::URLResponse>&) override {
        events.push_back("response");
    }
    void requestDidReceiveRawData(WBRequest&, const ns::Ref<ns::Data>&) override { events.push_back("raw"); }
    void requestDidFinishLoadingWithResult(WBRequest&, const ns::Id& r) override {
        events.push_back("finish");
        result = r;
    }
    void requestDidFailWithError(WBRequest&, const ns::Ref<ns::Error>& e) override {
        events.push_back("fail");
        error = e;
    }
    // Looks at the last event alone, so it can serve as the stop condition for the run loop. An
    // empty log has not ended.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }
};

class WBRequestAnswers : public SinaTest {
  protected:
    // Returns a value, so ASSERT_ macros cannot be used in here; a request that does not end
    // within 10 seconds is recorded as a failure and the caller still gets the log.
    std::shared_ptr<RequestLog> run(const ns::Ref<ns::Dictionary>& headers = nullptr) {
        auto rlog = std::make_shared<RequestLog>();
        auto params = ns::MutableDictionary::dictionary();
        params->setObject(ns::str("hi"), "status");
        request = WBRequest::requestWithURL(server.baseURL() + "/2/statuses/update.json", "POST", params,
                                            kWBRequestPostDataTypeNormal, headers, rlog);
        request->connect();
        EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return rlog->ended(); }, 10));
        return rlog;
    }
    // Kept as a member so that the request outlives run() and a test can ask about its connection
    // afterwards.
    ns::Ref<WBRequest> request;
};

TEST_F(WBRequestAnswers, JSONAnswersAndTheirErrorCodes) {
    struct Case {
        const char* name;
        fakes::Response answer;
        long code;        // 0: success
        const char* sdk;  // "WeiBoSDKErrorCodeKey" for code 101
    };
    fakes::Response html502 = fakes::Response::text("<html><body><h1>502 Bad Gateway</h1></body></html>", 502);
    html502.contentType = "text/html";
    // error_code decides: absent or 200, as number or text, is success, and the other values here
    // give code 100, even null. A body the decoder cannot read gives 101. The HTTP status does not
    // pick between the two: 400 with JSON gives 100, 502 with HTML gives 101.
    const Case cases[] = {
        {"error_code 200 is success", fakes::Response::json(R"({"error_code":200,"id":1})"), 0, nullptr},
        {"error_code \"200\" as text", fakes::Response::json(R"({"error_code":"200"})"), 0, nullptr},
        {"an array", fakes::Response::json("[1,2]"), 0, nullptr},
        {"21327", fakes::Response::json(R"({"error_code":21327,"error":"expired_token"})", 400), 100, nullptr},
        {"error_code as text", fakes::Response::json(R"({"error_code":"20012"})", 400), 100, nullptr},
        {"error_code null", fakes::Response::json(R"({"error_code":null})"), 100, nullptr},
        {"not JSON", fakes::Response::text("ok, posted"), 101, "200"},
        {"an HTML error page", html502, 101, "200"},
        {"an empty body", fakes::Response::text(""), 101, "200"},
        {"a bare null (not a document to this decoder)", fakes::Response::json("null"), 101, "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("/2/statuses/update.json", c.answer);
        auto r = run();
        ASSERT_TRUE(r->ended());
        EXPECT_EQ(r->events.front(), "response");
        // The event before the last: of response, raw, finish that is index 3 - 2 = 1.
        EXPECT_EQ(r->events[r->events.size() - 2], "raw") << "the raw bytes come before the result";
        if (c.code == 0) {
            EXPECT_EQ(r->events.back(), "finish");
            EXPECT_TRUE(r->result);
            continue;
        }
        ASSERT_EQ(r->events.back(), "fail");
        EXPECT_EQ(r->error->domain(), "WeiBoSDKErrorDomain");
        EXPECT_EQ(r->error->code(), c.code);
        auto* key = ns::as<ns::String>(r->error->userInfo()->objectForKey(ns::str("WeiBoSDKErrorCodeKey")));
        if (c.sdk) {
            ASSERT_TRUE(key);
            EXPECT_EQ(key->str(), c.sdk);
        } else {
            // For code 100 userInfo is the platform's answer itself, so error_code is found in it,
            // and it is there even when its value is null.
            EXPECT_TRUE(r->error->userInfo()->objectForKey(ns::str("error_code"))) << "the whole answer";
        }
    }
}

TEST_F(WBRequestAnswers, AnswersToCallsCarryingTheTokenStayOffTheDisk) {
    const std::string folder = ns::URLCache::sharedURLCache()->path();
    fakes::FakeServer api;  // a plain GET call answered 200, as a cache would keep it
    api.get("/2/users/show.json", [](const fakes::RecordedRequest&) { return fakes::Response::json(R"({"id":1})"); });
    api.start();
    auto rlog = std::make_shared<RequestLog>();
    request = WBRequest::requestWithAccessToken("TOKEN-S", api.url("/2/users/show.json"), "GET", nullptr,
                                                kWBRequestPostDataTypeNormal, nullptr, rlog);
    request->connect();
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return rlog->ended(); }, 10));
    ASSERT_EQ(rlog->events.back(), "finish");
    // No folder means nothing was cached, which satisfies the test.
    if (!std::filesystem::exists(folder)) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.find("TOKEN-S"), std::string::npos) << e.path();
    }
}

TEST_F(WBRequestAnswers, TransportFailuresKeepTheConnectionsError) {
    fakes::Response cut = fakes::Response::json(R"({"id":1,"text":"long enough to be cut"})");
    cut.dropAfterBytes = 5;
    fakes::Response huge = fakes::Response::json("");
    // 10 shifted left by 20 is 10,485,760 bytes, five times the 2 MiB at which loading is given
    // up.
    huge.generatedBodySize = std::size_t(10) << 20;
    struct Case {
        const char* name;
        fakes::Response answer;
        std::optional<long> code;
    };
    const Case cases[] = {
        {"a truncated body", cut, std::nullopt},
        {"a body past 2 MiB", huge, ns::URLErrorDataLengthExceedsMaximum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer("/2/statuses/update.json", c.answer);
        auto r = run();
        ASSERT_EQ(r->events.back(), "fail");
        EXPECT_EQ(r->error->domain(), ns::kURLErrorDomain);
        if (c.code) {
            EXPECT_EQ(r->error->code(), *c.code);
        }
        EXPECT_FALSE(request->isConnected());
    }
}

TEST_F(WBRequestAnswers, HeaderFieldsGoLastAndMayReplaceTheContentType) {
    auto headers = ns::MutableDictionary::dictionary();
    // The fields given by the caller replace the request's own Content-Type, yet the body is still
    // the encoded form.
    headers->setObject(ns::str("text/plain"), "Content-Type");
    headers->setObject(ns::str("yes"), "X-Extra");
    run(headers);
    auto sent = server.requestsTo("/2/statuses/update.json");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "text/plain");
    EXPECT_EQ(sent[0].header("X-Extra"), "yes");
    EXPECT_EQ(sent[0].body, "status=hi");
}

TEST_F(WBRequestAnswers, DisconnectEndsSilently) {
    fakes::Response slow = fakes::Response::json("{}");
    // The answer is held for 300 ms and the loop is later turned for 600 ms, so an answer not cut
    // off by disconnect would have time to be logged.
    slow.delayBeforeHeaders = std::chrono::milliseconds(300);
    server.setAnswer("/2/statuses/update.json", slow);
    auto rlog = std::make_shared<RequestLog>();
    auto r = WBRequest::requestWithURL(server.baseURL() + "/2/statuses/update.json", "GET", nullptr, 0, nullptr, rlog);
    r->connect();
    // Disconnecting before the request reached the server would prove less, as no answer would be
    // under way.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return server.requests().size() >= 1; }, 5));
    r->disconnect();
    ns::RunLoop::main()->runUntil([] { return false; }, 0.6);
    EXPECT_TRUE(rlog->events.empty());
}

}  // namespace

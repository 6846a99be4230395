// The request layer's forms against the demo tenant, as it records them: the address escaped once
// with escapes already in it kept, the values URL-encoded when there is no file, the files as
// multipart parts with their fixed field, file name and type, one form at a time per model, and the
// activity indicator.
#include <gtest/gtest.h>

#include <mutex>

#include "TenantFixture.h"
#include "fakes/kit/RawServer.h"
#include "platform/ns/Number.h"
#include "platform/ui/system/Application.h"

namespace {

using apptest::TenantFixture;

class Forms : public TenantFixture {
  protected:
    // The one form the tenant recorded.
    fakes::RecordedRequest onlyRequest() {
        // The count is checked with EXPECT, since gtest's ASSERT macros cannot be used in a
        // function that returns a value. With nothing recorded, an empty request comes back
        // instead of all[0] being read out of range, and the caller's comparisons fail one by one.
        auto all = rawRequests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? fakes::RecordedRequest{} : all[0];
    }
    std::vector<fakes::RecordedRequest> rawRequests() { return tenant.rawRequests(); }
};

// The parts of a multipart body: headers text and content, in order.
std::vector<std::pair<std::string, std::string>> parts(const fakes::RecordedRequest& r) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string type = r.header("Content-Type");
    auto at = type.find("boundary=");
    if (at == std::string::npos) return out;
    // "boundary=" is nine characters, hence at + 9. Everything after it is taken as the boundary,
    // so it has to be the last parameter of the header and unquoted. The two dashes in front are
    // part of each delimiter line in the body, not of the header's value.
    std::string boundary = "--" + type.substr(at + 9);
    std::size_t pos = r.body.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        // The closing delimiter is the boundary followed by two more dashes; after any other
        // delimiter comes a line break and a further part.
        if (r.body.compare(pos, 2, "--") == 0) break;
        pos += 2;  // CRLF
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the content, while a line break that ends the content itself stays in. A
        // part with no delimiter after it is dropped.
        std::size_t next = r.body.find("\r\n" + boundary, pos);
        if (next == std::string::npos) break;
        std::string part = r.body.substr(pos, next - pos);
        std::size_t split = part.find("\r\n\r\n");
        // The first blank line ends the headers, and its four bytes are skipped. Without one, the
        // whole part counts as headers and the content is empty.
        out.emplace_back(part.substr(0, split), split == std::string::npos ? "" : part.substr(split + 4));
        // Moves past the line break only, so pos stands on the delimiter's first dash and the top
        // of the loop can add the boundary's length again.
        pos = next + 2;
    }
    return out;
}

TEST_F(Forms, ValuesGoURLEncodedToTheAddressEscapedOnce) {
    auto params = ns::MutableDictionary::dictionary();
    params->setObject(ns::str("福建 白茶&1"), "title");
    params->setObject(ns::num(3), "type");
    auto out = run([&](auto ok, auto fail) {
        model.post(tenant.baseURL() + "/app/upload.do?memo=a b&x=%E4%B8%AD", params, ok, fail);
    });
    EXPECT_TRUE(out.succeeded);
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/app/upload.do");
    EXPECT_EQ(r.query, "memo=a%20b&x=%E4%B8%AD") << "a space is escaped, an escape already there is kept";
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // The space becomes %20 rather than a plus, and the ampersand inside the title becomes %26,
    // since a bare one would read as the start of another pair. The number goes out as its plain
    // digits.
    EXPECT_EQ(r.body, "title=%E7%A6%8F%E5%BB%BA%20%E7%99%BD%E8%8C%B6%261&type=3");
}

TEST_F(Forms, FilesGoAsMultipartPartsUnderTheirFixedNames) {
    auto extra = ns::Dictionary::withStringPairs({{"userid", ns::str("9")}});
    // The lengths are given by hand: four marker bytes and five of " jpeg" make 9, and one byte,
    // "PNG" and " second" make 11. Neither is valid UTF-8, so equal content at the far end shows
    // that the bytes were not treated as text on the way.
    auto jpeg = ns::Data::withString(std::string("\xff\xd8\xff\xe0 jpeg", 9));
    auto png = ns::Data::withString(std::string("\x89PNG second", 11));
    using Send = std::function<void(FatherModel&, FatherModel::Callback, FatherModel::Callback)>;
    // An empty type means that the part's "Content-Type" is not checked, as for the plain values.
    struct Part {
        std::string disposition, type, content;
    };
    struct Case {
        const char* what;
        Send send;
        std::vector<Part> expected;
    };
    const std::string url = tenant.baseURL() + "/app/upload.do";
    const Case cases[] = {
        {"one picture with values",
         [&](FatherModel& m, auto ok, auto fail) { m.post(url, jpeg, extra, ok, fail); },
         {{"form-data; name=\"userid\"", "", "9"},
          {"form-data; name=\"filename\"; filename=\"avatar.jpg\"", "image/jpeg", jpeg->toString()}}},
        {"a text as the picture",
         [&](FatherModel& m, auto ok, auto fail) { m.post(url, std::string("纯文本"), ok, fail); },
         {{"form-data; name=\"filename\"; filename=\"avatar.jpg\"", "image/jpeg", "纯文本"}}},
        {"several pictures in order",
         [&](FatherModel& m, auto ok, auto fail) {
             // Both pictures go under the same field and file name, so their content is all that
             // tells them apart, and comparing by index checks their order.
             m.post(url, std::vector<ns::Ref<ns::Data>>{jpeg, png}, extra, ok, fail);
         },
         {{"form-data; name=\"userid\"", "", "9"},
          {"form-data; name=\"filename[]\"; filename=\"ImageFromiPhone.jpg\"", "image/jpeg", jpeg->toString()},
          {"form-data; name=\"filename[]\"; filename=\"ImageFromiPhone.jpg\"", "image/jpeg", png->toString()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tenant and the model serve all the cases. Without clearing, the second case would
        // find two requests and onlyRequest would fail.
        tenant.clearRequests();
        auto out = run([&](auto ok, auto fail) { c.send(model, ok, fail); });
        EXPECT_TRUE(out.succeeded);
        auto r = onlyRequest();
        // rfind with position 0 is a "starts with" test. It also fixes the boundary as coming
        // after the charset, which parts() needs because it reads to the end of the header.
        EXPECT_EQ(r.header("Content-Type").rfind("multipart/form-data; charset=utf-8; boundary=", 0), 0u);
        auto got = parts(r);
        // ASSERT, because the loop below indexes the expected parts by the position of those
        // received.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto& [headers, content] = got[i];
            EXPECT_NE(headers.find("Content-Disposition: " + c.expected[i].disposition), std::string::npos) << headers;
            if (!c.expected[i].type.empty()) {
                EXPECT_NE(headers.find("Content-Type: " + c.expected[i].type), std::string::npos) << headers;
            }
            EXPECT_EQ(content, c.expected[i].content);
        }
    }
}

TEST_F(Forms, ANewFormCancelsTheOneInFlight) {
    // The delay keeps the first form unanswered while the second is posted; a quick answer could
    // let it finish normally, and nothing would be cancelled.
    tenant.setDelay("/app/slow.do", std::chrono::milliseconds(400));
    std::vector<std::string> events;
    auto app = ui::Application::sharedApplication();
    model.post(
        tenant.baseURL() + "/app/slow.do", ns::Dictionary::withStringPairs({{"a", ns::str("1")}}),
        [&](auto&) { events.push_back("ok1"); }, [&](auto&) { events.push_back("fail1"); });
    // The run loop has not been run since the post, so the indicator has to be on by the time post
    // returns.
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    model.post(
        tenant.baseURL() + "/app/fast.do", ns::Dictionary::withStringPairs({{"b", ns::str("2")}}),
        [&](auto&) { events.push_back("ok2"); }, [&](auto&) { events.push_back("fail2"); });
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return events.size() == 2; }, 10));
    // The cancelled form is not silent: its fail callback runs, and before the second form's
    // success. A caller waiting on the first form therefore still gets an answer.
    EXPECT_EQ(events, (std::vector<std::string>{"fail1", "ok2"}));
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    // The model still holds a request after both callbacks, and it is the second form's: the
    // cancelled form must neither clear it nor put its own back.
    ASSERT_TRUE(model.formDataRequest());
    EXPECT_EQ(model.formDataRequest()->url()->absoluteString(), tenant.baseURL() + "/app/fast.do");
}

TEST_F(Forms, MissingPiecesSendWhatIsThere) {
    // No values, no data, an address that is not one: each ends in a callback, never a crash. A form
    // with nothing in it goes out as a POST with no body and no "Content-Length" (the request engine's
    // rule); a raw server reads it, since the fake HTTP server would wait for a body.
    auto heads = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    // The handler holds its own shared pointers to the list and the mutex, so both live as long as
    // the handler does. The head is stored before the reply is sent, so it is already in the list
    // when the success callback runs.
    fakes::RawServer raw([heads, mutex](fakes::RawConnection& c) {
        std::string head = c.readRequestHead();
        {
            std::lock_guard lock(*mutex);
            heads->push_back(head);
        }
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    });
    raw.start();
    struct Case {
        const char* what;
        std::function<void(FatherModel&, FatherModel::Callback, FatherModel::Callback)> send;
        bool reachesServer;
    };
    const std::string url = raw.url("/app/upload.do");
    // The empty Refs are typed because the type picks the overload of post: a null dictionary and
    // null data take different paths.
    const Case cases[] = {
        {"nil values", [&](FatherModel& m, auto ok, auto f) { m.post(url, ns::Ref<ns::Dictionary>(), ok, f); }, true},
        {"nil data", [&](FatherModel& m, auto ok, auto f) { m.post(url, ns::Ref<ns::Data>(), nullptr, ok, f); }, true},
        {"no pictures",
         [&](FatherModel& m, auto ok, auto f) { m.post(url, std::vector<ns::Ref<ns::Data>>{}, nullptr, ok, f); }, true},
        {"not an address", [&](FatherModel& m, auto ok, auto f) { m.post("", ns::Ref<ns::Dictionary>(), ok, f); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The lock is confined to this block. Held across run, it would stop the handler from
            // storing the head and replying, and the form would never succeed.
            std::lock_guard lock(*mutex);
            heads->clear();
        }
        auto out = run([&](auto ok, auto fail) { c.send(model, ok, fail); });
        // One flag serves for both expectations: a form that reaches the server succeeds, and one
        // that does not must fail and leave the list empty.
        EXPECT_EQ(out.succeeded, c.reachesServer);
        std::lock_guard lock(*mutex);
        ASSERT_EQ(heads->size(), c.reachesServer ? 1u : 0u);
        if (c.reachesServer) {
            EXPECT_EQ(heads->front().rfind("POST /app/upload.do HTTP/1.1\r\n", 0), 0u);
        }
    }
}

}  // namespace

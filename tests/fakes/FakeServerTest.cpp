// The fake-server kit itself: what later tests rely on it to serve and record.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include "fakes/kit/FakeServer.h"
#include "fakes/kit/RawServer.h"
#include "tests/fakes/LoopbackClient.h"

using namespace fakes;
using namespace std::chrono_literals;

namespace {

// Inflates one gzip stream in a single call. `complete` turns true only when zlib reaches the end
// of the stream, so cut input yields the text decoded so far together with false. The buffer holds
// 1 MiB; a longer text would also come back cut and marked incomplete.
std::string gunzip(const std::string& in, bool* complete) {
    z_stream z{};
    // 15 is zlib's largest window, and adding 16 makes it accept the gzip wrapper only, so a raw
    // or zlib-wrapped deflate body would fail here.
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    *complete = inflate(&z, Z_FINISH) == Z_STREAM_END;
    // Drops the zero padding behind the bytes inflate really wrote.
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Sends one request on a fresh socket and reads until the peer closes or 2 s pass.
std::string rawExchange(int port, const std::string& request) {
    // The read stops once 100000 bytes are in, which ends the exchange with a peer that never
    // stops sending. The last read may carry the result past that number.
    return fakes::testing::exchange(port, request, 100000, 2s);
}

}  // namespace

TEST(FakeServer, RoutesAndRecordsRequests) {
    FakeServer s;
    // `at` throws when the parameter is absent, so this handler needs tenantid in the query.
    s.get("/app/init.do",
          [](const RecordedRequest& r) { return Response::json("{\"tenant\":\"" + r.params.at("tenantid") + "\"}"); });
    s.post("/upload/*",
           [](const RecordedRequest& r) { return Response::text("got " + std::to_string(r.body.size())); });
    s.start();

    httplib::Client c("127.0.0.1", s.port());
    auto r1 = c.Get("/app/init.do?tenantid=7&x=%E4%B8%AD", {{"X-Test", "yes"}});
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->body, "{\"tenant\":\"7\"}");
    EXPECT_EQ(r1->get_header_value("Content-Type"), "application/json; charset=utf-8");
    auto r2 = c.Post("/upload/a/b", "12345", "text/plain");
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->body, "got 5");
    auto r3 = c.Get("/nowhere");
    ASSERT_TRUE(r3);
    EXPECT_EQ(r3->status, 404);

    auto rec = s.requests();
    // The unrouted request that got the 404 is recorded like the two routed ones.
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].path, "/app/init.do");
    // The query is kept as sent, still percent-encoded, while `params` holds the decoded values:
    // %E4%B8%AD is the UTF-8 form of the character expected below.
    EXPECT_EQ(rec[0].query, "tenantid=7&x=%E4%B8%AD");
    EXPECT_EQ(rec[0].params.at("x"), "中");
    // Header lookup ignores case: the client sent X-Test.
    EXPECT_EQ(rec[0].header("x-test"), "yes");
    // The client sent no such header, so the record must not contain one the server side added.
    EXPECT_FALSE(rec[0].hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(rec[1].method, "POST");
    EXPECT_EQ(rec[1].body, "12345");
}

// A long-running user keeps a ring of the recent requests; the count still says how many came, and
// connections stay told apart.
TEST(FakeServer, KeepsOnlyTheRecentRequestsWhenBounded) {
    FakeServer s;
    s.get("/*", [](const RecordedRequest&) { return Response::text("ok"); });
    s.start();
    s.keepRecentRequests(3);
    for (int i = 1; i <= 6; ++i) {
        httplib::Client c("127.0.0.1", s.port());  // one connection each
        ASSERT_TRUE(c.Get("/" + std::to_string(i)));
    }
    // The wait goes by the total that arrived. With only three requests kept, a wait on the kept
    // ones could not reach six.
    EXPECT_TRUE(s.waitForRequests(6, 1s));
    EXPECT_EQ(s.requestCount(), 6u);
    auto rec = s.requests();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].path, "/4");
    EXPECT_EQ(rec[2].path, "/6");
    // Six connections were made, but only those of the three kept requests are counted: /4, /5 and
    // /6.
    EXPECT_EQ(s.connectionCount(), 3u);
    EXPECT_NE(rec[0].connection, rec[2].connection);
    // Clearing resets the running total as well as the kept requests.
    s.clearRequests();
    EXPECT_EQ(s.requestCount(), 0u);
    EXPECT_TRUE(s.requests().empty());
}

TEST(FakeServer, KeepsConnectionsAliveBeyondFiveRequests) {
    FakeServer s;
    s.fallback([](const RecordedRequest&) { return Response::text("ok"); });
    s.sendKeepAliveHeader(30, 100);
    s.start();
    httplib::Client c("127.0.0.1", s.port());
    c.set_keep_alive(true);
    for (int i = 0; i < 12; ++i) {
        auto r = c.Get("/x");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->get_header_value("Keep-Alive"), "timeout=30, max=100");
    }
    // If the server had closed the connection part way, the client could have opened another and
    // each Get still succeeded. Only this count shows that all twelve used one.
    EXPECT_EQ(s.connectionCount(), 1u);
    httplib::Client other("127.0.0.1", s.port());
    ASSERT_TRUE(other.Get("/y"));
    EXPECT_EQ(s.connectionCount(), 2u);
}

TEST(FakeServer, ServesBodiesWithFaults) {
    FakeServer s;
    const std::string text(50000, 'z');
    s.get("/gzip", [&](const RecordedRequest&) { return Response::gzip(text); });
    s.get("/truncated-gzip", [&](const RecordedRequest&) { return Response::truncatedGzip(text); });
    s.get("/chunked", [](const RecordedRequest&) {
        Response r;
        // 10000 is no multiple of 777: twelve full chunks make 9324 bytes and leave 676 for the
        // last, so a short final chunk is covered too.
        r.generatedBodySize = 10000;
        r.chunked = true;
        r.chunkSize = 777;
        return r;
    });
    s.get("/drop", [](const RecordedRequest&) {
        Response r;
        r.generatedBodySize = 100000;
        r.dropAfterBytes = 3000;
        return r;
    });
    s.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text("abcdef");
        r.delayBeforeHeaders = 200ms;
        r.delayMidBody = 200ms;
        r.chunkSize = 1;
        return r;
    });
    s.get("/redirect/*", [&](const RecordedRequest& r) {
        // Ten characters are skipped, the length of "/redirect/". /redirect/3 gives n = 3 and
        // points to /redirect/2; /redirect/0 ends the chain with a plain answer.
        int n = std::stoi(r.path.substr(10));
        return n > 0 ? Response::redirect(302, s.url("/redirect/" + std::to_string(n - 1))) : Response::text("end");
    });
    s.get("/cached", [](const RecordedRequest& r) {
        // The quotes are part of the tag, so the comparison includes them. A first request has no
        // If-None-Match and falls through to the full answer, which hands out the tag.
        if (r.header("If-None-Match") == "\"v1\"") return Response::notModified("\"v1\"");
        return Response::text("fresh").header("ETag", "\"v1\"");
    });
    s.start();
    httplib::Client c("127.0.0.1", s.port());
    c.set_decompress(false);  // the raw gzip bytes are what we check

    bool complete = false;
    auto g = c.Get("/gzip");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->get_header_value("Content-Encoding"), "gzip");
    EXPECT_TRUE(gunzip(g->body, &complete) == text);
    EXPECT_TRUE(complete);
    // The HTTP exchange itself succeeds here. Only the gzip data inside the body stops early,
    // which is why inflating must report an incomplete stream.
    auto tg = c.Get("/truncated-gzip");
    ASSERT_TRUE(tg);
    gunzip(tg->body, &complete);
    EXPECT_FALSE(complete);

    auto ch = c.Get("/chunked");
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->get_header_value("Transfer-Encoding"), "chunked");
    ASSERT_EQ(ch->body.size(), 10000u);
    EXPECT_EQ(ch->body[9999], generatedByte(9999));

    // Read over a raw socket so that the bytes before the drop can be counted. An HTTP client
    // would see a body shorter than its announced length as an error.
    std::string dropped = rawExchange(s.port(), "GET /drop HTTP/1.1\r\nHost: x\r\n\r\n");
    auto bodyAt = dropped.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    EXPECT_NE(dropped.find("Content-Length: 100000"), std::string::npos);
    // The 4 is the blank line's own "\r\n\r\n", leaving the body bytes alone.
    EXPECT_EQ(dropped.size() - bodyAt - 4, 3000u);

    auto start = std::chrono::steady_clock::now();
    auto slow = c.Get("/slow");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->body, "abcdef");
    // Both delays must have taken effect: 200 ms before the headers plus 200 ms within the body.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);

    auto red = c.Get("/redirect/3");  // the client does not follow: one hop at a time
    ASSERT_TRUE(red);
    EXPECT_EQ(red->status, 302);
    EXPECT_EQ(red->get_header_value("Location"), s.url("/redirect/2"));

    auto fresh = c.Get("/cached");
    ASSERT_TRUE(fresh);
    auto again = c.Get("/cached", {{"If-None-Match", fresh->get_header_value("ETag")}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(again->get_header_value("ETag"), "\"v1\"");
}

TEST(FakeServer, StopsPromptlyDuringALongDelay) {
    FakeServer s;
    s.fallback([](const RecordedRequest&) {
        Response r = Response::text("late");
        r.delayBeforeHeaders = 60s;
        return r;
    });
    s.start();
    std::thread client([&] {
        httplib::Client c("127.0.0.1", s.port());
        c.Get("/");
    });
    // The request is recorded before its delayed answer goes out. Waiting for it makes sure that
    // stop() meets a handler in the middle of its delay, not an idle server.
    ASSERT_TRUE(s.waitForRequests(1, 2s));
    auto start = std::chrono::steady_clock::now();
    s.stop();
    // Joined inside the measured time, so the client must also be released quickly. The limit of
    // 10 s lies far below the 60 s delay, so waiting the delay out would fail.
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(RawServer, SendsWhatAServerLibraryWouldNot) {
    struct Case {
        const char* name;
        RawServer::Script script;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"garbage status line", RawServer::garbageStatusLine(),
         [](const std::string& got) { EXPECT_EQ(got.rfind("SPDY/9 banana\r\n", 0), 0u); }},
        {"wrong content length", RawServer::wrongContentLength(100, 10, true),
         [](const std::string& got) {
             EXPECT_NE(got.find("Content-Length: 100\r\n"), std::string::npos);
             // The header promises 100 bytes but only 10 follow the blank line.
             EXPECT_EQ(got.size() - got.find("\r\n\r\n") - 4, 10u);
         }},
        {"endless headers", RawServer::endlessHeaders(),
         [](const std::string& got) {
             // The size limit of the exchange ends this read. No blank line may occur in what
             // came, since that would end the headers.
             EXPECT_GE(got.size(), 100000u);
             EXPECT_EQ(got.find("\r\n\r\n"), std::string::npos);
         }},
        {"never answers", RawServer::neverAnswers(), [](const std::string& got) { EXPECT_EQ(got, ""); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer s(c.script);
        s.start();
        // Each script gets a fresh server and one connection. A script that sends nothing and
        // holds the connection open costs the full 2 s.
        c.check(rawExchange(s.port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(s.accepted(), 1);
    }
}

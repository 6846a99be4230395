// Sending and reading: methods and bodies, redirects, connection reuse, gzip, file downloads,
// and hostile answers.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "net/ZRDataCompressor.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "tests/net/RequestFixture.h"

using fakes::RecordedRequest;
using fakes::Response;
using namespace std::chrono_literals;

namespace {
// Drives real requests against local fake servers and compares both ends: what the server recorded
// and what the request, its delegate and the disk show afterwards. Routes are set up first, then
// the server starts, the request runs to its ending on the main loop, and the results are read
// after that. Tables of cases share one server, so recorded requests are cleared where an index
// matters. The temporary folder is shared state as well: several tests list it before and after to
// find body files left behind. Reading a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
// The space stays when there is no body, so a request turned into a GET reads as "GET " with a
// trailing blank; the redirect tests compare against exactly that.
std::string echo(const RecordedRequest& q) { return q.method + " " + q.body; }

/// The names in the app's temporary folder, where the engine writes its body files.
std::set<std::string> temporaryFiles() {
    std::set<std::string> names;
    std::error_code e;
    // With the error code passed in, a folder that cannot be opened gives an empty set instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(ns::temporaryDirectory(), e)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}
}  // namespace

TEST_F(RequestTest, MethodAndBodyAsSent) {
    server.route("POST", "/echo", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.route("PUT", "/echo", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.start();
    // A body decides the method: GET and DELETE with one go out as POST, while PUT stays PUT. The
    // DELETE row also asks for HTTP/1.0, to see that the version on the wire follows.
    struct Case {
        std::string method;
        std::string body;
        std::string sentMethod;
        bool httpOne = false;
    } cases[] = {{"GET", "abc", "POST"}, {"PUT", "xyz", "PUT"}, {"DELETE", "gone", "POST", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        server.clearRequests();
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/echo")));
        r->setRequestMethod(c.method);
        r->setUseHTTPVersionOne(c.httpOne);
        if (!c.body.empty()) r->appendPostData(ns::Data::withString(c.body));
        run(r, rec);
        ASSERT_EQ(rec->finished, 1);
        // Asserted before the first request is taken from the list, and with the status and text
        // printed, since a missing or doubled request would make the checks below misleading.
        ASSERT_EQ(server.requestCount(), 1u) << r->responseStatusCode() << " " << r->responseString().value_or("-");
        auto seen = server.requests().at(0);
        EXPECT_EQ(seen.method, c.sentMethod);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.hasHeader("Content-Length"), !c.body.empty());
        // The body follows its head at once and with a known length: no waiting for an interim
        // answer and no chunks.
        EXPECT_FALSE(seen.hasHeader("Expect"));
        EXPECT_FALSE(seen.hasHeader("Transfer-Encoding"));
        EXPECT_EQ(seen.header("Accept-Encoding"), "gzip");
        EXPECT_EQ(seen.version, c.httpOne ? "HTTP/1.0" : "HTTP/1.1");
    }
}

TEST_F(RequestTest, PostWithoutBodySendsNoContentLength) {
    // The fake HTTP server refuses such a request, so a raw one reads the head.
    auto head = std::make_shared<std::string>();
    // The script runs on the server's side and shares ownership of the string, so the string lives
    // as long as either needs it. It is filled before the answer is sent, hence complete once the
    // request has finished.
    fakes::RawServer raw([head](fakes::RawConnection& c) {
        *head = c.readRequestHead();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    raw.start();
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(raw.url("/p")));
    r->setRequestMethod("POST");
    run(r, rec);
    EXPECT_EQ(rec->finished, 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(head->rfind("POST /p HTTP/1.1\r\n", 0), 0u) << *head;
    EXPECT_EQ(head->find("Content-Length"), std::string::npos);
}

TEST_F(RequestTest, BodyStreamedFromDiskAndCompressedWhenAsked) {
    server.post("/upload", [](const RecordedRequest& q) { return Response::text(q.header("Content-Encoding")); });
    server.start();
    // One repeated character compresses to very little, so a body sent uncompressed or cut short
    // cannot pass for the right one after inflating.
    std::string body(300000, 'q');
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/upload")));
    r->setShouldStreamPostDataFromDisk(true);
    r->setShouldCompressRequestBody(true);
    r->appendPostData(ns::Data::withString(body));
    run(r, rec);
    ASSERT_EQ(rec->finished, 1);
    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.header("Content-Encoding"), "gzip");
    // The server inflates bodies that say they are gzip: what it read is the original.
    EXPECT_EQ(seen.body, body);
    EXPECT_FALSE(r->postBodyFilePath());  // the engine's own body file is gone
}

// A body file the owner names is sent from disk, however the request was told to keep its body: the
// length is announced from the file, so its bytes must follow.
TEST_F(RequestTest, ABodyFileTheOwnerNamesIsSent) {
    server.post("/upload", [](const RecordedRequest& q) { return Response::text(q.body); });
    server.route("PUT", "/upload", [](const RecordedRequest& q) { return Response::text(q.body); });
    server.start();
    std::string file = ns::temporaryDirectory() + "/owners-body";
    { std::ofstream(file, std::ios::binary) << "from the owner's file"; }
    // The named file is sent whether or not the streaming flag is set. The flag is set after the
    // path, so clearing it must not make the request forget the file.
    struct Case {
        const char* method;
        bool streamFlag;
    } cases[] = {{"POST", true}, {"POST", false}, {"PUT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.streamFlag ? " streamed" : " flag unset"));
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/upload")));
        r->setRequestMethod(c.method);
        r->setPostBodyFilePath(file);
        r->setShouldStreamPostDataFromDisk(c.streamFlag);
        // If the length were announced and the bytes did not follow, both sides would wait; two
        // seconds end that quickly.
        r->setTimeOutSeconds(2);
        run(r, rec);
        ASSERT_EQ(rec->finished, 1) << (r->error() ? r->error()->localizedDescription() : "");
        EXPECT_EQ(r->responseString(), "from the owner's file");
        // All rows send this same file, so an engine that deleted it would also break the next
        // row.
        EXPECT_TRUE(ns::FileManager::defaultManager()->fileExistsAtPath(file));  // the owner's file stays
    }
}

TEST_F(RequestTest, RedirectsByStatusAndBehaviour) {
    // "/from/" is six characters long, so the rest of the path is the status to answer with:
    // "/from/302" redirects with 302.
    server.route("POST", "/from/*",
                 [](const RecordedRequest& q) { return Response::redirect(std::stoi(q.path.substr(6)), "/to"); });
    server.route("GET", "/to", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.route("POST", "/to", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.start();
    // By default 301, 302 and 303 turn a POST into a GET without a body, and 307 repeats it. With
    // the RFC behaviour 301 and 302 repeat it too, while 303 still becomes a GET.
    struct Case {
        int status;
        bool rfc2616;
        std::string result;
    } cases[] = {
        {301, false, "GET "},     {302, false, "GET "},     {303, false, "GET "}, {307, false, "POST body"},
        {302, true, "POST body"}, {301, true, "POST body"}, {303, true, "GET "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.rfc2616 ? " rfc" : ""));
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/from/" + std::to_string(c.status))));
        r->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        r->addRequestHeader("X-Custom", "1");
        r->appendPostData(ns::Data::withString("body"));
        run(r, rec);
        ASSERT_EQ(rec->finished, 1);
        EXPECT_EQ(r->responseString(), c.result);
        EXPECT_EQ(rec->redirected, 1);
        // The start callback comes once for the first request and once more for the followed one,
        // so a delegate must not take it as once per request object.
        EXPECT_EQ(rec->started, 2);
        // The request's URL moves on to the target; the original one keeps the address first asked
        // for.
        EXPECT_EQ(r->url()->absoluteString(), server.url("/to"));
        EXPECT_EQ(r->originalURL()->absoluteString(), server.url("/from/" + std::to_string(c.status)));
        auto last = server.requests().back();
        // Hand-set headers share the body's fate: they are dropped when the redirect turns the
        // request into a GET and kept when the POST is repeated.
        EXPECT_EQ(last.hasHeader("X-Custom"), c.result != "GET ");
    }
}

// A redirect that keeps the method keeps the body, also one streamed from disk: the followed request
// sends it whole, and the engine's body file goes once the request has ended.
TEST_F(RequestTest, ABodyStreamedFromDiskFollowsARedirectThatKeepsIt) {
    server.route("POST", "/from/*",
                 [](const RecordedRequest& q) { return Response::redirect(std::stoi(q.path.substr(6)), "/to"); });
    server.route("POST", "/to", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.start();
    std::string body(100000, 'd');
    struct Case {
        int status;
        bool rfc2616, compressed;
    } cases[] = {{307, false, false}, {302, true, false}, {301, true, false}, {307, false, true}};
    // Taken once before the loop, so a body file left by one row makes that row fail and all later
    // ones as well.
    auto before = temporaryFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.rfc2616 ? " rfc" : "") + (c.compressed ? " gzip" : ""));
        server.clearRequests();
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/from/" + std::to_string(c.status))));
        r->setTimeOutSeconds(2);  // a body that never comes ends the request soon
        r->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        r->setShouldStreamPostDataFromDisk(true);
        r->setShouldCompressRequestBody(c.compressed);
        r->appendPostData(ns::Data::withString(body));
        run(r, rec);
        EXPECT_EQ(rec->finished, 1) << (r->error() ? r->error()->localizedDescription() : "");
        EXPECT_EQ(r->responseStatusCode(), 200);
        // Compared whole, reported by size: the bodies are long.
        EXPECT_TRUE(r->responseString() == "POST " + body) << r->responseString().value_or("").size();
        ASSERT_EQ(server.requestCount(), 2u);
        // Both hops must carry the whole body: the file is read from its beginning again for the
        // second one, not from where the first stopped.
        EXPECT_TRUE(server.requests().at(0).body == body) << server.requests().at(0).body.size();
        EXPECT_TRUE(server.requests().at(1).body == body) << server.requests().at(1).body.size();
        // The folder is polled for up to five seconds instead of compared at once, because the
        // file may go a little after the ending callback.
        EXPECT_TRUE(spinUntil([&] { return temporaryFiles() == before; }, 5));
    }
}

// The engine's body file lives while a redirect or retry may still need it, and goes on every
// ending: a finish after a redirect, too many redirects, a cancel while the followed request waits,
// and a request let go of without being sent.
TEST_F(RequestTest, TheEnginesBodyFileGoesAtEveryEnding) {
    // Accepts connections and leaves them without an answer, which keeps the followed request
    // pending until the cancel.
    fakes::RawServer silent(fakes::RawServer::neverAnswers());
    silent.start();
    server.route("POST", "/from/307", [](const RecordedRequest&) { return Response::redirect(307, "/to"); });
    server.route("POST", "/to", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.route("POST", "/loop", [](const RecordedRequest&) { return Response::redirect(307, "/loop"); });
    server.route("POST", "/silent",
                 [&](const RecordedRequest&) { return Response::redirect(307, silent.url("/held")); });
    server.start();
    auto before = temporaryFiles();
    // Builds a request with a body file but does not start it, so that the cases can start it and
    // the last block can let it go unsent.
    auto streamed = [&](const std::string& path) {
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(path)));
        r->setTimeOutSeconds(2);
        r->setShouldStreamPostDataFromDisk(true);
        r->appendPostData(ns::Data::withString("payload"));
        return r;
    };
    // The rows end in a finish after one redirect, in a loop that runs into the redirect limit,
    // and in a cancel on the second hop.
    struct Case {
        const char* path;
        long code;  // 0: finished
        bool cancel;
    } cases[] = {{"/from/307", 0, false},
                 {"/loop", ZRTooMuchRedirectionErrorType, false},
                 {"/silent", ZRRequestCancelledErrorType, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto rec = std::make_shared<Recorder>();
        auto r = streamed(c.path);
        r->setDelegate(rec);
        r->startAsynchronous();
        if (c.cancel) {
            // The cancel waits until the silent server has accepted a connection. Cancelled
            // earlier, the request could still be on its first hop, and the wait after the
            // redirect would go untested.
            ASSERT_TRUE(spinUntil([&] { return silent.accepted() > 0; }));
            r->cancel();
        }
        ASSERT_TRUE(spinUntil([&] { return rec->endings() > 0; }));
        EXPECT_EQ(errorCode(r), c.code);
        if (!c.code) {
            EXPECT_EQ(r->responseString(), "POST payload");
        }
        EXPECT_TRUE(spinUntil([&] { return temporaryFiles() == before; }, 5));
    }
    {
        auto unsent = streamed("/to");
        // Appending is enough to create the body file; the request need not be started.
        EXPECT_NE(temporaryFiles(), before);
    }
    // Compared without waiting: the last reference went at the end of the block, and the file has
    // to go with it.
    EXPECT_EQ(temporaryFiles(), before);
}

// A copy sends what the first request sent: a body file of the engine is the copy's own duplicate,
// a compressed body stays compressed; a copy made after the first one's body file went fails at once
// with the file's error instead of announcing a body it cannot send.
TEST_F(RequestTest, ACopySendsTheSameBody) {
    server.post("/echo", [](const RecordedRequest& q) { return Response::text(q.body); });
    server.post("/moved", [](const RecordedRequest&) { return Response::redirect(302, "/plain"); });
    server.get("/plain", [](const RecordedRequest& q) { return Response::text(echo(q)); });
    server.start();
    std::string body(50000, 'c');
    auto before = temporaryFiles();
    // The last row is the one that fails: the first request's ending removed the body file, so
    // nothing is left to duplicate. The in-memory body of the third row outlives sending, so a
    // late copy still works.
    struct Case {
        const char* name;
        bool fromDisk, compressed, copyAfterSending;
        long copyError;
    } cases[] = {
        {"from disk, copied before sending", true, false, false, 0},
        {"from disk and compressed, copied before sending", true, true, false, 0},
        {"in memory and compressed, copied after sending", false, true, true, 0},
        {"from disk, copied after sending", true, false, true, ZRFileManagementError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto first = ZRHTTPRequest::requestWithURL(url(server.url("/echo")));
        first->setTimeOutSeconds(2);  // a body that never comes ends the request soon
        first->setShouldStreamPostDataFromDisk(c.fromDisk);
        first->setShouldCompressRequestBody(c.compressed);
        first->appendPostData(ns::Data::withString(body));
        ns::Ref<ZRHTTPRequest> copy;
        // Made before the first request runs, the copy needs its own file, since the first one's
        // goes when that request ends.
        if (!c.copyAfterSending) copy = first->copy();
        run(first, std::make_shared<Recorder>());
        EXPECT_TRUE(first->responseString() == body) << first->responseString().value_or("").size();
        if (c.copyAfterSending) copy = first->copy();
        run(copy, std::make_shared<Recorder>());
        EXPECT_EQ(errorCode(copy), c.copyError) << (copy->error() ? copy->error()->localizedDescription() : "");
        if (!c.copyError) {
            EXPECT_TRUE(copy->responseString() == body) << copy->responseString().value_or("").size();
            // Index 0 is the first request and index 1 the copy, which is why the list is cleared
            // for each row.
            ASSERT_EQ(server.requestCount(), 2u);
            EXPECT_TRUE(server.requests().at(1).body == body) << server.requests().at(1).body.size();
            // The server inflates what it records, so equal bodies do not tell whether the copy
            // was compressed; the header does.
            EXPECT_EQ(server.requests().at(1).header("Content-Encoding"), c.compressed ? "gzip" : "");
        }
        // Both requests are let go before the folder is compared, so that a file tied to a
        // request's lifetime has no reason to remain.
        first.reset();
        copy.reset();
        EXPECT_TRUE(spinUntil([&] { return temporaryFiles() == before; }, 5));
    }

    // A redirect that made the request a GET dropped its body on purpose: its copy sends none either.
    auto moved = ZRHTTPRequest::requestWithURL(url(server.url("/moved")));
    moved->setShouldStreamPostDataFromDisk(true);
    moved->appendPostData(ns::Data::withString(body));
    run(moved, std::make_shared<Recorder>());
    EXPECT_EQ(moved->responseString(), "GET ");
    auto copy = run(moved->copy(), std::make_shared<Recorder>());
    // No file error here, although the body file is gone: a body dropped by the redirect does not
    // count as one that is missing.
    EXPECT_EQ(errorCode(copy), 0);
    EXPECT_EQ(copy->responseString(), "GET ");
}

TEST_F(RequestTest, RedirectChainsEndAtFiveHops) {
    server.get("/hop/*", [](const RecordedRequest& q) {
        // "/hop/" is five characters long, so the number after it counts down with each redirect.
        // Starting at 5, the redirects lead to 4, 3, 2, 1 and 0, and the sixth request arrives;
        // starting at 6 would need a sixth redirect, and the request fails.
        int n = std::stoi(q.path.substr(5));
        if (n == 0) return Response::text("arrived");
        return Response::redirect(302, "/hop/" + std::to_string(n - 1));
    });
    server.start();
    struct Case {
        int hops;
        bool finishes;
    } cases[] = {{5, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hops);
        auto rec = std::make_shared<Recorder>();
        auto first = server.url("/hop/" + std::to_string(c.hops));
        auto r = run(ZRHTTPRequest::requestWithURL(url(first)), rec);
        EXPECT_EQ(rec->finished, c.finishes ? 1 : 0);
        if (c.finishes) {
            EXPECT_EQ(r->responseString(), "arrived");
        }
        if (!c.finishes) {
            EXPECT_EQ(errorCode(r), ZRTooMuchRedirectionErrorType);
        }
        // Holds for the failed chain too: the original URL does not move, however many hops were
        // followed.
        EXPECT_EQ(r->originalURL()->absoluteString(), first);
    }
}

TEST_F(RequestTest, CredentialsAndCookiesDoNotFollowARedirectToAnotherOrigin) {
    // A second server on the same host has another port, and that alone makes it another origin.
    fakes::FakeServer other;
    other.get("/landing", [](const RecordedRequest&) { return Response::text("there"); });
    other.start();
    server.route("POST", "/away",
                 [&](const RecordedRequest&) { return Response::redirect(307, other.url("/landing")); });
    server.get("/away", [&](const RecordedRequest&) { return Response::redirect(302, other.url("/landing")); });
    server.start();
    ns::HTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(ns::HTTPCookie::make("jar", "1", "127.0.0.1"));
    // GET goes through a 302 and POST through a 307, so the credentials are checked both when the
    // request is rebuilt and when it is repeated.
    for (std::string method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        other.clearRequests();
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/away")));
        r->setRequestMethod(method);
        if (method == "POST") r->appendPostData(ns::Data::withString("b"));
        r->addRequestHeader("Authorization", "Bearer secret");
        r->addRequestHeader("Cookie", "hand=set");
        r->setUsername("u");
        r->setPassword("p");
        // Credentials are given in two ways, as a header and as a name with a password. The
        // landing server must see an Authorization header from neither.
        r->setAuthenticationScheme("Basic");
        run(r, rec);
        ASSERT_EQ(rec->finished, 1);
        auto seen = other.requests().at(0);
        EXPECT_FALSE(seen.hasHeader("Authorization"));
        // The jar's cookie for 127.0.0.1 matches the other port too (cookies ignore ports), the
        // hand-set one does not travel.
        EXPECT_EQ(seen.header("Cookie").find("hand=set"), std::string::npos);
        // The last request recorded here is this row's first hop. It shows that the header was
        // really sent to its own origin, and that a hand-set one wins over the name and password.
        auto origin = server.requests().back();
        EXPECT_EQ(origin.header("Authorization"), "Bearer secret");
    }
}

TEST_F(RequestTest, ConnectionReuseFollowsTheServersKeepAlive) {
    // The first two rows differ only in max: 100 remaining requests leave the connection reusable,
    // 5 do not. With no Keep-Alive header the connection is reusable unless the server closes it.
    struct Case {
        std::string keepAlive;
        std::string connection;
        bool reusable;
    } cases[] = {
        {"timeout=15, max=100", "", true},
        {"timeout=15, max=5", "", false},
        {"", "close", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepAlive + "|" + c.connection);
        // Each row has its own server, so a connection kept from an earlier row cannot be picked
        // up.
        fakes::FakeServer s;
        s.get("/x", [&](const RecordedRequest&) {
            Response r = Response::text("x");
            if (!c.keepAlive.empty()) r.header("Keep-Alive", c.keepAlive);
            if (c.connection == "close") r.closeConnection = true;
            return r;
        });
        s.start();
        auto rec = std::make_shared<Recorder>();
        auto r = run(ZRHTTPRequest::requestWithURL(url(s.url("/x"))), rec);
        EXPECT_EQ(r->connectionCanBeReused(), c.reusable);
        if (c.keepAlive == "timeout=15, max=100") {
            EXPECT_EQ(r->persistentConnectionTimeoutSeconds(), 15);
        }
    }
}

TEST_F(RequestTest, ConsecutiveRequestsShareOneConnection) {
    server.get("/x", [](const RecordedRequest&) { return Response::text("x"); });
    // The announced maximum has to be generous, since the test above shows that a max of 5 already
    // rules out reuse.
    server.setKeepAlive(100, std::chrono::seconds(2));
    server.start();
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        auto rec = std::make_shared<Recorder>();
        auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/x"))), rec);
        ids.push_back(r->connectionID());
    }
    // Counted on the server's side as well, because equal IDs alone would only show what the
    // engine believes.
    EXPECT_EQ(server.connectionCount(), 1u);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
}

TEST_F(RequestTest, ExpiredConnectionIsNotReused) {
    server.get("/x",
               [](const RecordedRequest&) { return Response::text("x").header("Keep-Alive", "timeout=0, max=100"); });
    server.start();
    std::vector<int> ids;
    for (int i = 0; i < 2; ++i) {
        auto rec = std::make_shared<Recorder>();
        ids.push_back(run(ZRHTTPRequest::requestWithURL(url(server.url("/x"))), rec)->connectionID());
        // Lets some time pass, so that a time-out of zero seconds has surely run out before the
        // next request looks for a connection.
        spinFor(0.05);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST_F(RequestTest, DroppedReusedConnectionIsServedOnceOnAFreshOne) {
    // The server closes an idle kept connection without saying so; the next request must not fail.
    fakes::RawServer raw([](fakes::RawConnection& c) {
        c.readRequestHead();
        // The answer promises 30 seconds of keep-alive, so the engine keeps the connection and
        // learns only on the next use that it is gone.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nKeep-Alive: timeout=30, max=100\r\n\r\nok");
        c.pause(50ms);  // then the socket closes
    });
    raw.start();
    auto rec1 = std::make_shared<Recorder>();
    run(ZRHTTPRequest::requestWithURL(url(raw.url("/a"))), rec1);
    // Longer than the script's 50 ms pause, so the socket is closed before the second request
    // starts.
    spinFor(0.3);
    auto rec2 = std::make_shared<Recorder>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(raw.url("/b"))), rec2);
    EXPECT_EQ(rec2->finished, 1);
    // Moving to a fresh connection stays hidden from the delegate: one ending, and it is a finish.
    EXPECT_EQ(rec2->endings(), 1);
    EXPECT_EQ(r->responseString(), "ok");
    // One connection for each request: the failed attempt on the dead one reaches no script and
    // the repeat is not sent twice.
    EXPECT_EQ(raw.accepted(), 2);
}

TEST_F(RequestTest, GzipBodiesInMemoryAndOnTheFly) {
    std::string text(100000, 'z');
    // A different ending makes a lost tail visible, which a run of equal letters would show only
    // by its length.
    text += "end";
    server.get("/gzip", [&](const RecordedRequest&) { return Response::gzip(text); });
    server.get("/truncated", [&](const RecordedRequest&) { return Response::truncatedGzip(text); });
    server.start();
    struct Case {
        std::string path;
        bool wait;
        bool finishes;
        bool hasData;
    } cases[] = {
        {"/gzip", true, true, true},
        {"/gzip", false, true, true},
        {"/truncated", true, true, false},    // kept compressed: finishes, but the body does not inflate
        {"/truncated", false, false, false},  // inflated as it came: the missing end is an error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.wait ? " wait" : " fly"));
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(c.path)));
        r->setShouldWaitToInflateCompressedResponses(c.wait);
        run(r, rec);
        EXPECT_EQ(rec->finished, c.finishes ? 1 : 0);
        if (!c.finishes) {
            EXPECT_EQ(errorCode(r), ZRCompressionError);
        }
        if (c.hasData) {
            ASSERT_TRUE(r->responseData());
            EXPECT_EQ(r->responseData()->toString(), text);
        } else if (c.finishes) {
            // A finish does not promise data: when inflating on reading fails, the data is null,
            // so an owner must check it.
            EXPECT_FALSE(r->responseData());
        }
    }
}

// A body past the cap is a failure in every mode, never a success with an empty body; a download
// leaves nothing of it on disk and what stood at the destination stays.
TEST_F(RequestTest, GzipBombIsStoppedAtTheCap) {
    // Just 1024 bytes above the cap, and all alike, so the compressed answer is small and only the
    // inflated size can stop it.
    std::string huge(ZRDataDecompressor::kMaximumInflatedLength + 1024, '\0');
    std::string bomb = fakes::gzipCompress(huge);
    huge.clear();
    server.get("/bomb", [&](const RecordedRequest&) {
        // The bytes are already compressed, so they go out as they are and the header is added by
        // hand.
        Response r = Response::text(bomb);
        r.header("Content-Encoding", "gzip");
        return r;
    });
    server.start();
    struct Case {
        const char* name;
        bool wait;
        bool toFile;
    } cases[] = {
        {"in memory, inflated when read", true, false},
        {"in memory, inflated as it came", false, false},
        {"to a file, inflated at the end", true, true},
        {"to a file, inflated as it came", false, true},
    };
    namespace fs = std::filesystem;
    // Hides the helper of the same name within this test; this one throws if the folder cannot be
    // read.
    auto temporaryFiles = [] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(ns::temporaryDirectory())) names.insert(e.path().filename());
        return names;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dest = ns::temporaryDirectory() + "/bomb-" + std::to_string(n++);
        if (c.toFile) std::ofstream(dest, std::ios::binary) << "earlier";
        // Taken after the earlier file is written, so the destination is in both listings and only
        // something new makes them differ.
        auto before = temporaryFiles();
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/bomb")));
        r->setShouldWaitToInflateCompressedResponses(c.wait);
        if (c.toFile) r->setDownloadDestinationPath(dest);
        r->setTimeOutSeconds(60);  // slow sanitizer builds on a busy machine
        // The wait is raised along with the request's time-out; the usual ten seconds would give
        // up first.
        run(r, rec, 60);
        EXPECT_EQ(rec->finished, 0);
        EXPECT_EQ(rec->failed, 1);
        EXPECT_EQ(errorCode(r), ZRCompressionError);
        if (c.toFile) {
            EXPECT_EQ(readFile(dest), "earlier");
            EXPECT_EQ(temporaryFiles(), before) << "a file of the bomb left behind";
        }
    }
}

TEST_F(RequestTest, FileDownloadsLandAtTheirDestination) {
    std::string text = "file body " + std::string(70000, 'f');
    server.get("/plain", [&](const RecordedRequest&) { return Response::text(text); });
    server.get("/gzip", [&](const RecordedRequest&) { return Response::gzip(text); });
    server.get("/truncated", [&](const RecordedRequest&) { return Response::truncatedGzip(text); });
    server.start();
    // A truncated answer fails in both modes here, while in memory the waiting mode finishes. A
    // file has to be inflated before the request ends, so the damage is found in time to report
    // it.
    struct Case {
        std::string path;
        bool wait;
        bool finishes;
    } cases[] = {{"/plain", true, true},
                 {"/gzip", true, true},
                 {"/gzip", false, true},
                 {"/truncated", true, false},
                 {"/truncated", false, false}};
    // Gives each row a destination of its own, so a file from an earlier row cannot pass for this
    // one's.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.wait ? " wait" : " fly"));
        std::string dest = ns::temporaryDirectory() + "/download-" + std::to_string(n++);
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(c.path)));
        r->setDownloadDestinationPath(dest);
        r->setShouldWaitToInflateCompressedResponses(c.wait);
        run(r, rec);
        EXPECT_EQ(rec->finished, c.finishes ? 1 : 0);
        if (c.finishes) {
            EXPECT_EQ(readFile(dest), text);
        } else {
            EXPECT_EQ(errorCode(r), ZRCompressionError);
        }
    }
}

// The body of an answer that is not the download (a redirect's page, a challenge's page) never lands
// at the destination: when the request then fails, what stood there stays.
TEST_F(RequestTest, OnlyTheFinalAnswerOfADownloadReachesItsDestination) {
    fakes::RawServer closed(fakes::RawServer::neverAnswers());
    // Starting and stopping a server yields a port where nothing listens, so the redirect leads to
    // a refused connection.
    int deadPort = closed.start();
    closed.stop();
    server.get("/away", [&](const RecordedRequest&) {
        return Response::text("moved page", 302)
            .header("Location", "http://127.0.0.1:" + std::to_string(deadPort) + "/x");
    });
    server.get("/locked", [](const RecordedRequest&) {
        return Response::text("challenge page", 401).header("WWW-Authenticate", "Basic realm=\"r\"");
    });
    server.get("/hop",
               [](const RecordedRequest&) { return Response::text("moved page", 302).header("Location", "/final"); });
    server.get("/final", [](const RecordedRequest&) { return Response::text("final"); });
    server.start();
    // The first two rows receive a page and then fail: one on the hop that follows, one on a
    // challenge for which the request has no credentials. The last follows its redirect to the
    // real file, so there the old content must be replaced.
    struct Case {
        const char* path;
        long code;  // 0: finishes with "final"
    } cases[] = {{"/away", ZRConnectionFailureErrorType}, {"/locked", ZRAuthenticationErrorType}, {"/hop", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string dest = ns::temporaryDirectory() + "/kept";
        { std::ofstream(dest, std::ios::binary) << "earlier"; }
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(c.path)));
        r->setDownloadDestinationPath(dest);
        r->setTimeOutSeconds(3);
        run(r, rec);
        EXPECT_EQ(rec->failed, c.code ? 1 : 0);
        EXPECT_EQ(errorCode(r), c.code);
        // The old content must survive whole: neither the page that came with the redirect or
        // challenge nor an empty file may take its place.
        EXPECT_EQ(readFile(dest), c.code ? "earlier" : "final");
    }
}

TEST_F(RequestTest, ResumedDownloadAsksForTheRest) {
    server.get("/file", [](const RecordedRequest& q) {
        // The partial file holds 1000 bytes, numbered 0 to 999, so the rest starts at 1000. The
        // answer covers bytes 1000 to 1499, which makes 500 more and 1500 in all.
        if (q.header("Range") == "bytes=1000-") {
            return Response::text(std::string(500, 'b'), 206).header("Content-Range", "bytes 1000-1499/1500");
        }
        return Response::text(std::string(1000, 'a') + std::string(500, 'b'));
    });
    server.start();
    std::string temp = ns::temporaryDirectory() + "/partial";
    std::string dest = ns::temporaryDirectory() + "/whole";
    { std::ofstream(temp, std::ios::binary) << std::string(1000, 'a'); }
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/file")));
    r->setDownloadDestinationPath(dest);
    r->setTemporaryFileDownloadPath(temp);
    r->setAllowResumeForFileDownloads(true);
    run(r, rec);
    ASSERT_EQ(rec->finished, 1);
    // The file's content alone would not prove a resume, since the server's full answer has the
    // same 1500 bytes; the header asked for does.
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=1000-");
    std::string whole = readFile(dest);
    EXPECT_EQ(whole.size(), 1500u) << r->responseStatusCode() << " " << r->contentLength() << " "
                                   << readFile(temp).size();
    EXPECT_EQ(whole, std::string(1000, 'a') + std::string(500, 'b'));
}

TEST_F(RequestTest, StreamingDelegateGetsEveryPieceAndTheEngineKeepsNone) {
    struct Streamer : Recorder {
        std::string got;
        // The engine asks by name which callbacks a delegate takes. Without a yes for this one the
        // pieces are not handed over; the other names are left to the base class.
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "request:didReceiveData:" || Recorder::respondsToSelector(s);
        }
        void requestDidReceiveData(const ns::Ref<ZRHTTPRequest>&, const ns::Ref<ns::Data>& d) override {
            // Pieces and endings come on the main thread, so the collected string needs no lock.
            EXPECT_TRUE(ns::Thread::isMainThread());
            got += d->toString();
        }
    };
    std::string text(200000, 's');
    server.get("/big", [&](const RecordedRequest&) { return Response::text(text); });
    // Only the final answer is the owner's body: a redirect's page on the way is not handed over.
    server.get("/hop",
               [](const RecordedRequest&) { return Response::text("moved page", 302).header("Location", "/big"); });
    server.start();
    for (const char* path : {"/big", "/hop"}) {
        SCOPED_TRACE(path);
        auto rec = std::make_shared<Streamer>();
        auto r = run(ZRHTTPRequest::requestWithURL(url(server.url(path))), rec);
        EXPECT_EQ(rec->finished, 1);
        EXPECT_EQ(rec->got.substr(0, 12), text.substr(0, 12));  // a short view when it differs
        EXPECT_TRUE(rec->got == text) << rec->got.size() << " bytes";
        // The data object exists but is empty, because the pieces went to the delegate; whoever
        // streams must keep what it needs.
        EXPECT_EQ(r->responseData()->length(), 0u);
    }
}

TEST_F(RequestTest, ContentLengthIsDecimalOnly) {
    // "010" must be read as ten; taken as octal it would be eight. For "junk" the ten bytes that
    // arrived before the close are counted.
    struct Case {
        std::string header;
        uint64_t expected;  // with an unusable value the length read is taken
    } cases[] = {{"010", 10}, {"junk", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        fakes::RawServer raw(fakes::RawServer::verbatim("HTTP/1.1 200 OK\r\nContent-Length: " + c.header +
                                                        "\r\nConnection: close\r\n\r\n0123456789"));
        raw.start();
        auto rec = std::make_shared<Recorder>();
        auto r = run(ZRHTTPRequest::requestWithURL(url(raw.url("/"))), rec);
        // Either ending is accepted for these headers; the length is compared when the request
        // finished.
        if (rec->finished) {
            EXPECT_EQ(r->contentLength(), c.expected);
        }
    }
}

TEST_F(RequestTest, HostileAnswersFailWithinTheTimeOutAndTheThreadLivesOn) {
    // An answer that ends by itself is given a time-out that cannot come first, so that its own
    // ending is what is checked; an answer that never ends is given a short one, which is then the
    // only way out.
    constexpr double kNeverFirst = 3600, kShort = 0.5;
    // The body rows give the announced length, the length sent, and whether the connection closes.
    // 100 announced with 10 sent is a connection failure if the server closes and a time-out if it
    // stays open. With 5 announced and 20 sent the request finishes.
    struct Case {
        std::string name;
        fakes::RawServer::Script script;
        double timeOut;
        bool finishes;
        long code;  // 0: not checked (curl may give up on endless headers before the time-out)
    } cases[] = {
        {"garbage status line", fakes::RawServer::garbageStatusLine(), kNeverFirst, false,
         ZRConnectionFailureErrorType},
        {"short body then close", fakes::RawServer::wrongContentLength(100, 10, true), kNeverFirst, false,
         ZRConnectionFailureErrorType},
        {"long body", fakes::RawServer::wrongContentLength(5, 20, true), kNeverFirst, true, 0},
        {"endless headers", fakes::RawServer::endlessHeaders(), kShort, false, 0},
        {"short body kept open", fakes::RawServer::wrongContentLength(100, 10, false), kShort, false,
         ZRRequestTimedOutErrorType},
        {"never answers", fakes::RawServer::neverAnswers(), kShort, false, ZRRequestTimedOutErrorType},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::RawServer raw(c.script);
        raw.start();
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(raw.url("/")));
        r->setTimeOutSeconds(c.timeOut);
        auto begun = ns::Clock::realNow();
        run(r, rec, 30);
        if (c.timeOut == kShort) {
            // Ended on its own half-second time-out, not the default one; how late the poll notices on
            // a loaded machine is not measured.
            EXPECT_LT(ns::Clock::realNow() - begun, ZRHTTPRequest::defaultTimeOutSeconds());
        }
        EXPECT_EQ(rec->endings(), 1);
        EXPECT_EQ(rec->finished, c.finishes ? 1 : 0);
        if (c.code) {
            EXPECT_EQ(errorCode(r), c.code);
        }
        if (c.name == "long body") {
            // The announced length is the limit: of the 20 bytes sent, 5 are kept and the surplus
            // is not part of the body.
            EXPECT_EQ(r->responseData()->length(), 5u);
        }
        raw.stop();
    }
    // The network thread still serves.
    server.get("/x", [](const RecordedRequest&) { return Response::text("alive"); });
    // Started after all the failures, in the same process, so an answer shows that none of them
    // blocked or ended the thread that serves requests.
    server.start();
    auto rec = std::make_shared<Recorder>();
    EXPECT_EQ(run(ZRHTTPRequest::requestWithURL(url(server.url("/x"))), rec)->responseString(), "alive");
}

TEST_F(RequestTest, CookiesGoOutAndComeBack) {
    server.get("/set",
               [](const RecordedRequest&) { return Response::text("s").header("Set-Cookie", "sid=42; Path=/"); });
    server.get("/show", [](const RecordedRequest& q) { return Response::text(q.header("Cookie")); });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/set"))), rec);
    ASSERT_EQ(r->responseCookies().size(), 1u);
    EXPECT_EQ(ZRHTTPRequest::sessionCookies().size(), 1u);
    // Without persistence the stored cookie stays at home, but the request's own cookie still goes
    // out. With it both are sent, the request's own first.
    struct Case {
        bool persistence;
        std::string expected;
    } cases[] = {{true, "own=1; sid=42"}, {false, "own=1"}};
    for (const auto& c : cases) {
        auto rec2 = std::make_shared<Recorder>();
        auto show = ZRHTTPRequest::requestWithURL(url(server.url("/show")));
        show->setUseCookiePersistence(c.persistence);
        // The list is handed out by reference, so adding to it changes the request itself.
        show->requestCookies().push_back(ns::HTTPCookie::make("own", "1", "127.0.0.1"));
        EXPECT_EQ(run(show, rec2)->responseString(), c.expected);
    }
    // Ending the session takes its cookies out of the shared storage too.
    ZRHTTPRequest::clearSession();
    EXPECT_TRUE(ZRHTTPRequest::sessionCookies().empty());
    // The cookie added by hand belonged to its own request and the session's was cleared, so a new
    // request sends none.
    auto after = run(ZRHTTPRequest::requestWithURL(url(server.url("/show"))), std::make_shared<Recorder>());
    EXPECT_EQ(after->responseString(), "");
}

TEST_F(RequestTest, UserAgentChoice) {
    server.get("/ua", [](const RecordedRequest& q) {
        // The dash tells a missing header from an empty one.
        return Response::text(q.hasHeader("User-Agent") ? q.header("User-Agent") : "-");
    });
    server.start();
    // Set on the class, so it applies to requests made from here on and is a fallback: an agent
    // set on the request or written as a header replaces it.
    ZRHTTPRequest::setDefaultUserAgentString("Default/1");
    struct Case {
        std::optional<std::string> own, header;
        std::string expected;
    } cases[] = {{std::nullopt, std::nullopt, "Default/1"},
                 {"Mine/2", std::nullopt, "Mine/2"},
                 {std::nullopt, "Hand/3", "Hand/3"}};
    for (const auto& c : cases) {
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/ua")));
        r->setUserAgent(c.own);
        if (c.header) r->addRequestHeader("User-Agent", *c.header);
        EXPECT_EQ(run(r, rec)->responseString(), c.expected);
    }
}

// A download whose server stalls halfway is sent again after its time-out; the file holds the answer
// of the try that ended, not the stalled part in front of it.
TEST_F(RequestTest, ADownloadRetriedAfterATimeOutHoldsOnlyTheFinalAnswer) {
    struct Case {
        const char* name;
        bool resume;
        bool honoursRange;
        std::string expected;
    } cases[] = {
        {"no resume", false, false, "0123456789"},
        {"resume, range ignored", true, false, "0123456789"},
        {"resume, range honoured", true, true, "ABCDEFGHIJ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script runs on the server's side, apart from the test's thread, so the count of
        // tries is atomic and the range text is guarded by a lock.
        std::atomic<int> tries{0};
        std::string rangeAsked;
        std::mutex rangeLock;
        fakes::RawServer stalling([&](fakes::RawConnection& conn) {
            std::string head = conn.readRequestHead();
            // The first connection gets ten bytes announced and five sent, "ABCDE". It is then
            // held open, so the try can end only by its time-out and not by a close.
            if (tries++ == 0) {
                conn.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nABCDE");
                conn.hold();
                return;
            }
            auto at = head.find("Range: ");
            {
                std::lock_guard<std::mutex> g(rangeLock);
                // "Range: " is seven characters long; what follows up to the line's end is kept,
                // so "Range: bytes=5-" gives "bytes=5-".
                if (at != std::string::npos) rangeAsked = head.substr(at + 7, head.find("\r\n", at) - at - 7);
            }
            if (c.honoursRange && at != std::string::npos) {
                conn.send(
                    "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 5\r\n"
                    "Connection: close\r\n\r\nFGHIJ");
            } else {
                // Digits in place of letters tell the tries apart: any letter in the file would
                // come from the stalled try. When the range is ignored this full answer must
                // replace the five bytes already saved, not follow them.
                conn.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789");
            }
        });
        stalling.start();
        std::string dest = ns::temporaryDirectory() + "/retried";
        // The rows share one destination, so the last row's file is removed first; a missing file
        // is no error here.
        std::filesystem::remove(dest);
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(stalling.url("/file")));
        r->setDownloadDestinationPath(dest);
        r->setAllowResumeForFileDownloads(c.resume);
        r->setTimeOutSeconds(0.3);
        // One retry is enough, since the script stalls only the first connection.
        r->setNumberOfTimesToRetryOnTimeout(1);
        run(r, rec);
        ASSERT_EQ(rec->finished, 1) << (r->error() ? r->error()->localizedDescription() : "");
        EXPECT_EQ(readFile(dest), c.expected);
        std::lock_guard<std::mutex> g(rangeLock);
        // Five bytes had arrived, so a resuming retry asks from offset 5; without resume no range
        // is asked for and the download starts over.
        EXPECT_EQ(rangeAsked, c.resume ? "bytes=5-" : "");
        stalling.stop();
    }
}

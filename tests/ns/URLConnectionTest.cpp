// URL loading against the fake server: delegate callbacks on the run loop, redirects followed,
// changed and refused, bodies, gzip, cookies, cache policies, synchronous loads, cancelling,
// time-outs and stored credentials.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fakes/kit/FakeServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/CredentialStorage.h"
#include "platform/ns/HTTPCookieStorage.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ns/URLCache.h"
#include "platform/ns/URLConnection.h"

using fakes::RecordedRequest;
using fakes::Response;
using namespace ns;

namespace {

// Keeps the callbacks of one load as short words in the order they came, so a test can compare the
// whole course of a load with one vector. The cache step is not noted here; CacheDecider below
// adds it.
struct Recorder : URLConnectionDelegate {
    std::vector<std::string> events;
    std::vector<std::string> redirectsOffered;  // whole target addresses
    Ref<HTTPURLResponse> response;
    std::string body;
    Ref<Error> error;
    // Left unset, a redirect is followed as offered; a handler may return another request instead,
    // or null to refuse the redirect.
    std::function<Ref<URLRequest>(const Ref<URLRequest>&)> onRedirect;
    // Can only go from true to false, so one callback off the main thread shows even when later
    // ones are on it.
    bool allOnMain = true;

    void note(const std::string& e) {
        events.push_back(e);
        allOnMain = allOnMain && Thread::isMainThread();
    }
    // A null redirect marks the question before the first request; otherwise it is the answer that
    // asked for the redirect, and the request is the one proposed next. Only redirects reach
    // onRedirect.
    Ref<URLRequest> willSendRequest(URLConnection&, const Ref<URLRequest>& r,
                                    const Ref<URLResponse>& redirect) override {
        note(redirect ? "redirect" : "send");
        if (!redirect) return r;
        redirectsOffered.push_back(r->url->absoluteString());
        return onRedirect ? onRedirect(r) : r;
    }
    void didReceiveResponse(URLConnection&, const Ref<URLResponse>& r) override {
        note("response");
        // The cast gives null for an answer that is not HTTP, so tests check the pointer where it
        // may be missing. An answer whose redirect is followed is not stored here.
        response = std::dynamic_pointer_cast<HTTPURLResponse>(r);
    }
    void didReceiveData(URLConnection&, const Ref<Data>& d) override {
        // A body may come in several pieces, each adding one more "data" event. Exact event lists
        // therefore suit small bodies; tests with large ones look only at the first or last event.
        note("data");
        body.append(d->view());
    }
    void didFinishLoading(URLConnection&) override { note("finish"); }
    void didFailWithError(URLConnection&, const Ref<Error>& e) override {
        note("fail");
        error = e;
    }
    // Looks at the last event alone, so a callback arriving after the end would make this false
    // again.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }
};

// Each test adds the routes it needs and then starts the server itself. Loads report on the main
// run loop, which is the test's own thread, so nothing arrives unless the test spins that loop, as
// load() does.
class URLLoadingTest : public ::testing::Test {
  protected:
    // Cookies, credentials and the cache are shared by the whole process, so what one test leaves
    // would change the requests of the next. The cache folder has the same name each time and a
    // new URLCache could still find old files in it, hence the explicit emptying.
    void SetUp() override {
        HTTPCookieStorage::resetForTesting();
        CredentialStorage::resetForTesting();
        URLCache::setSharedURLCache(std::make_shared<URLCache>(cachesDirectory() + "/URLCacheTest"));
        URLCache::sharedURLCache()->removeAllCachedResponses();
    }

    std::shared_ptr<Recorder> load(const Ref<URLRequest>& request, double wait = 10) {
        auto rec = std::make_shared<Recorder>();
        return load(request, rec, wait);
    }
    // Returns once the load has ended or after wait seconds. Running out of time is recorded as a
    // failure but does not stop the test, so the caller still gets the recorder, possibly with no
    // response or error in it.
    std::shared_ptr<Recorder> load(const Ref<URLRequest>& request, std::shared_ptr<Recorder> rec, double wait = 10) {
        auto c = URLConnection::connectionWithRequest(request, rec);
        EXPECT_TRUE(RunLoop::main()->runUntil([&] { return rec->ended(); }, wait));
        return rec;
    }
    Ref<URLRequest> get(const std::string& path) {
        return URLRequest::requestWithURL(URL::withString(server.url(path)));
    }

    // A member, so it outlives the locals of a test body; a handler that captures such a local by
    // reference must not be called once the body has returned.
    fakes::FakeServer server;
};

}  // namespace

TEST_F(URLLoadingTest, DelegateHearsEachStepOnItsRunLoop) {
    server.get("/page", [](const RecordedRequest&) { return Response::text("hello").header("X-Kind", "page"); });
    server.start();
    auto rec = load(get("/page"));
    // The five bytes of "hello" are expected in a single piece, so "data" appears once.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"send", "response", "data", "finish"}));
    EXPECT_TRUE(rec->allOnMain);
    ASSERT_TRUE(rec->response);
    EXPECT_EQ(rec->response->statusCode(), 200);
    // Sent as X-Kind and asked for as x-kind: header lookup ignores case.
    EXPECT_EQ(rec->response->valueForHeader("x-kind"), "page");
    EXPECT_EQ(rec->response->MIMEType(), "text/plain");
    EXPECT_EQ(rec->response->textEncodingName(), "utf-8");
    EXPECT_EQ(rec->response->expectedContentLength(), 5);
    EXPECT_EQ(rec->body, "hello");
}

// The three answers a delegate can give to a redirect: the offered request itself, a different
// one, or null.
TEST_F(URLLoadingTest, RedirectsFollowedChangedAndRefused) {
    // The target is relative, so it has to be resolved against the address of the request before
    // the delegate sees it.
    server.get("/a", [](const RecordedRequest&) { return Response::redirect(302, "/b?x=1#section-2"); });
    server.get("/b", [](const RecordedRequest&) { return Response::text("at b"); });
    server.get("/c", [](const RecordedRequest&) { return Response::text("at c"); });
    server.start();

    auto followed = load(get("/a"));
    ASSERT_EQ(followed->redirectsOffered.size(), 1u);
    EXPECT_EQ(followed->redirectsOffered[0], server.url("/b?x=1#section-2"));  // whole, fragment included
    EXPECT_EQ(followed->body, "at b");
    EXPECT_EQ(followed->response->url()->absoluteString(), server.url("/b?x=1#section-2"));
    // The fragment stays on the client: the response's address keeps #section-2, while the request
    // line carries only the path and query.
    EXPECT_EQ(server.requests().back().target, "/b?x=1");

    auto changed = std::make_shared<Recorder>();
    changed->onRedirect = [&](const Ref<URLRequest>& r) {
        // Changes a copy and leaves the offered request as it was; the load then goes to /c and /b
        // is not part of its result.
        auto other = r->copyRequest();
        other->url = URL::withString(server.url("/c"));
        return other;
    };
    load(get("/a"), changed);
    EXPECT_EQ(changed->body, "at c");

    // Empties the record of the two loads above, so the count at the end covers the refused load
    // alone: one request for /a and none for its target.
    server.clearRequests();
    auto refused = std::make_shared<Recorder>();
    // Refusing is not an error: the 302 itself becomes the response and the load finishes
    // normally.
    refused->onRedirect = [](const Ref<URLRequest>&) { return Ref<URLRequest>(); };
    load(get("/a"), refused);
    EXPECT_EQ(refused->events.back(), "finish");
    ASSERT_TRUE(refused->response);
    EXPECT_EQ(refused->response->statusCode(), 302);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(URLLoadingTest, TooManyRedirectsFail) {
    // Every answer leads back to the same path, so only a limit on redirects can end this load
    // with an error.
    server.get("/loop", [](const RecordedRequest&) { return Response::redirect(302, "/loop"); });
    server.start();
    auto rec = load(get("/loop"));
    ASSERT_TRUE(rec->error);
    EXPECT_EQ(rec->error->code(), URLErrorHTTPTooManyRedirects);
}

TEST_F(URLLoadingTest, PostBodiesAndTheirContentType) {
    server.post("/form", [](const RecordedRequest&) { return Response::text("ok"); });
    server.post("/then-get", [](const RecordedRequest&) { return Response::redirect(303, "/done"); });
    server.get("/done", [](const RecordedRequest&) { return Response::text("done"); });
    server.start();
    struct {
        const char* path;
        // No value leaves the header unset, which shows the type a body gets by default; a type
        // set by the caller must go out unchanged.
        std::optional<std::string> type;
        std::string expectedType;
    } cases[] = {
        {"/form", std::nullopt, "application/x-www-form-urlencoded"},
        {"/form", "application/json", "application/json"},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        r->HTTPMethod = "POST";
        // Already percent-encoded; the server must receive exactly these bytes, not a second
        // encoding of them.
        r->HTTPBody = Data::withString("a=1&b=%E4%B8%AD");
        if (c.type) r->setValueForHTTPHeaderField(*c.type, "Content-Type");
        load(r);
        auto q = server.requests().back();
        EXPECT_EQ(q.method, "POST");
        EXPECT_EQ(q.body, "a=1&b=%E4%B8%AD");
        EXPECT_EQ(q.header("Content-Type"), c.expectedType);
    }
    // A 303 asks for the target to be fetched with GET, so both the method and the body of the
    // POST must be gone from the second request.
    auto r = get("/then-get");
    r->HTTPMethod = "POST";
    r->HTTPBody = Data::withString("x=1");
    auto rec = load(r);
    EXPECT_EQ(rec->body, "done");
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(server.requests().back().body, "");
}

TEST_F(URLLoadingTest, GzipBodiesArriveInflated) {
    server.get("/z", [](const RecordedRequest&) { return Response::gzip(std::string(5000, 'x')); });
    server.start();
    auto r = get("/z");
    // Setting the header by hand must not switch inflating off: the delegate still gets the 5000
    // plain bytes and the server still sees the header.
    r->setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    auto rec = load(r);
    EXPECT_EQ(rec->body, std::string(5000, 'x'));
    // The body handed over is no longer compressed, so the header that says it is must go too, or
    // a reader trusting it would inflate twice.
    EXPECT_EQ(rec->response->valueForHeader("Content-Encoding"), std::nullopt);
    EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "gzip");

    Ref<URLResponse> response;
    Ref<Error> error;
    // This request sets no Accept-Encoding of its own, and the handler compresses without looking,
    // so the synchronous path has to inflate as well.
    auto data = URLConnection::sendSynchronousRequest(get("/z"), &response, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->view(), std::string(5000, 'x'));
}

TEST_F(URLLoadingTest, CookiesAreSharedWithTheCookieStorage) {
    server.get("/login",
               [](const RecordedRequest&) { return Response::text("in").header("Set-Cookie", "sid=abc; Path=/"); });
    server.get("/me", [](const RecordedRequest&) { return Response::text("me"); });
    server.start();
    load(get("/login"));
    // The cookie came from /login, but its Path=/ makes it apply to /me too.
    auto stored = HTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(URL::withString(server.url("/me")));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->value(), "abc");
    load(get("/me"));
    EXPECT_EQ(server.requests().back().header("Cookie"), "sid=abc");

    auto r = get("/me");
    // With handling turned off for this one request, the cookie sent a moment ago with the same
    // address is left out.
    r->HTTPShouldHandleCookies = false;
    load(r);
    EXPECT_FALSE(server.requests().back().hasHeader("Cookie"));
}

TEST_F(URLLoadingTest, CachePolicies) {
    // Counted by both routes, so it shows for each step whether the server was asked at all, and
    // the totals in the table run on from row to row.
    int hits = 0;
    server.get("/fresh", [&](const RecordedRequest&) {
        ++hits;
        return Response::text("v" + std::to_string(hits)).header("Cache-Control", "max-age=600");
    });
    server.get("/stale", [&](const RecordedRequest& q) {
        ++hits;
        // A 304 is counted as well, since the count goes up before this check: revalidating costs
        // a request even though no body is sent.
        if (q.header("If-None-Match") == "\"s\"") return Response::notModified("\"s\"");
        return Response::text("stale").header("ETag", "\"s\"");
    });
    server.start();
    using P = URLRequestCachePolicy;
    auto with = [&](const char* path, P policy) {
        auto r = URLRequest::requestWithURL(URL::withString(server.url(path)), policy);
        return load(r);
    };
    // Nothing is stored yet, so a policy that forbids loading has to fail, and without asking the
    // server.
    auto none = with("/fresh", P::ReturnCacheDataDontLoad);
    ASSERT_TRUE(none->error);
    EXPECT_EQ(none->error->code(), URLErrorResourceUnavailable);
    EXPECT_EQ(hits, 0);

    // The order of the rows matters, as each starts from the cache the one above left. The second
    // "/stale" row raises the count from 3 to 4 with a 304 and takes its body from the cache; the
    // third takes it from there without asking, so the count stays at 4.
    struct {
        const char* path;
        P policy;
        int hitsAfter;
        const char* body;
    } cases[] = {
        {"/fresh", P::UseProtocolCachePolicy, 1, "v1"},  // loads and stores
        {"/fresh", P::UseProtocolCachePolicy, 1, "v1"},  // fresh: from the cache
        {"/fresh", P::ReturnCacheDataDontLoad, 1, "v1"},
        {"/fresh", P::ReloadIgnoringLocalCacheData, 2, "v2"},  // and stored anew
        {"/fresh", P::ReturnCacheDataElseLoad, 2, "v2"},
        {"/stale", P::UseProtocolCachePolicy, 3, "stale"},
        {"/stale", P::UseProtocolCachePolicy, 4, "stale"},  // revalidated: 304
        {"/stale", P::ReturnCacheDataElseLoad, 4, "stale"},
    };
    for (const auto& c : cases) {
        auto rec = with(c.path, c.policy);
        EXPECT_EQ(hits, c.hitsAfter) << c.path << " " << int(c.policy);
        EXPECT_EQ(rec->body, c.body) << c.path << " " << int(c.policy);
        // Holds for the revalidated row too: the caller sees the stored 200, not the 304 that
        // confirmed it.
        EXPECT_EQ(rec->response ? rec->response->statusCode() : 0, 200);
    }
    // The last row sends nothing, so the latest request on record is the revalidation before it.
    EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"s\"");
}

TEST_F(URLLoadingTest, SynchronousLoadsAndErrors) {
    server.get("/s", [](const RecordedRequest&) { return Response::text("sync", 404); });
    server.start();
    Ref<URLResponse> response;
    Ref<Error> error;
    auto data = URLConnection::sendSynchronousRequest(get("/s"), &response, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<HTTPURLResponse>(response)->statusCode(), 404);  // an answer, not an error
    EXPECT_EQ(data->view(), "sync");

    // Taken while the server runs, so the address has a real port; once the server stops nothing
    // listens there and the connection cannot be made.
    std::string closed = server.url("/s");
    server.stop();
    struct {
        std::string address;
        long code;
    } cases[] = {
        {closed, URLErrorCannotConnectToHost},
        {"ftp://example.invalid/file", URLErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        data = URLConnection::sendSynchronousRequest(URLRequest::requestWithURL(URL::withString(c.address)), &response,
                                                     &error);
        EXPECT_EQ(data, nullptr);
        ASSERT_TRUE(error) << c.address;
        EXPECT_EQ(error->domain(), kURLErrorDomain);
        // The variable may still hold the error of the case before, so it is the differing code
        // that shows this load reported its own.
        EXPECT_EQ(error->code(), c.code) << c.address;
    }
}

TEST_F(URLLoadingTest, TimeOutAndCancel) {
    server.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text("late");
        // The headers are held for 3 seconds against a limit of 0.5 in the first request, so the
        // time-out comes first, well inside the 5 seconds load() waits.
        r.delayBeforeHeaders = std::chrono::milliseconds(3000);
        return r;
    });
    server.start();
    auto r = URLRequest::requestWithURL(URL::withString(server.url("/slow")),
                                        URLRequestCachePolicy::UseProtocolCachePolicy, 0.5);
    auto rec = load(r, 5);
    ASSERT_TRUE(rec->error);
    EXPECT_EQ(rec->error->code(), URLErrorTimedOut);

    // The timed-out load has already put one request on the server's record, so a count of 2 means
    // this one has gone out too.
    auto quiet = std::make_shared<Recorder>();
    auto c = URLConnection::connectionWithRequest(get("/slow"), quiet);
    // The first will-send answer comes from the run loop: spin it until the request is out.
    ASSERT_TRUE(RunLoop::main()->runUntil([&] { return server.requestCount() == 2; }, 3));
    c->cancel();
    // The condition is never true, so the loop runs for the full 0.3 seconds, giving any report
    // caused by the cancelling the chance to arrive.
    RunLoop::main()->runUntil([] { return false; }, 0.3);
    // Cancelling is silent, with neither "finish" nor "fail". A cancelled recorder therefore never
    // counts as ended, and load() could not be used to wait for it.
    EXPECT_EQ(quiet->events, (std::vector<std::string>{"send"}));
}

// A load whose reports are dropped unrun (its loop emptied, as at a test's end) ends and frees its connection
// and delegate, even a delegate that holds the connection: nothing else would ever let go of them.
TEST_F(URLLoadingTest, ALoadWhoseReportsAreDroppedUnrunLetsGoOfItsConnectionAndDelegate) {
    server.get("/page", [](const RecordedRequest&) { return Response::text("hello"); });
    server.start();
    // Holds the connection while the connection's load holds the delegate: a cycle that only the
    // end of the load can break.
    struct Holder : Recorder {
        Ref<URLConnection> connection;
    };
    struct Case {
        const char* name;
        bool answerTheFirstQuestion;  // else the question whether to send is dropped too
    };
    for (const Case& c : {Case{"the question whether to send", false}, Case{"the answer's reports", true}}) {
        SCOPED_TRACE(c.name);
        // A mode of its own, so the load's reports stay queued until the test runs this mode by
        // name.
        const std::string mode = "URLLoadingTest.unrun";
        std::weak_ptr<Holder> delegate;
        std::weak_ptr<URLConnection> connection;
        {
            auto rec = std::make_shared<Holder>();
            // Built without being started, because the mode has to be set before the first
            // question is queued.
            rec->connection = std::make_shared<URLConnection>(get("/page"), rec);
            rec->connection->scheduleInRunLoop(RunLoop::main(), mode);
            rec->connection->start();
            // Weak pointers watch both objects without keeping them alive; when the block ends the
            // test owns neither, so what remains is held by the load and the cycle.
            delegate = rec;
            connection = rec->connection;
        }
        if (c.answerTheFirstQuestion) {
            ASSERT_TRUE(RunLoop::main()->runUntil(
                [&] {
                    // The outer call does not run the private mode, so the condition runs it in
                    // short turns until the delegate has noted "send". What the load reports after
                    // that is what the emptying below drops.
                    RunLoop::main()->runMode(mode, 0.05);
                    // The lock fails if the delegate is already gone; otherwise it holds the
                    // delegate only until this condition returns.
                    auto d = delegate.lock();
                    return d && !d->events.empty();
                },
                10));
        }
        // The reports wait in a mode nobody runs; each emptying drops those queued so far.
        EXPECT_TRUE(RunLoop::main()->runUntil(
            [&] {
                RunLoop::main()->clearForTesting();
                return connection.expired() && delegate.expired();
            },
            10));
    }
}

// A delegate that refuses the first request ends the load with no report; the connection and the delegate
// still go.
TEST_F(URLLoadingTest, ALoadWhoseFirstRequestIsRefusedLetsGoOfItsConnectionAndDelegate) {
    server.start();
    struct Refuser : Recorder {
        Ref<URLConnection> connection;
        // Shared rather than a plain member, because the test reads it after the delegate has been
        // destroyed.
        std::shared_ptr<bool> asked = std::make_shared<bool>(false);
        // Notes nothing and returns null, so ended() never becomes true; the test has to watch for
        // the objects to disappear instead.
        Ref<URLRequest> willSendRequest(URLConnection&, const Ref<URLRequest>&, const Ref<URLResponse>&) override {
            *asked = true;
            return nullptr;
        }
    };
    std::weak_ptr<Refuser> delegate;
    std::shared_ptr<bool> asked;
    std::weak_ptr<URLConnection> connection;
    {
        auto rec = std::make_shared<Refuser>();
        rec->connection = URLConnection::connectionWithRequest(get("/never"), rec);
        delegate = rec;
        connection = rec->connection;
        asked = rec->asked;
    }
    // Spinning the main loop is what lets the question be asked at all; the flag checked next
    // proves the objects went because of the refusal and not before it.
    EXPECT_TRUE(RunLoop::main()->runUntil([&] { return connection.expired() && delegate.expired(); }, 10));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(URLLoadingTest, StoredCredentialsAnswerAChallenge) {
    server.get("/private", [](const RecordedRequest& q) {
        if (q.header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") return Response::text("welcome");
        return Response::text("who?", 401).header("WWW-Authenticate", "Basic realm=\"tenant\"");
    });
    server.start();
    // With no credential stored, the 401 is delivered as an ordinary response rather than as an
    // error.
    auto denied = load(get("/private"));
    EXPECT_EQ(denied->response->statusCode(), 401);

    // Host, port, scheme and realm describe the server's challenge; "tenant" is the realm named in
    // its WWW-Authenticate header.
    URLProtectionSpace space{"127.0.0.1", server.port(), "http", "tenant", "NSURLAuthenticationMethodHTTPBasic"};
    CredentialStorage::sharedCredentialStorage()->setDefaultCredential(
        {"user", "secret", URLCredentialPersistence::Permanent}, space);
    auto allowed = load(get("/private"));
    EXPECT_EQ(allowed->response->statusCode(), 200);
    EXPECT_EQ(allowed->body, "welcome");
}

TEST(CredentialStorageTest, PermanentCredentialsPersistInTheSandbox) {
    std::string path = homeDirectory() + "/Library/Credentials.plist";
    URLProtectionSpace space{"h.example", 80, "http", "r", "NSURLAuthenticationMethodHTTPBasic"};
    {
        // Lives only in this block, so the store opened later can know nothing but what reached
        // the file.
        CredentialStorage s(path);
        s.setDefaultCredential({"ann", "pw1", URLCredentialPersistence::Permanent}, space);
        s.setCredential({"bob", "pw2", URLCredentialPersistence::ForSession}, space);
        s.setCredential({"cy", "pw3", URLCredentialPersistence::None}, space);
        // Of the three, the one with persistence None is not kept at all: ann and bob remain.
        EXPECT_EQ(s.credentialsForProtectionSpace(space).size(), 2u);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file holds passwords, so only its owner may read or write it. The mask strips the file
    // type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CredentialStorage again(path);
    auto kept = again.credentialsForProtectionSpace(space);
    // Only the permanent credential was written, so bob, kept for the session, is gone in a new
    // store.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at("ann").password, "pw1");
    EXPECT_EQ(again.defaultCredentialForProtectionSpace(space)->user, "ann");
    again.removeCredential({"ann", "pw1", URLCredentialPersistence::Permanent}, space);
    // A third store reads the file afresh, which shows that the removal reached the disk and not
    // just the memory of the second.
    EXPECT_TRUE(CredentialStorage(path).credentialsForProtectionSpace(space).empty());

    // The temporary stream closes at the end of this statement, so the text is on file before the
    // next store reads it. An unreadable file counts as an empty store.
    std::ofstream(path) << "not a property list";
    EXPECT_TRUE(CredentialStorage(path).credentialsForProtectionSpace(space).empty());
}

TEST_F(URLLoadingTest, ABodyArrivesInPiecesAsTheServerSendsIt) {
    server.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text(std::string(20000, 'x'));
        r.delayMidBody = std::chrono::milliseconds(300);
        return r;
    });
    server.get("/cut", [](const RecordedRequest&) {
        Response r = Response::text(std::string(20000, 'y'));
        // The connection drops after 10000 of the 20000 bytes announced, so the length tells the
        // client that the body is incomplete.
        r.dropAfterBytes = 10000;
        return r;
    });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto c = URLConnection::connectionWithRequest(get("/slow"), rec);
    // The first half is there while the server still holds back the second.
    ASSERT_TRUE(RunLoop::main()->runUntil([&] { return rec->body.size() >= 10000; }, 10));
    // Had the loader collected the whole body before reporting it, the load would be at or near
    // its end by the time 10000 bytes showed up.
    EXPECT_FALSE(rec->ended());
    ASSERT_TRUE(RunLoop::main()->runUntil([&] { return rec->ended(); }, 10));
    EXPECT_EQ(rec->body, std::string(20000, 'x'));
    EXPECT_EQ(rec->events.back(), "finish");

    // Some of the body may be reported before the connection drops, so only the first and last
    // events are fixed.
    auto cut = load(get("/cut"));
    EXPECT_EQ(cut->events.front(), "send");
    EXPECT_EQ(cut->events.back(), "fail") << "a body shorter than announced ends in a failure";
}

// Cache entries are written without waiting for the disk, so a reader checks what it reads: a body cut
// short or a header file cut short (a power failure between write and disk) is a miss, never a
// shorter body served as the whole one.
/// Hears the cache step too, and keeps the answer out of the cache when told to.
struct CacheDecider : Recorder {
    bool decline = false;
    // Returning nothing keeps the answer out of the cache; returning the offered entry stores it.
    // The step is noted in both cases.
    std::optional<CachedURLResponse> willCacheResponse(URLConnection&, const CachedURLResponse& cached) override {
        note("cache");
        if (decline) return std::nullopt;
        return cached;
    }
};

TEST_F(URLLoadingTest, TheDelegateDecidesWhatGoesToTheCacheWhoseFilesAreTheOwnersOnly) {
    server.get("/me", [](const RecordedRequest&) {
        return Response::text("token=T1").header("Cache-Control", "max-age=600");
    });
    server.start();
    const std::string folder = URLCache::sharedURLCache()->path();
    for (bool decline : {true, false}) {
        SCOPED_TRACE(decline ? "declined" : "kept");
        URLCache::sharedURLCache()->removeAllCachedResponses();
        auto rec = std::make_shared<CacheDecider>();
        rec->decline = decline;
        load(get("/me"), rec);
        // The same for both choices: the question comes after the body is complete and before
        // "finish", and declining does not disturb the load.
        EXPECT_EQ(rec->events, (std::vector<std::string>{"send", "response", "data", "cache", "finish"}));
        EXPECT_EQ(bool(URLCache::sharedURLCache()->cachedResponseForRequest(*get("/me"))), !decline);
        int files = 0;
        // A declined answer may leave no folder at all, which counts as zero files just as an
        // empty one does.
        if (std::filesystem::exists(folder)) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                ++files;
                ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
            }
        }
        // One entry takes two files, a body and its headers.
        EXPECT_EQ(files, decline ? 0 : 2);
    }
    // A synchronous load has no delegate: it is kept.
    URLCache::sharedURLCache()->removeAllCachedResponses();
    Ref<Error> error;
    ASSERT_TRUE(URLConnection::sendSynchronousRequest(get("/me"), nullptr, &error));
    EXPECT_TRUE(URLCache::sharedURLCache()->cachedResponseForRequest(*get("/me")));
}

// Uses a cache and folder of its own, so the shared cache is not touched. The address only
// identifies the entry; nothing is loaded from it.
TEST(URLCacheFiles, EntriesCutShortAreMisses) {
    const std::string folder = cachesDirectory() + "/URLCacheCut";
    auto cache = std::make_shared<URLCache>(folder);
    cache->removeAllCachedResponses();
    auto request = URLRequest::requestWithURL(URL::withString("http://127.0.0.1:9/picture.png"));
    CachedURLResponse stored;
    stored.response = std::make_shared<HTTPURLResponse>(request->url, 200, Dictionary::dictionary());
    stored.data = Data::withString(std::string(4000, 'x'));
    cache->storeCachedResponse(stored, *request);
    auto read = cache->cachedResponseForRequest(*request);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data->length(), 4000u);

    std::string body, headers;
    // The folder was emptied and one entry stored, so each extension matches a single file.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() == ".body") body = e.path();
        if (e.path().extension() == ".headers") headers = e.path();
    }
    ASSERT_FALSE(body.empty());
    ASSERT_FALSE(headers.empty());
    std::filesystem::resize_file(body, 1000);
    EXPECT_FALSE(cache->cachedResponseForRequest(*request)) << "a body cut short";
    // Stores the entry whole again, so that the next miss can only come from the header file and
    // not from the body cut above.
    cache->storeCachedResponse(stored, *request);
    std::filesystem::resize_file(headers, std::filesystem::file_size(headers) / 2);
    EXPECT_FALSE(cache->cachedResponseForRequest(*request)) << "a header file cut short";
}

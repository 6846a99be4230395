// The hooks the request core keeps for the response cache and the owner's redirect confirmation,
// and HEAD requests made for a main request.
#include <map>
#include <thread>

#include "tests/net/RequestFixture.h"

using fakes::RecordedRequest;
using fakes::Response;

namespace {

// A cache of whole answers in memory, answering a not-modified reply from what it stored.
struct MemoryCache : ZRCacheDelegate {
    struct Entry {
        ns::Ref<ns::Dictionary> headers;
        ns::Ref<ns::Data> body;
    };
    std::map<std::string, Entry> entries;
    int stores = 0, renewals = 0;

    // Under this policy the server is asked on each load, so a stored answer comes into use
    // through a 304 and not through its age.
    int defaultCachePolicy() const override { return ZRAskServerIfModifiedCachePolicy; }
    // Says yes only to a 304 whose address has an entry. A 304 has no body of its own, so agreeing
    // without an entry would leave the request with nothing to give its owner.
    bool canUseCachedDataForRequest(ZRHTTPRequest& r) override {
        return r.responseStatusCode() == 304 && entries.count(r.url()->absoluteString());
    }
    ns::Ref<ns::Dictionary> cachedResponseHeadersForURL(const ns::Ref<ns::URL>& u) override {
        auto it = entries.find(u->absoluteString());
        return it == entries.end() ? nullptr : it->second.headers;
    }
    // The path only has to be present for an address with an entry; no file is written there. It
    // follows the size of the whole map, so with one entry it is "/cache/1". The body itself comes
    // from cachedResponseDataForURL.
    std::optional<std::string> pathToCachedResponseDataForURL(const ns::Ref<ns::URL>& u) override {
        if (!entries.count(u->absoluteString())) return std::nullopt;
        return "/cache/" + std::to_string(entries.size());
    }
    ns::Ref<ns::Data> cachedResponseDataForURL(const ns::Ref<ns::URL>& u) override {
        auto it = entries.find(u->absoluteString());
        return it == entries.end() ? nullptr : it->second.body;
    }
    // The status is put among the stored headers because Entry has no field for it, and an answer
    // served after a 304 needs the first one's 200. Working on a mutable copy keeps the extra
    // header out of the request's own headers. Storing the same address again replaces its entry.
    void storeResponseForRequest(ZRHTTPRequest& r, double) override {
        auto headers = std::dynamic_pointer_cast<ns::MutableDictionary>(r.responseHeaders()->mutableCopy());
        headers->setObject(ns::str(std::to_string(r.responseStatusCode())),
                           ns::str("X-ZRHTTPRequest-Response-Status-Code"));
        entries[r.url()->absoluteString()] = {headers, r.responseData()};
        ++stores;
    }
    void updateExpiryForRequest(ZRHTTPRequest&, double) override { ++renewals; }
    void clearCachedResponsesForStoragePolicy(int) override { entries.clear(); }
};

}  // namespace

// Two requests for one address share the cache. The first stores the body with the ETag "v1"; the
// second sends that tag back, gets a 304 and ends with the stored status and body. A separate
// recorder for each keeps the second's single ending from being mixed with the first's.
TEST_F(RequestTest, NotModifiedAnswerFinishesWithTheCachedResponse) {
    server.get("/doc", [](const RecordedRequest& q) {
        if (q.header("If-None-Match") == "\"v1\"") return Response::notModified("\"v1\"");
        return Response::text("cached body").header("ETag", "\"v1\"");
    });
    server.start();
    auto cache = std::make_shared<MemoryCache>();
    auto rec1 = std::make_shared<Recorder>();
    auto first = run(ZRHTTPRequest::requestWithURL(url(server.url("/doc")), cache), rec1);
    EXPECT_FALSE(first->didUseCachedResponse());
    EXPECT_EQ(cache->stores, 1);

    auto rec2 = std::make_shared<Recorder>();
    auto second = run(ZRHTTPRequest::requestWithURL(url(server.url("/doc")), cache), rec2);
    EXPECT_EQ(server.requests().at(1).header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(rec2->finished, 1);
    EXPECT_EQ(rec2->endings(), 1);
    EXPECT_TRUE(second->didUseCachedResponse());
    EXPECT_EQ(second->responseStatusCode(), 200);
    EXPECT_EQ(second->responseString(), "cached body");
    // The 304 renews the entry and does not store it again: one renewal, and stores still at 1
    // from the first request.
    EXPECT_EQ(cache->renewals, 1);
    EXPECT_EQ(cache->stores, 1);
    // The network mark may still be up when the ending has been reported, so it is polled with a
    // limit rather than read once.
    ASSERT_TRUE(spinUntil([] { return !ZRHTTPRequest::isNetworkInUse(); }, 3));
}

TEST_F(RequestTest, OwnerConfirmsARedirect) {
    struct Confirmer : Recorder {
        ns::Ref<ns::URL> offered;
        // The owner is asked about the redirect because this selector is answered with true;
        // everything else goes to Recorder, which keeps counting the endings.
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "request:willRedirectToURL:" || Recorder::respondsToSelector(s);
        }
        void requestWillRedirectToURL(const ns::Ref<ZRHTTPRequest>& r, const ns::Ref<ns::URL>& u) override {
            offered = u;
            // The address given back differs from the one offered, and "/to" echoes its query, so
            // the body "confirmed=1" shows that the owner's address was followed.
            r->redirectToURL(ns::URL::withString(u->absoluteString() + "?confirmed=1"));
        }
    };
    server.get("/from", [](const RecordedRequest&) { return Response::redirect(302, "/to"); });
    server.get("/to", [](const RecordedRequest& q) { return Response::text(q.query); });
    server.start();
    auto rec = std::make_shared<Confirmer>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/from"))), rec);
    ASSERT_TRUE(rec->offered);
    EXPECT_EQ(rec->offered->absoluteString(), server.url("/to"));
    EXPECT_EQ(rec->finished, 1);
    EXPECT_EQ(r->responseString(), "confirmed=1");
}

// Asked about a redirect, the owner may cancel instead of answering: the request has not ended for it,
// so it fails with code 4 (and frees its slot in the queue) rather than waiting for an answer for ever.
TEST_F(RequestTest, AnOwnerAskedAboutARedirectMayCancelInstead) {
    struct Canceller : Recorder {
        int asked = 0;
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "request:willRedirectToURL:" || Recorder::respondsToSelector(s);
        }
        void requestWillRedirectToURL(const ns::Ref<ZRHTTPRequest>& r, const ns::Ref<ns::URL>&) override {
            ++asked;
            // The cancel comes from inside the question, with redirectToURL never called. "/to" is
            // served all the same, so a redirect followed by mistake would raise the request count
            // to 2.
            r->cancel();
        }
    };
    server.get("/from", [](const RecordedRequest&) { return Response::redirect(302, "/to"); });
    server.get("/to", [](const RecordedRequest&) { return Response::text("to"); });
    server.start();
    auto rec = std::make_shared<Canceller>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/from"))), rec, 3.0);
    EXPECT_EQ(rec->asked, 1);
    EXPECT_EQ(rec->failed, 1);
    EXPECT_EQ(errorCode(r), ZRRequestCancelledErrorType);
    EXPECT_TRUE(spinUntil([&] { return r->isFinished(); }, 2.0));
    EXPECT_EQ(server.requestCount(), 1u);
}

// The owner that would confirm a redirect lets go before the question reaches it: nobody is left to
// answer, so the redirect is followed as if nobody had been asked, and the request ends.
TEST_F(RequestTest, ARedirectQuestionNobodyReceivesIsFollowed) {
    struct Asker : Recorder {
        // Set in a const method on another thread and read by the main one, hence mutable and
        // atomic. The thread test leaves out questions asked on the main thread, so true means the
        // request's side has begun to ask about the redirect.
        mutable std::atomic<bool> offered{false};
        bool respondsToSelector(const ns::Selector& s) const override {
            if (s == "request:willRedirectToURL:" && !ns::Thread::isMainThread()) offered = true;
            return s == "request:willRedirectToURL:" || Recorder::respondsToSelector(s);
        }
    };
    server.get("/from", [](const RecordedRequest&) { return Response::redirect(302, "/to"); });
    server.get("/to", [](const RecordedRequest&) { return Response::text("to"); });
    server.start();
    auto rec = std::make_shared<Asker>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/from")));
    // Started by hand and not through run: the main thread must not wait for the ending yet, since
    // the delegate has to be cleared before the question is delivered to it.
    r->setDelegate(rec);
    r->startAsynchronous();
    // The main thread holds the question back until the owner has let go.
    for (int i = 0; i < 10000 && !rec->offered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(rec->offered);
    r->setDelegate(nullptr);
    ASSERT_TRUE(spinUntil([&] { return r->isFinished(); }, 5.0));
    EXPECT_EQ(r->error(), nullptr);
    EXPECT_EQ(r->responseString(), "to");
    EXPECT_EQ(rec->endings(), 0);
}

TEST_F(RequestTest, HeadRequestGivesItsLengthToTheMainRequest) {
    server.get("/file", [](const RecordedRequest&) { return Response::text(std::string(1234, 'h')); });
    server.start();
    auto main = ZRHTTPRequest::requestWithURL(url(server.url("/file")));
    main->addRequestHeader("X-Carried", "yes");
    // The main request is never started. Its header travels with the HEAD request made from it,
    // and the length the HEAD answer reports, 1234, is written back to it.
    auto head = main->HEADRequest();
    head->startSynchronous();
    EXPECT_TRUE(head->complete());
    EXPECT_FALSE(head->error());
    EXPECT_EQ(main->contentLength(), 1234u);
    auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "HEAD");
    EXPECT_EQ(seen.header("X-Carried"), "yes");
}

// How long an answer stays fresh: the caller's age first, then "max-age", then "Expires".
TEST_F(RequestTest, ExpiryFromTheAgeGivenOrTheAnswersHeaders) {
    // The query chooses the headers: "cc=max-age%3D600" arrives as the parameter cc with the value
    // "max-age=600" and goes out as Cache-Control. The "=" is escaped so that it stays part of the
    // value.
    server.get("/h", [](const RecordedRequest& q) {
        auto r = Response::text("x");
        if (q.params.count("cc")) r.header("Cache-Control", q.params.at("cc"));
        if (q.params.count("exp")) r.header("Expires", q.params.at("exp"));
        return r;
    });
    server.start();
    // Pinning the clock makes the expected dates plain sums: 1000000 + 600 gives 1000600, and an
    // age of 30 from the caller gives 1000030 for the same header. An Expires date is taken as it
    // stands, without adding the pinned time.
    ns::Date::pinNow(1000000.0);
    struct Case {
        const char* query;
        double maxAge;
        std::optional<double> expected;  // seconds since 1970; nullopt: no date
    } cases[] = {
        {"cc=max-age%3D600", 0, 1000600.0},
        {"cc=public,%20Max-Age%3D60", 0, 1000060.0},
        {"cc=max-age%3D600", 30, 1000030.0},  // the caller's age wins
        {"cc=max-age%3D0", 0, std::nullopt},  // not now
        {"exp=Sun,%2006%20Nov%201994%2008:49:37%20GMT", 0, 784111777.0},
        {"cc=no-cache&exp=Sun,%2006%20Nov%201994%2008:49:37%20GMT", 0, 784111777.0},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto r = run(ZRHTTPRequest::requestWithURL(url(server.url(std::string("/h?") + c.query))),
                     std::make_shared<Recorder>());
        auto date = ZRHTTPRequest::expiryDateForRequest(*r, c.maxAge);
        ASSERT_EQ(date != nullptr, c.expected.has_value());
        if (date) {
            EXPECT_NEAR(date->timeIntervalSince1970(), *c.expected, 5.0);
        }
    }
    ns::Date::pinNow(std::nullopt);
}

// An owner that answers a redirect with no address cancels the request: it fails with code 4 instead
// of waiting for ever.
TEST_F(RequestTest, OwnerRefusingARedirectCancelsTheRequest) {
    struct Refuser : Recorder {
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "request:willRedirectToURL:" || Recorder::respondsToSelector(s);
        }
        void requestWillRedirectToURL(const ns::Ref<ZRHTTPRequest>& r, const ns::Ref<ns::URL>&) override {
            // A null address is the owner's refusal. "/to" has no handler because it must not be
            // asked: the single request counted below is "/from".
            r->redirectToURL(nullptr);
        }
    };
    server.get("/from", [](const RecordedRequest&) { return Response::redirect(302, "/to"); });
    server.start();
    auto rec = std::make_shared<Refuser>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/from"))), rec);
    EXPECT_EQ(rec->failed, 1);
    EXPECT_EQ(rec->finished, 0);
    EXPECT_EQ(errorCode(r), ZRRequestCancelledErrorType);
    EXPECT_TRUE(r->isCancelled());
    EXPECT_EQ(server.requestCount(), 1u);
}

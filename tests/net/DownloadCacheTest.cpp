// The disk response cache: file names, what may be stored, the cache policies against fresh, stale
// and revalidated answers, the two stores, inflated bodies, and damaged folders and files.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "net/ZRDownloadCache.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "tests/net/RequestFixture.h"

using fakes::RecordedRequest;
using fakes::Response;

namespace {

// Gives each test its own cache object on one folder, and two helpers: fetch sends a request
// through the cache and waits, stored looks into the cache afterwards without sending anything.
class DownloadCacheTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        root = ns::cachesDirectory() + "/TestCache";
        cache = std::make_shared<ZRDownloadCache>();
        ASSERT_EQ(cache->setStoragePath(root), nullptr);
    }

    /// Runs a GET through the cache and waits for its ending.
    ns::Ref<ZRHTTPRequest> fetch(const std::string& path, int policy = 0, int storagePolicy = 0) {
        // Policy 0 leaves the choice to the cache, whose default is
        // ZRAskServerIfModifiedWhenStaleCachePolicy. run returns after the ending, so an entry can
        // be looked up as soon as fetch is back.
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(path)), cache, policy);
        r->setCacheStoragePolicy(storagePolicy);
        return run(r, std::make_shared<Recorder>());
    }

    bool stored(const std::string& path) {
        // Both halves must be there. The header lookup returns null for a damaged entry as well,
        // so such an entry counts as not stored even if files remain on the disk.
        return cache->cachedResponseHeadersForURL(url(server.url(path))) != nullptr &&
               cache->pathToCachedResponseDataForURL(url(server.url(path))).has_value();
    }

    std::string root;
    std::shared_ptr<ZRDownloadCache> cache;
};

// Replaces whatever the file held. The stream is a temporary and closes at the end of the
// statement, so the text is in the file before the caller goes on.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

TEST(DownloadCacheNames, KeysAndExtensions) {
    EXPECT_EQ(ZRDownloadCache::keyForURL(url("http://example.com/a/b")), "ADFD2233C6ADA6D5E85AFCB13DE94545");
    // One trailing slash is dropped before the key is made, so "/a/b" and "/a/b/" share an entry.
    // With two slashes one is left over, and the key differs.
    EXPECT_EQ(ZRDownloadCache::keyForURL(url("http://example.com/a/b/")),
              ZRDownloadCache::keyForURL(url("http://example.com/a/b")));
    EXPECT_NE(ZRDownloadCache::keyForURL(url("http://example.com/a/b//")),
              ZRDownloadCache::keyForURL(url("http://example.com/a/b")));
    EXPECT_EQ(ZRDownloadCache::keyForURL(nullptr), std::nullopt);

    // The extension comes from the path, with the query left out. Page scripts such as php, aspx
    // and cgi are kept as html, in capitals too, as is a path without an extension; others, such
    // as png and do, keep their own.
    struct {
        const char* address;
        const char* extension;
    } cases[] = {
        {"http://h/list.php?page=2", "html"},
        {"http://h/INDEX.ASPX", "html"},
        {"http://h/a.cgi", "html"},
        {"http://h/logo.png", "png"},
        {"http://h/app/init.do", "do"},
        {"http://h/", "html"},
        {"http://h/data", "html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZRDownloadCache::fileExtensionForURL(url(c.address)), c.extension) << c.address;
    }
}

TEST_F(DownloadCacheTest, WhatMayBeStored) {
    struct Case {
        const char* path;
        Response response;
        int policy;
        bool stored;
    };
    // A redirect is stored but a 404 is not. A lone no-cache or no-store refuses storage, while
    // the "/listed" row, where no-cache is followed by max-age=0, is stored. In "/nowrite" the two
    // policies are joined as bits: the answer arrives as usual and is not written.
    std::vector<Case> cases = {
        {"/ok", Response::text("a"), 0, true},
        {"/missing", Response::text("no", 404), 0, false},
        {"/moved", Response::redirect(302, "/ok"), 0, true},
        {"/nocache", Response::text("a").header("Cache-Control", "no-cache"), 0, false},
        {"/nostore", Response::text("a").header("Cache-Control", "No-Store"), 0, false},
        {"/pragma", Response::text("a").header("Pragma", "no-cache"), 0, false},
        {"/listed", Response::text("a").header("Cache-Control", "no-cache, max-age=0"), 0, true},
        {"/nowrite", Response::text("a"), ZRDoNotWriteToCacheCachePolicy | ZRAskServerIfModifiedWhenStaleCachePolicy,
         false},
    };
    for (const auto& c : cases) {
        Response resp = c.response;
        server.get(c.path, [resp](const RecordedRequest&) { return resp; });
    }
    server.start();
    for (const auto& c : cases) {
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(c.path)), cache, c.policy);
        // With redirects followed, the "/moved" request would end at "/ok" instead of on its own
        // 302. Keeping it there lets the row judge the redirect's answer alone.
        r->setShouldRedirect(false);
        run(r, std::make_shared<Recorder>());
        EXPECT_EQ(stored(c.path), c.stored) << c.path;
    }
}

TEST_F(DownloadCacheTest, PoliciesAgainstFreshStaleAndRevalidatedAnswers) {
    int hits = 0;
    server.get("/fresh", [&](const RecordedRequest& q) {
        ++hits;
        if (q.header("If-None-Match") == "\"f\"") return Response::notModified("\"f\"");
        // max-age=600 keeps this entry fresh for the whole test. The "/stale" answer names no
        // lifetime, so the cache counts it as stale at once and has only its ETag to revalidate
        // with.
        return Response::text("fresh body").header("ETag", "\"f\"").header("Cache-Control", "max-age=600");
    });
    server.get("/stale", [&](const RecordedRequest& q) {
        ++hits;
        if (q.header("If-None-Match") == "\"s\"") return Response::notModified("\"s\"");
        return Response::text("stale body").header("ETag", "\"s\"");
    });
    server.start();
    fetch("/fresh");
    fetch("/stale");
    ASSERT_TRUE(stored("/fresh"));
    ASSERT_TRUE(stored("/stale"));

    // The rows run on the same two entries. The row that does not read the cache sends no
    // validator and gets the whole answer again; its policy does not forbid writing, so the entry
    // stays usable. The last two policies take even a stale entry without asking.
    struct {
        const char* path;
        int policy;
        bool network;      // the server was asked
        bool conditional;  // with If-None-Match
        bool usedCache;
    } cases[] = {
        {"/fresh", 0, false, false, true},  // the cache's default, 4
        {"/fresh", ZRAskServerIfModifiedWhenStaleCachePolicy, false, false, true},
        {"/stale", ZRAskServerIfModifiedWhenStaleCachePolicy, true, true, true},  // 304 from the server
        {"/fresh", ZRAskServerIfModifiedCachePolicy, true, true, true},
        {"/fresh", ZRDoNotReadFromCacheCachePolicy, true, false, false},
        {"/stale", ZROnlyLoadIfNotCachedCachePolicy, false, false, true},
        {"/stale", ZRDontLoadCachePolicy, false, false, true},
    };
    for (const auto& c : cases) {
        int before = hits;
        // Requests are recorded in order, so the count before the fetch is the index of the first
        // request the fetch sends: with 2 recorded, that is at(2).
        std::size_t seen = server.requestCount();
        auto r = fetch(c.path, c.policy);
        EXPECT_EQ(hits > before, c.network) << c.path << " policy " << c.policy;
        if (c.network) {
            EXPECT_EQ(server.requests().at(seen).hasHeader("If-None-Match"), c.conditional)
                << c.path << " " << c.policy;
        }
        EXPECT_EQ(r->didUseCachedResponse(), c.usedCache) << c.path << " policy " << c.policy;
        // The caller sees 200 and the same body in each row, those with a 304 included; how the
        // answer was obtained shows in didUseCachedResponse and in the server's counts.
        EXPECT_EQ(r->responseStatusCode(), 200);
        EXPECT_EQ(r->responseString(), std::string(c.path) == "/fresh" ? "fresh body" : "stale body");
    }
}

// An answer taken from the cache, without asking the server or after its 304, ends the progress too.
TEST_F(DownloadCacheTest, AnAnswerFromTheCacheCompletesTheProgress) {
    server.get("/fresh", [&](const RecordedRequest&) {
        return Response::text("fresh body").header("Cache-Control", "max-age=600");
    });
    server.get("/stale", [&](const RecordedRequest& q) {
        if (q.header("If-None-Match") == "\"s\"") return Response::notModified("\"s\"");
        return Response::text("stale body").header("ETag", "\"s\"");
    });
    server.start();
    fetch("/fresh");
    fetch("/stale");
    // Answers yes to every progress selector, so both kinds of report arrive: the fraction done
    // and the number of bytes. The fractions are kept in order because the last one is what
    // counts.
    struct Bar : ZRProgressDelegate {
        std::vector<float> values;
        int64_t received = 0;
        bool respondsToProgressSelector(const ns::Selector&) const override { return true; }
        void setProgress(float v) override { values.push_back(v); }
        void requestDidReceiveBytes(const ns::Ref<ZRHTTPRequest>&, int64_t n) override { received += n; }
    };
    for (const char* path : {"/fresh", "/stale"}) {
        SCOPED_TRACE(path);
        std::size_t seen = server.requestCount();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url(path)), cache, ZRAskServerIfModifiedWhenStaleCachePolicy);
        auto bar = std::make_shared<Bar>();
        r->setDownloadProgressDelegate(bar);
        run(r, std::make_shared<Recorder>());
        // Progress reports may reach the main thread after the ending, so it is given a little
        // longer before the values are read.
        spinFor(0.05);
        ASSERT_TRUE(r->didUseCachedResponse());
        EXPECT_EQ(server.requestCount() > seen, std::string(path) == "/stale");
        // Both bodies are 10 bytes long, so the byte reports add up to exactly the stored body. A
        // 304 adds nothing to the sum, and no byte is reported twice.
        EXPECT_EQ(bar->received, 10);
        ASSERT_FALSE(bar->values.empty());
        EXPECT_FLOAT_EQ(bar->values.back(), 1.0f);
    }
}

TEST_F(DownloadCacheTest, ChangedAnswerReplacesTheStoredOne) {
    int version = 1;
    server.get("/doc", [&](const RecordedRequest&) {
        // This handler never sends a 304. The entry has no lifetime, so the second fetch asks the
        // server, and the 200 with the new ETag replaces what was stored.
        return Response::text("v" + std::to_string(version)).header("ETag", "\"" + std::to_string(version) + "\"");
    });
    server.start();
    fetch("/doc");
    version = 2;
    auto r = fetch("/doc");
    EXPECT_FALSE(r->didUseCachedResponse());
    EXPECT_EQ(r->responseString(), "v2");
    auto again = fetch("/doc", ZROnlyLoadIfNotCachedCachePolicy);
    EXPECT_EQ(again->responseString(), "v2");
}

// Under the policy that always asks the server, only a 304 keeps the stored body: any other answer
// is what the request gives, and a 200 replaces the entry even while the stored one is fresh.
TEST_F(DownloadCacheTest, AskingTheServerEveryTimeTakesWhatItAnswers) {
    int version = 1;
    int status = 200;
    server.get("/doc", [&](const RecordedRequest& q) {
        std::string etag = "\"" + std::to_string(version) + "\"";
        // The validator matches only while the stored version is the server's current one; raising
        // version makes the next conditional request get a whole answer, with whatever status is
        // set.
        if (q.header("If-None-Match") == etag) return Response::notModified(etag);
        return Response::text("v" + std::to_string(version), status)
            .header("ETag", etag)
            .header("Cache-Control", "max-age=600");
    });
    server.start();
    fetch("/doc", ZRAskServerIfModifiedCachePolicy);
    ASSERT_TRUE(stored("/doc"));

    // The rows build on each other. The first sends tag "1" and gets a 304. The second sends "1"
    // against version 2, gets 200 and stores v2. The third sends "2" against version 3 and gets a
    // 404, which reaches the caller while v2 stays in the store.
    struct {
        int version, status;
        int expectedStatus;
        const char* body;
        bool usedCache;
        const char* storedAfter;
    } cases[] = {
        {1, 200, 200, "v1", true, "v1"},   // 304: the stored answer
        {2, 200, 200, "v2", false, "v2"},  // a changed answer replaces the fresh entry
        {3, 404, 404, "v3", false, "v2"},  // not stored, and not hidden behind the stored one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        version = c.version;
        status = c.status;
        std::size_t seen = server.requestCount();
        auto r = fetch("/doc", ZRAskServerIfModifiedCachePolicy);
        ASSERT_EQ(server.requestCount(), seen + 1);
        EXPECT_TRUE(server.requests().at(seen).hasHeader("If-None-Match"));
        EXPECT_EQ(r->responseStatusCode(), c.expectedStatus);
        EXPECT_EQ(r->responseString(), c.body);
        EXPECT_EQ(r->didUseCachedResponse(), c.usedCache);
        auto kept = cache->cachedResponseDataForURL(url(server.url("/doc")));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->toString(), c.storedAfter);
    }
}

// The address a redirect leads to is judged by its own entry, not by the redirect's answer: a fresh
// entry answers at once, and under the policy that always asks, the followed request asks.
TEST_F(DownloadCacheTest, ARedirectLeadsToTheEntryOfItsNewAddress) {
    // The redirect names neither a lifetime nor a validator, so "/old" is asked for in both cases,
    // without If-None-Match.
    server.get("/old", [](const RecordedRequest&) { return Response::redirect(302, "/doc"); });
    server.get("/doc", [](const RecordedRequest& q) {
        if (q.header("If-None-Match") == "\"d\"") return Response::notModified("\"d\"");
        return Response::text("doc").header("ETag", "\"d\"").header("Cache-Control", "max-age=600");
    });
    server.start();
    fetch("/doc");
    ASSERT_TRUE(stored("/doc"));
    struct {
        int policy;
        bool asksForTheNewAddress;
    } cases[] = {{ZRAskServerIfModifiedWhenStaleCachePolicy, false}, {ZRAskServerIfModifiedCachePolicy, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        server.clearRequests();
        auto r = fetch("/old", c.policy);
        EXPECT_TRUE(r->didUseCachedResponse());
        EXPECT_EQ(r->responseString(), "doc");
        std::vector<std::string> asked;
        // A "?" after the path marks a conditional request. "/doc?" thus means the entry of the
        // new address supplied its own ETag, though the request began at "/old".
        for (const auto& q : server.requests()) asked.push_back(q.path + (q.hasHeader("If-None-Match") ? "?" : ""));
        auto expected =
            c.asksForTheNewAddress ? std::vector<std::string>{"/old", "/doc?"} : std::vector<std::string>{"/old"};
        EXPECT_EQ(asked, expected);
    }
}

// A body handed to its owner piece by piece is kept nowhere: such an answer is not stored (an empty
// body would be served as the answer afterwards), and the next request asks the server.
TEST_F(DownloadCacheTest, AnAnswerHandedToItsOwnerAsItArrivesIsNotStored) {
    struct Streamer : Recorder {
        std::string got;
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "request:didReceiveData:" || Recorder::respondsToSelector(s);
        }
        void requestDidReceiveData(const ns::Ref<ZRHTTPRequest>&, const ns::Ref<ns::Data>& d) override {
            got += d->toString();
        }
    };
    server.get("/doc", [](const RecordedRequest&) {
        return Response::text("the body").header("Cache-Control", "max-age=600");
    });
    server.start();
    for (bool block : {false, true}) {
        SCOPED_TRACE(block ? "data block" : "data selector");
        // The plain fetch at the end of a pass stores the answer for 600 seconds. Without this
        // removal the second pass would be answered from that entry and its first request would
        // not reach the server.
        cache->removeCachedDataForURL(url(server.url("/doc")));
        std::string got;
        auto streamer = std::make_shared<Streamer>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/doc")), cache);
        if (block) r->setDataReceivedBlock([&got](const ns::Ref<ns::Data>& d) { got += d->toString(); });
        // With the block in use the delegate is a plain Recorder and the Streamer stays unused, so
        // each pass tests one way of receiving the data.
        run(r, block ? std::make_shared<Recorder>() : streamer);
        EXPECT_EQ(block ? got : streamer->got, "the body");
        EXPECT_FALSE(stored("/doc"));

        std::size_t seen = server.requestCount();
        auto next = fetch("/doc");
        EXPECT_EQ(server.requestCount(), seen + 1);
        EXPECT_FALSE(next->didUseCachedResponse());
        EXPECT_EQ(next->responseString(), "the body");
    }
}

TEST_F(DownloadCacheTest, DontLoadWithNothingStoredNeverTouchesTheNetwork) {
    server.start();
    auto r = fetch("/never", ZRDontLoadCachePolicy);
    EXPECT_EQ(server.requestCount(), 0u);
    // Finding nothing is not an error under this policy: the request ends without one, and the
    // server, which has no handler for the path, is not asked.
    EXPECT_EQ(r->error(), nullptr);
}

TEST_F(DownloadCacheTest, FallsBackToStoredDataWhenTheLoadFails) {
    server.get("/doc", [](const RecordedRequest&) { return Response::text("kept"); });
    server.start();
    fetch("/doc");
    std::string address = server.url("/doc");
    server.stop();
    // Under the default policy the stale entry leads to a request, which fails with the server
    // gone. This shows that the rescue below comes from the fallback policy and not from the entry
    // merely being there.
    auto plain = run(ZRHTTPRequest::requestWithURL(url(address), cache, 0), std::make_shared<Recorder>());
    EXPECT_NE(plain->error(), nullptr);
    auto rec = std::make_shared<Recorder>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(address), cache, ZRFallbackToCacheIfLoadFailsCachePolicy), rec);
    EXPECT_EQ(rec->finished, 1);
    EXPECT_TRUE(r->didUseCachedResponse());
    EXPECT_EQ(r->responseString(), "kept");
}

// A cancel is the owner's own ending, not a failed load: the stored answer does not stand in for it.
TEST_F(DownloadCacheTest, ACancelledRequestFailsEvenWhenItWouldFallBackToTheCache) {
    std::atomic<int> asked{0};
    server.get("/doc", [&](const RecordedRequest&) {
        Response r = Response::text("kept");
        // The first request is answered at once and fills the cache. The second is held for 3000
        // ms before its headers, which leaves time to cancel it under way; the test waits for
        // asked to reach 2 so that the cancel does not come before the request has reached the
        // server.
        if (asked++ > 0) r.delayBeforeHeaders = std::chrono::milliseconds(3000);
        return r;
    });
    server.start();
    fetch("/doc");
    ASSERT_TRUE(stored("/doc"));
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/doc")), cache, ZRFallbackToCacheIfLoadFailsCachePolicy);
    r->setDelegate(rec);
    r->startAsynchronous();
    ASSERT_TRUE(spinUntil([&] { return asked.load() == 2; }));
    r->cancel();
    ASSERT_TRUE(spinUntil([&] { return rec->endings() > 0; }));
    EXPECT_EQ(rec->failed, 1);
    EXPECT_EQ(rec->finished, 0);
    EXPECT_EQ(errorCode(r), ZRRequestCancelledErrorType);
    EXPECT_FALSE(r->didUseCachedResponse());
}

TEST_F(DownloadCacheTest, StorageFoldersAndClearing) {
    server.get("/s", [](const RecordedRequest&) { return Response::text("s"); });
    server.get("/p", [](const RecordedRequest&) { return Response::text("p"); });
    server.start();
    fetch("/s", 0, ZRCacheForSessionDurationCacheStoragePolicy);
    fetch("/p", 0, ZRCachePermanentlyCacheStoragePolicy);
    // The key is dereferenced on the understanding that the address is not null. An entry is two
    // files named by the key: the headers, and the body with the extension chosen for the address,
    // html for "/s".
    auto key = [&](const char* p) { return *ZRDownloadCache::keyForURL(url(server.url(p))); };
    auto fm = ns::FileManager::defaultManager();
    EXPECT_TRUE(fm->fileExistsAtPath(root + "/SessionStore/" + key("/s") + ".cachedheaders"));
    EXPECT_TRUE(fm->fileExistsAtPath(root + "/SessionStore/" + key("/s") + ".html"));
    EXPECT_TRUE(fm->fileExistsAtPath(root + "/PermanentStore/" + key("/p") + ".cachedheaders"));

    // Stored again permanently: no session copy is left to shadow it.
    fetch("/s", ZRDoNotReadFromCacheCachePolicy, ZRCachePermanentlyCacheStoragePolicy);
    // The policy skips the stored entry so that the answer is loaded and written again. Writing to
    // the permanent store removes the session copy, so the address is left with one entry.
    EXPECT_FALSE(fm->fileExistsAtPath(root + "/SessionStore/" + key("/s") + ".cachedheaders"));
    EXPECT_TRUE(stored("/s"));

    fetch("/s", ZRDoNotReadFromCacheCachePolicy, ZRCacheForSessionDurationCacheStoragePolicy);
    // The fetch before this moved "/s" back to the session folder, and its permanent copy had to
    // go with it: otherwise "/s" would still be found after the session store is cleared.
    cache->clearCachedResponsesForStoragePolicy(ZRCacheForSessionDurationCacheStoragePolicy);
    EXPECT_FALSE(stored("/s"));
    EXPECT_TRUE(stored("/p"));

    fetch("/s", ZRDoNotReadFromCacheCachePolicy, ZRCacheForSessionDurationCacheStoragePolicy);
    ASSERT_EQ(cache->setStoragePath(root), nullptr);  // setting the path empties the session store
    EXPECT_FALSE(stored("/s"));
    EXPECT_TRUE(stored("/p"));
}

TEST_F(DownloadCacheTest, StoresTheInflatedBodyWithoutItsEncoding) {
    server.get("/z", [](const RecordedRequest&) {
        return Response::gzip("{\"a\":1}").header("Cache-Control", "max-age=600");
    });
    server.start();
    auto first = fetch("/z");
    EXPECT_EQ(first->responseString(), "{\"a\":1}");
    auto headers = cache->cachedResponseHeadersForURL(url(server.url("/z")));
    ASSERT_TRUE(headers);
    // The stored bytes are already inflated. If the stored headers still said gzip, an answer from
    // the cache would be taken for compressed data.
    EXPECT_EQ(headers->objectForStringKey("Content-Encoding"), nullptr);
    EXPECT_EQ(ns::description(headers->objectForStringKey("X-ZRHTTPRequest-Response-Status-Code")), "200");
    EXPECT_EQ(cache->cachedResponseDataForURL(url(server.url("/z")))->view(), "{\"a\":1}");
    auto second = fetch("/z");
    EXPECT_TRUE(second->didUseCachedResponse());
    EXPECT_FALSE(second->isResponseCompressed());
    EXPECT_EQ(second->responseString(), "{\"a\":1}");
}

// An entry whose files do not belong together (a header file that does not parse; a body cut short,
// grown or gone, as a power failure can leave files written without waiting for the disk) is absent:
// the next load asks the server afresh and writes the entry anew. An entry written before the body's
// length was kept is used as it stands.
TEST_F(DownloadCacheTest, DamagedEntriesCountAsAbsent) {
    server.get("/doc", [](const RecordedRequest&) { return Response::text("fresh").header("ETag", "\"e\""); });
    server.start();
    struct Case {
        // Each case gets the paths of both files and harms one of them. A body is checked against
        // the kept length: "fresh" is 5 bytes, so "fre" with 3 and "fresher" with 7 do not match.
        const char* what;
        std::function<void(const std::string& headers, const std::string& body)> damage;
        bool absent;
    } cases[] = {
        {"header file cut short",
         [](const std::string& h, const std::string&) {
             writeFile(h, "<?xml version=\"1.0\"?><plist><dict><key>Etag");
         },
         true},
        {"body cut short", [](const std::string&, const std::string& b) { writeFile(b, "fre"); }, true},
        {"body grown", [](const std::string&, const std::string& b) { writeFile(b, "fresher"); }, true},
        {"body gone", [](const std::string&, const std::string& b) { std::remove(b.c_str()); }, true},
        {"no length kept",
         [](const std::string& h, const std::string&) {
             auto headers = ns::dictionaryWithContentsOfFile(h);
             auto copy = std::dynamic_pointer_cast<ns::MutableDictionary>(headers->mutableCopy());
             copy->removeObjectForKey(ns::str("X-ZRHTTPRequest-Body-Length"));
             ns::writeToFile(copy, h, true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cache->clearCachedResponsesForStoragePolicy(ZRCachePermanentlyCacheStoragePolicy);
        fetch("/doc");
        const auto address = url(server.url("/doc"));
        auto headerPath = cache->pathToCachedResponseHeadersForURL(address);
        auto bodyPath = cache->pathToCachedResponseDataForURL(address);
        ASSERT_TRUE(headerPath && bodyPath);
        c.damage(*headerPath, *bodyPath);
        EXPECT_EQ(cache->cachedResponseHeadersForURL(address) == nullptr, c.absent);
        std::size_t seen = server.requestCount();
        auto r = fetch("/doc", ZROnlyLoadIfNotCachedCachePolicy);
        EXPECT_EQ(r->responseString(), "fresh");
        EXPECT_EQ(r->didUseCachedResponse(), !c.absent);
        EXPECT_EQ(server.requestCount(), seen + (c.absent ? 1 : 0));
        if (c.absent) {
            // A damaged entry's ETag must not be sent either: a 304 to it would leave the request
            // with no body to use.
            EXPECT_FALSE(server.requests().back().hasHeader("If-None-Match"));
        }
        EXPECT_TRUE(stored("/doc"));  // written anew, or kept
    }
}

TEST_F(DownloadCacheTest, FolderThatCannotBeMadeLeavesNoDiskCache) {
    ns::captureLogForTesting();
    std::string blocked = ns::cachesDirectory() + "/Blocked";
    // A plain file occupies the path, so the folder cannot be made there. The failure comes back
    // as an error and in the log, and the cache is left without a storage path.
    writeFile(blocked, "a file, not a folder");
    auto broken = std::make_shared<ZRDownloadCache>();
    ns::Ref<ns::Error> error;
    EXPECT_NO_THROW(error = broken->setStoragePath(blocked));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kZRDownloadCacheErrorDomain);
    EXPECT_EQ(error->code(), ZRFileExistsAtCachePathError);
    EXPECT_EQ(ns::description(error->userInfo()->objectForStringKey(kZRDownloadCacheErrorNameKey)),
              "FileExistsAtCachePath");
    EXPECT_EQ(broken->storagePath(), std::nullopt);
    auto log = ns::captureLogForTesting();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("FileExistsAtCachePath"), std::string::npos);

    // A missing parent: the folder cannot be made.
    error = broken->setStoragePath(ns::cachesDirectory() + "/no/such/parent");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZRFailedToCreateCacheDirectoryError);

    // Requests still run, straight to the network, and store nothing.
    server.get("/doc", [](const RecordedRequest&) { return Response::text("net"); });
    server.start();
    for (int i = 0; i < 2; ++i) {
        auto rec = std::make_shared<Recorder>();
        auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/doc")), broken, 0), rec);
        EXPECT_EQ(rec->finished, 1);
        EXPECT_FALSE(r->didUseCachedResponse());
    }
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(DownloadCacheTest, UnreadableStoreIsReportedNotThrown) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // Taking away all permissions makes the folder unlistable, which breaks the clearing. They are
    // given back before the fatal check, so a failed test does not leave behind a folder that
    // nothing can enter.
    std::string session = root + "/SessionStore";
    ::chmod(session.c_str(), 0);
    ns::Ref<ns::Error> error;
    EXPECT_NO_THROW(error = cache->clearCachedResponses(ZRCacheForSessionDurationCacheStoragePolicy));
    ::chmod(session.c_str(), 0755);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZRFailedToTraverseCacheDirectoryError);
    // After the failed clearing the cache gives up its storage path, as it does when the folder
    // cannot be made; clearing the session after that must not throw either.
    EXPECT_EQ(cache->storagePath(), std::nullopt);
    EXPECT_NO_THROW(ZRHTTPRequest::clearSession());
}

TEST_F(DownloadCacheTest, SharedCacheLivesUnderTheCachesFolder) {
    auto shared = ZRDownloadCache::sharedCache();
    EXPECT_EQ(shared, ZRDownloadCache::sharedCache());
    EXPECT_EQ(shared->storagePath(), ns::cachesDirectory() + "/ZRHTTPRequestCache");
    EXPECT_EQ(shared->defaultCachePolicy(), ZRAskServerIfModifiedWhenStaleCachePolicy);
    // 0 does not switch the policy off: setting it brings back the cache's own default.
    shared->setDefaultCachePolicy(0);
    EXPECT_EQ(shared->defaultCachePolicy(), ZRAskServerIfModifiedWhenStaleCachePolicy);
}

TEST_F(DownloadCacheTest, TheTestsResetForgetsTheSharedCacheWithoutMakingOne) {
    const std::string folder = ns::cachesDirectory() + "/ZRHTTPRequestCache";
    ZRDownloadCache::resetForTesting();
    EXPECT_FALSE(ns::FileManager::defaultManager()->fileExistsAtPath(folder));

    auto before = ZRDownloadCache::sharedCache();
    ZRHTTPRequest::setDefaultCache(before);
    ZRDownloadCache::resetForTesting();
    // Whoever held it keeps it; the engine no longer sends its requests there, and the next use is a new one.
    EXPECT_EQ(before->storagePath(), folder);
    EXPECT_EQ(ZRHTTPRequest::defaultCache(), nullptr);
    EXPECT_NE(ZRDownloadCache::sharedCache(), before);
}

TEST_F(DownloadCacheTest, TheSharedCacheAnswersFromItsSourceWhileOneIsSet) {
    auto own = ZRDownloadCache::sharedCache();
    // The lambda holds its own reference to the fixture's cache. The exchange returns the source
    // set before, empty here; it has to be handed back, since the source is reached through static
    // methods and later tests would otherwise get this test's cache.
    auto previous = ZRDownloadCache::exchangeSharedSource([c = cache] { return c; });
    EXPECT_FALSE(previous);
    EXPECT_EQ(ZRDownloadCache::sharedCache(), cache);
    ZRDownloadCache::exchangeSharedSource(std::move(previous));
    EXPECT_EQ(ZRDownloadCache::sharedCache(), own);
}

// A 304 renews the stored answer's lifetime from its own headers: the next request is answered
// without the network.
TEST_F(DownloadCacheTest, NotModifiedRenewsTheStoredLifetime) {
    server.get("/doc", [](const RecordedRequest& q) {
        if (q.header("If-None-Match") == "\"e\"")
            return Response::notModified("\"e\"").header("Cache-Control", "max-age=600");
        return Response::text("body").header("ETag", "\"e\"");
    });
    server.start();
    // The stored answer has no lifetime, so the second fetch asks and receives the 304 with
    // max-age=600. The third falls within those 600 seconds and leaves the count at 2.
    fetch("/doc");
    auto revalidated = fetch("/doc");
    EXPECT_TRUE(revalidated->didUseCachedResponse());
    ASSERT_EQ(server.requestCount(), 2u);
    auto renewed = fetch("/doc");
    EXPECT_TRUE(renewed->didUseCachedResponse());
    EXPECT_EQ(renewed->responseString(), "body");
    EXPECT_EQ(server.requestCount(), 2u);
}

// A fresh stored redirect is followed from the cache, to the fresh entry of its new address.
TEST_F(DownloadCacheTest, AStoredRedirectIsFollowedWithoutTheNetwork) {
    server.get("/old", [](const RecordedRequest&) {
        return Response::redirect(302, "/doc").header("Cache-Control", "max-age=600");
    });
    server.get("/doc",
               [](const RecordedRequest&) { return Response::text("doc").header("Cache-Control", "max-age=600"); });
    server.start();
    fetch("/old");
    ASSERT_TRUE(stored("/old"));
    // The first fetch made two requests, "/old" and the "/doc" it leads to, and both answers carry
    // a lifetime. The count staying at 2 afterwards means neither was asked for again.
    ASSERT_EQ(server.requestCount(), 2u);
    auto rec = std::make_shared<Recorder>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/old")), cache, 0), rec);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(rec->finished, 1);
    EXPECT_EQ(rec->redirected, 1);
    EXPECT_EQ(r->responseString(), "doc");
    EXPECT_EQ(r->url()->absoluteString(), server.url("/doc"));
}

// A download answered from the cache is not copied: its destination becomes the stored body's path.
TEST_F(DownloadCacheTest, ADownloadAnsweredFromTheCacheNamesTheStoredBody) {
    server.get("/doc.txt",
               [](const RecordedRequest&) { return Response::text("doc").header("Cache-Control", "max-age=600"); });
    server.start();
    const std::string destination = ns::cachesDirectory() + "/downloaded.txt";
    auto download = [&] {
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/doc.txt")), cache, 0);
        r->setDownloadDestinationPath(destination);
        return run(r, std::make_shared<Recorder>());
    };
    download();
    auto storedBody = cache->pathToCachedResponseDataForURL(url(server.url("/doc.txt")));
    ASSERT_TRUE(storedBody);
    // Clears away what the first download left here, so that the last check can show the second
    // request wrote no file of its own.
    std::remove(destination.c_str());
    auto r = download();
    EXPECT_TRUE(r->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), 1u);
    // Code that reads the result must go by the request's path after the ending, not by the one it
    // set: here it points into the cache's own store, at the file later requests are answered
    // from.
    EXPECT_EQ(r->downloadDestinationPath(), storedBody);
    EXPECT_EQ(ns::FileManager::defaultManager()->contentsAtPath(*storedBody)->toString(), "doc");
    EXPECT_FALSE(ns::FileManager::defaultManager()->fileExistsAtPath(destination));
}

// Once a request is complete, its answer's validators must match the stored ones; one absent from the
// answer counts as different.
TEST_F(DownloadCacheTest, ACompleteRequestIsJudgedByItsValidators) {
    // The handler reads these at the time of each request, so the test can change the server's
    // validators between the storing request and the one that is judged. While one is empty, its
    // header is left out.
    std::string etag, modified;
    server.get("/doc", [&](const RecordedRequest&) {
        auto r = Response::text("doc").header("Cache-Control", "max-age=600");
        if (!etag.empty()) r.header("ETag", etag);
        if (!modified.empty()) r.header("Last-Modified", modified);
        return r;
    });
    server.start();
    const std::string monday = "Mon, 01 Jan 2024 00:00:00 GMT";
    // The last row is not current even though neither side has a date: a header missing from the
    // answer fails the comparison, even with the Etag equal.
    struct {
        const char* what;
        std::string storedEtag, storedModified, etag, modified;
        bool current;
    } cases[] = {
        {"both the same", "\"a\"", monday, "\"a\"", monday, true},
        {"another Etag", "\"a\"", monday, "\"b\"", monday, false},
        {"another date", "\"a\"", monday, "\"a\"", "Tue, 02 Jan 2024 00:00:00 GMT", false},
        {"no Last-Modified on either side", "\"a\"", "", "\"a\"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        etag = c.storedEtag, modified = c.storedModified;
        // Not reading the cache forces a load even when an earlier row's entry is still fresh, and
        // the answer then replaces that entry.
        fetch("/doc", ZRDoNotReadFromCacheCachePolicy);
        etag = c.etag, modified = c.modified;
        // The second request neither reads nor writes, so it completes with the server's new
        // validators while the stored ones stay in place for the comparison.
        auto r = fetch("/doc", ZRDoNotReadFromCacheCachePolicy | ZRDoNotWriteToCacheCachePolicy);
        ASSERT_TRUE(r->complete());
        EXPECT_EQ(cache->isCachedDataCurrentForRequest(*r), c.current);
    }
}

// The conditional headers sent for one entry go with that entry: a redirect that keeps the headers
// (307) and a copy made after the entry went ask without them, and get the server's whole answer
// instead of a 304 that nothing answers. A copy whose entry is still there asks as the request did.
TEST_F(DownloadCacheTest, ConditionalHeadersGoOnlyWithTheirEntry) {
    bool moved = false;
    server.get("/old", [&](const RecordedRequest&) {
        if (moved) return Response::redirect(307, "/new");
        return Response::text("same").header("ETag", "\"x\"");
    });
    for (const char* path : {"/new", "/doc"}) {
        server.get(path, [](const RecordedRequest& q) {
            // Both addresses share the ETag of "/old", so a validator carried over by mistake
            // would match and bring a 304 with no stored body behind it.
            if (q.header("If-None-Match") == "\"x\"") return Response::notModified("\"x\"");
            return Response::text("same").header("ETag", "\"x\"");
        });
    }
    server.start();

    struct {
        const char* what;
        std::function<ns::Ref<ZRHTTPRequest>()> send;
        const char* lastPath;
        bool lastConditional;
        bool usedCache;
    } cases[] = {
        {"307 to an address with no entry",
         [&] {
             // The first fetch stores "/old" with its ETag. After moved is set, the second sends
             // that tag to "/old" and is sent on with a 307, the point where the tag must be
             // dropped.
             fetch("/old");
             moved = true;
             return fetch("/old");
         },
         "/new", false, false},
        {"copy after the entry went",
         [&] {
             fetch("/doc");
             auto revalidated = fetch("/doc");
             // The second fetch above sent the validator, so the request being copied has it.
             // Removing the entry before copying leaves that header with nothing behind it.
             cache->removeCachedDataForURL(url(server.url("/doc")));
             auto copy = revalidated->copy();
             copy->setDownloadCache(cache);
             return run(copy, std::make_shared<Recorder>());
         },
         "/doc", false, false},
        {"copy while the entry stays",
         [&] {
             // Nothing is removed here: the entry is there when the copy runs, so it may ask
             // conditionally and its 304 is answered with the stored body.
             auto revalidated = fetch("/doc");
             auto copy = revalidated->copy();
             copy->setDownloadCache(cache);
             return run(copy, std::make_shared<Recorder>());
         },
         "/doc", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.send();
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().path, c.lastPath);
        EXPECT_EQ(server.requests().back().hasHeader("If-None-Match"), c.lastConditional);
        EXPECT_EQ(r->responseStatusCode(), 200);
        EXPECT_EQ(r->responseString(), "same");
        EXPECT_EQ(r->didUseCachedResponse(), c.usedCache);
    }
}

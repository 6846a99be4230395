// The manager: one download for many delegates, cancelling, failures and the failed list, the key
// filter, delegates that call back in, and the downloader table when downloaders overlap.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "fakes/kit/FakeServer.h"
#include "platform/ns/Activity.h"
#include "tests/images/WebImageFixture.h"

namespace {

// Runs the shared image manager against loopback servers and checks who gets answered, how often
// the server was asked and what stays behind. A typical test hands recording delegates to
// downloadWithURL, spins the main run loop until the manager is idle or has reached a wanted
// state, then compares the delegates' records with the request counts and the downloader table.
// The fixture resets the shared manager and cache after each test. Tests that must act in the
// middle of a download hold the answer back, with a slow or stalled address or with GatedServer.
class WebImageManagerTest : public WebImageTest {
  protected:
    std::shared_ptr<RecordingDelegate> delegate() { return std::make_shared<RecordingDelegate>(); }
};

TEST_F(WebImageManagerTest, TwoDelegatesForOneURLShareOneDownloadAndOneCacheWrite) {
    auto a = delegate(), b = delegate();
    manager()->downloadWithURL(url("baseline.jpg", "slow=100"), a);
    // The second request goes in before the run loop spins, so it meets the first one still
    // unanswered. The address must match to the last character of the query.
    manager()->downloadWithURL(url("baseline.jpg", "slow=100"), b);
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(host.requestCount("baseline.jpg"), 1u);
    ASSERT_EQ(a->finished.size(), 1u);
    ASSERT_EQ(b->finished.size(), 1u);
    EXPECT_EQ(a->finished[0], b->finished[0]);
    // The disk count means something only once queued writes have ended; a second write still on
    // its way would be missed.
    cache()->waitForDiskWrites();
    EXPECT_EQ(cache()->getDiskCount(), 1u);
    EXPECT_EQ(manager()->downloaderCount(), 0u);
}

TEST_F(WebImageManagerTest, CancellingOneOfTwoKeepsTheDownloadAndTheLastCancelStopsIt) {
    auto a = delegate(), b = delegate();
    std::string address = url("baseline.jpg", "slow=200");
    manager()->downloadWithURL(address, a);
    manager()->downloadWithURL(address, b);
    // A downloader appears only after the cache lookup has missed. Waiting for it makes the cancel
    // hit a running download and not a lookup.
    ASSERT_TRUE(spinUntil([&] { return manager()->downloaderCount() == 1; }));
    manager()->cancelForDelegate(a.get());
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(a->answers(), 0u);
    EXPECT_EQ(b->finished.size(), 1u);

    auto c = delegate();
    // A stalled address gets no answer, so only the cancel below can end this load.
    std::string other = url("rgb.png", "stall=1");
    manager()->downloadWithURL(other, c);
    ASSERT_TRUE(spinUntil([&] { return manager()->downloaderCount() == 1; }));
    manager()->cancelForDelegate(c.get());
    // Checked without spinning the run loop: the last cancel has to empty the table before it
    // returns.
    EXPECT_EQ(manager()->downloaderCount(), 0u);
    EXPECT_FALSE(manager()->isBusy());
    EXPECT_EQ(c->answers(), 0u);
}

// A delegate waiting for its picture holds the activity count a scripted run waits on, and so does a disk
// lookup until its answer has run; every way the wait ends lets go of it.
TEST_F(WebImageManagerTest, EveryEndingOfAWaitLetsGoOfTheActivityCount) {
    // Looks for the exact name among the activities pending at this moment; it does not wait.
    auto pending = [](const char* what) {
        auto names = ns::Activity::pending();
        return std::find(names.begin(), names.end(), what) != names.end();
    };
    struct Case {
        const char* name;
        const char* query;
        bool cancel;  // else answered
    } cases[] = {
        {"answered with a picture", "", false},
        {"answered with a failure", "status=404", false},
        {"cancelled on the wire", "stall=1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row must start with nothing held, or a count left by the row before would make the
        // next check pass by itself.
        ASSERT_FALSE(pending("web images loading"));
        auto a = delegate();
        manager()->downloadWithURL(url("rgb.png", c.query), a);
        EXPECT_TRUE(pending("web images loading"));
        if (c.cancel) {
            ASSERT_TRUE(spinUntil([&] { return manager()->downloaderCount() == 1; }));
            manager()->cancelForDelegate(a.get());
        } else {
            ASSERT_TRUE(spinUntilIdle());
            EXPECT_EQ(a->answers(), 1u);
        }
        // After a cancel this runs with no spin in between, so the hold must be gone when
        // cancelForDelegate returns.
        EXPECT_FALSE(pending("web images loading"));
    }
    // Cancelled while its disk lookup runs: the manager lets go at once, the lookup once it has answered.
    std::string address = url("rgb.png");
    // Stored on disk and then dropped from memory, the picture can be found only by a disk lookup,
    // which is what leaves time to cancel.
    cache()->storeImage(ui::Image::imageWithData(dataOf(fakes::ImageHost::picture("rgb.png"))),
                        dataOf(fakes::ImageHost::picture("rgb.png")), address, true);
    cache()->waitForDiskWrites();
    cache()->clearMemory();
    auto b = delegate();
    manager()->downloadWithURL(address, b);
    EXPECT_TRUE(pending("image cache lookups"));
    manager()->cancelForDelegate(b.get());
    // Two separate holds: the manager's ends inside the cancel, while the lookup's is waited for
    // because its answer still has to run on the main loop.
    EXPECT_FALSE(pending("web images loading"));
    ASSERT_TRUE(spinUntil([&] { return !pending("image cache lookups"); }));
    EXPECT_FALSE(cache()->hasPendingLookups());
}

TEST_F(WebImageManagerTest, ADelegateCancelledBetweenQueryAndAnswerHearsNothing) {
    std::string address = url("rgb.png");
    cache()->storeImage(ui::Image::imageWithData(dataOf(fakes::ImageHost::picture("rgb.png"))),
                        dataOf(fakes::ImageHost::picture("rgb.png")), address, true);
    cache()->waitForDiskWrites();
    cache()->clearMemory();
    auto a = delegate();
    manager()->downloadWithURL(address, a);
    EXPECT_TRUE(manager()->isBusy());
    manager()->cancelForDelegate(a.get());
    // Waits for the lookup itself, so that its answer has had its chance to reach the cancelled
    // delegate before the count is read.
    ASSERT_TRUE(spinUntil([&] { return !cache()->hasPendingLookups(); }));
    EXPECT_EQ(a->answers(), 0u);
    EXPECT_EQ(host.requestCount("rgb.png"), 0u);
}

TEST_F(WebImageManagerTest, BlocksRunAfterTheDelegateEvenWithoutOne) {
    ns::Ref<ns::Error> failure;
    bool failed = false;
    // The delegate here is a temporary the test keeps no reference to; the outcome is read from
    // the failure block alone, where the HTTP status arrives as the error's code.
    manager()->downloadWithURL(url("rgb.png", "status=404"), delegate(), 0, nullptr,
                               [&](const ns::Ref<ns::Error>& e) { failed = true, failure = e; });
    ASSERT_TRUE(spinUntilIdle());
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 404);

    ns::Ref<ui::Image> image;
    auto d = delegate();
    manager()->downloadWithURL(
        url("rgb.png"), d, 0, [&](const ns::Ref<ui::Image>& i) { image = i; }, nullptr);
    ASSERT_TRUE(spinUntilIdle());
    ASSERT_TRUE(image);
    // Exactly one event: no partials, since the options are 0, and no failure beside the finish.
    EXPECT_EQ(d->events, std::vector<std::string>{"finish"});
    // A 404 does not put the address on the failed list, so a later request may try it again.
    EXPECT_FALSE(manager()->isFailedURL(ns::URL::withString(url("rgb.png", "status=404"))))
        << "only undecodable bodies";
}

TEST_F(WebImageManagerTest, AnUndecodableBodyIsFailedForGoodUnlessRetried) {
    std::string address = url("page.png", "html=1");
    auto a = delegate();
    manager()->downloadWithURL(address, a);
    ASSERT_TRUE(spinUntilIdle());
    ASSERT_EQ(a->failures.size(), 1u);
    EXPECT_FALSE(a->failures[0]) << "no error: the bytes were no image";

    auto b = delegate();
    manager()->downloadWithURL(address, b);
    // Read before any spin: a listed address is turned away inside the call, with no lookup or
    // download begun and no answer to the delegate.
    EXPECT_FALSE(manager()->isBusy());
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(b->answers(), 0u);
    EXPECT_EQ(host.requestCount("page.png"), 1u);

    // The retry option gets past the failed list. The body is still no picture, so b now hears one
    // failure and the host counts a second request.
    manager()->downloadWithURL(address, b, ZWWebImageRetryFailed);
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(b->failures.size(), 1u);
    EXPECT_EQ(host.requestCount("page.png"), 2u);
}

TEST_F(WebImageManagerTest, AKeyFilterMakesTwoAddressesOneEntry) {
    // The key is the address up to its question mark, so "rgb.png?v=1" and "rgb.png?v=2" both
    // become "rgb.png". Without a question mark find gives npos and substr keeps the whole
    // address.
    manager()->setCacheKeyFilter([](const ns::Ref<ns::URL>& u) {
        std::string s = u->absoluteString();
        return s.substr(0, s.find('?'));
    });
    auto a = delegate();
    manager()->downloadWithURL(url("rgb.png", "v=1"), a);
    ASSERT_TRUE(spinUntilIdle());
    auto b = delegate();
    manager()->downloadWithURL(url("rgb.png", "v=2"), b);
    // No spin comes before this check; the delegate has been answered by the time downloadWithURL
    // returns.
    EXPECT_EQ(b->finished.size(), 1u) << "a memory hit answers at once";
    EXPECT_EQ(host.requestCount("rgb.png"), 1u);
    // v=3 was not requested before, yet it is found, so imageWithURL goes through the same key
    // filter.
    EXPECT_TRUE(manager()->imageWithURL(url("rgb.png", "v=3")));
}

TEST_F(WebImageManagerTest, NilAndUnparsableAddressesAreIgnored) {
    auto a = delegate();
    manager()->downloadWithURL(nullptr, a);
    manager()->downloadWithURL("http://[bad", a);
    // A good address without a delegate or blocks is ignored too, as nobody would hear the answer.
    manager()->downloadWithURL(url("rgb.png"), nullptr);
    EXPECT_FALSE(manager()->isBusy());
    EXPECT_EQ(a->answers(), 0u);
}

TEST_F(WebImageManagerTest, ADelegateMayAskAgainOrCancelOthersFromItsCallback) {
    auto a = delegate(), b = delegate(), again = delegate();
    std::string address = url("rgb.png", "slow=50");
    // The first answered (the newest entry) cancels the other and asks once more for the same address.
    b->onFinish = [&] {
        // This runs while the manager is still handing out answers, so its list of waiting
        // delegates changes under it. The entry for a must be skipped although its picture has
        // arrived.
        manager()->cancelForDelegate(a.get());
        manager()->downloadWithURL(address, again);
    };
    manager()->downloadWithURL(address, a);
    manager()->downloadWithURL(address, b);
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(b->finished.size(), 1u);
    EXPECT_EQ(a->answers(), 0u);
    EXPECT_EQ(again->finished.size(), 1u) << "the new request is answered, not attached to the ended download";
    // One request serves both b and again: the second answer comes from what the first download
    // left in the cache.
    EXPECT_EQ(host.requestCount("rgb.png"), 1u);
}

TEST_F(WebImageManagerTest, AnOldDownloaderEndingLateLeavesTheNewOneInPlace) {
    std::string address = url("rgb.png", "slow=300");
    auto a = delegate(), b = delegate();
    manager()->downloadWithURL(address, a);
    ASSERT_TRUE(spinUntil([&] { return manager()->downloaderCount() == 1; }));
    // The old downloader is cancelled, a new one takes the address, then the old one reports after all.
    auto old = ZWWebImageDownloader::create(ns::URL::withString(address), manager());
    // The test built old itself for the same address, so it is not the downloader in the table. It
    // plays the part of the replaced one.
    manager()->cancelForDelegate(a.get());
    manager()->downloadWithURL(address, b);
    ASSERT_TRUE(spinUntil([&] { return manager()->downloaderCount() == 1; }));
    // A manager that removed entries by address alone would drop b's downloader here; it must
    // compare the downloader as well, which the count of 1 and b's later finish show.
    manager()->imageDownloaderDidFailWithError(*old, ns::Error::make(ns::kURLErrorDomain, -1));
    EXPECT_EQ(manager()->downloaderCount(), 1u);
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_EQ(b->finished.size(), 1u);
}

TEST_F(WebImageManagerTest, ProgressiveRequestsSeePartialsBeforeTheImage) {
    auto plain = delegate(), progressive = delegate();
    manager()->downloadWithURL(url("big.jpg", "slow=1000"), progressive, ZWWebImageProgressiveDownload);
    // Each partial is a full decode of a large picture: slow under the sanitizers on a loaded machine.
    ASSERT_TRUE(spinUntilIdle(90));
    ASSERT_FALSE(progressive->partials.empty());
    EXPECT_EQ(progressive->events.back(), "finish");

    // Also sent slowly, so the lack of partials comes from the missing option and not from a body
    // that arrived at once.
    manager()->downloadWithURL(url("baseline.jpg", "slow=300"), plain);
    ASSERT_TRUE(spinUntilIdle(30));
    EXPECT_TRUE(plain->partials.empty());
    EXPECT_EQ(plain->finished.size(), 1u);
}

}  // namespace

namespace {

// A server whose answers wait at a gate until the test opens it, so that every request meant to join one
// download has joined before any byte arrives. However the test ends, the gate opens before the server
// stops (it waits for its handlers).
class GatedServer {
  public:
    // Each handler waits up to 30 seconds for the gate, then answers even if it is still shut. The
    // predicate covers a gate opened before the wait began. The answer is built with the lock
    // held, so release waits for it.
    explicit GatedServer(std::function<fakes::Response(const fakes::RecordedRequest&)> answer) {
        server.get("/*", [this, answer](const fakes::RecordedRequest& r) {
            std::unique_lock<std::mutex> g(lock);
            opened.wait_for(g, std::chrono::seconds(30), [&] { return open; });
            return answer(r);
        });
    }
    ~GatedServer() { release(true); }
    int start() { return server.start(); }
    std::string url(const std::string& path) const { return server.url(path); }
    // Passing false shuts the gate again for the next round; requests that have already passed it
    // are not affected.
    void release(bool value) {
        std::lock_guard<std::mutex> g(lock);
        open = value;
        opened.notify_all();
    }

  private:
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    fakes::FakeServer server;  // last declared: stopped first, while the gate still exists
};

// The picture's bytes travel in a text response, so the content type has to be replaced by hand.
fakes::Response picture(const std::string& name, const char* type) {
    auto answer = fakes::Response::text(fakes::ImageHost::picture(name));
    answer.contentType = type;
    return answer;
}

// Storage and the failed list follow the request that made the downloader, not those that joined it.
TEST_F(WebImageManagerTest, TheRequestThatStartedTheDownloadDecidesHowItIsKept) {
    // The path picks the answer: any path containing "page" gets HTML, which cannot be decoded,
    // and the others get a real picture.
    GatedServer gated([](const fakes::RecordedRequest& r) {
        if (r.path.find("page") == std::string::npos) return picture("rgb.png", "image/png");
        auto page = fakes::Response::text("<html><body>Moved</body></html>");
        page.contentType = "text/html; charset=utf-8";
        return page;
    });
    ASSERT_GT(gated.start(), 0);
    // The rows come in pairs with the two options swapped. Memory-only first leaves 0 files and
    // memory-only second leaves 1; retry first keeps the address off the failed list and retry
    // second does not.
    struct Case {
        unsigned first, second;
        std::size_t filesOnDisk;
        bool failedListed;
    } cases[] = {
        {ZWWebImageCacheMemoryOnly, 0, 0, false},
        {0, ZWWebImageCacheMemoryOnly, 1, false},
        {ZWWebImageRetryFailed, 0, 0, false},
        {0, ZWWebImageRetryFailed, 0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A row with the retry option on either side asks for the page, the others for the
        // picture. Row three has RetryFailed and 0, so the masked bit is set and this is false.
        bool picture = !((c.first | c.second) & ZWWebImageRetryFailed);
        // The running number gives each row an address of its own, so no cached picture or failed
        // entry from an earlier row can answer it. From here on n is one higher than the number in
        // the address.
        std::string address = gated.url((picture ? "/rgb.png?n=" : "/page.png?n=") + std::to_string(n++));
        cache()->clearDisk();
        // The row before left the gate open; it must be shut before the requests go out, or the
        // first could finish before the second joins.
        gated.release(false);
        auto first = delegate(), second = delegate();
        manager()->downloadWithURL(address, first, c.first);
        manager()->downloadWithURL(address, second, c.second);
        // Once both lookups have answered, both requests are attached to the download, and the
        // gate may open.
        ASSERT_TRUE(spinUntil([&] { return !cache()->hasPendingLookups(); }));
        ASSERT_EQ(manager()->downloaderCount(), 1u) << n;
        gated.release(true);
        ASSERT_TRUE(spinUntilIdle());
        EXPECT_EQ(first->answers() + second->answers(), 2u) << n;
        cache()->waitForDiskWrites();
        if (picture) {
            EXPECT_EQ(cache()->getDiskCount(), c.filesOnDisk) << n;
        }
        EXPECT_EQ(manager()->isFailedURL(ns::URL::withString(address)), c.failedListed) << n;
    }
}

// The partial pictures of a download go to every request it serves, a joined one that did not ask for them
// included, and each still gets its final picture after them.
TEST_F(WebImageManagerTest, PartialsReachEveryRequestOfTheDownload) {
    GatedServer gated([](const fakes::RecordedRequest&) {
        auto answer = picture("big.jpg", "image/jpeg");
        // The pause inside the body leaves time to decode and deliver a partial picture before the
        // rest arrives.
        answer.delayMidBody = std::chrono::milliseconds(500);
        return answer;
    });
    ASSERT_GT(gated.start(), 0);
    auto progressive = delegate(), joined = delegate();
    std::string address = gated.url("/big.jpg");
    manager()->downloadWithURL(address, progressive, ZWWebImageProgressiveDownload);
    manager()->downloadWithURL(address, joined);
    ASSERT_TRUE(spinUntil([&] { return !cache()->hasPendingLookups(); }));
    ASSERT_EQ(manager()->downloaderCount(), 1u);
    gated.release(true);
    ASSERT_TRUE(spinUntilIdle(90));
    ASSERT_FALSE(progressive->partials.empty());
    // Both lists must match in length and order, so the joined request missed none, although it
    // passed no options.
    EXPECT_EQ(joined->partials, progressive->partials);
    for (const auto& d : {progressive, joined}) {
        ASSERT_EQ(d->finished.size(), 1u);
        EXPECT_EQ(d->events.back(), "finish");
    }
}

}  // namespace

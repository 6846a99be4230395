// The prefetcher: a few requests at a time, one line per answer and one summary, failed addresses
// counted as skipped, memory hits that answer at once, and an empty list.
#include <algorithm>

#include "images/ZWWebImagePrefetcher.h"
#include "platform/ns/Log.h"
#include "tests/images/WebImageFixture.h"

namespace {

// Drives the shared prefetcher against the fixture's host and judges it by two things: its
// counters, and the lines it logs. Both outlive a single test, so they are cleared around each
// one.
class ImagePrefetcherTest : public WebImageTest {
  protected:
    void SetUp() override {
        WebImageTest::SetUp();
        // Called for its side effect: it empties the captured log, so lines from an earlier test
        // aren't counted in this one.
        ns::captureLogForTesting();
    }
    void TearDown() override {
        // The prefetcher is a shared instance, so its list and counts would carry over into the
        // next test. It is reset first, while the base fixture is still standing.
        ZWWebImagePrefetcher::resetForTesting();
        WebImageTest::TearDown();
    }
    ns::Ref<ZWWebImagePrefetcher> prefetcher() const { return ZWWebImagePrefetcher::sharedImagePrefetcher(); }
    // Skipped addresses count as finished, so this also turns true for a list with failures. It is
    // true for an empty list as well, 0 == 0, so wait on it only after handing over a list.
    bool done() const { return prefetcher()->finishedCount() == prefetcher()->prefetchURLs().size(); }

    // The lines of the prefetcher logged since the last call.
    std::vector<std::string> lines() {
        // Reading empties the log, so a test calls this once and keeps the result. The search is
        // case-sensitive, so a summary, which has "prefetching" in lower case, isn't also taken
        // for a "Prefetched" line. Whatever the logger puts before the match is cut off.
        std::vector<std::string> out;
        for (auto& l : ns::captureLogForTesting())
            for (const char* start : {"Prefetched", "Finished prefetching"})
                if (auto at = l.find(start); at != std::string::npos) out.push_back(l.substr(at));
        return out;
    }
    static std::size_t countStarting(const std::vector<std::string>& lines, const std::string& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    }
};

TEST_F(ImagePrefetcherTest, FiveAddressesRunThreeAtATimeAndReportOnce) {
    std::vector<WebImageURL> urls;
    // The slow answers keep the requests open long enough for the loop below to see several of
    // them running together.
    for (int i = 0; i < 5; ++i) urls.push_back(url("gen/" + std::to_string(i) + ".png", "slow=60"));
    prefetcher()->prefetchURLs(urls);
    EXPECT_EQ(prefetcher()->maxConcurrentDownloads(), 3u);
    EXPECT_EQ(prefetcher()->options(), unsigned(ZWWebImageLowPriority));
    std::size_t mostAtOnce = 0;
    while (!done()) {
        // Requested minus finished is the number in flight. Both are unsigned, so this holds only
        // while finished never passes requested.
        mostAtOnce = std::max<std::size_t>(mostAtOnce, prefetcher()->requestedCount() - prefetcher()->finishedCount());
        // The condition is never met, so this simply runs the loop for about 10 ms between two
        // samples.
        spinUntil([] { return false; }, 0.01);
        ASSERT_LE(prefetcher()->requestedCount() - prefetcher()->finishedCount(), 3u);
    }
    // The assertion in the loop gives the upper bound; this one shows that the three slots were
    // really used, which a prefetcher working one at a time would fail.
    EXPECT_EQ(mostAtOnce, 3u);
    auto logged = lines();
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_EQ(logged[0], "Prefetched 1 out of 5");
    EXPECT_EQ(logged[4], "Prefetched 5 out of 5");
    // Only the start is compared, because the line goes on with a measured time.
    EXPECT_TRUE(logged[5].starts_with("Finished prefetching (5 successful, 0 skipped, timeElasped ")) << logged[5];
    // The cache key is the whole address with its query, so the same "slow=60" is needed to find
    // the picture.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache()->imageFromKey(url("gen/" + std::to_string(i) + ".png", "slow=60")));
}

TEST_F(ImagePrefetcherTest, FailedAddressesCountAsSkippedAndTheListGoesOn) {
    std::string bad = url("page.png", "html=1");
    auto d = std::make_shared<RecordingDelegate>();
    // Loads the bad address once through the manager, so that it is already marked as failed when
    // the prefetcher meets it.
    manager()->downloadWithURL(bad, d);
    ASSERT_TRUE(spinUntilIdle());
    ASSERT_TRUE(manager()->isFailedURL(ns::URL::withString(bad)));
    // Throws away what has been logged so far; only the lines of the list below are to be counted.
    lines();

    // Three failed addresses used to hold every slot for good.
    prefetcher()->prefetchURLs({bad, bad, bad, url("rgb.png"), url("missing.png")});
    ASSERT_TRUE(spinUntil([&] { return done(); }));
    auto logged = lines();
    EXPECT_EQ(countStarting(logged, "Prefetched"), 5u);
    // The three bad entries and the missing picture make 4 skipped, and rgb.png is the 1 that
    // succeeds.
    EXPECT_EQ(countStarting(logged, "Finished prefetching (1 successful, 4 skipped"), 1u);
    // The single request is the manager's own from above. The three entries in the list were
    // refused without asking the host again.
    EXPECT_EQ(host.requestCount("page.png"), 1u);
}

TEST_F(ImagePrefetcherTest, MemoryHitsAnswerAtOnceAndEachAddressIsAskedOnce) {
    std::vector<WebImageURL> urls;
    for (int i = 0; i < 5; ++i) {
        std::string address = url("gen/" + std::to_string(i) + ".png");
        urls.push_back(address);
        // Fills the cache under addresses the host is never asked for, so any request for them
        // would show in the count at the end.
        cache()->storeImage(ui::Image::imageWithData(dataOf(fakes::ImageHost::picture("1x1.png"))), address, false);
    }
    urls.push_back(url("rgb.png"));
    prefetcher()->prefetchURLs(urls);
    // Read before the loop runs again: 5 of the 6 have answered by now, and only rgb.png still
    // waits for the host.
    EXPECT_EQ(prefetcher()->finishedCount(), 5u) << "the hits answered inside the call";
    ASSERT_TRUE(spinUntil([&] { return done(); }));
    // An answer that comes inside the request makes the prefetcher move on while it is still
    // starting others. The count of 6 shows that no address was asked twice on that path.
    EXPECT_EQ(prefetcher()->requestedCount(), 6u);
    auto logged = lines();
    EXPECT_EQ(countStarting(logged, "Prefetched"), 6u);
    EXPECT_EQ(countStarting(logged, "Finished prefetching (6 successful, 0 skipped"), 1u);
    EXPECT_EQ(host.server().requestCount(), 1u);
}

TEST_F(ImagePrefetcherTest, AnEmptyListStartsAndLogsNothing) {
    prefetcher()->prefetchURLs({});
    spinUntilIdle();
    // Not even a summary is logged, so a caller can't expect one line for every call.
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(prefetcher()->requestedCount(), 0u);
}

TEST_F(ImagePrefetcherTest, CancellingStopsTheList) {
    prefetcher()->prefetchURLs({url("rgb.png", "delay=100"), url("grey.png", "delay=100")});
    // Cancelled before the loop has run once, so no request reaches the host, and neither answers
    // nor a summary are logged.
    prefetcher()->cancelPrefetching();
    ASSERT_TRUE(spinUntilIdle());
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(host.server().requestCount(), 0u);
}

// A new list cuts into a running one: answers of the old list's requests never count in the new one,
// which reports its own status once; an address repeated in a list is answered each time it is asked.
TEST_F(ImagePrefetcherTest, ANewListReplacesARunningOneAndRepeatedAddressesAnswerEachTime) {
    struct Case {
        const char* name;
        std::vector<std::string> second;
    } cases[] = {
        {"other addresses", {"grey.png"}},
        {"an address of the old list", {"rgb.png"}},
        {"one address twice", {"grey.png", "grey.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's count runs on over the cases, so each case waits for it to rise above where
        // it stood.
        std::size_t before = host.server().requestCount();
        prefetcher()->prefetchURLs({url("rgb.png", "slow=100"), url("baseline.jpg", "slow=100")});
        // Makes sure the old list has a request at the host before it is replaced; otherwise there
        // would be no late answer to ignore.
        ASSERT_TRUE(spinUntil([&] { return host.server().requestCount() > before; }));
        std::vector<WebImageURL> second;
        // rgb.png gets the same query as in the first list, because only the identical address
        // meets the old list's request that is still running.
        for (const auto& name : c.second) second.push_back(url(name, name == std::string("rgb.png") ? "slow=100" : ""));
        prefetcher()->prefetchURLs(second);
        ASSERT_TRUE(spinUntil([&] { return done(); }));
        // The new list is done, but requests of the old one may still be open. Waiting them out
        // gives a stray answer the chance to spoil the counts below.
        ASSERT_TRUE(spinUntilIdle());
        EXPECT_EQ(prefetcher()->finishedCount(), second.size());
        // For "one address twice" this is 2: repeats aren't merged, and the summary reads 2
        // successful.
        EXPECT_EQ(prefetcher()->requestedCount(), second.size());
        auto logged = lines();
        EXPECT_EQ(countStarting(logged, "Prefetched"), second.size()) << testing::PrintToString(logged);
        EXPECT_EQ(
            countStarting(logged, "Finished prefetching (" + std::to_string(second.size()) + " successful, 0 skipped"),
            1u)
            << testing::PrintToString(logged);
        prefetcher()->cancelPrefetching();
        // Each case starts with the same two addresses. Left in the cache, they could be answered
        // without the host, and the wait for a new request would fail.
        cache()->clearMemory();
        cache()->clearDisk();
    }
}

}  // namespace

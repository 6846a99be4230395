// The per-second byte budget on a manual clock.
#include "RequestFixture.h"
#include "net/ZRInputStream.h"
#include "platform/ns/RunLoop.h"
#include "platform/sc/NetworkReachability.h"

namespace {

// Checks how ZRHTTPRequest shares out a budget of bytes per second. Tests on the first fixture
// stop the clock at 1000, report bytes as used, advance the clock by hand and call
// measureBandwidthUsage to close the second and work out any wake-up time; stream reads then take
// their size from what is left. Tests on the second fixture send requests to a local server and
// look at whether, and how fast, the bodies arrive. Budget, usage history and wake-up time are
// shared by the whole process, so they are reset before and after use.
class Throttling : public ::testing::Test {
  protected:
    void SetUp() override {
        // This clock moves only when advance() is called, which makes the ends of the measuring
        // seconds exact numbers.
        ns::Clock::useManual(1000.0);
        ZRHTTPRequest::resetBandwidthForTesting();
    }
    void TearDown() override {
        ZRHTTPRequest::resetBandwidthForTesting();
        ns::Clock::useMonotonic();
    }
    /// Closes the current measuring second after `bytes` were used in it.
    static void closeSecondWith(unsigned long bytes) {
        // The order matters: the bytes are booked while the second is open, then its end is
        // passed, and only then does measuring move them into the history.
        ZRHTTPRequest::incrementBandwidthUsedInLastSecond(bytes);
        ns::Clock::advance(1.0);
        ZRHTTPRequest::measureBandwidthUsage();
    }
};

TEST_F(Throttling, NoBudgetMeansNoThrottle) {
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());
    // Without a budget the length asked for comes back unchanged.
    EXPECT_EQ(ZRHTTPRequest::throttledReadLength(16384), 16384u);
    auto data = ns::Data::withString(std::string(100, 'x'));
    auto stream = ZRInputStream::inputStreamWithData(data, nullptr);
    stream->open();
    uint8_t buffer[100];
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 100);
}

TEST_F(Throttling, OveruseSleepsPastTheEndOfTheSecond) {
    ZRHTTPRequest::setMaxBandwidthPerSecond(1000);
    ZRHTTPRequest::measureBandwidthUsage();  // opens a measuring second ending at 1001
    ZRHTTPRequest::incrementBandwidthUsedInLastSecond(3000);
    // The clock has not moved since the last call, so the overuse has to be noticed within the
    // running second, not at its end.
    ZRHTTPRequest::measureBandwidthUsage();
    ASSERT_TRUE(ZRHTTPRequest::throttleWakeUpTimeForTesting());
    // 3000 bytes are 2000 over the budget, which is two more seconds at 1000 a second, counted
    // from the end of the current one: 1001 + 2 = 1003.
    EXPECT_DOUBLE_EQ(*ZRHTTPRequest::throttleWakeUpTimeForTesting(), 1003.0);
}

TEST_F(Throttling, HistoryKeepsTheMostRecentSeconds) {
    // Opens the first measuring second, so that each of the eight rounds closes exactly one.
    ZRHTTPRequest::measureBandwidthUsage();
    for (unsigned long i = 1; i <= 8; ++i) closeSecondWith(i * 100);
    auto history = ZRHTTPRequest::bandwidthUsageHistoryForTesting();
    ASSERT_EQ(history.size(), 6u);  // five kept, then the newest appended
    // Of the rounds from 100 to 800 bytes, the two oldest, 100 and 200, have dropped out. The
    // average of the rest is 3300 / 6 = 550.
    EXPECT_EQ(history.front(), 300u);
    EXPECT_EQ(history.back(), 800u);
    EXPECT_EQ(ZRHTTPRequest::averageBandwidthUsedPerSecond(), (300 + 400 + 500 + 600 + 700 + 800) / 6u);
    // An idle second empties it.
    ns::Clock::advance(1.0);
    ZRHTTPRequest::measureBandwidthUsage();
    // The history is not left without entries: it holds the single 0 of the idle second.
    EXPECT_EQ(ZRHTTPRequest::bandwidthUsageHistoryForTesting(), std::vector<unsigned long>{0});
}

TEST_F(Throttling, BodyReadsTakeAShareOfWhatIsLeftAndAtLeastOneByte) {
    ZRHTTPRequest::setMaxBandwidthPerSecond(1000);
    ZRHTTPRequest::measureBandwidthUsage();
    // Data and buffer both hold 5000 bytes, so only the budget can make a read shorter.
    auto stream = ZRInputStream::inputStreamWithData(ns::Data::withString(std::string(5000, 'x')), nullptr);
    stream->open();
    uint8_t buffer[5000];
    struct Step {
        unsigned long usedBefore;
        long expected;
    };
    // A quarter of the budget while it lasts, then what is left, then one byte.
    for (const Step& s : {Step{0, 250}, Step{0, 250}, Step{300, 200}, Step{0, 1}, Step{0, 1}}) {
        // usedBefore stands for bytes spent elsewhere, while reads count their own. Two reads of
        // 250 leave 500; another 300 leaves 200, which is less than a quarter of 1000 and is
        // handed out whole; after that nothing is left and each read gets one byte.
        ZRHTTPRequest::incrementBandwidthUsedInLastSecond(s.usedBefore);
        EXPECT_EQ(stream->read(buffer, sizeof buffer), s.expected);
    }
    // The answer is 1 and not 0 even with the budget spent, because a read of 0 bytes would look
    // like the end of the stream.
    EXPECT_EQ(ZRHTTPRequest::throttledReadLength(16384), 1u);
}

TEST_F(Throttling, WWANOnlyFollowsReachability) {
    bool wwan = false;
    ZRHTTPRequest::setReachableViaWWANProvider([&] { return wwan; });
    ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    // The switch sets the budget at once, although it takes effect only on WWAN.
    EXPECT_EQ(ZRHTTPRequest::maxBandwidthPerSecond(), 14800u);
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());  // on Wi-Fi
    wwan = true;
    // Changing the variable tells the engine nothing by itself; this call makes it ask the
    // provider again.
    ZRHTTPRequest::reachabilityChanged();
    EXPECT_TRUE(ZRHTTPRequest::isBandwidthThrottled());
    ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());
    // Turning the switch off also takes back the budget it had set; 0 stands for none.
    EXPECT_EQ(ZRHTTPRequest::maxBandwidthPerSecond(), 0u);
}

// Does not share the setup of Throttling, so each test here resets the budget itself, at its start
// and again once its transfers are over.
class ThrottledDownload : public RequestTest {};

TEST_F(ThrottledDownload, ABudgetSlowsTheDownloadButItCompletes) {
    ZRHTTPRequest::resetBandwidthForTesting();
    server.get("/big", [](const fakes::RecordedRequest&) {
        fakes::Response r;
        r.generatedBodySize = 40000;
        return r;
    });
    server.start();
    ZRHTTPRequest::setMaxBandwidthPerSecond(20000);
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/big")));
    double start = ns::Clock::realNow();
    run(r, std::make_shared<Recorder>(), 15);
    ZRHTTPRequest::resetBandwidthForTesting();
    EXPECT_EQ(r->responseData() ? r->responseData()->length() : 0u, 40000u);
    // Twice the budget cannot arrive within the first second.
    EXPECT_GT(ns::Clock::realNow() - start, 1.0);
}

// A body read under the budget holds its request back from inside the read; the upload still
// arrives whole, in memory and from disk.
TEST_F(ThrottledDownload, AThrottledUploadArrivesWhole) {
    ZRHTTPRequest::resetBandwidthForTesting();
    server.post("/up",
                [](const fakes::RecordedRequest& q) { return fakes::Response::text(std::to_string(q.body.size())); });
    server.start();
    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "from disk" : "in memory");
        ZRHTTPRequest::resetBandwidthForTesting();
        ZRHTTPRequest::setMaxBandwidthPerSecond(20000);
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/up")));
        r->setShouldStreamPostDataFromDisk(fromDisk);
        // Larger than one second's budget of 20000, so the upload cannot go out within a single
        // second's share.
        r->appendPostData(ns::Data::withString(std::string(30000, 'u')));
        run(r, rec, 20);
        ZRHTTPRequest::resetBandwidthForTesting();
        EXPECT_EQ(rec->finished, 1);
        // The server answers with the number of body bytes it received, so this shows that none
        // were lost or sent twice.
        EXPECT_EQ(r->responseString(), "30000");
    }
}

// A request held back by the budget goes on at full speed once the budget is lifted: its stream is
// put back on the run loop at the next status check, without waiting out the wake-up time.
TEST_F(ThrottledDownload, LiftingTheBudgetReleasesAHeldBackRequest) {
    ZRHTTPRequest::resetBandwidthForTesting();
    server.get("/big", [](const fakes::RecordedRequest&) {
        fakes::Response r;
        r.generatedBodySize = 200000;
        return r;
    });
    server.start();
    ZRHTTPRequest::setMaxBandwidthPerSecond(2000);  // 100 seconds for the whole body
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/big")));
    r->setTimeOutSeconds(60);
    r->setDelegate(rec);
    // Started without run(), because the test has to step in while the request is still going.
    r->startAsynchronous();
    // A wake-up time exists only once the budget has been overrun, so from here on the request is
    // known to be held back.
    ASSERT_TRUE(spinUntil([&] { return ZRHTTPRequest::throttleWakeUpTimeForTesting().has_value(); }));
    EXPECT_EQ(rec->endings(), 0);
    ZRHTTPRequest::setMaxBandwidthPerSecond(0);
    // 20 seconds is far less than the 100 the body would need under the old budget, so ending in
    // time shows that the limit is gone.
    EXPECT_TRUE(spinUntil([&] { return rec->endings() > 0; }, 20.0));
    ZRHTTPRequest::resetBandwidthForTesting();
    EXPECT_EQ(rec->finished, 1);
    EXPECT_EQ(r->responseData() ? r->responseData()->length() : 0u, 200000u);
}

}  // namespace

TEST_F(Throttling, WWANOnlyFollowsTheMachinesReachabilityWhenNoOneAnswersForIt) {
    // No provider is set in this test, so the answer has to come from the reachability service,
    // whose network is simulated here.
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());
    sc::setNetworkMode(sc::NetworkMode::Cellular);
    // The change is delivered through the run loop and not inside setNetworkMode, so the loop runs
    // until the engine has taken it in, for at most 5 seconds.
    EXPECT_TRUE(ns::RunLoop::current()->runUntil([] { return ZRHTTPRequest::isBandwidthThrottled(); }, 5.0));
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    EXPECT_TRUE(ns::RunLoop::current()->runUntil([] { return !ZRHTTPRequest::isBandwidthThrottled(); }, 5.0));
    // The mode outlives the test unless it is put back.
    sc::setNetworkMode(sc::NetworkMode::Machine);
}

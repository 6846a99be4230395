// The per-second byte budget on a manual clock.
#include "RequestFixture.h"
#include "net/ZRInputStream.h"
#include "platform/ns/RunLoop.h"
#include "platform/sc/NetworkReachability.h"

namespace {

class Throttling : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::Clock::useManual(1000.0);
        ZRHTTPRequest::resetBandwidthForTesting();
    }
    void TearDown() override {
        ZRHTTPRequest::resetBandwidthForTesting();
        ns::Clock::useMonotonic();
    }
    /// Closes the current measuring second after `bytes` were used in it.
    static void closeSecondWith(unsigned long bytes) {
        ZRHTTPRequest::incrementBandwidthUsedInLastSecond(bytes);
        ns::Clock::advance(1.0);
        ZRHTTPRequest::measureBandwidthUsage();
    }
};

TEST_F(Throttling, NoBudgetMeansNoThrottle) {
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());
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
    ZRHTTPRequest::measureBandwidthUsage();
    ASSERT_TRUE(ZRHTTPRequest::throttleWakeUpTimeForTesting());
    EXPECT_DOUBLE_EQ(*ZRHTTPRequest::throttleWakeUpTimeForTesting(), 1003.0);
}

TEST_F(Throttling, HistoryKeepsTheMostRecentSeconds) {
    ZRHTTPRequest::measureBandwidthUsage();
    for (unsigned long i = 1; i <= 8; ++i) closeSecondWith(i * 100);
    auto history = ZRHTTPRequest::bandwidthUsageHistoryForTesting();
    ASSERT_EQ(history.size(), 6u);  // five kept, then the newest appended
    EXPECT_EQ(history.front(), 300u);
    EXPECT_EQ(history.back(), 800u);
    EXPECT_EQ(ZRHTTPRequest::averageBandwidthUsedPerSecond(), (300 + 400 + 500 + 600 + 700 + 800) / 6u);
    // An idle second empties it.
    ns::Clock::advance(1.0);
    ZRHTTPRequest::measureBandwidthUsage();
    EXPECT_EQ(ZRHTTPRequest::bandwidthUsageHistoryForTesting(), std::vector<unsigned long>{0});
}

TEST_F(Throttling, BodyReadsTakeAShareOfWhatIsLeftAndAtLeastOneByte) {
    ZRHTTPRequest::setMaxBandwidthPerSecond(1000);
    ZRHTTPRequest::measureBandwidthUsage();
    auto stream = ZRInputStream::inputStreamWithData(ns::Data::withString(std::string(5000, 'x')), nullptr);
    stream->open();
    uint8_t buffer[5000];
    struct Step {
        unsigned long usedBefore;
        long expected;
    };
    // A quarter of the budget while it lasts, then what is left, then one byte.
    for (const Step& s : {Step{0, 250}, Step{0, 250}, Step{300, 200}, Step{0, 1}, Step{0, 1}}) {
        ZRHTTPRequest::incrementBandwidthUsedInLastSecond(s.usedBefore);
        EXPECT_EQ(stream->read(buffer, sizeof buffer), s.expected);
    }
    EXPECT_EQ(ZRHTTPRequest::throttledReadLength(16384), 1u);
}

TEST_F(Throttling, WWANOnlyFollowsReachability) {
    bool wwan = false;
    ZRHTTPRequest::setReachableViaWWANProvider([&] { return wwan; });
    ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_EQ(ZRHTTPRequest::maxBandwidthPerSecond(), 14800u);
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());  // on Wi-Fi
    wwan = true;
    ZRHTTPRequest::reachabilityChanged();
    EXPECT_TRUE(ZRHTTPRequest::isBandwidthThrottled());
    ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(false);
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());
    EXPECT_EQ(ZRHTTPRequest::maxBandwidthPerSecond(), 0u);
}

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

}  // namespace

TEST_F(Throttling, WWANOnlyFollowsTheMachinesReachabilityWhenNoOneAnswersForIt) {
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    ZRHTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    EXPECT_FALSE(ZRHTTPRequest::isBandwidthThrottled());
    sc::setNetworkMode(sc::NetworkMode::Cellular);
    EXPECT_TRUE(ns::RunLoop::current()->runUntil([] { return ZRHTTPRequest::isBandwidthThrottled(); }, 5.0));
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    EXPECT_TRUE(ns::RunLoop::current()->runUntil([] { return !ZRHTTPRequest::isBandwidthThrottled(); }, 5.0));
    sc::setNetworkMode(sc::NetworkMode::Machine);
}

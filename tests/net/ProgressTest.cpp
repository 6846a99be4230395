// Progress reports of one request to its progress delegates and blocks.
#include <filesystem>
#include <numeric>
#include <fstream>

#include "RequestFixture.h"
#include "platform/ns/AppHome.h"

namespace {

struct Tracker : ZRProgressDelegate {
    std::vector<float> values;
    int64_t received = 0, sent = 0, downloadSize = 0, uploadSize = 0;
    std::vector<int64_t> sentAmounts;
    bool respondsToProgressSelector(const ns::Selector&) const override { return true; }
    void setProgress(float v) override { values.push_back(v); }
    void requestDidReceiveBytes(const ns::Ref<ZRHTTPRequest>&, int64_t n) override { received += n; }
    void requestDidSendBytes(const ns::Ref<ZRHTTPRequest>&, int64_t n) override {
        sent += n;
        sentAmounts.push_back(n);
    }
    void requestIncrementDownloadSizeBy(const ns::Ref<ZRHTTPRequest>&, int64_t n) override { downloadSize += n; }
    void requestIncrementUploadSizeBy(const ns::Ref<ZRHTTPRequest>&, int64_t n) override { uploadSize += n; }
};

class ProgressTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        server.get("/sized", [](const fakes::RecordedRequest&) {
            fakes::Response r;
            r.generatedBodySize = 200000;
            return r;
        });
        server.get("/chunked", [](const fakes::RecordedRequest&) {
            fakes::Response r = fakes::Response::text(std::string(5000, 'c'));
            r.chunked = true;
            return r;
        });
        server.get("/empty", [](const fakes::RecordedRequest&) { return fakes::Response::text(""); });
        server.post("/upload", [](const fakes::RecordedRequest&) { return fakes::Response::text("ok"); });
        server.start();
    }

    // A resumable download of `from`'s "/file" with its first 1000 bytes already on disk, run to its end.
    struct Resumed {
        std::shared_ptr<Tracker> tracker = std::make_shared<Tracker>();
        std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
        std::string destination;
    };
    Resumed resumeWithPartOnDisk(fakes::FakeServer& from, const std::string& name) {
        Resumed d;
        d.destination = ns::temporaryDirectory() + "/" + name;
        const std::string temp = d.destination + ".part";
        { std::ofstream(temp, std::ios::binary) << std::string(1000, 'a'); }
        auto r = ZRHTTPRequest::requestWithURL(url(from.url("/file")));
        r->setDownloadDestinationPath(d.destination);
        r->setTemporaryFileDownloadPath(temp);
        r->setAllowResumeForFileDownloads(true);
        r->setDownloadProgressDelegate(d.tracker);
        run(r, d.recorder);
        spinFor(0.05);
        return d;
    }
};

TEST_F(ProgressTest, AKnownLengthIsReportedByteForByte) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/sized")));
    auto t = std::make_shared<Tracker>();
    r->setDownloadProgressDelegate(t);
    uint64_t blockSum = 0, blockTotal = 0;
    r->setBytesReceivedBlock([&](int64_t n, uint64_t total) {
        blockSum += static_cast<uint64_t>(n);
        blockTotal = total;
    });
    run(r, std::make_shared<Recorder>());
    spinFor(0.05);
    EXPECT_EQ(t->received, 200000);
    EXPECT_EQ(t->downloadSize, 200000);
    EXPECT_EQ(blockSum, 200000u);
    EXPECT_EQ(blockTotal, 200000u);
    ASSERT_FALSE(t->values.empty());
    EXPECT_FLOAT_EQ(t->values.front(), 0.0f);
    EXPECT_FLOAT_EQ(t->values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(t->values.begin(), t->values.end()));
}

struct StepCase {
    const char* name;
    const char* path;
    int64_t downloadSize;  // what the expected total grew by
    bool accurate;         // showAccurateProgress afterwards
};

class OneStep : public ProgressTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OneStep, WithoutALengthTheDownloadIsOneStep) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url(GetParam().path)));
    auto t = std::make_shared<Tracker>();
    r->setDownloadProgressDelegate(t);
    run(r, std::make_shared<Recorder>());
    spinFor(0.05);
    EXPECT_EQ(t->received, 1);
    EXPECT_EQ(t->downloadSize, GetParam().downloadSize);
    EXPECT_EQ(r->showAccurateProgress(), GetParam().accurate);
    ASSERT_EQ(t->values.size(), 2u);
    EXPECT_FLOAT_EQ(t->values[0], 0.0f);
    EXPECT_FLOAT_EQ(t->values[1], 1.0f);  // also for an empty body: never 0 of 0
}

INSTANTIATE_TEST_SUITE_P(Bodies, OneStep,
                         // "Content-Length: 0" is a known length: it adds nothing to the total.
                         ::testing::Values(StepCase{"Chunked", "/chunked", 1, false},
                                           StepCase{"Empty", "/empty", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server sends the whole file although part of it was on disk: what was on disk no longer counts.
TEST_F(ProgressTest, AResumeTheServerIgnoresCountsTheWholeFileOnce) {
    fakes::FakeServer whole;
    whole.get("/file", [](const fakes::RecordedRequest&) { return fakes::Response::text(std::string(1500, 'w')); });
    whole.start();
    const Resumed d = resumeWithPartOnDisk(whole, "ignored-range");
    const auto& t = d.tracker;
    ASSERT_EQ(d.recorder->finished, 1);
    EXPECT_EQ(whole.requests().at(0).header("Range"), "bytes=1000-");
    EXPECT_EQ(std::filesystem::file_size(d.destination), 1500u);
    EXPECT_EQ(t->downloadSize, 1500);
    EXPECT_EQ(t->received, 1500);
    ASSERT_FALSE(t->values.empty());
    EXPECT_FLOAT_EQ(t->values.back(), 1.0f);
}

// A resumed download counts the part on disk: its indicator starts there, not at 0.
TEST_F(ProgressTest, AResumedDownloadStartsAtThePartOnDisk) {
    fakes::FakeServer ranged;
    ranged.get("/file", [](const fakes::RecordedRequest& q) {
        if (q.header("Range") == "bytes=1000-") {
            auto rest =
                fakes::Response::text(std::string(1000, 'b'), 206).header("Content-Range", "bytes 1000-1999/2000");
            rest.delayMidBody = std::chrono::milliseconds(600);  // a report comes before the end
            return rest;
        }
        return fakes::Response::text(std::string(2000, 'w'));
    });
    ranged.start();
    const Resumed d = resumeWithPartOnDisk(ranged, "resumed");
    const auto& t = d.tracker;
    ASSERT_EQ(d.recorder->finished, 1);
    EXPECT_EQ(t->downloadSize, 2000);
    ASSERT_GE(t->values.size(), 2u);
    EXPECT_GE(t->values.front(), 0.5f);  // never below what was on disk
    EXPECT_LE(t->values.front(), 0.75f);
    EXPECT_FLOAT_EQ(t->values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(t->values.begin(), t->values.end()));
}

// A redirect's own answer is not the download: the expected total and the bytes received are the
// final answer's, and the indicator ends at 1.
TEST_F(ProgressTest, ARedirectCountsOnlyTheFinalAnswer) {
    server.get("/moved", [](const fakes::RecordedRequest&) {
        auto r = fakes::Response::redirect(302, "/sized");
        r.body = std::string(700, 'm');
        return r;
    });
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/moved")));
    auto t = std::make_shared<Tracker>();
    r->setDownloadProgressDelegate(t);
    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    spinFor(0.05);
    ASSERT_EQ(rec->finished, 1);
    EXPECT_EQ(t->downloadSize, 200000);
    EXPECT_EQ(t->received, 200000);
    ASSERT_FALSE(t->values.empty());
    EXPECT_FLOAT_EQ(t->values.back(), 1.0f);
}

TEST_F(ProgressTest, UploadsCountTheirBody) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/upload")));
    r->appendPostData(ns::Data::withString(std::string(3000, 'u')));
    auto t = std::make_shared<Tracker>();
    r->setUploadProgressDelegate(t);
    run(r, std::make_shared<Recorder>());
    spinFor(0.05);
    EXPECT_GT(t->uploadSize, 0);
    EXPECT_EQ(t->sent, t->uploadSize);  // everything expected was reported, nothing twice
    for (float v : t->values) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_FLOAT_EQ(t->values.back(), 1.0f);
}

// A 307 sends the body again: the expected upload total holds it once, as do the bytes reported sent.
TEST_F(ProgressTest, ABodyFollowingA307CountsOnce) {
    server.post("/again", [](const fakes::RecordedRequest&) { return fakes::Response::redirect(307, "/upload"); });
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/again")));
    r->appendPostData(ns::Data::withString(std::string(3000, 'u')));
    auto t = std::make_shared<Tracker>();
    r->setUploadProgressDelegate(t);
    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    spinFor(0.05);
    ASSERT_EQ(rec->finished, 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_GT(t->uploadSize, 0);
    EXPECT_EQ(t->uploadSize, 3000);
    EXPECT_EQ(t->sent, t->uploadSize);
}

// A body sent again after a time-out first takes back what the first send reported, so that the
// bytes sent add up to the body once.
TEST_F(ProgressTest, ABodySentAgainTakesBackWhatWasReported) {
    fakes::FakeServer slowFirst;
    std::atomic<int> seen{0};
    slowFirst.post("/upload", [&](const fakes::RecordedRequest&) {
        auto r = fakes::Response::text("ok");
        if (seen++ == 0) r.delayBeforeHeaders = std::chrono::milliseconds(3000);
        return r;
    });
    slowFirst.start();
    auto r = ZRHTTPRequest::requestWithURL(url(slowFirst.url("/upload")));
    r->appendPostData(ns::Data::withString(std::string(3000, 'u')));
    r->setTimeOutSeconds(0.5);
    r->setNumberOfTimesToRetryOnTimeout(1);
    auto t = std::make_shared<Tracker>();
    r->setUploadProgressDelegate(t);
    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    spinFor(0.05);
    ASSERT_EQ(rec->finished, 1);
    EXPECT_EQ(r->retryCount(), 1);
    auto back = std::find_if(t->sentAmounts.begin(), t->sentAmounts.end(), [](int64_t n) { return n < 0; });
    ASSERT_NE(back, t->sentAmounts.end());
    EXPECT_EQ(*back, -std::accumulate(t->sentAmounts.begin(), back, int64_t{0}));
    EXPECT_EQ(t->sent, 3000);
}

TEST_F(ProgressTest, AClearedDelegateGetsNothingMore) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/sized")));
    auto t = std::make_shared<Tracker>();
    r->setDownloadProgressDelegate(t);
    r->setDelegate(std::make_shared<Recorder>());
    r->startAsynchronous();
    // Cleared on the main thread before any report queued for it has run there.
    r->setDownloadProgressDelegate(nullptr);
    auto rec = std::make_shared<Recorder>();
    r->setDelegate(rec);
    ASSERT_TRUE(spinUntil([&] { return rec->endings() > 0; }));
    spinFor(0.05);
    EXPECT_TRUE(t->values.empty());
    EXPECT_EQ(t->received, 0);
}

}  // namespace

// Progress reports of one request to its progress delegates and blocks.
#include "RequestFixture.h"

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
};

class OneStep : public ProgressTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OneStep, WithoutALengthTheDownloadIsOneStep) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url(GetParam().path)));
    auto t = std::make_shared<Tracker>();
    r->setDownloadProgressDelegate(t);
    run(r, std::make_shared<Recorder>());
    spinFor(0.05);
    EXPECT_EQ(t->received, 1);
    EXPECT_EQ(t->downloadSize, 1);
    EXPECT_FALSE(r->showAccurateProgress());
    ASSERT_EQ(t->values.size(), 2u);
    EXPECT_FLOAT_EQ(t->values[0], 0.0f);
    EXPECT_FLOAT_EQ(t->values[1], 1.0f);  // also for an empty body: never 0 of 0
}

INSTANTIATE_TEST_SUITE_P(Bodies, OneStep,
                         ::testing::Values(StepCase{"Chunked", "/chunked"}, StepCase{"Empty", "/empty"}),
                         [](const auto& info) { return std::string(info.param.name); });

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

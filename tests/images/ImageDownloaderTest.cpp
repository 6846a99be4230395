// The downloader: refusals by status, partial pictures (only with a known length, growing, rows at the
// top, none for the chunk that completes), notifications, cancelling, order of answers, priorities.
#include "images/ZWWebImageDownloader.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "tests/images/WebImageFixture.h"

namespace {

// Records what a downloader reports, so a test can pump the run loop and then compare. Pictures,
// partials and failures are kept apart, while the end of loading is only counted, because it comes
// before the decoded picture and is not an answer in itself.
struct DownloadRecorder : ZWWebImageDownloaderDelegate {
    std::vector<ns::Ref<ui::Image>> partials;
    std::vector<ns::Ref<ui::Image>> finished;
    std::vector<ns::Ref<ns::Error>> failures;
    int finishedLoading = 0;
    // Runs inside the failure callback, after the error has been stored, so a test can call back
    // into the downloader while it is still reporting. Left empty, it is skipped.
    std::function<void(ZWWebImageDownloader&)> onFailure;
    bool wantsPartialImages() const override { return true; }
    void imageDownloaderDidFinish(ZWWebImageDownloader&) override { ++finishedLoading; }
    void imageDownloaderDidFinishWithImage(ZWWebImageDownloader&, const ns::Ref<ui::Image>& image) override {
        finished.push_back(image);
    }
    void imageDownloaderDidFailWithError(ZWWebImageDownloader& downloader, const ns::Ref<ns::Error>& error) override {
        failures.push_back(error);
        if (onFailure) onFailure(downloader);
    }
    void imageDownloaderDidUpdatePartialImage(ZWWebImageDownloader&, const ns::Ref<ui::Image>& image) override {
        partials.push_back(image);
    }
    // A load is over for the tests once this is above zero. A nil image counts too, since it is
    // pushed as an empty reference: one undecodable picture gives finished.size() 1 and
    // failures.size() 0, hence 1.
    std::size_t answers() const { return finished.size() + failures.size(); }
};

// Counts start and stop notifications for as long as it lives. The observers are added without a
// sender, so posts from any downloader count, and a test that runs two downloaders sees their sum.
struct StopCounter {
    int starts = 0, stops = 0;
    ns::Id startToken, stopToken;
    StopCounter() {
        auto center = ns::NotificationCenter::defaultCenter();
        startToken =
            center->addObserverForName(kZWWebImageDownloadStartNotification, nullptr, [this](auto&) { ++starts; });
        stopToken =
            center->addObserverForName(kZWWebImageDownloadStopNotification, nullptr, [this](auto&) { ++stops; });
    }
    // The blocks hold a bare pointer to this counter, so both must be removed before it goes, or a
    // later post would write through a dangling pointer. In the tests that loop, this also makes
    // each round count from zero.
    ~StopCounter() {
        ns::NotificationCenter::defaultCenter()->removeObserver(startToken);
        ns::NotificationCenter::defaultCenter()->removeObserver(stopToken);
    }
};

// Rows from the top whose first pixel is opaque.
std::size_t opaqueRowsFromTop(const ns::Ref<ui::Image>& image) {
    // Only column 0 is probed, and the height is checked before the pixel is read, so a fully
    // opaque picture stops at its height instead of reading past the last row.
    const auto& cg = image->cgImage();
    std::size_t rows = 0;
    while (rows < cg->height() && cg->pixel(0, rows)[3] == 255) ++rows;
    return rows;
}

class ImageDownloaderTest : public WebImageTest {
  protected:
    // Held by a shared pointer and replaced in tests that loop over cases, so that answers of one
    // case can't be counted in the next.
    std::shared_ptr<DownloadRecorder> recorder = std::make_shared<DownloadRecorder>();

    // A downloader fed by hand: a response announcing `announced` bytes, then `bytes` in `chunks` pieces.
    ns::Ref<ZWWebImageDownloader> feed(const std::string& address, const std::string& bytes, int64_t announced,
                                       std::size_t chunks) {
        // The delegate methods are called directly, with a connection that serves only as their
        // argument, so the test decides the announced length and where the chunks are cut.
        auto url = ns::URL::withString(address);
        auto downloader = ZWWebImageDownloader::create(url, recorder);
        downloader->setProgressive(true);
        ns::URLConnection connection(ns::URLRequest::requestWithURL(url), nullptr);
        downloader->didReceiveResponse(connection,
                                       std::make_shared<ns::URLResponse>(url, "image/jpeg", announced, std::nullopt));
        // Rounds up so that no byte is left over: 10 bytes in 4 chunks give a step of 3 and pieces
        // of 3, 3, 3 and 1. Rounding can also give fewer pieces than asked, as 9 bytes in 4 make
        // three of 3. `chunks` must not be zero.
        std::size_t step = (bytes.size() + chunks - 1) / chunks;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            downloader->didReceiveData(connection, dataOf(bytes.substr(at, step)));
            // Lets the decode started by this chunk deliver its partial before more bytes arrive.
            // Without the pause the partials could not be matched to the chunks.
            spinUntilIdle();
        }
        downloader->didFinishLoading(connection);
        spinUntilIdle();
        return downloader;
    }
};

TEST_F(ImageDownloaderTest, RefusedStatusesFailOnceWithTheStatusAndStopOnce) {
    for (int status : {404, 500}) {
        StopCounter counter;
        // A fresh recorder for each status, because the size checks below expect exactly one
        // failure.
        recorder = std::make_shared<DownloadRecorder>();
        auto downloader = ZWWebImageDownloader::downloaderWithURL(
            ns::URL::withString(url("rgb.png", "status=" + std::to_string(status))), recorder);
        ASSERT_TRUE(spinUntil([&] { return recorder->answers() > 0; }));
        // Keeps the loop going after the first answer, so that a second failure or a second stop
        // would have time to show up before the counts are read.
        spinUntilIdle();
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures[0]->domain(), ns::kURLErrorDomain);
        // The HTTP status itself is the error code, within the URL error domain, so callers can
        // tell a 404 from a 500.
        EXPECT_EQ(recorder->failures[0]->code(), status);
        EXPECT_TRUE(recorder->finished.empty());
        // A refused load ends by the failure alone: neither the end of loading nor a picture is
        // reported beside it.
        EXPECT_EQ(recorder->finishedLoading, 0);
        EXPECT_EQ(counter.starts, 1);
        EXPECT_EQ(counter.stops, 1);
        EXPECT_FALSE(downloader->connection());
    }
}

// The manager's waiting views may cancel the download from a failure callback (one view's block clearing
// another that waits for the same address): the load has already stopped, and says so once.
TEST_F(ImageDownloaderTest, ACancelFromTheFailureCallbackPostsNoSecondStop) {
    for (const char* query : {"status=404", "cut=100"}) {
        SCOPED_TRACE(query);
        StopCounter counter;
        recorder = std::make_shared<DownloadRecorder>();
        // Cancels from inside the callback, when the failing load has already posted its stop. If
        // cancel took the load for a running one, stops would reach 2.
        recorder->onFailure = [](ZWWebImageDownloader& d) { d.cancel(); };
        // The returned reference is dropped at once, so the test also relies on the load keeping
        // its downloader alive until it has answered.
        ZWWebImageDownloader::downloaderWithURL(ns::URL::withString(url("baseline.jpg", query)), recorder);
        ASSERT_TRUE(spinUntil([&] { return recorder->answers() > 0; }));
        spinUntilIdle();
        EXPECT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(counter.starts, 1);
        EXPECT_EQ(counter.stops, 1);
    }
}

TEST_F(ImageDownloaderTest, EachKindOfAnswerEndsInAnImageANilImageOrAFailure) {
    // NilImage and Failure differ in the callback used: bytes that arrive but can't be decoded
    // still finish, with an empty image, while a load that breaks off reports an error.
    enum Outcome { Image, NilImage, Failure };
    struct Case {
        const char* name;
        const char* query;
        Outcome outcome;
    } cases[] = {
        {"baseline.jpg", "gzip=1", Image},
        {"baseline.jpg", "delay=100", Image},
        {"baseline.jpg", "nolength=1&slow=50", Image},
        {"grey.jpg", "", Image},
        {"palette.png", "", Image},
        {"animated.gif", "", Image},
        {"baseline.jpg", "html=1", NilImage},
        {"huge.png", "", NilImage},  // a header claiming 30,000 × 30,000 is refused before allocating
        {"baseline.jpg", "cut=100", Failure},
    };
    for (const auto& c : cases) {
        std::string what = std::string(c.name) + "?" + c.query;
        recorder = std::make_shared<DownloadRecorder>();
        ZWWebImageDownloader::downloaderWithURL(ns::URL::withString(url(c.name, c.query)), recorder);
        ASSERT_TRUE(spinUntil([&] { return recorder->answers() > 0; })) << what;
        EXPECT_EQ(recorder->failures.size(), c.outcome == Failure ? 1u : 0u) << what;
        // A failed load has no entry in `finished`, so the checks on its first element must be
        // skipped.
        if (c.outcome == Failure) continue;
        ASSERT_EQ(recorder->finished.size(), 1u) << what;
        EXPECT_EQ(bool(recorder->finished[0]), c.outcome == Image) << what;
    }
}

TEST_F(ImageDownloaderTest, PartialsGrowWithTheirRowsAtTheTopAndTheCompletingChunkGivesNone) {
    std::string bytes = fakes::ImageHost::picture("baseline.jpg");
    // The true length is announced and the bytes come in four pieces. The fourth completes the
    // picture, so at most three partials can come; the lower bound of two leaves room for one
    // early chunk that has no rows to show.
    feed("http://h/baseline.jpg", bytes, int64_t(bytes.size()), 4);
    ASSERT_GE(recorder->partials.size(), 2u);
    EXPECT_LE(recorder->partials.size(), 3u) << "the chunk that completes the picture makes no partial";
    // Starting at 0 with a strict comparison, the first partial must already show at least one
    // full row, and a repeat of the same rows fails the test.
    std::size_t previous = 0;
    for (auto& partial : recorder->partials) {
        // A partial has the full 160 × 120 size from the start, so a view showing it doesn't
        // change its layout when the final picture arrives.
        EXPECT_EQ(partial->cgImage()->width(), 160u);
        EXPECT_EQ(partial->cgImage()->height(), 120u);
        std::size_t rows = opaqueRowsFromTop(partial);
        EXPECT_GT(rows, previous) << "each partial shows more rows, from the top";
        EXPECT_EQ(partial->cgImage()->pixel(0, 119)[3], 0) << "the rows not yet decoded stay clear";
        previous = rows;
    }
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_EQ(opaqueRowsFromTop(recorder->finished[0]), 120u);
}

TEST_F(ImageDownloaderTest, NoPartialsWithoutALengthOrForPicturesThatShowNothingUntilWhole) {
    struct Case {
        const char* name;
        bool announce;
    } cases[] = {
        {"baseline.jpg", false},
        {"interlaced.png", true},
        {"progressive.jpg", true},
        {"huge.png", true},
    };
    for (const auto& c : cases) {
        recorder = std::make_shared<DownloadRecorder>();
        std::string bytes = fakes::ImageHost::picture(c.name);
        // A length of -1 is how a URL response says that the length is unknown. Without a total,
        // the downloader can't tell which chunk completes the picture.
        feed(std::string("http://h/") + c.name, bytes, c.announce ? int64_t(bytes.size()) : -1, 4);
        EXPECT_TRUE(recorder->partials.empty()) << c.name;
        // Counts the answer, not a picture: huge.png also ends here, with a nil image, as the
        // table of outcomes above expects.
        EXPECT_EQ(recorder->finished.size(), 1u) << c.name;
    }
}

TEST_F(ImageDownloaderTest, AnAnnouncedTerabyteIsOnlyAHint) {
    std::string bytes = fakes::ImageHost::picture("rgb.png");
    // 1 << 40 is 1,099,511,627,776 bytes. The cast comes before the shift because an int can't
    // hold that value.
    auto downloader = feed("http://h/rgb.png", bytes, int64_t(1) << 40, 2);
    // The buffer may reserve up to its fixed limit ahead of the data and must grow with the bytes
    // received after that, so a false length can't make it allocate a terabyte.
    EXPECT_LE(downloader->imageData()->vector().capacity(), ZWWebImageDownloader::kMaxReservedBytes + bytes.size());
    // The load ends when the connection says so, not when the announced length is reached, so a
    // picture far shorter than its announcement still decodes.
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_TRUE(recorder->finished[0]);
}

TEST_F(ImageDownloaderTest, TwoXAddressesGiveScaleTwo) {
    for (const char* name : {"photo@2x.png", "photo@2x.jpeg"}) {
        recorder = std::make_shared<DownloadRecorder>();
        ZWWebImageDownloader::downloaderWithURL(ns::URL::withString(url(name)), recorder);
        ASSERT_TRUE(spinUntil([&] { return recorder->answers() > 0; })) << name;
        ASSERT_EQ(recorder->finished.size(), 1u);
        ASSERT_TRUE(recorder->finished[0]);
        EXPECT_EQ(recorder->finished[0]->scale(), 2.0) << name;
        // Sizes are in points, pixels divided by scale: 40 points at scale 2 are 80 pixels.
        EXPECT_EQ(recorder->finished[0]->size().width, 40) << name;
    }
}

TEST_F(ImageDownloaderTest, CancelPostsStopOnlyWhileRunningAndSilencesLateAnswers) {
    StopCounter counter;
    auto downloader = ZWWebImageDownloader::downloaderWithURL(ns::URL::withString(url("rgb.png", "stall=1")), recorder);
    // Cancels only once the host has seen the request, so the load is surely running and its
    // cancel has a stop to post.
    ASSERT_TRUE(spinUntil([&] { return host.server().requestCount() >= 1; }));
    downloader->cancel();
    // The second cancel finds nothing running and must post nothing, which keeps the count at 1.
    downloader->cancel();
    EXPECT_EQ(counter.stops, 1);

    // Cancelled while its final decode runs: the answer is dropped.
    std::string bytes = fakes::ImageHost::picture("rgb.png");
    // This local hides the fixture's url() helper for the rest of the test, so the stalled
    // download above has to come first.
    auto url = ns::URL::withString("http://h/rgb.png");
    auto fed = ZWWebImageDownloader::create(url, recorder);
    ns::URLConnection connection(ns::URLRequest::requestWithURL(url), nullptr);
    fed->didReceiveResponse(connection,
                            std::make_shared<ns::URLResponse>(url, "image/png", int64_t(bytes.size()), std::nullopt));
    fed->didReceiveData(connection, dataOf(bytes));
    fed->didFinishLoading(connection);
    // The loop isn't run between the end of loading and this cancel, so the decoded picture has
    // not been delivered yet and can still be dropped.
    fed->cancel();
    spinUntilIdle();
    // One stop comes from cancelling the stalled download and one from the end of the fed load. A
    // third would mean that cancelling the finished load posted again.
    EXPECT_EQ(counter.stops, 2) << "the finished load stopped; cancelling it afterwards posts nothing";
    EXPECT_EQ(recorder->answers(), 0u);
    EXPECT_TRUE(recorder->partials.empty());
}

TEST_F(ImageDownloaderTest, APartialOlderThanTheLastAnswerIsDropped) {
    auto url = ns::URL::withString("http://h/rgb.png");
    auto downloader = ZWWebImageDownloader::create(url, recorder);
    auto image = ui::Image::imageWithData(dataOf(fakes::ImageHost::picture("rgb.png")));
    // Builds the info that travels with a decode. Without a "type" the decode counts as the final
    // one; the sequence tells how recent it is.
    auto info = [](const char* type, unsigned long long sequence) {
        auto d = ns::MutableDictionary::dictionary();
        if (type) d->setObject(ns::String::make(type), "type");
        d->setObject(ns::Number::numberWithUnsignedLongLong(sequence), "sequence");
        return d;
    };
    auto& decoder = *ZWWebImageDecoder::sharedImageDecoder();
    // The decoder's callback is called by hand, which fixes the order of arrival. Partial 2 is
    // shown, 1 is older and dropped, final 4 is delivered, and 3 is dropped because 4 has already
    // answered. That leaves one partial and one finished picture.
    downloader->imageDecoderDidFinishDecodingImage(decoder, image, info("partial", 2));
    downloader->imageDecoderDidFinishDecodingImage(decoder, image, info("partial", 1));
    downloader->imageDecoderDidFinishDecodingImage(decoder, image, info(nullptr, 4));
    downloader->imageDecoderDidFinishDecodingImage(decoder, image, info("partial", 3));
    EXPECT_EQ(recorder->partials.size(), 1u);
    EXPECT_EQ(recorder->finished.size(), 1u);
}

TEST_F(ImageDownloaderTest, ALowPriorityDownloadWaitsWhileAScrollViewTracks) {
    struct Case {
        bool lowPriority;
        bool finishesWhileTracking;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        recorder = std::make_shared<DownloadRecorder>();
        // The query has no other use here than giving the two cases different addresses, so the
        // second can't be answered by the first one's load.
        ZWWebImageDownloader::downloaderWithURL(ns::URL::withString(url("rgb.png", c.lowPriority ? "low" : "normal")),
                                                recorder, nullptr, c.lowPriority);
        // An upper limit for both cases. The normal download leaves the loop as soon as it has
        // loaded, while the low-priority one uses up the full 1.5 seconds, since its absence can
        // only be shown by waiting.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (recorder->finishedLoading == 0 && std::chrono::steady_clock::now() < deadline)
            ns::RunLoop::main()->runMode(ns::kTrackingRunLoopMode, 0.05);
        // Checks the end of loading and not answers(), because the decoded picture may still be on
        // its way when the loop stops.
        EXPECT_EQ(recorder->finishedLoading > 0, c.finishesWhileTracking) << c.lowPriority;
        // Back outside tracking mode the waiting download must go on and finish: it was held up,
        // not lost.
        ASSERT_TRUE(spinUntil([&] { return recorder->answers() > 0; }));
        EXPECT_EQ(recorder->finished.size(), 1u);
    }
}

}  // namespace

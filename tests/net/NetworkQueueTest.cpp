// The request queue: its selectors, the end of the queue, cancel-on-failure, summed progress.
#include <functional>

#include "RequestFixture.h"
#include "fakes/net/AuthEndpoint.h"
#include "net/ZRFormDataRequest.h"
#include "net/ZRNetworkQueue.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Exception.h"

namespace {

// Turns each message from the queue into a short string, kept in arrival order, so a test can
// compare the whole sequence or count by prefix. A request's message becomes selector plus tag,
// such as "done:1"; the end of the queue becomes plain "queueDone", with neither colon nor tag.
struct QueueDelegate : ZRHTTPRequestDelegate {
    std::vector<std::string> events;
    // A subclass that handles a further selector has to extend this answer as well, as Asked does
    // below.
    bool respondsToSelector(const ns::Selector& s) const override {
        return s == "started:" || s == "done:" || s == "failed:" || s == "queueDone:" || s == "redirect:";
    }
    void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& arg) override {
        // Checked for every message, the queue's end included. The events vector has no lock, so
        // it relies on messages arriving on the thread that reads it.
        EXPECT_TRUE(ns::Thread::isMainThread());
        if (s == "queueDone:") {
            // The end belongs to no single request: the request is null and the queue itself comes
            // as the argument.
            EXPECT_FALSE(r);
            EXPECT_TRUE(std::dynamic_pointer_cast<ZRNetworkQueue>(arg));
            events.push_back("queueDone");
            return;
        }
        // A null request is written as -1, which keeps it apart from the tags the tests set.
        events.push_back(s + std::to_string(r ? r->tag() : -1));
    }
    // Matches by prefix: "done:" counts every finished request, "done:1" those with tag 1. It
    // would also count tags 10 or 11, so tags here stay at one digit.
    int count(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

// Keeps every value it is given, so a test can look at the first, the last and the highest
// progress reported.
struct Indicator : ZRProgressDelegate {
    std::vector<float> values;
    bool respondsToProgressSelector(const ns::Selector& s) const override { return s == "setProgress:"; }
    void setProgress(float v) override { values.push_back(v); }
};

class QueueTest : public RequestTest {
  protected:
    // Adds routes and selectors on top of the base fixture's setup. The redirect selector is left
    // unset; tests that need it set it themselves.
    void SetUp() override {
        RequestTest::SetUp();
        server.get("/ok", [](const fakes::RecordedRequest&) { return fakes::Response::text("ok"); });
        server.get("/slow", [](const fakes::RecordedRequest&) {
            auto r = fakes::Response::text("slow");
            // Holds the headers back for 300 ms, which leaves a test time to act while the request
            // is still under way.
            r.delayBeforeHeaders = std::chrono::milliseconds(300);
            return r;
        });
        server.start();
        queue->setDelegate(delegate);
        queue->requestDidStartSelector = "started:";
        queue->requestDidFinishSelector = "done:";
        queue->requestDidFailSelector = "failed:";
        queue->queueDidFinishSelector = "queueDone:";
    }
    ns::Ref<ZRHTTPRequest> request(const std::string& path, int tag) {
        auto r = ZRHTTPRequest::requestWithURL(url(path.rfind("http", 0) == 0 ? path : server.url(path)));
        r->setTag(tag);
        return r;
    }
    // Built anew for each test, since the test framework creates a fresh fixture object every
    // time; no counts or settings carry over.
    ns::Ref<ZRNetworkQueue> queue = ZRNetworkQueue::queue();
    std::shared_ptr<QueueDelegate> delegate = std::make_shared<QueueDelegate>();
};

TEST_F(QueueTest, AddingAnythingButARequestRaises) {
    auto plain = std::make_shared<ns::Operation>();
    try {
        queue->addOperation(plain);
        FAIL() << "no exception";
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), "AttemptToAddInvalidRequest");
    }
    // The rejected operation must not leave a count behind, or the queue would wait for a request
    // it never took.
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(QueueTest, StartsSuspendedAndReportsEachRequestThenTheEnd) {
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 4);
    queue->addOperation(request("/ok", 1));
    queue->addOperation(request("/ok", 2));
    EXPECT_EQ(queue->totalBytesToDownload(), 2u);  // one unit each without accurate progress
    EXPECT_EQ(queue->totalBytesToUpload(), 2u);
    // Gives a queue that started too early time to show it; without the wait the empty check would
    // pass whatever happened.
    spinFor(0.2);
    EXPECT_TRUE(delegate->events.empty());
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    EXPECT_EQ(delegate->count("started:"), 2);
    EXPECT_EQ(delegate->count("done:"), 2);
    EXPECT_EQ(delegate->events.back(), "queueDone");
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(QueueTest, AFailureCancelsTheRestAndTheEndComesOnce) {
    // One at a time fixes the order: request 1 is finished before request 2 fails, and request 3
    // is still there to be cancelled. Side by side, the failure could cancel request 1 too.
    queue->setMaxConcurrentOperationCount(1);
    queue->addOperation(request("/ok", 1));
    queue->addOperation(request("http://127.0.0.1:1/refused", 2));
    queue->addOperation(request("/slow", 3));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    // Keeps listening after the first end, so that a second one would be counted by the next
    // check.
    spinFor(0.3);
    EXPECT_EQ(delegate->count("queueDone"), 1);
    EXPECT_EQ(delegate->count("done:1"), 1);
    EXPECT_EQ(delegate->count("failed:2"), 1);
    EXPECT_EQ(delegate->count("failed:3"), 1);  // cancelled
    EXPECT_EQ(delegate->events.back(), "queueDone");
}

// A request added from a finish callback keeps the queue going: its end is heard once, after the
// added request, not while that one is still waiting.
TEST_F(QueueTest, ARequestAddedFromAFinishCallbackDelaysTheEnd) {
    // Adds a step after recording, so that a test can act from inside a finish callback.
    struct Chaining : QueueDelegate {
        std::function<void()> onFirstDone;
        void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& arg) override {
            QueueDelegate::performSelector(s, r, arg);
            // The tag check stops the chain after one link; without it request 2's finish would
            // add another request, and so on without end.
            if (s == "done:" && r->tag() == 1 && onFirstDone) onFirstDone();
        }
    };
    auto chaining = std::make_shared<Chaining>();
    queue->setDelegate(chaining);
    chaining->onFirstDone = [&] { queue->addOperation(request("/ok", 2)); };
    queue->addOperation(request("/ok", 1));
    queue->go();
    // Waits for the second finish rather than the queue's end, because an end told too early would
    // satisfy that wait before request 2 had run.
    ASSERT_TRUE(spinUntil([&] { return chaining->count("done:2") == 1; }));
    spinFor(0.1);
    // Comparing the full sequence catches both an end between "done:1" and "started:2" and an end
    // told twice.
    const std::vector<std::string> expected{"started:1", "done:1", "started:2", "done:2", "queueDone"};
    EXPECT_EQ(chaining->events, expected);
    EXPECT_EQ(queue->requestsCount(), 0);
}

// The HEAD request sent ahead of a download is not one of the queue's requests: when it cannot
// connect, only the download's own failure is counted and reported.
TEST_F(QueueTest, AFailedHeadRequestIsNotCountedAsARequest) {
    // This setting is what makes the queue send a HEAD request ahead of a download.
    queue->showAccurateProgress = true;
    queue->addOperation(request("http://127.0.0.1:1/refused", 1));
    queue->addOperation(request("/slow", 2));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    // Longer than the 300 ms delay of "/slow", so a late answer or a second end would still be
    // noticed.
    spinFor(0.5);
    EXPECT_EQ(delegate->count("queueDone"), 1);
    // The test tags its own requests 1 and 2, so a 0 could only come from a request the queue made
    // itself.
    EXPECT_EQ(delegate->count("failed:0"), 0);
    EXPECT_EQ(delegate->count("failed:1"), 1);
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(QueueTest, WithoutCancelOnFailureTheOthersFinish) {
    queue->shouldCancelAllRequestsOnFailure = false;
    // The refused request runs first, so the finish of request 2 shows that the earlier failure
    // did not cancel it.
    queue->setMaxConcurrentOperationCount(1);
    queue->addOperation(request("http://127.0.0.1:1/refused", 1));
    queue->addOperation(request("/ok", 2));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    EXPECT_EQ(delegate->count("done:2"), 1);
}

TEST_F(QueueTest, ResetKeepsOnlyTheRedirectSelector) {
    // The fixture does not set this one, so it needs a value before the reset can be seen to keep
    // it.
    queue->requestWillRedirectSelector = "redirect:";
    // Started first, so that being suspended afterwards is the work of reset and not the initial
    // state.
    queue->go();
    queue->reset();
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_FALSE(queue->delegate());
    EXPECT_EQ(queue->requestWillRedirectSelector, "redirect:");
    EXPECT_TRUE(queue->requestDidFinishSelector.empty());
    EXPECT_TRUE(queue->queueDidFinishSelector.empty());
}

// The requests a reset cancelled end after it: they neither reach the delegate set for the next
// batch nor cancel it, and the next batch's end is told once.
TEST_F(QueueTest, RequestsCancelledByAResetLeaveTheNextBatchAlone) {
    queue->addOperation(request("/slow", 1));
    queue->addOperation(request("/slow", 2));
    queue->go();
    // Both requests must be running before the reset; otherwise it would not be cancelling work in
    // progress.
    ASSERT_TRUE(spinUntil([&] { return delegate->count("started:") == 2; }));
    queue->reset();
    auto next = std::make_shared<QueueDelegate>();
    queue->setDelegate(next);
    // Reset cleared the delegate and these selectors, so the next batch sets them again. The start
    // selector stays empty, which is why no "started:3" is expected below.
    queue->requestDidFinishSelector = "done:";
    queue->requestDidFailSelector = "failed:";
    queue->queueDidFinishSelector = "queueDone:";
    queue->addOperation(request("/slow", 3));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return next->count("queueDone") == 1; }));
    spinFor(0.3);
    const std::vector<std::string> expected{"done:3", "queueDone"};
    // An exact match also rules out "failed:1" and "failed:2" from the cancelled batch reaching
    // the new delegate.
    EXPECT_EQ(next->events, expected);
    EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(QueueTest, AccurateProgressSumsTheDownloadsWithHeadRequestsFirst) {
    server.get("/sized", [](const fakes::RecordedRequest&) {
        fakes::Response r;
        r.generatedBodySize = 50000;
        return r;
    });
    auto indicator = std::make_shared<Indicator>();
    queue->showAccurateProgress = true;
    queue->setDownloadProgressDelegate(indicator);
    queue->addOperation(request("/sized", 1));
    queue->addOperation(request("/sized", 2));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    spinFor(0.1);
    // Two bodies of 50000 bytes each add up to 100000, with the bytes received and the total
    // agreeing at the end.
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 100000u);
    EXPECT_EQ(queue->totalBytesToDownload(), 100000u);
    ASSERT_FALSE(indicator->values.empty());
    EXPECT_FLOAT_EQ(indicator->values.back(), 1.0f);
    // Checks each value, since a last value of 1 would not reveal an earlier overshoot.
    for (float v : indicator->values) EXPECT_LE(v, 1.0f);
    EXPECT_EQ(delegate->count("done:"), 2);  // HEAD requests report nothing of their own
}

// With accurate progress the bodies are counted when added, once: the requests' own start adds
// nothing more, so the upload ends with all of it sent.
TEST_F(QueueTest, AccurateProgressSumsTheUploadsOnce) {
    server.post("/upload", [](const fakes::RecordedRequest&) { return fakes::Response::text("ok"); });
    auto indicator = std::make_shared<Indicator>();
    queue->showAccurateProgress = true;
    queue->setUploadProgressDelegate(indicator);
    for (int tag : {1, 2}) {
        auto r = request("/upload", tag);
        r->appendPostData(ns::Data::withString(std::string(200000, 'u')));
        queue->addOperation(r);
    }
    // Read before go: two bodies of 200000 bytes are already summed when the requests are added.
    EXPECT_EQ(queue->totalBytesToUpload(), 400000u);
    EXPECT_EQ(queue->totalBytesToDownload(), 0u);  // POSTs get no HEAD request
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    spinFor(0.1);
    EXPECT_EQ(delegate->count("done:"), 2);
    // Rules out the equality below holding merely because both sides are zero.
    EXPECT_GT(queue->bytesUploadedSoFar(), 0u);
    EXPECT_EQ(queue->bytesUploadedSoFar(), queue->totalBytesToUpload());
    ASSERT_FALSE(indicator->values.empty());
    EXPECT_FLOAT_EQ(indicator->values.front(), 0.0f);
    EXPECT_FLOAT_EQ(indicator->values.back(), 1.0f);
}

// Without accurate progress each request is one unit, whatever length its answer announces.
TEST_F(QueueTest, ByDefaultEachDownloadIsOneUnit) {
    server.get("/sized", [](const fakes::RecordedRequest&) {
        fakes::Response r;
        // Were lengths counted, the total would reach 100000 instead of the 2 expected below.
        r.generatedBodySize = 50000;
        return r;
    });
    auto indicator = std::make_shared<Indicator>();
    queue->setDownloadProgressDelegate(indicator);
    queue->addOperation(request("/sized", 1));
    queue->addOperation(request("/sized", 2));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    spinFor(0.1);
    EXPECT_EQ(queue->totalBytesToDownload(), 2u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 2u);
    ASSERT_FALSE(indicator->values.empty());
    EXPECT_FLOAT_EQ(indicator->values.back(), 1.0f);
}

// A HEAD answer of exactly 20 bytes to a request that accepts gzip is an empty compressed body, not
// the size of the download: the request then counts as one unit.
TEST_F(QueueTest, ACompressedEmptyHeadAnswerMakesTheDownloadOneUnit) {
    server.get("/gz", [](const fakes::RecordedRequest& q) {
        // The one route serves both methods: HEAD gets an empty compressed body, the download
        // itself gets 50000 bytes.
        if (q.method == "HEAD") return fakes::Response::gzip("");
        fakes::Response r;
        r.generatedBodySize = 50000;
        return r;
    });
    // Guards the premise of the test: an empty gzip stream is a 10-byte header, 2 bytes of deflate
    // data and an 8-byte trailer.
    ASSERT_EQ(fakes::gzipCompress("").size(), 20u);
    auto indicator = std::make_shared<Indicator>();
    queue->showAccurateProgress = true;
    queue->setDownloadProgressDelegate(indicator);
    auto r = request("/gz", 1);
    queue->addOperation(r);
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    spinFor(0.1);
    // Proves a HEAD request really went first; without one, a count of one unit would say nothing
    // about how its answer is treated.
    ASSERT_EQ(server.requests().at(0).method, "HEAD");
    // The request's own flag has been switched off although the queue's was on, so it counts as
    // one unit rather than in bytes.
    EXPECT_FALSE(r->showAccurateProgress());
    EXPECT_EQ(queue->totalBytesToDownload(), 1u);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 1u);
    ASSERT_FALSE(indicator->values.empty());
    EXPECT_FLOAT_EQ(indicator->values.back(), 1.0f);
}

// The delegate confirms the redirects of the requests it added; the HEAD request sent ahead of one
// follows its redirect without asking (nobody would know to answer for it).
TEST_F(QueueTest, OnlyTheRequestsAddedAreOfferedTheirRedirects) {
    struct Confirming : QueueDelegate {
        void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& arg) override {
            QueueDelegate::performSelector(s, r, arg);
            // The argument carries the target, and the request goes on only once it is handed
            // back, so the end of the queue depends on this call.
            if (s == "redirect:") r->redirectToURL(std::dynamic_pointer_cast<ns::URL>(arg));
        }
    };
    auto confirming = std::make_shared<Confirming>();
    queue->setDelegate(confirming);
    queue->requestWillRedirectSelector = "redirect:";
    queue->showAccurateProgress = true;
    server.get("/moved", [](const fakes::RecordedRequest&) { return fakes::Response::redirect(302, "/ok"); });
    queue->addOperation(request("/moved", 1));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return confirming->count("queueDone") == 1; }));
    EXPECT_EQ(confirming->count("done:1"), 1);
    EXPECT_EQ(confirming->count("redirect:1"), 1);
    EXPECT_EQ(confirming->count("redirect:0"), 0);  // the HEAD request's
}

TEST_F(QueueTest, TheQueueAnswersAuthenticationMessagesOnlyWhenItsDelegateDoes) {
    EXPECT_FALSE(queue->respondsToSelector("authenticationNeededForRequest:"));
    // This answer depends on the queue's own selector, not just on the delegate: false while it is
    // empty, true once it is set below.
    EXPECT_FALSE(queue->respondsToSelector("request:willRedirectToURL:"));
    queue->requestWillRedirectSelector = "redirect:";
    EXPECT_TRUE(queue->respondsToSelector("request:willRedirectToURL:"));
}

// A request without a delegate of its own asks the queue's delegate for credentials; the answer
// resumes it, and the queue then tells its finish as usual.
TEST_F(QueueTest, TheQueuePassesAChallengeToItsDelegate) {
    // Supplies credentials when asked. Challenges are counted in their own field and stay out of
    // the recorded events; all other messages go to the base.
    struct Asked : QueueDelegate {
        int asked = 0;
        bool respondsToSelector(const ns::Selector& s) const override {
            return s == "authenticationNeededForRequest:" || QueueDelegate::respondsToSelector(s);
        }
        void performSelector(const ns::Selector& s, const ns::Ref<ZRHTTPRequest>& r, const ns::Id& arg) override {
            if (s != "authenticationNeededForRequest:") return QueueDelegate::performSelector(s, r, arg);
            EXPECT_TRUE(ns::Thread::isMainThread());
            ++asked;
            r->setUsername(std::string("alice"));
            r->setPassword(std::string("s3cret"));
            // Has to follow the two setters, because the retry uses the name and password they
            // stored.
            r->retryUsingSuppliedCredentials();
        }
    };
    // Credentials left by an earlier test could answer the challenge without the delegate being
    // asked.
    ZRHTTPRequest::clearSessionCredentialsStores();
    fakes::AuthEndpoint endpoint;
    endpoint.install(server);
    auto asked = std::make_shared<Asked>();
    queue->setDelegate(asked);
    EXPECT_TRUE(queue->respondsToSelector("authenticationNeededForRequest:"));
    // The queue answers per selector: its delegate handles the server's challenge but not the
    // proxy's, so only the first is claimed.
    EXPECT_FALSE(queue->respondsToSelector("proxyAuthenticationNeededForRequest:"));
    auto r = request("/basic", 1);
    r->setUseSessionPersistence(false);
    queue->addOperation(r);
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return asked->count("queueDone") == 1; }));
    // Asked exactly once, so the supplied credentials were accepted at the first retry.
    EXPECT_EQ(asked->asked, 1);
    EXPECT_EQ(asked->count("done:1"), 1);
    EXPECT_EQ(r->responseStatusCode(), 200);
}

TEST_F(QueueTest, ACopyCarriesTheSettings) {
    // Both flags are moved away from their defaults, so a copy that merely started fresh would
    // fail the checks.
    queue->shouldCancelAllRequestsOnFailure = false;
    queue->showAccurateProgress = true;
    auto copy = queue->copyQueue();
    EXPECT_EQ(copy->delegate(), delegate);
    EXPECT_EQ(copy->requestDidFinishSelector, "done:");
    EXPECT_FALSE(copy->shouldCancelAllRequestsOnFailure);
    EXPECT_TRUE(copy->showAccurateProgress);
    EXPECT_TRUE(copy->isSuspended());
}

}  // namespace

namespace {

// A form whose file was missing when it was added failed before the queue knew it: the queue hears the
// failure when the form starts, and so sees its end.
TEST_F(QueueTest, ARequestThatFailedBeforeItWasQueuedIsHeardAndTheQueueEnds) {
    auto form = ZRFormDataRequest::requestWithURL(url(server.url("/ok")));
    form->setTag(7);
    form->addFile(ns::documentsDirectory() + "/absent.jpg", "f");
    // Confirms that the form already carries its error before the queue has seen it, which is the
    // case under test.
    ASSERT_TRUE(form->error());
    // Otherwise the form's failure would cancel request 1, and "done:1" could not be expected.
    queue->shouldCancelAllRequestsOnFailure = false;
    queue->addOperation(form);
    queue->addOperation(request("/ok", 1));
    queue->go();
    ASSERT_TRUE(spinUntil([&] { return delegate->count("queueDone") == 1; }));
    spinFor(0.1);
    EXPECT_EQ(delegate->count("failed:7"), 1);
    EXPECT_EQ(delegate->count("done:1"), 1);
    EXPECT_EQ(delegate->count("queueDone"), 1);
    EXPECT_EQ(queue->requestsCount(), 0);
}

}  // namespace

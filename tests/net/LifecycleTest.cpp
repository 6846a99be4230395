// One callback per start under every ending, time-outs from the last activity, cancellation, the
// synchronous run, the queue and the activity indicator.
#include <random>
#include <thread>

#include "platform/ns/Activity.h"
#include "platform/ns/Exception.h"
#include "platform/ui/system/Application.h"
#include "tests/net/RequestFixture.h"

using fakes::RecordedRequest;
using fakes::Response;
using namespace std::chrono_literals;

// An HTTP error status is still an answer: 404 and 500 end in finished, not failed, and the caller
// has to look at the status code itself.
TEST_F(RequestTest, AnyCompleteAnswerFinishesOnTheMainThread) {
    struct Case {
        int status;
        std::string body;
    } cases[] = {{200, "hello"}, {404, "missing"}, {500, "broken"}, {204, ""}};
    server.get("/status/*", [](const RecordedRequest& q) {
        // The first 8 characters are "/status/", so "/status/404" leaves "404". A 204 answer may
        // carry no body, so its text is forced to be empty whatever the query says.
        int s = std::stoi(q.path.substr(8));
        return Response::text(s == 204 ? "" : q.params.count("b") ? q.params.at("b") : "", s);
    });
    server.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto rec = std::make_shared<Recorder>();
        auto r =
            run(ZRHTTPRequest::requestWithURL(url(server.url("/status/" + std::to_string(c.status) + "?b=" + c.body))),
                rec);
        EXPECT_EQ(rec->finished, 1);
        EXPECT_EQ(rec->failed, 0);
        EXPECT_EQ(rec->started, 1);
        EXPECT_EQ(rec->headers, 1);
        EXPECT_EQ(r->responseStatusCode(), c.status);
        // The data must be present even for the 204 answer: an empty body gives empty data, not
        // null.
        ASSERT_TRUE(r->responseData());
        EXPECT_EQ(r->responseData()->toString(), c.body);
        for (bool m : rec->onMainThread) EXPECT_TRUE(m);
        EXPECT_TRUE(r->isFinished());
        EXPECT_FALSE(r->isExecuting());
    }
}

// Each way to end a request is tried on its own, and the count of endings is read only after an
// extra wait, so a late second callback would show up.
TEST_F(RequestTest, ExactlyOneCallbackUnderEveryEnding) {
    server.get("/fast", [](const RecordedRequest&) { return Response::text("ok"); });
    server.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text("late");
        // Three times the 0.5 second time-out set below, so on this path the time-out comes well
        // before the answer. The early cancel, at 0.1 seconds, comes before both.
        r.delayBeforeHeaders = 1500ms;
        return r;
    });
    server.start();
    fakes::RawServer closed(fakes::RawServer::neverAnswers());
    // Starting and then stopping a server yields a port number that was free a moment ago, so
    // connecting to it is refused rather than left to time out.
    int deadPort = closed.start();
    closed.stop();  // nothing listens there any more

    enum class Ending { Finish, Refused, TimeOut, CancelEarly, CancelRacingFinish };
    struct Case {
        Ending ending;
        std::string path;
        bool finishes;
        long code;
    } cases[] = {
        {Ending::Finish, "/fast", true, 0},
        {Ending::Refused, "", false, ZRConnectionFailureErrorType},
        {Ending::TimeOut, "/slow", false, ZRRequestTimedOutErrorType},
        {Ending::CancelEarly, "/slow", false, ZRRequestCancelledErrorType},
        {Ending::CancelRacingFinish, "/fast", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        std::string address =
            c.ending == Ending::Refused ? "http://127.0.0.1:" + std::to_string(deadPort) + "/" : server.url(c.path);
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(address));
        r->setDelegate(rec);
        r->setTimeOutSeconds(0.5);
        r->startAsynchronous();
        if (c.ending == Ending::CancelEarly) {
            spinFor(0.1);
            r->cancel();
        }
        if (c.ending == Ending::CancelRacingFinish) {
            // Waits for the completed state, not for the callback. The cancel then falls at or
            // after completion and must neither turn the success into a failure nor add a second
            // ending.
            ASSERT_TRUE(spinUntil([&] { return r->complete(); }));
            r->cancel();  // too late: it already completed
        }
        ASSERT_TRUE(spinUntil([&] { return rec->endings() > 0; }));
        // Keeps the main loop turning after the first ending, so that a second callback still on
        // its way would be delivered and counted.
        spinFor(0.4);
        EXPECT_EQ(rec->endings(), 1);
        EXPECT_EQ(rec->finished, c.finishes ? 1 : 0);
        EXPECT_EQ(errorCode(r), c.code);
        if (c.code == ZRRequestCancelledErrorType) {
            EXPECT_TRUE(r->isCancelled());
        }
    }
}

TEST_F(RequestTest, TimeOutCountsFromTheLastByte) {
    // 2.4 seconds of body at one byte every 0.3 seconds against a time-out of 1 second.
    fakes::RawServer trickle([](fakes::RawConnection& c) {
        c.readRequestHead();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n");
        // Eight single bytes match the announced length of 8, so the body is complete when the
        // loop ends. A pause or send that returns false ends the handler early.
        for (int i = 0; i < 8; ++i) {
            if (!c.pause(300ms) || !c.send("x")) return;
        }
    });
    trickle.start();
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(trickle.url("/")));
    // Counted from the start, this limit would strike after the third byte, at 0.9 seconds. Each
    // gap is only 0.3 seconds, so a limit counted from the last activity is never reached.
    r->setTimeOutSeconds(1.0);
    run(r, rec);
    EXPECT_EQ(rec->finished, 1);
    ASSERT_TRUE(r->responseData());
    EXPECT_EQ(r->responseData()->toString(), "xxxxxxxx");
}

TEST_F(RequestTest, ServerThatNeverAnswersTimesOutAndRetriesWhenAsked) {
    fakes::RawServer silent(fakes::RawServer::neverAnswers());
    silent.start();
    // The first try is not a retry, so 2 retries make 3 starts. The started callback is heard for
    // each try, but the failure only once, after the last one.
    struct Case {
        int retries;
        int starts;
    } cases[] = {{0, 1}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retries);
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(silent.url("/")));
        r->setTimeOutSeconds(0.3);
        r->setNumberOfTimesToRetryOnTimeout(c.retries);
        auto begun = ns::Clock::realNow();
        run(r, rec);
        EXPECT_EQ(rec->failed, 1);
        EXPECT_EQ(errorCode(r), ZRRequestTimedOutErrorType);
        EXPECT_EQ(rec->started, c.starts);
        // Allows 0.3 seconds for each try plus 1.5 seconds of slack: 1.8 seconds without retries
        // and 2.4 seconds with two.
        EXPECT_LT(ns::Clock::realNow() - begun, 0.3 * c.starts + 1.5);
        // No try leaves its connection claimed in the pool (it would never expire, its stream never close).
        for (const auto& record : ZRHTTPRequest::connectionPoolSnapshot()) {
            // A record for this port may remain in the pool; what it must not have is a request
            // still attached.
            EXPECT_FALSE(record.port == silent.port() && record.request) << "connection " << record.id;
        }
    }
}

TEST_F(RequestTest, ZeroTimeOutWaitsAsLongAsTheServerTakes) {
    server.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text("late");
        r.delayBeforeHeaders = 700ms;
        return r;
    });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/slow")));
    // Zero switches the time-out off. Taken as a length of time, it would end the request long
    // before the answer, which comes after 0.7 seconds.
    r->setTimeOutSeconds(0);
    run(r, rec);
    EXPECT_EQ(rec->finished, 1);
}

TEST_F(RequestTest, CancelledWhileQueuedFailsAtOnceAndDoesNoNetworkWork) {
    server.get("/x", [](const RecordedRequest&) { return Response::text("x"); });
    server.start();
    // With the queue suspended the request cannot begin, so the cancel is sure to find it still
    // waiting.
    ZRHTTPRequest::sharedQueue()->setSuspended(true);
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/x")));
    r->setDelegate(rec);
    r->startAsynchronous();
    r->cancel();
    // The failure has to arrive while the queue is still suspended: the owner must not depend on
    // the queue running again to hear of the cancellation.
    ASSERT_TRUE(spinUntil([&] { return rec->failed == 1; }));
    EXPECT_EQ(errorCode(r), ZRRequestCancelledErrorType);
    // The cancelled request is still in the queue and reaches its finished state once the queue
    // runs. That later step must not start it, report a second ending or contact the server.
    ZRHTTPRequest::sharedQueue()->setSuspended(false);
    ASSERT_TRUE(spinUntil([&] { return r->isFinished(); }));
    spinFor(0.2);
    EXPECT_EQ(rec->endings(), 1);
    EXPECT_EQ(rec->started, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

// A request runs once: starting it again does no network work and tells the owner nothing more, and
// a refused start leaves no queued work behind (a scripted run would wait for it for ever).
TEST_F(RequestTest, AFinishedRequestStartedAgainDoesNothingMore) {
    server.get("/x", [](const RecordedRequest&) { return Response::text("x"); });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/x"))), rec);
    // The callback can be heard before the request counts as finished in the queue, so this waits
    // for that state before starting it again.
    ASSERT_TRUE(spinUntil([&] { return r->isFinished(); }));
    // The two starts refuse differently: the asynchronous one throws, while the synchronous one
    // returns quietly.
    EXPECT_THROW(r->startAsynchronous(), ns::Exception);
    r->startSynchronous();
    spinFor(0.2);
    EXPECT_EQ(rec->endings(), 1);
    EXPECT_EQ(server.requestCount(), 1u);
    ASSERT_TRUE(spinUntil([] { return !ns::Activity::isPending(); }, 2.0)) << ns::Activity::pending().front();
}

TEST_F(RequestTest, ClearedDelegatesHearNothing) {
    server.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text("late");
        r.delayBeforeHeaders = 300ms;
        return r;
    });
    server.start();
    auto rec = std::make_shared<Recorder>();
    int blockCalls = 0;
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/slow")));
    r->setDelegate(rec);
    r->setCompletionBlock([&] { ++blockCalls; });
    r->setFailedBlock([&] { ++blockCalls; });
    r->startAsynchronous();
    spinFor(0.1);
    r->clearDelegatesAndCancel();
    ASSERT_TRUE(spinUntil([&] { return r->isCancelled(); }));
    // Outlasts the server's 0.3 second delay, so an answer that was still being handled after the
    // cancel would have reached the delegate or the blocks by now.
    spinFor(0.5);
    EXPECT_EQ(rec->endings(), 0);
    EXPECT_EQ(blockCalls, 0);
}

// Reports already on their way to the main thread when the owner clears everything reach nobody, and
// every block the request held is let go there.
TEST_F(RequestTest, ClearingTheDelegatesDropsReportsInFlightAndEveryBlock) {
    server.get("/x", [](const RecordedRequest&) { return Response::text(std::string(30000, 'x')); });
    server.start();
    struct Progress : ZRProgressDelegate {
        int reports = 0;
        // Claims to respond to every selector, so no report is held back for want of a method and
        // a count of zero really means that nothing was delivered.
        bool respondsToProgressSelector(const ns::Selector&) const override { return true; }
        void setProgress(float) override { ++reports; }
        void requestDidReceiveBytes(const ns::Ref<ZRHTTPRequest>&, int64_t) override { ++reports; }
        void requestIncrementDownloadSizeBy(const ns::Ref<ZRHTTPRequest>&, int64_t) override { ++reports; }
        void requestIncrementUploadSizeBy(const ns::Ref<ZRHTTPRequest>&, int64_t) override { ++reports; }
    };
    // Shared by the blocks, this object dies with the last of them, and its destructor notes
    // whether that happened on the main thread. The flag must be set before then, as the
    // destructor writes through it unchecked.
    struct Held {
        bool* flag = nullptr;
        ~Held() { *flag = ns::Thread::isMainThread(); }
    };
    bool goneOnMain = false;
    auto held = std::make_shared<Held>();
    held->flag = &goneOnMain;
    std::weak_ptr<Held> watch = held;
    int calls = 0;
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/x")));
    auto progress = std::make_shared<Progress>();
    r->setDownloadProgressDelegate(progress);
    r->setUploadProgressDelegate(progress);
    r->setStartedBlock([held, &calls] { ++calls; });
    r->setHeadersReceivedBlock([held, &calls](const ns::Ref<ns::Dictionary>&) { ++calls; });
    r->setCompletionBlock([held, &calls] { ++calls; });
    r->setFailedBlock([held, &calls] { ++calls; });
    r->setRequestRedirectedBlock([held, &calls] { ++calls; });
    r->setBytesReceivedBlock([held, &calls](int64_t, uint64_t) { ++calls; });
    r->setBytesSentBlock([held, &calls](int64_t, uint64_t) { ++calls; });
    r->setDownloadSizeIncrementedBlock([held, &calls](int64_t) { ++calls; });
    r->setUploadSizeIncrementedBlock([held, &calls](int64_t) { ++calls; });
    r->setAuthenticationNeededBlock([held, &calls] { ++calls; });
    r->setProxyAuthenticationNeededBlock([held, &calls] { ++calls; });
    // Gives up the test's own reference. From here on only the blocks keep the object alive, so
    // the weak pointer expires exactly when the last block is let go.
    held.reset();
    r->startAsynchronous();
    // Waited for off the main loop: every report of the request is queued, none delivered.
    auto until = ns::Clock::realNow() + 5;
    while (!r->isFinished() && ns::Clock::realNow() < until) ns::Thread::sleepForTimeInterval(0.01);
    ASSERT_TRUE(r->isFinished());
    // The data block last: set now, it would only change where the body goes.
    r->setDataReceivedBlock([h = watch.lock(), &calls](const ns::Ref<ns::Data>&) { ++calls; });
    // Clearing from another thread makes the check on the releasing thread meaningful: blocks
    // simply destroyed by the caller would die off the main thread and leave the flag false.
    std::thread owner([r] { r->clearDelegatesAndCancel(); });
    owner.join();
    // Runs the main loop for the first time since the start, so reports queued earlier get their
    // chance to arrive and the blocks can be released there.
    spinFor(0.3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(progress->reports, 0);
    EXPECT_TRUE(watch.expired());
    // The flag starts out false, so it is true only if the last block was really released, and on
    // the main thread.
    EXPECT_TRUE(goneOnMain);
}

TEST_F(RequestTest, DelegateClearedBeforeDeliveryIsNotCalled) {
    server.get("/x", [](const RecordedRequest&) { return Response::text("x"); });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/x")));
    r->setDelegate(rec);
    r->startAsynchronous();
    // Wait off the main loop so that the finish is queued but not yet delivered.
    auto until = ns::Clock::realNow() + 5;
    while (!r->isFinished() && ns::Clock::realNow() < until) ns::Thread::sleepForTimeInterval(0.01);
    // The finish is already queued at this point, so the delegate has to be looked up when the
    // report is delivered, not remembered from when it was queued.
    r->setDelegate(nullptr);
    spinFor(0.3);
    EXPECT_EQ(rec->endings(), 0);
}

TEST_F(RequestTest, SynchronousRunDeliversInPlace) {
    server.get("/x", [](const RecordedRequest&) { return Response::text("sync"); });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/x")));
    r->setDelegate(rec);
    r->startSynchronous();
    // There is no wait between the start and this check: the callback must have been made before
    // the synchronous start returned.
    EXPECT_EQ(rec->finished, 1);
    EXPECT_EQ(r->responseString(), "sync");
    // A complete request does not run again.
    r->startSynchronous();
    EXPECT_EQ(rec->endings(), 1);
    EXPECT_EQ(server.requestCount(), 1u);
}

// What a run found is kept by the request: nothing before a start, all of it after the end.
TEST_F(RequestTest, ResultsAreEmptyBeforeAStartAndStayAfterTheEnd) {
    server.get("/from", [](const RecordedRequest&) { return Response::redirect(302, "/to"); });
    server.get("/to", [](const RecordedRequest&) {
        auto answer = Response::text("arrived");
        answer.header("Set-Cookie", "kept=1; Path=/");
        return answer;
    });
    server.start();
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/from")));
    EXPECT_EQ(r->responseStatusCode(), 0);
    EXPECT_FALSE(r->responseStatusMessage());
    EXPECT_FALSE(r->responseHeaders());
    EXPECT_FALSE(r->responseHeader("Content-Type"));
    EXPECT_FALSE(r->responseData());
    EXPECT_FALSE(r->responseString());
    EXPECT_TRUE(r->responseCookies().empty());
    EXPECT_EQ(r->contentLength(), 0u);
    EXPECT_EQ(r->totalBytesRead(), 0u);
    EXPECT_EQ(r->redirectCount(), 0);
    EXPECT_EQ(r->retryCount(), 0);
    EXPECT_EQ(r->connectionID(), 0);
    EXPECT_FALSE(r->didUseCachedResponse());

    auto rec = std::make_shared<Recorder>();
    run(r, rec);
    ASSERT_EQ(rec->finished, 1);
    // The finished callback may come a little before the request reaches its finished state, so
    // the results are read only after that state or the end of the wait.
    spinUntil([&] { return r->isFinished(); });
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->responseString(), "arrived");
    // Seven is the length of "arrived": the count is for the answer that ended the redirect.
    EXPECT_EQ(r->totalBytesRead(), 7u);
    EXPECT_EQ(r->redirectCount(), 1);
    ASSERT_EQ(r->responseCookies().size(), 1u);
    EXPECT_EQ(r->responseCookies()[0]->name(), "kept");
    EXPECT_TRUE(r->responseHeader("Content-Type"));
}

TEST_F(RequestTest, BadURLFailsWithCodeFive) {
    auto rec = std::make_shared<Recorder>();
    // A null URL is accepted when the request is made, and the error appears only once it is run,
    // through the same failure path as other errors.
    auto r = ZRHTTPRequest::requestWithURL(nullptr);
    run(r, rec);
    EXPECT_EQ(errorCode(r), ZRUnableToCreateRequestErrorType);
}

// Unlike the 404 and 500 answers above, a 401 with a challenge and no credentials to meet it is a
// failure. The status code can still be read afterwards.
TEST_F(RequestTest, AuthenticationChallengeFailsWithCodeThree) {
    server.get("/private", [](const RecordedRequest&) {
        return Response::text("no", 401).header("WWW-Authenticate", "Basic realm=\"x\"");
    });
    server.start();
    auto rec = std::make_shared<Recorder>();
    auto r = run(ZRHTTPRequest::requestWithURL(url(server.url("/private"))), rec);
    EXPECT_EQ(rec->failed, 1);
    EXPECT_EQ(errorCode(r), ZRAuthenticationErrorType);
    EXPECT_EQ(r->responseStatusCode(), 401);
}

TEST_F(RequestTest, ActivityIndicatorStaysOnBetweenRequestsAndGoesOffAfterHalfASecond) {
    server.get("/x", [](const RecordedRequest&) { return Response::text("x"); });
    server.start();
    auto app = ui::Application::sharedApplication();
    auto rec = std::make_shared<Recorder>();
    run(ZRHTTPRequest::requestWithURL(url(server.url("/x"))), rec);
    auto rec2 = std::make_shared<Recorder>();
    auto second = ZRHTTPRequest::requestWithURL(url(server.url("/x")));
    second->setDelegate(rec2);
    second->startAsynchronous();
    bool gap = false;
    // The condition doubles as a probe: each time it is evaluated it also looks at the indicator,
    // so a moment seen with the indicator off between the two requests is remembered in gap.
    spinUntil([&] {
        if (!app->isNetworkActivityIndicatorVisible()) gap = true;
        return rec2->endings() > 0;
    });
    EXPECT_FALSE(gap);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    auto off = ns::Clock::realNow();
    ASSERT_TRUE(spinUntil([&] { return !app->isNetworkActivityIndicatorVisible(); }, 3));
    // The clock is read only after the second ending was noticed, so part of the half second may
    // already have passed. The lower bound of 0.3 leaves room for that.
    EXPECT_GT(ns::Clock::realNow() - off, 0.3);
    EXPECT_FALSE(ZRHTTPRequest::isNetworkInUse());
}

TEST_F(RequestTest, RandomCancelStormGivesEachRequestOneCallback) {
    server.get("/item", [](const RecordedRequest& q) {
        Response r = Response::text("item " + q.query);
        // The query grows by one character with each digit of n, and of three lengths in a row
        // just one is a multiple of 3. So only one of the groups 0 to 9, 10 to 99 and 100 to 199
        // is answered 20 ms late.
        if (q.query.size() % 3 == 0) r.delayBeforeHeaders = 20ms;
        return r;
    });
    server.setKeepAlive(1000, std::chrono::seconds(1));
    server.start();
    // A fixed seed repeats the same sequence of draws in each run; how the cancels fall against
    // the network still varies.
    std::mt19937 random(20261212);
    constexpr int kCount = 200;
    std::vector<ns::Ref<ZRHTTPRequest>> requests;
    std::vector<int> callbacks(kCount, 0);
    for (int i = 0; i < kCount; ++i) {
        auto r = ZRHTTPRequest::requestWithURL(url(server.url("/item?n=" + std::to_string(i))));
        r->setCompletionBlock([&callbacks, i] { ++callbacks[i]; });
        r->setFailedBlock([&callbacks, i] { ++callbacks[i]; });
        r->startAsynchronous();
        requests.push_back(r);
        if (random() % 3 == 0) spinFor(0.001 * (random() % 5));
        // Picks among all the requests made so far, so a cancel may hit one that is waiting,
        // running, already ended or already cancelled. None of these may add a callback or lose
        // one.
        if (random() % 2 == 0) requests[random() % requests.size()]->cancel();
    }
    // Waits until each request has been heard at least once. The short spin that follows lets
    // surplus callbacks arrive before the counts are compared with exactly one.
    ASSERT_TRUE(
        spinUntil([&] { return std::all_of(callbacks.begin(), callbacks.end(), [](int n) { return n > 0; }); }, 60));
    spinFor(0.3);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(callbacks[i], 1) << i;
        long code = errorCode(requests[i]);
        // The server answers all of them, so a request either succeeds or reports its
        // cancellation; any other code means that a cancel disturbed a request in some other way.
        EXPECT_TRUE(code == 0 || code == ZRRequestCancelledErrorType) << i << " " << code;
    }
}

TEST_F(RequestTest, TimeOutHoldsForSynchronousRunsAndBodiesGetHalfAsLongAgain) {
    fakes::RawServer silent([](fakes::RawConnection& c) {
        c.readRequestHead();
        c.hold();
    });
    silent.start();
    struct Case {
        bool synchronous;
        bool body;
        // A request with a body gets one and a half times its time-out: 0.4 × 1.5 = 0.6 seconds.
        // Without a body the 0.4 seconds hold as they are, here in a synchronous run.
        double atLeast;
    } cases[] = {{true, false, 0.4}, {false, true, 0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.synchronous ? "sync" : "async") + (c.body ? " body" : ""));
        auto rec = std::make_shared<Recorder>();
        auto r = ZRHTTPRequest::requestWithURL(url(silent.url("/")));
        r->setTimeOutSeconds(0.4);
        if (c.body) r->appendPostData(ns::Data::withString("payload"));
        r->setDelegate(rec);
        auto begun = ns::Clock::realNow();
        if (c.synchronous) {
            r->startSynchronous();
        } else {
            r->startAsynchronous();
            ASSERT_TRUE(spinUntil([&] { return rec->endings() > 0; }));
        }
        double took = ns::Clock::realNow() - begun;
        EXPECT_EQ(errorCode(r), ZRRequestTimedOutErrorType);
        EXPECT_EQ(rec->failed, 1);
        EXPECT_GE(took, c.atLeast);
        // Its own time-out ended it, not the default one. How long after its time-out the quarter-second
        // poll notices and the ending reaches this thread depends on the machine's load, so that is not
        // measured.
        EXPECT_LT(took, ZRHTTPRequest::defaultTimeOutSeconds());
    }
}

TEST_F(RequestTest, BackgroundTaskEndsWithTheRequestAndItsExpiryCancels) {
    server.get("/quick", [](const RecordedRequest&) { return Response::text("q"); });
    server.get("/slow", [](const RecordedRequest&) {
        Response r = Response::text("late");
        r.delayBeforeHeaders = std::chrono::milliseconds(800);
        return r;
    });
    server.start();
    auto app = ui::Application::sharedApplication();
    if (!app->isMultitaskingSupported()) GTEST_SKIP() << "no multitasking";
    auto rec = std::make_shared<Recorder>();
    auto quick = ZRHTTPRequest::requestWithURL(url(server.url("/quick")));
    quick->setShouldContinueWhenAppEntersBackground(true);
    run(quick, rec);
    // The count is polled because the task may be given back slightly after the callback. It must
    // be zero before the second part, which counts tasks again.
    ASSERT_TRUE(spinUntil([&] { return app->backgroundTaskCount() == 0; }, 3));

    auto rec2 = std::make_shared<Recorder>();
    auto slow = ZRHTTPRequest::requestWithURL(url(server.url("/slow")));
    slow->setShouldContinueWhenAppEntersBackground(true);
    slow->setDelegate(rec2);
    slow->startAsynchronous();
    // The expiry can cancel only a task that has been registered, so the test waits for it first.
    // The server's 0.8 second delay keeps the request running meanwhile.
    ASSERT_TRUE(spinUntil([&] { return app->backgroundTaskCount() == 1; }, 3));
    app->expireBackgroundTasksForTesting();
    ASSERT_TRUE(spinUntil([&] { return rec2->endings() > 0; }));
    EXPECT_EQ(errorCode(slow), ZRRequestCancelledErrorType);
    // Read without waiting, unlike after the quick request: by the time the cancellation is heard,
    // the expired task must already have been ended.
    EXPECT_EQ(app->backgroundTaskCount(), 0u);
}

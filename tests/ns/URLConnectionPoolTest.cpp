// URL loading's connections against the fakes: a bounded number of transfers to one host at once, the
// rest waiting (cancellable, and within their deadline), other hosts not held up, kept-alive connections
// reused, and a connection the server closed replaced without the caller noticing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "fakes/kit/Acceptor.h"
#include "fakes/kit/FakeServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/URLCache.h"
#include "platform/ns/URLConnection.h"
#include "platform/ns/URLConnectionPool.h"

using fakes::RecordedRequest;
using fakes::Response;
using namespace ns;

namespace {

constexpr int kLimit = URLConnection::kMaxConnectionsPerHost;

struct Outcome : URLConnectionDelegate {
    std::vector<std::string> events;
    std::string body;
    Ref<Error> error;
    void didReceiveResponse(URLConnection&, const Ref<URLResponse>&) override { events.push_back("response"); }
    void didReceiveData(URLConnection&, const Ref<Data>& d) override { body.append(d->view()); }
    void didFinishLoading(URLConnection&) override { events.push_back("finish"); }
    void didFailWithError(URLConnection&, const Ref<Error>& e) override {
        events.push_back("fail");
        error = e;
    }
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }
};

/// A server whose answers under /hold/ wait until the test opens the gate, counting how many wait at once.
struct HeldServer {
    fakes::FakeServer server;
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int inFlight = 0, mostInFlight = 0;

    HeldServer() {
        server.get("/hold/*", [this](const RecordedRequest& q) {
            std::unique_lock<std::mutex> lk(m);
            mostInFlight = std::max(mostInFlight, ++inFlight);
            cv.wait_for(lk, std::chrono::seconds(10), [&] { return open; });
            --inFlight;
            return Response::text("body of " + q.path);
        });
        // Idle connections outlive a slow scheduler (the thread checker, a loaded machine): a connection
        // the server dropped between two loads would read as a connection the pool failed to reuse.
        server.setKeepAlive(100, std::chrono::seconds(3));
        server.start();
    }
    ~HeldServer() { release(); }
    void release() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    std::set<std::string> pathsSeen() const {
        std::set<std::string> out;
        for (const auto& q : server.requests()) out.insert(q.path);
        return out;
    }
};

class URLConnectionPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        URLCache::setSharedURLCache(std::make_shared<URLCache>(cachesDirectory() + "/URLConnectionPoolTest"));
        URLCache::sharedURLCache()->removeAllCachedResponses();
    }
    static Ref<URLRequest> request(const std::string& address) {
        return URLRequest::requestWithURL(URL::withString(address),
                                          URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    }
    /// Starts loads of /hold/0, /hold/1, ... with one outcome each.
    static std::vector<Ref<URLConnection>> startHeld(HeldServer& held, int count,
                                                     std::vector<std::shared_ptr<Outcome>>& outcomes) {
        std::vector<Ref<URLConnection>> connections;
        for (int i = 0; i < count; ++i) {
            outcomes.push_back(std::make_shared<Outcome>());
            connections.push_back(URLConnection::connectionWithRequest(
                request(held.server.url("/hold/" + std::to_string(i))), outcomes.back()));
        }
        return connections;
    }
    static bool spinUntil(const std::function<bool()>& done, double seconds = 60) {
        return RunLoop::main()->runUntil(done, seconds);
    }
};

}  // namespace

TEST_F(URLConnectionPoolTest, LoadsBeyondTheLimitWaitAndACancelledOneNeverGoesOut) {
    HeldServer held;
    const int loads = kLimit + 3;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    auto connections = startHeld(held, loads, outcomes);
    ASSERT_TRUE(spinUntil([&] { return held.server.requestCount() == std::size_t(kLimit); }));
    // Long enough for every load to reach the server if nothing held it back.
    spinUntil([&] { return held.server.requestCount() > std::size_t(kLimit); }, 0.3);
    ASSERT_EQ(held.server.requestCount(), std::size_t(kLimit));

    int cancelled = 0;
    while (held.pathsSeen().count("/hold/" + std::to_string(cancelled))) ++cancelled;
    connections[std::size_t(cancelled)]->cancel();

    held.release();
    ASSERT_TRUE(spinUntil([&] {
        for (int i = 0; i < loads; ++i)
            if (i != cancelled && !outcomes[std::size_t(i)]->ended()) return false;
        return true;
    }));
    for (int i = 0; i < loads; ++i) {
        if (i == cancelled) continue;
        EXPECT_EQ(outcomes[std::size_t(i)]->events, (std::vector<std::string>{"response", "finish"})) << i;
        EXPECT_EQ(outcomes[std::size_t(i)]->body, "body of /hold/" + std::to_string(i));
    }
    EXPECT_TRUE(outcomes[std::size_t(cancelled)]->events.empty());
    EXPECT_EQ(held.pathsSeen().count("/hold/" + std::to_string(cancelled)), 0u) << "a cancelled waiting load went out";
    EXPECT_EQ(held.server.requestCount(), std::size_t(loads - 1));
    EXPECT_EQ(held.mostInFlight, kLimit);
    EXPECT_LE(held.server.connectionCount(), std::size_t(kLimit)) << "the waiting loads took the kept connections";
}

TEST_F(URLConnectionPoolTest, ABusyHostHoldsUpNoOtherAndAWaitingLoadKeepsItsDeadline) {
    HeldServer held;
    fakes::FakeServer other;
    other.get("/free", [](const RecordedRequest&) { return Response::text("free"); });
    other.start();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    auto connections = startHeld(held, kLimit, outcomes);
    ASSERT_TRUE(spinUntil([&] { return held.server.requestCount() == std::size_t(kLimit); }));

    Ref<URLResponse> response;
    Ref<Error> error;
    auto data = URLConnection::sendSynchronousRequest(request(other.url("/free")), &response, &error);
    ASSERT_TRUE(data) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(data->view(), "free");

    // One more to the busy host, with half a second in all: it fails in time without going out.
    data = URLConnection::sendSynchronousRequestWithLimits(request(held.server.url("/hold/late")), 1 << 20, 0.5,
                                                           &response, &error);
    EXPECT_EQ(data, nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLErrorTimedOut);
    EXPECT_EQ(held.pathsSeen().count("/hold/late"), 0u);

    held.release();
    ASSERT_TRUE(spinUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->ended(); }); }));
    for (const auto& o : outcomes) EXPECT_EQ(o->events.back(), "finish");
}

TEST_F(URLConnectionPoolTest, KeptAliveConnectionsServeLaterLoads) {
    fakes::FakeServer server;
    server.get("/p", [](const RecordedRequest&) { return Response::text("p"); });
    server.start();
    for (int i = 0; i < 3; ++i) {
        auto o = std::make_shared<Outcome>();
        auto c = URLConnection::connectionWithRequest(request(server.url("/p")), o);
        ASSERT_TRUE(spinUntil([&] { return o->ended(); }));
        EXPECT_EQ(o->body, "p");
        Ref<Error> error;
        auto data = URLConnection::sendSynchronousRequest(request(server.url("/p")), nullptr, &error);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->view(), "p");
    }
    EXPECT_EQ(server.requestCount(), 6u);
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(URLConnectionPoolTest, AConnectionTheServerClosedIsReplacedUnnoticed) {
    // Each connection answers its first request as kept alive; then the server either closes it at once,
    // or reads the next request and closes it unanswered.
    struct {
        const char* name;
        bool readsNextRequest;
    } cases[] = {
        {"closed while idle", false},
        {"closed on the next request", true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<fakes::Acceptor> acceptor;
        std::atomic<int> unanswered{0};
        acceptor = std::make_unique<fakes::Acceptor>(
            [&](int fd, int connection) {
                std::string head;
                while (head.find("\r\n\r\n") == std::string::npos)
                    if (!acceptor->receive(fd, head)) return;
                acceptor->sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nc" + std::to_string(connection));
                std::string next;
                if (c.readsNextRequest)
                    while (next.find("\r\n\r\n") == std::string::npos)
                        if (!acceptor->receive(fd, next)) return;
                if (c.readsNextRequest) ++unanswered;
            },
            fakes::Acceptor::Close::afterHandler);
        int port = acceptor->start(16, "closing server");
        std::string address = "http://127.0.0.1:" + std::to_string(port) + "/x";
        for (const char* expected : {"c1", "c2"}) {
            Ref<Error> error;
            auto data = URLConnection::sendSynchronousRequest(request(address), nullptr, &error);
            ASSERT_TRUE(data) << c.name << ": " << (error ? error->localizedDescription() : "");
            EXPECT_EQ(data->view(), expected) << c.name;
        }
        EXPECT_EQ(acceptor->accepted(), 2) << c.name;
        EXPECT_EQ(unanswered.load(), c.readsNextRequest ? 1 : 0) << c.name << ": the kept connection was not tried";
        acceptor->stop();
    }
}

// The turn of a waiting load can come between its cancellation and the waiter seeing it; the slot must
// then go on rather than the cancelled load going out.
TEST(URLConnectionPool, ATurnGrantedToAGivenUpWaiterGoesOn) {
    detail::URLConnectionPool pool(1);
    const double never = 1e300;
    auto first = pool.acquire(
        "http://h:1", [] { return false; }, never);
    ASSERT_TRUE(first);
    std::atomic<bool> givenUp{false}, waited{false};
    detail::URLConnectionPool::Lease second;
    std::thread waiter([&] {
        second = pool.acquire(
            "http://h:1", [&] { return givenUp.load(); }, never);
        waited = true;
    });
    // Most often the waiter is asleep in its queue by now; one that comes late finds itself given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    givenUp = true;
    first = {};  // no wake(): the turn reaches it before it looks
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(second) << "a given-up waiter took the slot";
    auto third = pool.acquire(
        "http://h:1", [] { return false; }, Clock::realNow() + 1);
    EXPECT_TRUE(third) << "the slot was lost";
}

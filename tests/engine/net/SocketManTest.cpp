// The socket manager and the resolver: kept connections, idle close on the engine's tick, table limits,
// names, and clean start and stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/VTick.h"
#include "engine/platform/net/CDnsCache.h"
#include "engine/platform/net/CDnsParse.h"
#include "tests/engine/net/NetFixture.h"
#include "tests/support/ThreadCensus.h"

using namespace zazengine;
using fakes::MapRelay;

namespace {

// Drives the socket thread and the resolver, largely over loopback, and checks the outcome by
// state, count and time. Since other threads do the work, eventually polls a condition and yields
// in between; it tests the condition before the deadline, so one that already holds passes even
// with no time left. Request tests wait for messages in the fixture's log, while tests that
// connect a bare socket follow it through its state callback. The resolver and its cache are
// shared singletons, so several tests destroy them before ending.
template <class Pred>
bool eventually(Pred pred, int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST_F(EngineNet, KeptConnectionIsReusedAndClosedAfterItsIdleTime) {
    // The engine's tick becomes this counter, which stands still until the test adds to it. It is
    // atomic because the socket thread may read it while the test changes it.
    std::atomic<uint32_t> tick{1000};
    VSetTickSource([&] { return tick.load(); });
    relay.fallback(MapRelay::staticBody("tile"));
    CHttpClient* client = makeClient(1);
    int param = 1;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/a"), &param), 1);
    ASSERT_EQ(finalMessage(1), 1003u);
    clearLog();
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/b"), &param), 1);
    ASSERT_EQ(finalMessage(1), 1003u);
    EXPECT_EQ(relay.requestCount(), 2u);
    EXPECT_EQ(relay.connectionCount(), 1) << "the second request reuses the kept connection";
    tagHttpConnection* rec = client->GetConnection(0);
    // The final message can arrive before the socket has settled into keep-alive. Waiting here
    // makes its idle time start at tick 1000, before the clock is moved.
    ASSERT_TRUE(eventually([&] { return rec->socket.GetState() == kSockKeepAlive && !rec->socket.IsClosePending(); }));

    // At 1000 + kKeepAliveIdleMs - 1 the socket must still be open; the later step of 1 reaches
    // the limit exactly and must close it. Two rounds are awaited each time, as one already under
    // way may have read the old tick.
    tick += CVSocketMan::kKeepAliveIdleMs - 1;
    ASSERT_TRUE(sockets.WaitRounds(2, 5000));
    EXPECT_EQ(rec->socket.GetState(), kSockKeepAlive);
    EXPECT_GE(rec->socket.GetSocket(), 0);
    tick += 1;
    ASSERT_TRUE(sockets.WaitRounds(2, 5000));
    EXPECT_EQ(rec->socket.GetState(), kSockIdle);
    EXPECT_LT(rec->socket.GetSocket(), 0);

    clearLog();
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/c"), &param), 1);
    ASSERT_EQ(finalMessage(1), 1003u);
    EXPECT_EQ(relay.connectionCount(), 2);
    VSetTickSource({});
}

TEST_F(EngineNet, KeptConnectionClosedByThePeerIsDropped) {
    relay.fallback([](const fakes::RelayRequest&) {
        fakes::RelayAnswer a = fakes::RelayAnswer::text("bye");
        a.closeAfter = true;
        return a;
    });
    CHttpClient* client = makeClient(1);
    int param = 1;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/a"), &param), 1);
    ASSERT_EQ(finalMessage(1), 1003u);
    tagHttpConnection* rec = client->GetConnection(0);
    EXPECT_TRUE(eventually([&] { return rec->socket.GetState() == kSockIdle && rec->socket.GetSocket() < 0; }));
    clearLog();
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/b"), &param), 1);
    EXPECT_EQ(finalMessage(1), 1003u);
}

TEST_F(EngineNet, NamesResolveThroughTheResolverAndCache) {
    relay.fallback(MapRelay::staticBody("named"));
    CHttpClient* client = makeClient(0);
    client->SetRelay("localhost", relayPort);
    int param = 1;
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/a"), &param), 1);
    ASSERT_EQ(finalMessage(0), 1003u);
    EXPECT_EQ(body(0), "named");
    unsigned address = 0, port = 0;
    ASSERT_EQ(CDnsCache::GetInstance()->Lookup("localhost", &address, &port), 1);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
}

TEST_F(EngineNet, SocketTableRefusesSocketsBeyondItsMaximum) {
    // This manager's thread is not started; only the table is tested. With a limit of 2, a and b
    // fill it, c is refused, and removing a frees the place that c then takes.
    CVSocketMan small;
    ASSERT_EQ(small.SetMaxSocketNum(2), 1);
    CVSocket a, b, c;
    EXPECT_EQ(small.AddSocket(&a), 1);
    EXPECT_EQ(small.AddSocket(&b), 1);
    EXPECT_EQ(small.AddSocket(&c), 0);
    EXPECT_EQ(small.RemoveSocket(&a), 1);
    EXPECT_EQ(small.AddSocket(&c), 1);
    EXPECT_EQ(small.RemoveSocket(&a), 0) << "already gone";
}

TEST(EngineSockets, StartAndStopCyclesLeaveNoThread) {
    // Taken before the relay starts, so the relay's own threads must be gone too; hence it is
    // stopped before the final check.
    td::test::ThreadCensus census;
    fakes::MapRelay relay;
    relay.fallback(MapRelay::staticBody("x"));
    int port = relay.start();
    for (int i = 0; i < 100; ++i) {
        CVSocketMan man;
        ASSERT_EQ(man.SetMaxSocketNum(30), 1);
        ASSERT_EQ(man.StartThread(), 1);
        CVSocket socket;
        ASSERT_EQ(man.AddSocket(&socket), 1);
        std::atomic<int> last{-1};
        socket.Create(&man, &last,
                      [](void* ctx, CVSocket*, int state) { static_cast<std::atomic<int>*>(ctx)->store(state); });
        socket.Connect("localhost", port);  // through the resolver
        ASSERT_TRUE(eventually([&] { return last.load() == kSockConnected || last.load() == kSockConnectFailed; }));
        EXPECT_EQ(last.load(), kSockConnected);
        // The callback holds the bare address of last, so the socket is removed and the manager
        // shut down before last leaves scope.
        ASSERT_EQ(man.RemoveSocket(&socket), 1);
        man.UnInit();
    }
    relay.stop();
    EXPECT_EQ(census.addedOnceSettled(), 0);
}

TEST(EngineSockets, ResolverQueuesAPendingHostOnce) {
    CDnsParse* dns = CDnsParse::GetInstance();
    ASSERT_NE(dns, nullptr);
    tag_DomainParam p{};
    std::strcpy(p.host, "localhost");
    p.port = int(htons(80));
    dns->AddRequest(p);
    dns->AddRequest(p);
    // At most one, not exactly one: the resolver may already have finished the first request by
    // now.
    EXPECT_LE(dns->GetPendingCount(), 1);
    ASSERT_TRUE(eventually([&] { return dns->GetPendingCount() == 0; }));
    unsigned address = 0, port = 0;
    // Asked once without polling, so this relies on the result being in the cache before the
    // pending count falls to 0.
    EXPECT_EQ(CDnsCache::GetInstance()->Lookup("localhost", &address, &port), 1);
    EXPECT_EQ(port, unsigned(htons(80)));
    CDnsParse::DestroyInstance();
    CDnsCache::ReleaseInstance();
}

// A name that fails at once (no network) is looked up at most once per 100 ms while its socket waits, and
// the socket thread goes round about as often: neither spins.
TEST(EngineSockets, LookupsOfAFailingNameArePaced) {
    using Clock = std::chrono::steady_clock;
    std::mutex m;
    std::vector<Clock::time_point> lookups;
    CDnsParse::SetLookup([&](const char*, unsigned*) {
        std::lock_guard<std::mutex> lock(m);
        lookups.push_back(Clock::now());
        return false;
    });
    CVSocketMan man;
    ASSERT_EQ(man.SetMaxSocketNum(30), 1);
    ASSERT_EQ(man.StartThread(), 1);
    CVSocket socket;
    ASSERT_EQ(man.AddSocket(&socket), 1);
    socket.SetTimeout(1200);
    std::atomic<int> last{-1};
    socket.Create(&man, &last,
                  [](void* ctx, CVSocket*, int state) { static_cast<std::atomic<int>*>(ctx)->store(state); });
    ASSERT_TRUE(man.WaitRounds(1, 5000));
    const uint64_t roundsBefore = man.GetRoundCount();
    const Clock::time_point started = Clock::now();
    socket.Connect("nowhere.test", 80);
    EXPECT_TRUE(eventually([&] { return last.load() == kSockConnectFailed; }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    const uint64_t rounds = man.GetRoundCount() - roundsBefore;
    ASSERT_EQ(man.RemoveSocket(&socket), 1);
    man.UnInit();
    // The lookup function refers to the local mutex and list, so the resolver is destroyed before
    // the function is replaced and the locals go.
    CDnsParse::DestroyInstance();
    CDnsParse::SetLookup({});
    CDnsCache::ReleaseInstance();

    std::lock_guard<std::mutex> lock(m);
    ASSERT_GE(lookups.size(), 2u) << "the name is asked for again while the socket waits";
    // One lookup at the start plus one per full 100 ms: 600 ms elapsed would allow 600 / 100 + 1 =
    // 7.
    EXPECT_LE(int64_t(lookups.size()), elapsed / 100 + 1);
    // The engine paces by its own tick count, in whole milliseconds: measured here, a gap may come out a
    // fraction of a millisecond short.
    for (size_t i = 1; i < lookups.size(); ++i)
        EXPECT_GE(lookups[i] - lookups[i - 1], std::chrono::milliseconds(99)) << i;
    // Twice the paced rate plus 10 leaves room for other wake-ups: 600 ms would allow 2 * 6 + 10 =
    // 22 rounds.
    EXPECT_LE(int64_t(rounds), 2 * (elapsed / 100) + 10) << "socket rounds in " << elapsed << " ms";
}

TEST(EngineSockets, CacheOverwritesAndForgets) {
    CDnsCache* cache = CDnsCache::GetInstance();
    unsigned a = 0, p = 0;
    EXPECT_EQ(cache->Lookup("host.test", &a, &p), 0);
    cache->Store("host.test", 1, 2);
    cache->Store("host.test", 3, 4);
    cache->Store("other.test", 5, 6);
    ASSERT_EQ(cache->Lookup("host.test", &a, &p), 1);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(p, 4u);
    ASSERT_EQ(cache->Lookup("other.test", &a, &p), 1);
    EXPECT_EQ(a, 5u);
    CDnsCache::ReleaseInstance();
}

TEST_F(EngineNet, ConnectThatNeverCompletesFailsAfterHalfTheTimeOut) {
    // A listener whose accept queue is full: the kernel drops further handshakes, so connects hang.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Binding with port 0 let the kernel pick one; getsockname writes it back into a, for the
    // fillers and the client.
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so a connect that cannot complete does not stall the test. Nothing accepts
        // these and they stay open to the end, which keeps the queue full.
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    CHttpClient* client = makeClient(0, kCapacity, 600);
    client->SetRelay("127.0.0.1", ntohs(a.sin_port));
    int param = 1;
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(client->RequestGet(CVString("http://map.example/x"), &param), 1);
    EXPECT_EQ(finalMessage(0), 1004u);
    auto elapsed = std::chrono::steady_clock::now() - started;
    // The bounds fit three tries of half the 600 ms time-out: 3 * 300 = 900 lies above 840, with
    // 20 ms of slack per try, while three full time-outs would take 1800 and fail.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * 280));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3 * 600));
    client->UnInit();
    for (int f : fillers) ::close(f);
    ::close(listener);
}

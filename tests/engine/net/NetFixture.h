// An engine with its message service, client registry and a running socket manager, pointed at a fake map
// relay on loopback. The test thread plays the main thread: it dispatches the data ring into a log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/CVMap.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/net/CHttpClient.h"
#include "engine/platform/net/CVSocketMan.h"
#include "fakes/maprelay/MapRelay.h"

// Runs the engine's network code against a local relay and lets a test wait for what the engine
// reports. SetUp wires the managers together and starts the socket thread; clients from makeClient
// receive into buffers the fixture owns. The notification hook only counts and wakes, while the
// handlers append to the shared log when messages are dispatched, which waitFor and log do on the
// test's thread. One mutex guards both log and counter.
struct EngineMsg {
    int ring;
    uint32_t msg;
    uint32_t wParam;
    int32_t lParam;
};

class EngineNet : public ::testing::Test {
  protected:
    static constexpr int kCapacity = 256000;

    void SetUp() override {
        ASSERT_EQ(man.Init(nullptr), 1);
        ASSERT_EQ(man.m_pCMMap->Load(), 1);
        man.m_pMsgMan = &msgMan;
        man.m_pHttpClients = &clients;
        man.m_pSocketMan = &sockets;
        zazengine::VSetGlobalMan(&man);
        zazengine::PlatformHooks hooks;
        hooks.postNotification = [](const std::string&, const ns::Ref<ns::Dictionary>&) {
            std::lock_guard<std::mutex> lock(s_mutex);
            ++s_posted;
            s_changed.notify_all();
        };
        zazengine::VSetPlatformHooks(hooks);
        msgMan.InstallHandlersForTesting(&EngineNet::onData, &EngineNet::onUi);
        ASSERT_EQ(sockets.SetMaxSocketNum(30), 1);
        ASSERT_EQ(sockets.StartThread(), 1);
        relayPort = relay.start();
    }

    void TearDown() override {
        // Clients go first, while the socket manager they were initialised with is still up; their
        // buffers are members and outlive them.
        for (auto& c : owned) c->UnInit();
        owned.clear();
        sockets.UnInit();
        relay.stop();
        zazengine::VSetPlatformHooks({});
        zazengine::VSetGlobalMan(nullptr);
        // The log is static and gtest builds a new fixture for each test, so leftovers would show
        // up in the next one. The counter may keep its value: waitFor only looks for a change.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_log.clear();
    }

    /// A client set up as its owner would: relay (the fake's), id, buffer, time-out, gzip.
    zazengine::CHttpClient* makeClient(int id, int capacity = kCapacity, int timeoutMs = 2000, bool gzip = false) {
        auto c = std::make_unique<zazengine::CHttpClient>();
        c->SetRelay("127.0.0.1", relayPort);
        // EXPECT, not ASSERT: gtest's fatal checks return without a value, which a function
        // returning a pointer does not allow.
        EXPECT_EQ(c->Init(&sockets), 1);
        EXPECT_EQ(c->SetClientId(id), 1);
        // The client is handed raw pointers to the bytes and the length. A unique_ptr for each
        // keeps those addresses fixed when later clients make the outer vectors grow.
        buffers.push_back(std::make_unique<std::vector<unsigned char>>(size_t(capacity)));
        received.push_back(std::make_unique<int>(0));
        c->SetRecvBuffer(buffers.back()->data(), received.back().get(), capacity);
        c->SetTimeout(timeoutMs);
        c->SetUseGzip(gzip ? 1 : 0);
        owned.push_back(std::move(c));
        return owned.back().get();
    }
    // The index is the order of creation, not the client id: after a lone makeClient(1) the answer
    // is body(0).
    std::string body(size_t client) const {
        return std::string(reinterpret_cast<const char*>(buffers[client]->data()), size_t(*received[client]));
    }

    static bool isFinal(uint32_t m) { return (m >= 1003 && m <= 1008) || m == 1120; }

    /// Dispatches messages until pred holds for the log or the time passes.
    bool waitFor(const std::function<bool(const std::vector<EngineMsg>&)>& pred, int timeoutMs = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int seen;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            seen = s_posted;
        }
        for (;;) {
            // Notifications counted before this dispatch are handled by it; later ones end the wait below.
            while (msgMan.DispatchMessage()) {
            }
            // Locked only after dispatching, because the handlers take the same non-recursive
            // mutex. pred runs with it held, so it must not call log, count or clearLog.
            std::unique_lock<std::mutex> lock(s_mutex);
            if (pred(s_log)) return true;
            // Tested after pred, so a wait that runs out still gets one more dispatch and check
            // before the result is false.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            s_changed.wait_until(lock, deadline, [&] { return s_posted != seen; });
            seen = s_posted;
        }
    }

    /// The first request-ending message of the client (0 when none came in time); with `param`, only one
    /// carrying that request parameter (a replaced request may have ended just before).
    uint32_t finalMessage(int clientId, int timeoutMs = 10000, std::optional<int32_t> param = std::nullopt) {
        uint32_t found = 0;
        // The search starts at the oldest entry, so an earlier request's ending is found again
        // unless the test clears the log or passes param.
        waitFor(
            [&](const std::vector<EngineMsg>& log) {
                for (auto& m : log)
                    if (m.ring == 1 && int(m.wParam) == clientId && isFinal(m.msg) &&
                        (!param || int32_t(m.lParam) == *param))
                        return found = m.msg, true;
                return false;
            },
            timeoutMs);
        return found;
    }

    std::vector<EngineMsg> log() {
        while (msgMan.DispatchMessage()) {
        }
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_log;
    }
    int count(uint32_t msg) {
        int n = 0;
        for (auto& m : log()) n += m.msg == msg;
        return n;
    }
    void clearLog() {
        // Drains the queue first, so messages already posted do not turn up after the log is
        // emptied. log() has released the mutex by the time the next line takes it.
        log();
        std::lock_guard<std::mutex> lock(s_mutex);
        s_log.clear();
    }

    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_log.push_back({1, msg, w, l});
        return 1;
    }
    static int onUi(void*, uint32_t msg, uint32_t w, int32_t l) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_log.push_back({2, msg, w, l});
        return 1;
    }

    zazengine::CVMainGlobalMan man;
    zazengine::CVMsgMan msgMan;
    zazengine::CVMapWordToPtr clients{10};
    zazengine::CVSocketMan sockets;
    fakes::MapRelay relay;
    int relayPort = 0;
    std::vector<std::unique_ptr<zazengine::CHttpClient>> owned;
    std::vector<std::unique_ptr<std::vector<unsigned char>>> buffers;
    std::vector<std::unique_ptr<int>> received;

    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline int s_posted = 0;
    static inline std::vector<EngineMsg> s_log;
};

inline std::string generated(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = fakes::generatedByte(i);
    return s;
}

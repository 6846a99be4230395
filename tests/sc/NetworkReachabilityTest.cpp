// Reachability flags under the network switch, and change callbacks on a run loop.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/ns/RunLoop.h"
#include "platform/sc/NetworkReachability.h"

using namespace sc;

namespace {

// The text must be dotted IPv4, since the family is fixed to AF_INET; the port and the other
// fields stay zero from the value initialisation.
sockaddr_in address(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

uint32_t flagsOf(const ns::Ref<NetworkReachability>& r) {
    // Starts with all bits set, so a getFlags that returned true without writing anything could
    // not pass for 0, the value expected offline.
    uint32_t f = 0xFFFFFFFF;
    EXPECT_TRUE(r->getFlags(&f));
    return f;
}

class SwitchTest : public ::testing::Test {
  protected:
    // The mode set by setNetworkMode outlives a test, so it is put back here, which also runs
    // after a failed assertion.
    void TearDown() override { setNetworkMode(NetworkMode::Machine); }
};

}  // namespace

TEST_F(SwitchTest, FlagsForEachTargetAndMode) {
    // The targets are made once, before any mode is set, so their flags have to follow the switch
    // at each query and cannot be fixed at creation.
    auto internet = NetworkReachability::withAddress(address("0.0.0.0"));
    auto linkLocal = NetworkReachability::withAddress(address("169.254.0.0"));
    auto loopback = NetworkReachability::withAddress(address("127.0.0.1"));
    auto host = NetworkReachability::withName("tenant.example.com");
    auto localhost = NetworkReachability::withName("localhost");
    const uint32_t local = kReachable | kIsLocalAddress | kIsDirect;
    struct {
        NetworkMode mode;
        uint32_t internet, linkLocal, loopback, host, localhost;
    } cases[] = {
        {NetworkMode::Offline, 0, 0, 0, 0, 0},
        {NetworkMode::WiFi, kReachable, kReachable | kIsDirect, local, kReachable, local},
        {NetworkMode::Cellular, kReachable | kIsWWAN, 0, local, kReachable | kIsWWAN, local},
    };
    // In the Cellular row, for example, the zero address gives kReachable | kIsWWAN and the
    // link-local one 0, while loopback and localhost keep their Wi-Fi flags.
    for (const auto& c : cases) {
        setNetworkMode(c.mode);
        EXPECT_EQ(flagsOf(internet), c.internet) << int(c.mode);
        EXPECT_EQ(flagsOf(linkLocal), c.linkLocal) << int(c.mode);
        EXPECT_EQ(flagsOf(loopback), c.loopback) << int(c.mode);
        EXPECT_EQ(flagsOf(host), c.host) << int(c.mode);
        EXPECT_EQ(flagsOf(localhost), c.localhost) << int(c.mode);
    }
    // The machine's own interfaces: loopback is always there.
    setNetworkMode(NetworkMode::Machine);
    EXPECT_EQ(flagsOf(loopback), local);
    // Whether the machine has a route out is unknown, so kReachable is masked off and only the
    // other bits must be clear.
    EXPECT_EQ(flagsOf(internet) & ~kReachable, 0u);
}

TEST_F(SwitchTest, BadTargets) {
    EXPECT_EQ(NetworkReachability::withName(""), nullptr);
    sockaddr_in v6{};
    v6.sin_family = AF_INET6;
    EXPECT_EQ(NetworkReachability::withAddress(v6), nullptr);
    // A valid target, so the two refusals below come from the null arguments alone.
    auto r = NetworkReachability::withName("h");
    EXPECT_FALSE(r->getFlags(nullptr));
    EXPECT_FALSE(r->scheduleWithRunLoop(nullptr, ns::kDefaultRunLoopMode));
}

TEST_F(SwitchTest, ChangesArriveOnTheScheduledRunLoop) {
    setNetworkMode(NetworkMode::WiFi);
    auto r = NetworkReachability::withAddress(address("0.0.0.0"));
    std::vector<uint32_t> seen;
    r->setCallback([&](uint32_t f) { seen.push_back(f); });
    auto loop = ns::RunLoop::main();
    ASSERT_TRUE(r->scheduleWithRunLoop(loop, ns::kDefaultRunLoopMode));
    EXPECT_FALSE(r->scheduleWithRunLoop(loop, ns::kDefaultRunLoopMode));  // one loop at a time

    setNetworkMode(NetworkMode::Cellular);
    EXPECT_TRUE(seen.empty());  // not before the loop runs
    ASSERT_TRUE(loop->runUntil([&] { return seen.size() == 1; }, 5));
    EXPECT_EQ(seen[0], kReachable | kIsWWAN);

    setNetworkMode(NetworkMode::Cellular);  // no change: no call
    // Had the repeated Cellular been reported, seen[1] would hold kReachable | kIsWWAN instead of
    // 0.
    setNetworkMode(NetworkMode::Offline);
    ASSERT_TRUE(loop->runUntil([&] { return seen.size() == 2; }, 5));
    EXPECT_EQ(seen[1], 0u);
    // The condition never holds, so the loop runs its full 0.05 seconds and a surplus call has
    // time to show up.
    loop->runUntil([] { return false; }, 0.05);
    EXPECT_EQ(seen.size(), 2u);

    ASSERT_TRUE(r->unscheduleFromRunLoop(loop, ns::kDefaultRunLoopMode));
    // Offline to WiFi is a real change, so an object still scheduled would report it.
    setNetworkMode(NetworkMode::WiFi);
    loop->runUntil([] { return false; }, 0.05);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SwitchTest, ObjectGoneBeforeItsCallbackRuns) {
    setNetworkMode(NetworkMode::WiFi);
    int calls = 0;
    {
        auto r = NetworkReachability::withName("h");
        r->setCallback([&](uint32_t) { ++calls; });
        r->scheduleWithRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
        // The change happens while r is scheduled, but the loop has not run yet, so r is released
        // with the delivery still pending.
        setNetworkMode(NetworkMode::Offline);
    }
    ns::RunLoop::main()->runUntil([] { return false; }, 0.05);
    EXPECT_EQ(calls, 0);
}

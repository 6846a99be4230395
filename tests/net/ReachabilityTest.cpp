// Reachability: status from flags, status under the network switch, the change notification.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "net/Reachability.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"

using namespace sc;

namespace {

// Checks how connection flags become a status, what is reported while the network mode is forced,
// how keys and equality behave, and when change notifications are posted. The flag table is handed
// straight to the objects, so it needs no mode. The status and notifier tests force a mode first
// and then read the status or count posts. Notifications arrive through the main run loop, so
// nothing is seen until the test spins it. The mode outlives a test, which is why the fixture puts
// it back to the machine's own afterwards, also when an assertion ended the test early.
class ReachabilityTest : public ::testing::Test {
  protected:
    void TearDown() override { setNetworkMode(NetworkMode::Machine); }
};

}  // namespace

// The same flags go to two objects because their rules differ: the host object weighs the
// connection flags, the local Wi-Fi one wants kReachable together with kIsDirect. With kReachable
// alone the host says Wi-Fi and the local object says not reachable.
TEST_F(ReachabilityTest, StatusForFlags) {
    auto host = Reachability::reachabilityWithHostName("tenant.example.com");
    auto wifi = Reachability::reachabilityForLocalWiFi();
    // The host rules are not additive, so change them with the whole table in view.
    // kConnectionOnTraffic on its own makes a reachable host unreachable, yet together with
    // kConnectionRequired or kTransientConnection it gives Wi-Fi. kIsWWAN wins over a required
    // connection and a required intervention, but not over a missing kReachable.
    struct {
        uint32_t flags;
        NetworkStatus host, localWiFi;
    } cases[] = {
        {0, NotReachable, NotReachable},
        {kIsWWAN | kTransientConnection, NotReachable, NotReachable},
        {kReachable, ReachableViaWiFi, NotReachable},
        {kReachable | kIsDirect, ReachableViaWiFi, ReachableViaWiFi},
        {kReachable | kIsWWAN, ReachableViaWWAN, NotReachable},
        {kReachable | kIsWWAN | kTransientConnection | kConnectionRequired | kInterventionRequired, ReachableViaWWAN,
         NotReachable},
        {kReachable | kTransientConnection | kConnectionRequired, NotReachable, NotReachable},
        {kReachable | kTransientConnection | kConnectionRequired | kIsDirect | kIsLocalAddress, NotReachable,
         ReachableViaWiFi},
        {kReachable | kTransientConnection, ReachableViaWiFi, NotReachable},
        {kReachable | kTransientConnection | kConnectionOnTraffic, ReachableViaWiFi, NotReachable},
        {kReachable | kConnectionRequired | kConnectionOnTraffic, ReachableViaWiFi, NotReachable},
        {kReachable | kConnectionOnTraffic, NotReachable, NotReachable},
        {kReachable | kInterventionRequired, NotReachable, NotReachable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host->networkStatusForFlags(c.flags), c.host) << std::hex << c.flags;
        EXPECT_EQ(wifi->networkStatusForFlags(c.flags), c.localWiFi) << std::hex << c.flags;
    }
}

// The three objects are made once, before any mode is set, and reused for each row: the status has
// to be worked out at the call, not kept from creation.
TEST_F(ReachabilityTest, StatusUnderTheSwitch) {
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    auto host = Reachability::reachabilityWithHostName("tenant.example.com");
    struct {
        NetworkMode mode;
        NetworkStatus internet, wifi, host;
    } cases[] = {
        {NetworkMode::Offline, NotReachable, NotReachable, NotReachable},
        {NetworkMode::WiFi, ReachableViaWiFi, ReachableViaWiFi, ReachableViaWiFi},
        {NetworkMode::Cellular, ReachableViaWWAN, NotReachable, ReachableViaWWAN},
    };
    for (const auto& c : cases) {
        setNetworkMode(c.mode);
        EXPECT_EQ(internet->currentReachabilityStatus(), c.internet);
        EXPECT_EQ(wifi->currentReachabilityStatus(), c.wifi);
        EXPECT_EQ(host->currentReachabilityStatus(), c.host);
        EXPECT_EQ(host->isReachable(), c.host != NotReachable);
        EXPECT_EQ(host->isReachableViaWWAN(), c.host == ReachableViaWWAN);
        EXPECT_EQ(host->isReachableViaWiFi(), c.host == ReachableViaWiFi);
        // A forced mode raises none of the connection questions, not even Offline, where the host
        // is simply not reachable.
        EXPECT_FALSE(host->isConnectionRequired());
        EXPECT_FALSE(host->isConnectionOnDemand());
        EXPECT_FALSE(host->isInterventionRequired());
    }
}

TEST_F(ReachabilityTest, KeysAndEquality) {
    EXPECT_EQ(Reachability::reachabilityForInternetConnection()->key(), "InternetConnection");
    EXPECT_EQ(Reachability::reachabilityForLocalWiFi()->key(), "LocalWiFiConnection");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.168.1.20", &a.sin_addr);
    EXPECT_EQ(Reachability::reachabilityWithAddress(a)->key(), "192.168.1.20");
    EXPECT_TRUE(ns::isEqual(Reachability::reachabilityWithHostName("h.example"),
                            Reachability::reachabilityWithHostName("h.example")));
    EXPECT_FALSE(ns::isEqual(Reachability::reachabilityWithHostName("h.example"),
                             Reachability::reachabilityWithHostName("g.example")));
    // An empty host name gives a null object, so a caller with a name from outside must check
    // before using it.
    EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);

    // Only the object made for the local Wi-Fi uses the direct-link rule, not one that takes its key.
    auto other = Reachability::reachabilityWithHostName("h.example");
    other->setKey("LocalWiFiConnection");
    // The real local Wi-Fi object answers NotReachable for this flag alone, so Wi-Fi here shows
    // that the changed key did not change the rule.
    EXPECT_EQ(other->networkStatusForFlags(kReachable), ReachableViaWiFi);
}

TEST_F(ReachabilityTest, NotifierPostsFromItsRunLoop) {
    // The starting mode is set before the notifier starts, so that going to Cellular is a real
    // change.
    setNetworkMode(NetworkMode::WiFi);
    auto r = Reachability::reachabilityForInternetConnection();
    std::vector<NetworkStatus> statuses;
    auto observer = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(kReachabilityChangedNotification), nullptr, [&](const ns::Ref<ns::Notification>& n) {
            auto* sender = ns::as<Reachability>(n->object());
            // A failed ASSERT in here leaves the lambda, not the test; the status is then not
            // recorded and the wait below runs out.
            ASSERT_EQ(sender, r.get());
            statuses.push_back(sender->currentReachabilityStatus());
        });
    ASSERT_TRUE(r->startNotifier());
    setNetworkMode(NetworkMode::Cellular);
    // Each change is waited for before the next is made. The observer reads the status at
    // delivery, so two switches in a row could both be recorded as NotReachable.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return statuses.size() == 1; }, 5));
    setNetworkMode(NetworkMode::Offline);
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return statuses.size() == 2; }, 5));
    EXPECT_EQ(statuses, (std::vector<NetworkStatus>{ReachableViaWWAN, NotReachable}));

    r->stopNotifier();
    setNetworkMode(NetworkMode::WiFi);
    ns::RunLoop::main()->runUntil([] { return false; }, 0.05);
    EXPECT_EQ(statuses.size(), 2u);
    // The observer holds references to locals of this test, so it has to be removed before they
    // go.
    ns::NotificationCenter::defaultCenter()->removeObserver(observer);
}

// The notifier's life: a second start leaves one notification per change, a stopped notifier starts
// again, and an object let go of posts nothing more.
TEST_F(ReachabilityTest, NotifierStartedAgainStoppedAndLetGo) {
    setNetworkMode(NetworkMode::WiFi);
    auto r = Reachability::reachabilityForInternetConnection();
    int posts = 0;
    auto observer = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(kReachabilityChangedNotification), nullptr, [&](const ns::Ref<ns::Notification>&) { ++posts; });
    // Waits for the expected count, then spins a tenth of a second more so that a surplus post is
    // counted too. Where no new post is expected the first wait ends at once, and the second one
    // does the checking.
    auto change = [&](NetworkMode mode, int expected) {
        setNetworkMode(mode);
        ns::RunLoop::main()->runUntil([&] { return posts >= expected; }, 5);
        ns::RunLoop::main()->runUntil([] { return false; }, 0.1);  // no second one
        EXPECT_EQ(posts, expected);
    };
    ASSERT_TRUE(r->startNotifier());
    r->startNotifier();
    change(NetworkMode::Cellular, 1);
    r->stopNotifier();
    change(NetworkMode::WiFi, 1);
    ASSERT_TRUE(r->startNotifier());
    change(NetworkMode::Offline, 2);
    // Drops the test's reference while the notifier is still running, without stopNotifier, so the
    // object's end has to stop it.
    r.reset();
    change(NetworkMode::WiFi, 2);
    ns::NotificationCenter::defaultCenter()->removeObserver(observer);
}

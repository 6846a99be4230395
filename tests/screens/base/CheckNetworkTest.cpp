// The network guard: reachable over Wi-Fi or cellular without a word, unreachable with the toast unless
// the app state says the user has been told; an empty reachability host reads as unreachable. The local
// Wi-Fi check and the request made only while the internet connection is up, both without a toast.
#include <filesystem>

#include "screens/base/CheckNetwork.h"
#include "core/AppConfiguration.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/sc/NetworkReachability.h"
#include "tests/screens/base/BaseFixture.h"

namespace basetest {
namespace {

class NetworkCheck : public BaseTest {
  protected:
    void SetUp() override {
        BaseTest::SetUp();
        useReachabilityHost("reach.example.test");
    }
    void TearDown() override {
        sc::setNetworkMode(sc::NetworkMode::Machine);
        setConfigurationPath(std::nullopt);
        AppConfiguration::resetForTesting();
        BaseTest::TearDown();
    }
    /// The "Configuration" with this "Reachability Host".
    void useReachabilityHost(const std::string& host) {
        auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string bundle = ns::homeDirectory() + "/Bundle-" + test->test_suite_name() + "." + test->name();
        std::filesystem::create_directories(bundle);
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(host), "Reachability Host");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle + "/Configuration.plist", true));
        setConfigurationPath(bundle + "/Configuration.plist");
        AppConfiguration::resetForTesting();
    }
    bool toastShown() const {
        const auto& alerts = ZTAlertCenter::defaultCenter()->alerts();
        return !alerts.empty() && alerts.front().text == kNoNetworkToast;
    }
};

TEST_F(NetworkCheck, TheGuardTellsTheUserUnlessTheStateSaysNotTo) {
    struct Case {
        sc::NetworkMode mode;
        bool checked;
        bool reachable;
        bool toast;
    } cases[] = {
        {sc::NetworkMode::WiFi, false, true, false},
        {sc::NetworkMode::Cellular, false, true, false},
        {sc::NetworkMode::Offline, false, false, true},
        {sc::NetworkMode::Offline, true, false, false},
    };
    for (const auto& c : cases) {
        ZTAlertCenter::resetForTesting();
        sc::setNetworkMode(c.mode);
        MySingleton::getInstance().ifHasCheckNet = c.checked;
        EXPECT_EQ(CheckNetwork::isExistenceNetwork(), c.reachable);
        EXPECT_EQ(toastShown(), c.toast);
    }
}

TEST_F(NetworkCheck, WithoutAHostTheNetworkIsUnreachable) {
    useReachabilityHost("");
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    EXPECT_FALSE(CheckNetwork::isExistenceNetwork());
    EXPECT_TRUE(toastShown());
}

TEST_F(NetworkCheck, WiFiAndTheSimpleRequestFollowTheirOwnReachabilityWithoutAWord) {
    struct Case {
        sc::NetworkMode mode;
        bool wifi;     // the local Wi-Fi is up
        bool request;  // the internet connection is up: a request is made
    } cases[] = {
        {sc::NetworkMode::WiFi, true, true},
        {sc::NetworkMode::Cellular, false, true},
        {sc::NetworkMode::Offline, false, false},
    };
    const std::string address = "http://127.0.0.1:9/news/list?page=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ZTAlertCenter::resetForTesting();
        sc::setNetworkMode(c.mode);
        EXPECT_EQ(CheckNetwork::IsEnableWIFI(), c.wifi);
        auto request = CheckNetwork::simpleRequest(address);
        ASSERT_EQ(request != nullptr, c.request);
        if (request) {
            ASSERT_TRUE(request->url());
            EXPECT_EQ(request->url()->absoluteString(), address);
            EXPECT_EQ(request->timeOutSeconds(), 30);
            // Made, not sent: the caller starts it.
            EXPECT_FALSE(request->inProgress());
            EXPECT_FALSE(request->isExecuting());
            EXPECT_FALSE(request->isFinished());
        }
        EXPECT_TRUE(ZTAlertCenter::defaultCenter()->alerts().empty());
    }
}

TEST_F(NetworkCheck, AnAddressThatIsNoURLStillGivesARequestThatFailsWhenStarted) {
    sc::setNetworkMode(sc::NetworkMode::WiFi);
    auto request = CheckNetwork::simpleRequest("");
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->url());
    request->startSynchronous();
    EXPECT_TRUE(request->error());
}

}  // namespace
}  // namespace basetest

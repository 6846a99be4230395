// The drawer of the screens fixture against a tenant server on a loopback port: a "Configuration" and
// bundle pointing at it (reachable over Wi-Fi), the tenant id and server in the app state, the
// information screens registered, in UTC+8; with ways to wait for the tenant's answers.
#pragma once

#include <filesystem>

#include "core/AppConfiguration.h"
#include "fakes/tenant/TenantServer.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/Activity.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/TimeZone.h"
#include "platform/sc/NetworkReachability.h"
#include "screens/information/InfoDetailsViewController.h"
#include "screens/information/InformationViewController.h"
#include "tests/screens/ScreensFixture.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace screenstest {

class TenantScreensTest : public ScreensTest {
  protected:
    explicit TenantScreensTest(nlohmann::json data = fakes::TenantServer::demoData()) : tenant(std::move(data)) {}

    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_GT(tenant.start(), 0);
        prepareApp();
    }
    /// A fresh app (window, state, drawer to build) on the same tenant, back on its demo data without
    /// faults or delays: for a table of cases inside one test.
    void relaunch(nlohmann::json data = fakes::TenantServer::demoData()) {
        settle();
        drawer.reset();
        forgetScreens();
        ScreensTest::TearDown();
        ScreensTest::SetUp();
        tenant.setData(std::move(data));
        for (const char* path : {"/app/infoTypeList.do", "/app/advList.do", "/app/informationList.do",
                                 "/app/infoDetails.do", "/app/getMsgDetails.do"}) {
            tenant.setFault(path, fakes::TenantServer::Fault::None);
            tenant.setDelay(path, std::chrono::milliseconds(0));
        }
        tenant.clearRequests();
        prepareApp();
    }
    /// Drops the test's own references to screens before a relaunch.
    virtual void forgetScreens() {}

    void prepareApp() {
        auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string bundle = ns::homeDirectory() + "/Bundle-" + test->test_suite_name() + "." + test->name() + "-" +
                             std::to_string(++bundles_);
        std::filesystem::create_directories(bundle);
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(std::to_string(tenant.tenantId())), "Tenant ID");
        c->setObject(ns::str(tenant.baseURL()), "Server URL");
        c->setObject(ns::str("reach.example.test"), "Reachability Host");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle + "/Configuration.plist", true));
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::str("1.0"), "CFBundleShortVersionString");
        ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
        ns::Bundle::setMainBundlePath(bundle);
        ns::UserDefaults::setDelayedSaveScheduler(nullptr);
        SettingsManager::resetForTesting();
        AppConfiguration::resetForTesting();
        MySingleton::getInstance().setSeverURLString(tenant.baseURL());
        sc::setNetworkMode(sc::NetworkMode::WiFi);
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
        ZMProgressHUD::resetForTesting();
        registerInformationScreens();
    }
    void TearDown() override {
        // Nothing of this test may answer into the next one.
        settle(15);
        ScreensTest::TearDown();
        tenant.stop();
        sc::setNetworkMode(sc::NetworkMode::Machine);
        ns::TimeZone::setDefaultTimeZone(nullptr);
        ZMProgressHUD::resetForTesting();
    }

    /// Spins the main loop (the app's clock still) until `done`, at most `seconds` of real time.
    bool waitFor(const std::function<bool()>& done, double seconds = 30) {
        return ns::RunLoop::main()->runUntil(done, seconds);
    }
    /// Until the tenant has answered every request sent so far and the answers have been handled (work on
    /// the clock, an animation, waits for the clock that stands still here).
    bool settle(double seconds = 30) {
        bool ok = waitFor(
            [] { return !ZRHTTPRequest::isNetworkInUse() && !ns::Activity::isPending(ns::Activity::Pace::OnItsOwn); },
            seconds);
        pump();
        return ok;
    }
    std::size_t requestsFor(const std::string& path) const { return tenant.requestsFor(path).size(); }

    fakes::TenantServer tenant;

  private:
    int bundles_ = 0;
};

}  // namespace screenstest

// A demo tenant on a loopback port with a "Configuration" and an app bundle pointing at it, the app
// state reset to match, and a way to run one call to its end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/AppConfiguration.h"
#include "core/CommonModel.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "fakes/tenant/TenantServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/UserDefaults.h"

namespace apptest {

class TenantFixture : public ::testing::Test {
  protected:
    explicit TenantFixture(nlohmann::json data = fakes::TenantServer::demoData()) : tenant(std::move(data)) {}

    void SetUp() override {
        tenant.start();
        // A bundle folder of the test's own: a bundle reads its Info.plist once per folder and process.
        auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string bundle = ns::homeDirectory() + "/Bundle-" + test->test_suite_name() + "." + test->name();
        std::filesystem::create_directories(bundle);
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(std::to_string(tenant.tenantId())), "Tenant ID");
        c->setObject(ns::str(tenant.baseURL()), "Server URL");
        c->setObject(ns::str("2001"), "Unpack ID");
        c->setObject(ns::str("100000001"), "Track ID");
        c->setObject(ns::str(tenant.statisticsURL()), "Statistics URL");
        c->setObject(ns::str(tenant.storeLookupPrefix()), "Store Lookup URL");
        configure(c);
        configuration = c;
        configurationFile = bundle + "/Configuration.plist";
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, configurationFile, true));
        auto info = ns::MutableDictionary::dictionary();
        info->setObject(ns::str("1.2"), "CFBundleShortVersionString");
        ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
        ns::Bundle::setMainBundlePath(bundle);
        ns::UserDefaults::setDelayedSaveScheduler(nullptr);
        SettingsManager::resetForTesting();
        AppConfiguration::resetForTesting();
        MySingleton::resetForTesting();
        MySingleton::getInstance().setSeverURLString(tenant.baseURL());
    }

    /// A test's own additions to the "Configuration".
    virtual void configure(const ns::Ref<ns::MutableDictionary>&) {}

    struct Outcome {
        bool succeeded = false;
        ns::Ref<ZRHTTPRequest> request;
        std::string body;
    };

    /// Sends one call on the model and waits for either callback.
    Outcome run(const std::function<void(FatherModel::Callback, FatherModel::Callback)>& send) {
        Outcome out;
        bool done = false;
        send(
            [&](const ns::Ref<ZRHTTPRequest>& r) {
                out = {true, r, r->responseString().value_or("")};
                done = true;
            },
            [&](const ns::Ref<ZRHTTPRequest>& r) {
                out = {false, r, ""};
                done = true;
            });
        EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return done; }, 10));
        return out;
    }

    fakes::TenantServer tenant;
    CommonModel model;
    /// The "Configuration" written into the test's bundle.
    ns::Ref<ns::Dictionary> configuration;
    std::string configurationFile;
};

}  // namespace apptest

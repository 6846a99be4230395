// The microblog tests' shared set-up: the fake open platform on a loopback port, a "Configuration"
// whose "Sina API URL" points at it, short time-outs, and an engine delegate that writes down what
// it is told.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "fakes/sina/SinaServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/graphics/Image.h"
#include "social/sina/SinaLoginViewController.h"
#include "social/sina/WBEngine.h"
#include "tests/support/SourceDir.h"

namespace sinatest {

/// Writes each callback as a word; keeps the last error and result.
struct EngineLog : WBEngineDelegate {
    std::vector<std::string> events;
    ns::Ref<ns::Error> error;
    ns::Id result;

    void engineAlreadyLoggedIn(WBEngine&) override { events.push_back("alreadyLoggedIn"); }
    void engineDidLogIn(WBEngine&) override { events.push_back("didLogIn"); }
    void engineDidFailToLogInWithError(WBEngine&, const ns::Ref<ns::Error>& e) override {
        events.push_back("didFailToLogIn");
        error = e;
    }
    void engineDidLogOut(WBEngine&) override { events.push_back("didLogOut"); }
    void engineNotAuthorized(WBEngine&) override { events.push_back("notAuthorized"); }
    void engineAuthorizeExpired(WBEngine&) override { events.push_back("authorizeExpired"); }
    void engineRequestDidSucceedWithResult(WBEngine&, const ns::Id& r) override {
        events.push_back("requestDidSucceed");
        result = r;
    }
    void engineRequestDidFailWithError(WBEngine&, const ns::Ref<ns::Error>& e) override {
        events.push_back("requestDidFail");
        error = e;
    }
    std::string joined() const {
        std::string out;
        for (const auto& e : events) out += (out.empty() ? "" : ",") + e;
        return out;
    }
};

/// The fake platform on a loopback port, a "Configuration" whose "Sina API URL" points at it, and
/// short time-outs.
struct SinaPlatform {
    void start() {
        server.start();
        std::string bundle = ns::homeDirectory() + "/Bundle";
        std::filesystem::create_directories(bundle);
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(server.baseURL()), "Sina API URL");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle + "/Configuration.plist", true));
        ns::Bundle::setMainBundlePath(bundle);
        AppConfiguration::resetForTesting();
        WBRequest::setTimeoutIntervalForTesting(5);
        SinaLoginViewController::setPageTimeoutIntervalForTesting(5);
        app = server.firstApp();
        // The app's own pictures (the login page's back button).
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    }

    fakes::SinaServer server;
    fakes::SinaApp app;
};

class SinaTest : public ::testing::Test {
  protected:
    void SetUp() override { platform.start(); }
    void TearDown() override { server.stop(); }

    /// An engine for the registered app with the log as its delegate.
    ns::Ref<WBEngine> makeEngine() {
        auto e = WBEngine::initWithAppKey(app.key, app.secret);
        e->redirectURI = app.redirect;
        e->delegate = log;
        return e;
    }
    /// Spins the main run loop until the log holds n events (false on a time-out).
    bool waitForEvents(std::size_t n, double seconds = 30) {
        return ns::RunLoop::main()->runUntil([&] { return log->events.size() >= n; }, seconds);
    }
    /// Logs the engine in with the password grant and waits for it.
    void logInWithPassword(WBEngine& engine) {
        std::size_t before = log->events.size();
        engine.logInUsingUserID("demo@example.com", "demo123");
        ASSERT_TRUE(waitForEvents(before + 1));
        ASSERT_EQ(log->events.back(), "didLogIn") << log->joined();
        log->events.clear();
    }

    SinaPlatform platform;
    fakes::SinaServer& server = platform.server;
    const fakes::SinaApp& app = platform.app;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
};

}  // namespace sinatest

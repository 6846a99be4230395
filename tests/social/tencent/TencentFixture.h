// Shared by the microblog client's tests: the fake open platform started on a loopback port, a
// "Configuration" that points the client at it, recording delegates, and the main run loop spun until
// something happened.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "fakes/tencent/TencentPlatform.h"
#include "platform/accounts/AccountStore.h"
#include "platform/accounts/SocialRequest.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Log.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/URLCache.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "social/tencent/TCWBLoger.h"
#include "social/tencent/WeiboApi.h"
#include "social/tencent/WeiboRequest.h"
#include "tests/app/TestEnvironment.h"

namespace tctest {

inline bool spinUntil(const std::function<bool()>& condition, double seconds = 10.0) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

/// Writes what it hears as short texts ("finished", "failed 100 206", "check 0 relogin please").
struct AuthRecorder : TCWBAuthDelegate {
    mutable std::mutex mutex;
    std::vector<std::string> events;
    ns::Ref<WeiboApiObject> object;
    ns::Ref<ns::Error> error;

    void add(const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }
    void DidAuthFinished(const ns::Ref<WeiboApiObject>& o) override {
        object = o;
        add("finished");
    }
    void DidAuthFailWithError(const ns::Ref<ns::Error>& e) override {
        error = e;
        std::string code = e ? std::to_string(e->code()) : "nil";
        std::string errcode = e && e->userInfo() ? ns::stringValue((*e->userInfo())["errcode"]).value_or("") : "";
        add("failed " + code + (errcode.empty() ? "" : " " + errcode));
    }
    void didCheckAuthValid(bool valid, const std::string& suggest) override {
        add(std::string("check ") + (valid ? "1 " : "0 ") + suggest);
    }
    std::size_t count() const {
        std::lock_guard lock(mutex);
        return events.size();
    }
    std::string last() const {
        std::lock_guard lock(mutex);
        return events.empty() ? "" : events.back();
    }
};

struct RequestRecorder : TCWBRequestDelegate {
    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::vector<ns::Ref<ns::Error>> errors;
    std::string body;

    void didReceiveRawData(const ns::Ref<ns::Data>& data, int reqNo) override {
        std::lock_guard lock(mutex);
        body = data ? data->toString() : "";
        events.push_back("data " + std::to_string(reqNo));
    }
    void didFailWithError(const ns::Ref<ns::Error>& error, int reqNo) override {
        std::lock_guard lock(mutex);
        errors.push_back(error);
        events.push_back("fail " + std::to_string(reqNo));
    }
    void didNeedRelogin(const ns::Ref<ns::Error>& error, int reqNo) override {
        std::lock_guard lock(mutex);
        errors.push_back(error);
        events.push_back("relogin " + std::to_string(reqNo));
    }
    std::size_t count() const {
        std::lock_guard lock(mutex);
        return events.size();
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex);
        return events;
    }
};

/// Tells its owner nothing but counts finished requests.
struct OwnerRecorder : TCWBRequestOwner {
    std::mutex mutex;
    int finished = 0;
    void requestDidFinish(const ns::Ref<ns::Object>&) override {
        std::lock_guard lock(mutex);
        ++finished;
    }
    int count() {
        std::lock_guard lock(mutex);
        return finished;
    }
};

/// Points the client at an open platform through the "Tencent API URL" of an environment of the test's own.
inline void pointClientAt(std::optional<apptest::TestEnvironment>& environment, const std::string& baseURL) {
    auto c = ns::MutableDictionary::dictionary();
    c->setObject(ns::String::make(baseURL), "Tencent API URL");
    environment.reset();
    environment.emplace(c);
}

/// A key window showing a plain root controller, for the screens the client presents.
struct ShownRoot {
    ns::Ref<ui::Window> window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    ns::Ref<ui::ViewController> root = ui::makeViewController<ui::ViewController>();
    ShownRoot() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~ShownRoot() {
        window.reset();
        ui::Window::resetForTesting();
    }
};

/// The system's account store grants one account holding a fresh platform token.
inline void grantSystemAccount(fakes::TencentPlatform& platform) {
    auto t = platform.issueToken("system", "System");
    accounts::AccountStore::Configuration c;
    c.mode = accounts::AccountStore::Mode::Granted;
    accounts::Account a;
    a.identifier = "acc-1";
    a.username = "system";
    a.token = t.accessToken;
    a.openid = t.openid;
    c.accounts.push_back(a);
    accounts::AccountStore::configure(c);
}

inline constexpr const char* kAppKey = "801000271";
inline constexpr const char* kAppSecret = "0f3c9e5b6d1a7e2f4b8c9d0e1f2a3b4c";

class TencentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform.start();
        callback = platform.baseURL() + "/callback";
        pointClientAt(environment, platform.baseURL());
        WeiboApi::resetForTesting();
        accounts::AccountStore::resetForTesting();
        // Requests meant to be answered get room on a loaded machine; the slow-answer rows shorten it.
        WeiboRequest::setTimeoutForTesting(30.0);
        accounts::SocialRequest::setTimeoutForTesting(30.0);
        TCWBLoger::sharedInstance().setLoglevel(0);
        ns::captureLogForTesting();
    }
    void TearDown() override {
        platform.stop();
        environment.reset();
        accounts::AccountStore::resetForTesting();
        ui::Application::resetForTesting();
    }

    /// For rows whose answer comes after 2 s and must time out first.
    static void useShortTimeOuts() {
        WeiboRequest::setTimeoutForTesting(1.0);
        accounts::SocialRequest::setTimeoutForTesting(1.0);
    }

    ns::Ref<WeiboApi> makeApi(int authMode = 0) {
        return WeiboApi::initWithAppKey(kAppKey, kAppSecret, callback, authMode, 0);
    }
    /// Logs the client in with a fresh platform token, as a web login would leave it.
    fakes::TencentPlatform::Token logIn(WeiboApi& api) {
        auto t = platform.issueToken();
        api.weiboObj->accessToken = t.accessToken;
        api.weiboObj->openid = t.openid;
        api.weiboObj->refreshToken = t.refreshToken;
        api.weiboObj->expires = std::time(nullptr) + 3600.0;
        api.weiboObj->realAuthMode = 4;
        return t;
    }
    void grantAccount() { grantSystemAccount(platform); }
    /// Whether any line logged since set-up holds the text.
    bool logContains(const std::string& text) {
        for (auto& l : ns::captureLogForTesting()) logLines.push_back(std::move(l));
        for (const auto& l : logLines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

    fakes::TencentPlatform platform{{kAppKey, kAppSecret, ""}};
    std::optional<apptest::TestEnvironment> environment;
    std::string callback;
    std::vector<std::string> logLines;
};

/// Every file of the disk cache that holds one of the secrets, with the secret found (empty when none does).
inline std::vector<std::string> cachedSecrets(const std::vector<std::string>& secrets) {
    std::vector<std::string> found;
    const std::string folder = ns::URLCache::sharedURLCache()->path();
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const auto& secret : secrets)
            if (!secret.empty() && bytes.find(secret) != std::string::npos)
                found.push_back(e.path().string() + ": " + secret);
    }
    return found;
}

}  // namespace tctest

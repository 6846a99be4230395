// The microblog app on the device for the client's tests: routed by the system's address handlers,
// calling back through openURL into this app's own scheme, where a recording application delegate
// passes the address to the client as the program's delegate would.
#pragma once

#include <memory>
#include <optional>

#include "TencentFixture.h"
#include "fakes/tencentweibo/TencentWeiboPeer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/system/ApplicationDelegate.h"

namespace tctest {

inline constexpr const char* kOwnScheme = "tdtest";

struct AppDelegateRecorder : ui::ApplicationDelegate {
    std::weak_ptr<WeiboApi> api;
    std::vector<std::string> urls;
    std::vector<bool> results;
    bool handleOpenURL(ui::Application&, const std::string& url) override {
        urls.push_back(url);
        auto client = api.lock();
        bool taken = client && client->handleOpenURL(url);
        results.push_back(taken);
        return taken;
    }
};

class PeerTest : public TencentTest {
  protected:
    void SetUp() override {
        TencentTest::SetUp();
        app = ui::Application::sharedApplication();
        app->addOwnURLScheme(kOwnScheme);
        app->setDelegate(appDelegate);
    }
    void TearDown() override {
        if (peer) app->unregisterURLHandler(peer->scheme());
        app->setDelegate(nullptr);
        TencentTest::TearDown();
    }
    /// Installs the microblog app of a generation (v1 with its version line).
    fakes::TencentWeiboPeer& install(fakes::TencentWeiboPeer::Generation generation,
                                     const std::string& version = "3.9.5") {
        peer = std::make_unique<fakes::TencentWeiboPeer>(generation, version, ui::Pasteboard::storeDirectory(),
                                                         kOwnScheme);
        peer->install();
        peer->setSecret(kAppKey, kAppSecret);
        peer->setTokenSource([this] {
            auto t = platform.issueToken("peer", "Peer");
            return fakes::TencentWeiboPeer::Token{t.openid, t.accessToken, t.refreshToken, 7200, "peer nick"};
        });
        auto* p = peer.get();
        app->registerURLHandler(peer->scheme(), [p](const std::string& url) { return p->app().open(url); });
        peer->app().setOpener([this](const std::string& url) { return app->openURL(url); });
        return *peer;
    }
    /// Waits until the app's own address reached the delegate (or a second passed).
    bool waitForReply(std::size_t n = 1) {
        return spinUntil([&] { return appDelegate->results.size() >= n; }, 2);
    }

    ns::Ref<ui::Application> app;
    std::shared_ptr<AppDelegateRecorder> appDelegate = std::make_shared<AppDelegateRecorder>();
    std::unique_ptr<fakes::TencentWeiboPeer> peer;
};

}  // namespace tctest

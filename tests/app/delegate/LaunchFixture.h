// The app launched through its delegate against the demo tenant of the tenant fixture (with the default
// server and a reachability host added), on a fresh application, windows, app state and chat SDK,
// with ways to wait for the launch's outcomes on the main run loop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "../../core/TenantFixture.h"
#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "app/delegate/AppDelegate.h"
#include "app/shell/Environment.h"
#include "fakes/tenant/TenantServer.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/UserDefaults.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/SystemFacts.h"
#include "social/wechat/WXApi.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace launchtest {

class LaunchFixture : public apptest::TenantFixture {
  protected:
    void SetUp() override {
        apptest::TenantFixture::SetUp();
        // The launch sets the server itself.
        MySingleton::resetForTesting();
        ui::resetSystemFactsForTesting();
        // The app runs in an environment of the test's own: its home, its "Configuration", the device.
        environment.emplace(ns::homeDirectory(), configurationFile, configuration);
        current.emplace(*environment);
        ui::Application::resetForTesting();
        ui::Window::resetForTesting();
        WXApi::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ZMBaseDrawerVisualStateManager::resetForTesting();
        app = ui::Application::sharedApplication();
        messages = ns::NotificationCenter::defaultCenter()->addObserverForName(
            kMessageNotification, nullptr, [this](const ns::Ref<ns::Notification>& n) { posted.push_back(n); });
    }

    void configure(const ns::Ref<ns::MutableDictionary>& c) override {
        c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
        c->setObject(ns::str("reach.example.test"), "Reachability Host");
    }

    void TearDown() override {
        ns::NotificationCenter::defaultCenter()->removeObserver(messages);
        if (app) app->setDelegate(nullptr);
        delegate.reset();
        ns::Clock::useMonotonic();
        dismissAlerts();
        ZTAlertCenter::resetForTesting();
        sc::setNetworkMode(sc::NetworkMode::Machine);
        ui::Window::resetForTesting();
        ui::Application::resetForTesting();
        current.reset();
        environment.reset();
        ui::resetSystemFactsForTesting();
    }

    /// A shown alert holds its own window: it goes once dismissed and faded out.
    static void dismissAlerts() {
        std::vector<ns::Ref<ui::AlertView>> shown;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto a = ns::asRef<ui::AlertView>(v); a && a->isVisible()) shown.push_back(a);
        for (const auto& alert : shown) {
            alert->setDelegate(nullptr);
            alert->dismissWithClickedButtonIndex(0, false);
        }
        spinUntil([] { return !ui::Animator::isRunning(); }, 5);
    }

    /// The next launch on a fresh application and windows (the previous delegate let go), on a device
    /// with these facts when given.
    void freshApp(const std::optional<ui::SystemFacts>& facts = std::nullopt) {
        dismissAlerts();
        if (app) app->setDelegate(nullptr);
        delegate.reset();
        ui::Window::resetForTesting();
        ui::Application::resetForTesting();
        if (facts) {
            ui::resetSystemFactsForTesting();
            ui::setSystemFacts(*facts);
        }
        app = ui::Application::sharedApplication();
    }

    void launch(const ns::Ref<ns::Dictionary>& options = nullptr) {
        delegate = AppDelegate::make();
        app->setDelegate(delegate);
        app->launch(options);
    }

    static bool spinUntil(const std::function<bool()>& condition, double seconds = 30) {
        return ns::RunLoop::main()->runUntil(condition, seconds);
    }

    /// The topmost alert with the tag (one that was just answered may still be fading out below it).
    ui::AlertView* shownAlert(long tag) const {
        ui::AlertView* found = nullptr;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto* a = dynamic_cast<ui::AlertView*>(v.get()); a && a->isVisible() && a->tag() == tag) found = a;
        return found;
    }
    bool failedAlertShown() const { return shownAlert(AppDelegate::kInitFailedAlertTag) != nullptr; }
    /// The app's window shows the drawer (an alert over it has a window of its own, key while it shows).
    bool drawerShown() const {
        return delegate && delegate->drawerController() && delegate->window() && !delegate->window()->isHidden();
    }
    /// The launch's work done: no request of the delegate on its way.
    bool settled() const { return delegate && !delegate->isRequestInFlight(); }
    std::size_t requestsFor(const std::string& path) const { return tenant.requestsFor(path).size(); }

    std::optional<shell::Environment> environment;
    std::optional<shell::Environment::Current> current;
    ns::Ref<ui::Application> app;
    ns::Ref<AppDelegate> delegate;
    std::vector<ns::Ref<ns::Notification>> posted;
    ns::Id messages;
};

}  // namespace launchtest

// A supply or purchase-request tab (or a detail) inside a navigation controller in a shown key window,
// against a tenant of the test's own on a loopback port, on the manual clock in UTC+8, with the app's
// pictures and fresh app state. Requests are real: helpers wait for the screen's answers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../app/core/TenantFixture.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/Clock.h"
#include "platform/ns/TimeZone.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "screens/buying/BuyingViewController.h"
#include "screens/supply/BuyingAndSupplyDetailsViewController.h"
#include "screens/supply/SupplyViewController.h"
#include "screens/supply/TradeRecord.h"
#include "tests/support/MainLoop.h"
#include "tests/support/SourceDir.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace tradetest {

using json = nlohmann::json;

/// A tenant with n supplies and n purchase requests (ids 1..n, phones "1380000" + id), three categories
/// each, every record in category (id % 3) + 1 and province 33 or 32 by parity.
inline json tenantWith(int n) {
    json d;
    d["tenantid"] = 1001;
    d["init"] = {{"forceupdate", "false"}};
    json types = json::array();
    for (int k = 1; k <= 3; ++k)
        types.push_back({{"id", std::to_string(k)}, {"categoryname", "类" + std::to_string(k)}});
    d["supplyTypes"] = types;
    d["askbuyTypes"] = types;
    d["supplies"] = json::array();
    d["askbuys"] = json::array();
    for (int i = 1; i <= n; ++i) {
        json r = {{"id", i},
                  {"title", "货" + std::to_string(i)},
                  {"phone", "1380000" + std::to_string(i)},
                  {"merchantname", "商行" + std::to_string(i)},
                  {"pirce", std::to_string(i) + "元"},
                  {"number", std::to_string(i) + "件"},
                  {"modifytime", 1400000000 + i},
                  {"categoryid", i % 3 + 1},
                  {"provinceid", i % 2 ? 33 : 32},
                  {"infointro", "<p>正文" + std::to_string(i) + "</p>"}};
        d["supplies"].push_back(r);
        d["askbuys"].push_back(r);
    }
    return d;
}

class TradeFixture : public apptest::TenantFixture {
  protected:
    explicit TradeFixture(json data = tenantWith(25)) : apptest::TenantFixture(std::move(data)) {}

    void configure(const ns::Ref<ns::MutableDictionary>& c) override {
        c->setObject(ns::str("reach.example.test"), "Reachability Host");
    }

    void SetUp() override {
        apptest::TenantFixture::SetUp();
        sc::setNetworkMode(sc::NetworkMode::WiFi);
        ns::Clock::useManual(100);
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
        ui::Animator::resetForTesting();
        ui::Application::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
        SupplyViewController::resetForTesting();
        BuyingViewController::resetForTesting();
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        dismissAlerts();
        pump();
        navigation.reset();
        window.reset();
        SupplyViewController::resetForTesting();
        BuyingViewController::resetForTesting();
        ZWWebImageManager::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ui::Keyboard::resetForTesting();
        ui::Window::resetForTesting();
        ui::Animator::resetForTesting();
        ui::ViewAnimation::resetForTesting();
        ui::Application::resetForTesting();
        ns::TimeZone::setDefaultTimeZone(nullptr);
        ns::Clock::useMonotonic();
        sc::setNetworkMode(sc::NetworkMode::Machine);
    }

    static void pump() { testloop::pump(); }
    static void advance(double seconds) { testloop::advance(seconds); }
    static bool spinUntil(const std::function<bool()>& condition, double seconds = 30) {
        return testloop::runUntil(condition, seconds);
    }

    /// Shows the screen as the navigation controller's root; its view loads at once.
    void show(const ns::Ref<ui::ViewController>& screen) {
        navigation = ui::NavigationController::withRootViewController(screen);
        window->setRootViewController(navigation);
        pump();
    }

    /// Waits until the tab has no request in flight and has had its answer handled.
    static void settle(TradeListViewController& tab) {
        ASSERT_TRUE(spinUntil([&] { return !tab.isRequestInFlight(); }));
        pump();
    }

    /// Brings the row into view (from the top when it is above), so the table shows it as a user's
    /// scroll would.
    static void scrollToRow(TradeListViewController& tab, long row) {
        tab.tableView->layoutSubviews();
        tab.tableView->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Bottom, false);
        tab.tableView->layoutSubviews();
    }
    static void scrollToTop(TradeListViewController& tab) {
        tab.tableView->setContentOffset({0, 0}, false);
        tab.tableView->layoutSubviews();
    }

    /// The list requests the tenant received, as (page, type, category, province, title).
    struct ListCall {
        long page, type, category, province;
        std::string title;
        bool operator==(const ListCall&) const = default;
    };
    std::vector<ListCall> listCalls(const std::string& path) const {
        std::vector<ListCall> calls;
        for (const auto& r : tenant.requestsFor(path)) {
            auto v = [&](const char* k) { return r.twice.count(k) ? r.twice.at(k) : std::string(); };
            calls.push_back({std::atol(v("pageNo").c_str()), std::atol(v("type").c_str()),
                             std::atol(v("categoryid").c_str()), std::atol(v("provinceid").c_str()), v("title")});
        }
        return calls;
    }

    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& e : ZTAlertCenter::defaultCenter()->alerts()) texts.push_back(e.text);
        return texts;
    }

    static ui::AlertView* shownAlert(long tag) {
        ui::AlertView* found = nullptr;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto* a = dynamic_cast<ui::AlertView*>(v.get()); a && a->isVisible() && a->tag() == tag) found = a;
        return found;
    }
    static void dismissAlerts() {
        std::vector<ns::Ref<ui::AlertView>> shown;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto a = ns::asRef<ui::AlertView>(v); a && a->isVisible()) shown.push_back(a);
        for (const auto& alert : shown) {
            alert->setDelegate(nullptr);
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }

    ns::Ref<ui::Window> window;
    ns::Ref<ui::NavigationController> navigation;
};

/// The two tabs behind one face, for tests that hold for both.
struct TabKind {
    const char* name;
    std::function<ns::Ref<TradeListViewController>()> make;
    const char* listPath;
    const char* categoryPath;
    int* style;  // stands for the tenant's list style of the tab
};

}  // namespace tradetest

// A directory screen in a navigation controller in a shown key window, against a tenant of the
// test's own data on a loopback port, on the manual clock (time moves only when a test says; the
// network is waited for on the main run loop), in UTC+8, with a recording detail-screen maker.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "screens/base/DetailScreenFactory.h"
#include "core/MySingleton.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/Clock.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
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
#include "tests/core/TenantFixture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/SourceDir.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace directorytest {

/// Records what it was asked to open.
class RecordedDetail : public ui::ViewController {
  public:
    long type = -1, infoid = -1;
};

/// A data set of the test's own: the lists given, everything else empty.
inline nlohmann::json dataSet(const nlohmann::json& lists) {
    nlohmann::json d = {{"tenantid", 7}, {"init", nlohmann::json::object()}};
    for (const char* key : {"infotypes", "advs", "informations", "supplyTypes", "supplies", "askbuyTypes", "askbuys",
                            "merchantTypes", "merchants", "messages"})
        d[key] = nlohmann::json::array();
    for (auto it = lists.begin(); it != lists.end(); ++it) d[it.key()] = it.value();
    return d;
}

class ScreensTest : public apptest::TenantFixture {
  protected:
    explicit ScreensTest(nlohmann::json data = dataSet({})) : apptest::TenantFixture(std::move(data)) {}

    void SetUp() override {
        apptest::TenantFixture::SetUp();
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::timeZoneForSecondsFromGMT(8 * 3600));
        sc::setNetworkMode(sc::NetworkMode::WiFi);
        ns::Clock::useManual(100);
        ui::Animator::resetForTesting();
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
        ZTAlertCenter::resetForTesting();
        DetailScreenFactory::registerMaker([this](long type, long infoid) {
            auto detail = ui::makeViewController<RecordedDetail>();
            detail->type = type;
            detail->infoid = infoid;
            details.push_back(detail);
            return detail;
        });
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }

    void configure(const ns::Ref<ns::MutableDictionary>& c) override {
        c->setObject(ns::str("reach.example.test"), "Reachability Host");
    }

    void TearDown() override {
        pump();
        navigation.reset();
        window.reset();
        DetailScreenFactory::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ZMProgressHUD::resetForTesting();
        ZWWebImageManager::resetForTesting();
        ui::Keyboard::resetForTesting();
        ui::Window::resetForTesting();
        ui::Animator::resetForTesting();
        ui::ViewAnimation::resetForTesting();
        ui::Application::resetForTesting();
        sc::setNetworkMode(sc::NetworkMode::Machine);
        ns::TimeZone::setDefaultTimeZone(nullptr);
        ns::Clock::useMonotonic();
    }

    /// Shows the screen as the root of a navigation controller in the window.
    template <class T>
    ns::Ref<T> show(const ns::Ref<T>& screen) {
        navigation = ui::NavigationController::withRootViewController(screen);
        window->setRootViewController(navigation);
        pump();
        return screen;
    }

    static void pump() { testloop::pump(); }
    static void advance(double seconds) { testloop::advance(seconds); }
    /// Runs the main loop (without moving the clock) until the condition holds.
    static bool waitFor(const std::function<bool()>& condition, double seconds = 30) {
        return testloop::runUntil(condition, seconds);
    }

    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& e : ZTAlertCenter::defaultCenter()->alerts()) texts.push_back(e.text);
        return texts;
    }
    bool toasted(const std::string& text) const {
        auto t = toasts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    /// The query values of every request to the path, in order, for one parameter.
    /// (Addresses the request layer builds are escaped twice: `twice` decodes them.)
    std::vector<std::string> sent(const std::string& path, const std::string& name, bool twice = false) const {
        std::vector<std::string> values;
        for (const auto& r : tenant.requestsFor(path)) {
            const auto& decoded = twice ? r.twice : r.once;
            values.push_back(decoded.count(name) ? decoded.at(name) : "");
        }
        return values;
    }
    /// The topmost visible alert, or nil.
    static ui::AlertView* shownAlert() {
        ui::AlertView* found = nullptr;
        for (auto* w : ui::Window::visibleWindows())
            for (const auto& v : w->subviews())
                if (auto* a = dynamic_cast<ui::AlertView*>(v.get()); a && a->isVisible()) found = a;
        return found;
    }

    ns::Ref<ui::Window> window;
    ns::Ref<ui::NavigationController> navigation;
    std::vector<ns::Ref<RecordedDetail>> details;
};

/// Push payload as the app delegate posts it.
inline void postPush(long type, const std::string& title = "通知", const std::string& msg = "内容") {
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(ns::num(type), "type");
    info->setObject(ns::str(title), "title");
    info->setObject(ns::str(msg), "msg");
    ns::NotificationCenter::defaultCenter()->postNotification("kMessageNotification", nullptr, info);
}

}  // namespace directorytest

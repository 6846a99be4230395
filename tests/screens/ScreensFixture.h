// The app's drawer as the launch builds it (a placeholder centre, the side menu, the province picker)
// in the widgets' shown key window on the manual clock, with the app's pictures, fresh tenant state, a
// launched application whose delegate posts "kMessageNotification" for each push, and ways to tap rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/base/DetailScreenFactory.h"
#include "screens/base/ZMNavigationController.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "images/ZWImageCache.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/Activity.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/ApplicationDelegate.h"
#include "screens/menu/ChooseProvinceViewController.h"
#include "screens/menu/SectionScreen.h"
#include "screens/menu/ViewChooseListViewController.h"
#include "tests/support/SourceDir.h"
#include "tests/widgets/WidgetFixture.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace screenstest {

/// Posts every push as the app's delegate does.
class PushingDelegate : public ns::Object, public ui::ApplicationDelegate {
  public:
    void didReceiveRemoteNotification(ui::Application&, const ns::Ref<ns::Dictionary>& userInfo) override {
        ns::NotificationCenter::defaultCenter()->postNotification("kMessageNotification", nullptr, userInfo);
    }
};

class ScreensTest : public widgettest::WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
        MySingleton::resetForTesting();
        SettingsManager::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ZMBaseDrawerVisualStateManager::resetForTesting();
        menu::SectionScreens::resetForTesting();
        ChooseProvinceViewController::resetForTesting();
        app = ui::Application::sharedApplication();
        pushes = std::make_shared<PushingDelegate>();
        app->setDelegate(pushes);
        app->launch();
    }
    void TearDown() override {
        drawer.reset();
        WidgetTest::TearDown();
        menu::SectionScreens::resetForTesting();
        ChooseProvinceViewController::resetForTesting();
        DetailScreenFactory::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ZWWebImageManager::resetForTesting();
        // No disk look-up of a picture may still run when the process ends (its digest library is gone).
        ZWImageCache::resetForTesting();
    }

    /// The drawer the launch builds, shown in the window; the menu's set-up runs in here.
    void buildDrawer() {
        auto placeholder = ui::makeViewController<ui::ViewController>();
        auto centre = ui::makeViewController<ZMNavigationController>();
        centre->setViewControllers({placeholder}, false);
        sideMenu = ui::makeViewController<ViewChooseListViewController>();
        picker = ui::makeViewController<ChooseProvinceViewController>();
        drawer = ZMDrawerController::initWithCenterViewController(centre, sideMenu, picker);
        window->setRootViewController(drawer);
        pump();
    }

    /// The province list of the "Configuration", as the settings hold it (nil removes it).
    static void setProvinces(const ns::Ref<ns::Array>& list) {
        SettingsManager::sharedSettingsManager();
        ns::UserDefaults::standardUserDefaults()->setObject(list, "SETTING_PROVINCE_LIST");
    }
    static ns::Ref<ns::Array> provinces(const std::vector<std::pair<std::string, ns::Id>>& entries) {
        auto list = ns::MutableArray::array();
        for (const auto& [name, code] : entries) {
            auto d = ns::MutableDictionary::dictionary();
            d->setObject(ns::str(name), "name");
            if (code) d->setObject(code, "code");
            list->addObject(d);
        }
        return list;
    }

    /// Taps a row as a finger would (the delegate is told).
    void tapRow(ui::TableView& table, long row) {
        auto* delegate = table.delegate();
        ASSERT_TRUE(delegate);
        delegate->didSelectRowAtIndexPath(table, ui::IndexPath::indexPathForRow(row, 0));
        advance(1);
    }
    /// The menu opens, then the row is tapped.
    void chooseMenuRow(long row) {
        if (drawer->openSide() != 1) {
            drawer->closeDrawerAnimated(true);
            advance(1);
            drawer->toggleDrawerSide(1, true);
            advance(1);
        }
        tapRow(*sideMenu->viewChooseTableView, row);
    }
    void choosePickerRow(long row) { tapRow(*picker->provinceTableView(), row); }

    void push(const ns::Ref<ns::Dictionary>& payload) {
        app->deliverRemoteNotificationForTesting(payload);
        pump();
    }

    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& e : ZTAlertCenter::defaultCenter()->alerts()) texts.push_back(e.text);
        return texts;
    }

    ns::Ref<ui::Application> app;
    ns::Ref<PushingDelegate> pushes;
    ns::Ref<ViewChooseListViewController> sideMenu;
    ns::Ref<ChooseProvinceViewController> picker;
    ns::Ref<ZMDrawerController> drawer;
};

}  // namespace screenstest

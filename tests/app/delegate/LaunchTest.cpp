// The launch: the retry alert while the tenant is unreachable or answers nothing usable, the drawer
// and the app state after a normal answer, the forced update that builds nothing, the systems' two
// registration paths and shadows, and the push that launched the app.
#include <gtest/gtest.h>

#include "LaunchFixture.h"
#include "platform/ns/Number.h"
#include "screens/menu/ChooseProvinceViewController.h"
#include "screens/menu/ViewChooseListViewController.h"
#include "tests/support/SourceDir.h"

using launchtest::LaunchFixture;
using Fault = fakes::TenantServer::Fault;
using json = nlohmann::json;

namespace {

class Launch : public LaunchFixture {};

TEST_F(Launch, EachRetryOfAFailedInitialisationSendsOneRequestUntilTheDrawer) {
    tenant.setFault("/app/init.do", Fault::Drop);
    launch();
    ASSERT_TRUE(spinUntil([&] { return failedAlertShown(); }));
    EXPECT_FALSE(delegate->window()->isKeyWindow());
    EXPECT_TRUE(delegate->window()->isHidden());
    EXPECT_FALSE(delegate->drawerController());
    auto* alert = shownAlert(AppDelegate::kInitFailedAlertTag);
    EXPECT_EQ(alert->title(), std::nullopt);
    EXPECT_EQ(alert->message(), "网络连接失败");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "重试");
    EXPECT_EQ(requestsFor("/app/init.do"), 1u);

    // Still unreachable: one more request per tap, and the alert again.
    ASSERT_TRUE(alert->pressButtonAtIndexForTesting(0));
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/init.do") == 2 && settled() && failedAlertShown(); }));

    tenant.setFault("/app/init.do", Fault::None);
    ASSERT_TRUE(shownAlert(AppDelegate::kInitFailedAlertTag)->pressButtonAtIndexForTesting(0));
    ASSERT_TRUE(spinUntil([&] { return drawerShown() && settled(); }));
    EXPECT_EQ(requestsFor("/app/init.do"), 3u);
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->drawerController());
    // The demo answers with its own address and every share channel.
    MySingleton& s = MySingleton::getInstance();
    EXPECT_EQ(s.severURLString(), tenant.baseURL());
    EXPECT_EQ(delegate->serverName(), tenant.baseURL());
    EXPECT_EQ(s.weChatID(), "wxdemo");
    EXPECT_EQ(WXApi::registeredAppID(), "wxdemo");
    EXPECT_TRUE(s.hideShareBtn);
    EXPECT_FALSE(delegate->isForceUpdate());
}

TEST_F(Launch, TheDrawerTakesTheDelegatesSettingsOverTheMenus) {
    launch();
    ASSERT_TRUE(spinUntil([&] { return drawerShown(); }));
    auto drawer = delegate->drawerController();
    EXPECT_EQ(drawer->restorationIdentifier(), "ZMDrawer");
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 30u);
    EXPECT_EQ(drawer->closeDrawerGestureModeMask(), 254u);
    EXPECT_FALSE(drawer->showsShadow());  // system 8: the menu's shadow is turned off again
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 130);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 130);
    EXPECT_EQ(drawer->centerHiddenInteractionMode(), 0);
    EXPECT_EQ(ZMBaseDrawerVisualStateManager::sharedManager().leftDrawerAnimationType(), 2);
    EXPECT_TRUE(drawer->drawerVisualState());
    EXPECT_TRUE(dynamic_cast<ViewChooseListViewController*>(drawer->leftDrawerViewController().get()));
    EXPECT_EQ(ChooseProvinceViewController::shareChooseProvinceViewController(), drawer->rightDrawerViewController());
    EXPECT_EQ(drawer->leftDrawerViewController()->restorationIdentifier(),
              "ZMBaseLeftNavigationControllerRestorationKey");
    // Restoration finds each controller by the last identifier of its path.
    EXPECT_EQ(delegate->viewControllerWithRestorationIdentifierPath({"x", "ZMDrawer"}), drawer);
    EXPECT_EQ(delegate->viewControllerWithRestorationIdentifierPath({"ZMBaseLeftSideDrawerController"}),
              drawer->leftDrawerViewController());
    EXPECT_EQ(delegate->viewControllerWithRestorationIdentifierPath({"ZMBaseCenterNavigationControllerRestorationKey"}),
              drawer->centerViewController());
    EXPECT_FALSE(delegate->viewControllerWithRestorationIdentifierPath({"other"}));
    EXPECT_FALSE(delegate->viewControllerWithRestorationIdentifierPath({}));
    // The launch keeps the screen awake and registers for badge, sound and alert the newer way.
    EXPECT_TRUE(app->isIdleTimerDisabled());
    EXPECT_EQ(app->currentUserNotificationSettings(), 7u);
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), 7u);
}

TEST_F(Launch, OlderSystemsRegisterTheOldWayAndSixKeepsTheMenusShadow) {
    struct Case {
        const char* version;
        double foundation;
        bool shadow;
        bool sideIdentifiers;
    } cases[] = {{"7.1", 1047.25, false, true}, {"6.1", 993.0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ui::SystemFacts facts;
        facts.systemVersion = c.version;
        facts.foundationVersionNumber = c.foundation;
        freshApp(facts);
        launch();
        ASSERT_TRUE(spinUntil([&] { return drawerShown() && settled(); }));
        EXPECT_EQ(app->currentUserNotificationSettings(), 0u);
        EXPECT_EQ(app->enabledRemoteNotificationTypes(), 7u);
        EXPECT_EQ(delegate->drawerController()->showsShadow(), c.shadow);
        EXPECT_EQ(delegate->drawerController()->leftDrawerViewController()->restorationIdentifier().has_value(),
                  c.sideIdentifiers);
    }
}

TEST_F(Launch, ATallScreenGetsTheTallLaunchPicture) {
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall);
        ui::SystemFacts facts;
        facts.tallScreen = tall;
        tenant.setFault("/app/init.do", Fault::Drop);
        freshApp(facts);
        launch();
        auto picture = ui::Image::imageNamed(tall ? "Default-568h" : "Default");
        ASSERT_TRUE(picture);
        ASSERT_TRUE(delegate->window()->backgroundColor());
        EXPECT_EQ(delegate->window()->backgroundColor()->patternImage()->size().height, tall ? 568 : 480);
    }
    ui::Image::setResourceFolderForTesting("");
}

// Whatever the tenant serves for the initialisation, the app shows the alert or the drawer; an answer
// without an "init" object configures nothing and the state set before stays.
TEST_F(Launch, EveryInitialisationFaultEndsInTheAlertOrTheDrawer) {
    struct Case {
        const char* name;
        Fault fault;
        bool drawer;
    } cases[] = {
        {"not JSON", Fault::NotJSON, false}, {"array", Fault::ArrayInsteadOfObject, false},
        {"nulls", Fault::NullValues, true},  {"wrong types", Fault::WrongTypes, true},
        {"404", Fault::Status404, false},    {"500", Fault::Status500, false},
        {"huge", Fault::Huge, false},        {"dropped", Fault::Drop, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MySingleton::resetForTesting();
        MySingleton::getInstance().setSinaKeyString("kept");
        freshApp();
        tenant.setFault("/app/init.do", c.fault);
        launch();
        ASSERT_TRUE(spinUntil([&] { return failedAlertShown() || drawerShown(); }));
        EXPECT_EQ(drawerShown(), c.drawer);
        MySingleton& s = MySingleton::getInstance();
        if (!c.drawer) {
            EXPECT_EQ(s.sinaKeyString(), "kept");
            EXPECT_EQ(s.severURLString(), "");
        } else {
            // Nulls never reach the state as text of a missing value: the server is the built-in
            // default. A server sent as a number (the wrong types) is its decimal text.
            EXPECT_EQ(s.severURLString(), c.fault == Fault::NullValues ? tenant.baseURL() : "7");
            EXPECT_NE(s.sinaKeyString(), "(null)");
            EXPECT_FALSE(delegate->isForceUpdate());
        }
    }
}

TEST_F(Launch, AnInitialisationPastTheTimeOutEndsInTheAlert) {
    ns::Clock::useManual(1000);
    tenant.setDelay("/app/init.do", std::chrono::milliseconds(1500));
    launch();
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/init.do") == 1; }));
    EXPECT_FALSE(failedAlertShown());
    ns::Clock::advance(CommonModel::kTimeOutSeconds + 1);
    ASSERT_TRUE(spinUntil([&] { return failedAlertShown(); }));
    EXPECT_FALSE(delegate->drawerController());
}

TEST_F(Launch, WithoutAServerTheDefaultServesRequestsAndTheUpload) {
    tenant.setInitVariant(fakes::TenantServer::InitVariant::WithoutServer);
    launch();
    ASSERT_TRUE(spinUntil([&] { return drawerShown(); }));
    EXPECT_EQ(MySingleton::getInstance().severURLString(), tenant.baseURL());
    EXPECT_EQ(delegate->serverName(), tenant.baseURL());
    app->deliverDeviceTokenForTesting();
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/app/inittoken.do") == 1; }));
}

TEST_F(Launch, AShareChannelCountsWhenAllItsValuesAreThere) {
    struct Case {
        const char* name;
        json keys;
        bool shown;
    } cases[] = {
        {"all empty", json::object(), false},
        {"chat id alone", {{"weixinid", "wx1"}}, true},
        {"first microblog key without its secret", {{"sinakey", "k"}}, false},
        {"first microblog key and secret", {{"sinakey", "k"}, {"sinasecert", "s"}}, true},
        {"second microblog key and secret", {{"tentkey", "k"}, {"tentsecert", "s"}}, true},
        {"second microblog secret as a number", {{"tentkey", "k"}, {"tentsecert", 5}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json data = fakes::TenantServer::demoData();
        for (const char* k : {"sinakey", "sinasecert", "tentkey", "tentsecert", "weixinid"}) data["init"][k] = "";
        data["init"].update(c.keys);
        tenant.setData(data);
        MySingleton::resetForTesting();
        freshApp();
        launch();
        ASSERT_TRUE(spinUntil([&] { return drawerShown(); }));
        EXPECT_EQ(MySingleton::getInstance().hideShareBtn.load(), c.shown);
    }
}

// A share value the answer leaves out, or sends as null, is no text at all (formatted as an object it
// would read "(null)" or "<null>" and count as a configured channel with a key that is none).
TEST_F(Launch, MissingOrNullShareValuesAreEmptyAndConfigureNoChannel) {
    for (bool asNull : {false, true}) {
        SCOPED_TRACE(asNull ? "null" : "missing");
        json data = fakes::TenantServer::demoData();
        for (const char* k : {"sinakey", "sinasecert", "sinacallback", "tentkey", "tentsecert", "tentcallback",
                              "weixinid", "applogo"}) {
            if (asNull)
                data["init"][k] = nullptr;
            else
                data["init"].erase(k);
        }
        tenant.setData(data);
        MySingleton::resetForTesting();
        freshApp();
        launch();
        ASSERT_TRUE(spinUntil([&] { return drawerShown(); }));
        MySingleton& s = MySingleton::getInstance();
        for (const std::string& text :
             {s.sinaKeyString(), s.sinaSecertString(), s.sinaCallbackString(), s.tencentKeyString(),
              s.tencentSecertString(), s.tencentCallbackString(), s.weChatID(), s.applogoURLString()})
            EXPECT_EQ(text, "");
        EXPECT_FALSE(s.hideShareBtn.load());
    }
}

TEST_F(Launch, AForcedUpdateBuildsNothingAndAsksTheStoreTwoSecondsApart) {
    ns::Clock::useManual(1000);
    tenant.setInitVariant(fakes::TenantServer::InitVariant::ForceUpdate);
    tenant.setFault("/cn/lookup", Fault::Drop);
    launch();
    app->deliverDeviceTokenForTesting();
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/cn/lookup") == 1 && settled(); }));
    EXPECT_TRUE(delegate->isForceUpdate());
    EXPECT_FALSE(delegate->drawerController());
    EXPECT_TRUE(delegate->window()->isHidden());
    EXPECT_FALSE(WXApi::registeredAppID());
    EXPECT_FALSE(delegate->serverName());
    EXPECT_EQ(delegate->tokenUploadsStarted(), 0);
    // Not again at once: after two seconds.
    ns::Clock::advance(1.9);
    EXPECT_FALSE(spinUntil([&] { return requestsFor("/cn/lookup") == 2; }, 0.2));
    ns::Clock::advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return requestsFor("/cn/lookup") == 2 && settled(); }));
    // The store answers a newer version: the alert has no way to decline, and opens the store page.
    tenant.setFault("/cn/lookup", Fault::None);
    tenant.setStoreAnswer(fakes::TenantServer::variantData("store-newer")["store"]);
    ns::Clock::advance(2.1);
    ASSERT_TRUE(spinUntil([&] { return shownAlert(AppDelegate::kUpdateAlertTag) != nullptr; }));
    auto* alert = shownAlert(AppDelegate::kUpdateAlertTag);
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "现在升级");
    ASSERT_TRUE(alert->pressButtonAtIndexForTesting(0));
    ASSERT_FALSE(app->openedURLs().empty());
    EXPECT_EQ(app->openedURLs().back().url, tenant.baseURL() + "/store/app/id100000001");
    EXPECT_EQ(delegate->tokenUploadsStarted(), 0);
    EXPECT_EQ(requestsFor("/app/inittoken.do"), 0u);
}

// In forced mode the store's answer is all the user can reach: a refusal (an error status) or a body
// that is no JSON object (a portal's page), or one whose count or records are missing or of another kind,
// is asked again as a failure is; a real answer that offers
// nothing ends the asking.
TEST_F(Launch, AForcedUpdateAsksAgainUntilTheStoreReallyAnswers) {
    struct Case {
        const char* name;
        Fault fault;
        const char* variant;
        bool again;
    } cases[] = {
        {"error status", Fault::Status500, nullptr, true},
        {"not found", Fault::Status404, nullptr, true},
        {"not JSON", Fault::NotJSON, nullptr, true},
        {"an array", Fault::ArrayInsteadOfObject, nullptr, true},
        {"null count and records", Fault::NullValues, nullptr, true},
        {"a text for the count", Fault::WrongTypes, nullptr, true},
        {"an empty body", Fault::Empty, nullptr, true},
        {"half the JSON", Fault::HalfJSON, nullptr, true},
        {"no record", Fault::None, "store-none", false},
        {"not newer", Fault::None, nullptr, false},  // the demo record is the bundle's own version
    };
    ns::Clock::useManual(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tenant.setData(c.variant ? fakes::TenantServer::variantData(c.variant) : fakes::TenantServer::demoData());
        tenant.setInitVariant(fakes::TenantServer::InitVariant::ForceUpdate);
        tenant.setFault("/cn/lookup", c.fault);
        tenant.clearRequests();
        freshApp();
        launch();
        ASSERT_TRUE(spinUntil([&] { return requestsFor("/cn/lookup") == 1 && settled(); }));
        ns::Clock::advance(AppDelegate::kForcedLookupRetrySeconds + 0.1);
        EXPECT_EQ(spinUntil([&] { return requestsFor("/cn/lookup") == 2; }, 0.5), c.again);
        EXPECT_FALSE(shownAlert(AppDelegate::kUpdateAlertTag));
        EXPECT_FALSE(delegate->drawerController());
        tenant.setFault("/cn/lookup", Fault::None);
        ASSERT_TRUE(spinUntil([&] { return settled(); }));
    }
}

TEST_F(Launch, ThePushThatLaunchedTheAppIsPostedOnceAfterTheDrawer) {
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("12"), "type");
    payload->setObject(ns::str("新消息"), "title");
    payload->setObject(ns::str("内容"), "msg");
    app->deliverRemoteNotificationForTesting(payload);  // not running yet: kept for the launch
    tenant.setFault("/app/init.do", Fault::Drop);
    launch();
    EXPECT_EQ(MySingleton::getInstance().pushNotification.load(), 10000);
    ASSERT_TRUE(spinUntil([&] { return failedAlertShown(); }));
    EXPECT_TRUE(posted.empty());
    tenant.setFault("/app/init.do", Fault::None);
    ASSERT_TRUE(shownAlert(AppDelegate::kInitFailedAlertTag)->pressButtonAtIndexForTesting(0));
    ASSERT_TRUE(spinUntil([&] { return drawerShown() && settled(); }));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->object(), delegate);
    ASSERT_TRUE(posted[0]->userInfo());
    EXPECT_TRUE(posted[0]->userInfo()->isEqual(*payload));
    EXPECT_EQ(MySingleton::getInstance().pushNotification.load(), 10000);
}

}  // namespace

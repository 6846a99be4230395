// The desktop's stand-in for the dialler, the browser and the mail app: which addresses show an alert
// and what it says, that only a confirmed web or mail address is handed over, and that a refused
// address shows nothing.
#include <optional>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ns/Log.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/SystemAppStandIn.h"
#include "platform/ui/system/Application.h"

namespace {

using Strings = std::vector<std::string>;

class SystemAppStandInTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        uitest::InputTest::SetUp();
        ui::Application::resetForTesting();
        app = ui::Application::sharedApplication();
        app->setSystemAppStandIn(
            ui::SystemAppStandIn::make([this](const std::string& url) { handedOver.push_back(url); }));
    }
    void TearDown() override {
        // Let every alert fade out before the window goes.
        ui::SyntheticInput::advance(1);
        ui::Application::resetForTesting();
        uitest::InputTest::TearDown();
    }
    ns::Ref<ui::Application> app;
    Strings handedOver;
};

TEST_F(SystemAppStandInTest, EachSystemAppsAddressShowsItsAlertAndOnlyConfirmedWebAndMailAreHandedOver) {
    struct Case {
        std::string url;
        bool opens;
        std::optional<Strings> alert;  // title, message, buttons; nothing when none is shown
        bool handedOverOnConfirm;
    };
    const Case cases[] = {
        {"tel:13800000004", true, Strings{"拨打电话", "13800000004", "取消", "呼叫"}, false},
        {"telprompt://010-12345678", true, Strings{"拨打电话", "010-12345678", "取消", "呼叫"}, false},
        {"tel:+86%20138%200013%208000", true, Strings{"拨打电话", "+86 138 0013 8000", "取消", "呼叫"}, false},
        {"http://www.example.com/a?b=1", true, Strings{"打开网页", "http://www.example.com/a?b=1", "取消", "打开"},
         true},
        {"https://example.com", true, Strings{"打开网页", "https://example.com", "取消", "打开"}, true},
        {"mailto:sales@example.com?subject=hi", true, Strings{"发送邮件", "sales@example.com", "取消", "写邮件"}, true},
        // Nobody opens these: on a phone nothing happens, and nothing is shown here either.
        {"nobody://x", false, std::nullopt, false},
        {"no scheme at all", false, std::nullopt, false},
    };
    ns::captureLogForTesting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        handedOver.clear();
        EXPECT_EQ(app->openURL(c.url), c.opens);
        auto alerts = ui::AlertView::alertsInKeyWindow();
        if (!c.alert) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        auto* alert = alerts[0];
        EXPECT_EQ(alert->title(), (*c.alert)[0]);
        EXPECT_EQ(alert->message(), (*c.alert)[1]);
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), (*c.alert)[2]);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), (*c.alert)[3]);
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(alert->pressButtonAtIndexForTesting(alert->firstOtherButtonIndex()));
        ui::SyntheticInput::advance(0.5);
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
        EXPECT_EQ(handedOver, c.handedOverOnConfirm ? Strings{c.url} : Strings{});
    }
    ns::captureLogForTesting();
}

TEST_F(SystemAppStandInTest, CancelHandsNothingOverAndAddressesOthersTakeShowNothing) {
    ASSERT_TRUE(app->openURL("https://example.com/cancelled"));
    auto alerts = ui::AlertView::alertsInKeyWindow();
    ASSERT_EQ(alerts.size(), 1u);
    ui::SyntheticInput::advance(0.5);
    ASSERT_TRUE(alerts[0]->pressButtonAtIndexForTesting(alerts[0]->cancelButtonIndex()));
    ui::SyntheticInput::advance(0.5);
    EXPECT_TRUE(handedOver.empty());

    // A peer app registered for the scheme takes the address: that app opens, not a system one.
    Strings peer;
    app->registerURLHandler("https", [&](const std::string& url) {
        peer.push_back(url);
        return true;
    });
    ASSERT_TRUE(app->openURL("https://example.com/peer"));
    EXPECT_EQ(peer, Strings{"https://example.com/peer"});
    EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
}

TEST_F(SystemAppStandInTest, WithoutAHandoverTheConfirmButtonOnlyClosesTheAlert) {
    app->setSystemAppStandIn(ui::SystemAppStandIn::make());
    ASSERT_TRUE(app->openURL("mailto:a@example.com"));
    auto alerts = ui::AlertView::alertsInKeyWindow();
    ASSERT_EQ(alerts.size(), 1u);
    ui::SyntheticInput::advance(0.5);
    ASSERT_TRUE(alerts[0]->pressButtonAtIndexForTesting(alerts[0]->firstOtherButtonIndex()));
    ui::SyntheticInput::advance(0.5);
    EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
    EXPECT_TRUE(handedOver.empty());
}

TEST_F(SystemAppStandInTest, AnOpenerThatIsMissingOrFailsIsSaidInAnAlert) {
    struct Case {
        std::string url;
        std::string program;
        Strings alert;  // title, message, button
    } cases[] = {
        {"http://www.example.com/a",
         "tradedir-test-no-such-opener",
         {"无法打开网页", "http://www.example.com/a", "知道了"}},
        {"mailto:sales@example.com?subject=hi", "false", {"无法发送邮件", "sales@example.com", "知道了"}},
    };
    ns::captureLogForTesting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ui::SystemAppStandIn::openOnDesktop(c.url, c.program);
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([] { return !ui::AlertView::alertsInKeyWindow().empty(); }, 10));
        auto* alert = ui::AlertView::alertsInKeyWindow()[0];
        EXPECT_EQ(alert->title(), c.alert[0]);
        EXPECT_EQ(alert->message(), c.alert[1]);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), c.alert[2]);
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(alert->pressButtonAtIndexForTesting(0));
        ui::SyntheticInput::advance(0.5);
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
    }
    ns::captureLogForTesting();
    // A dialler's address or another app's has no failure alert.
    EXPECT_FALSE(ui::SystemAppStandIn::failurePromptFor("tel:10086"));
    EXPECT_FALSE(ui::SystemAppStandIn::failurePromptFor("weixin://app/x/"));
}

}  // namespace

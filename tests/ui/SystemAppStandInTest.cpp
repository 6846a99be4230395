// The desktop's stand-in for the dialler, the browser and the mail app: which addresses show an alert
// and what it says, that only a confirmed address is handed over, that a confirmed call without
// anything to dial with says so, and that a refused address shows nothing.
#include <algorithm>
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

TEST_F(SystemAppStandInTest, EachSystemAppsAddressShowsItsAlertAndIsHandedOverOnlyOnceConfirmed) {
    struct Case {
        std::string url;
        // The return value of openURL. It is already true when the alert is shown, before the user
        // has confirmed anything.
        bool opens;
        std::optional<Strings> alert;  // title, message, buttons; nothing when none is shown
        bool handedOverOnConfirm;
    };
    // The message is made from the address by kind. Calls lose the scheme and any slashes and have
    // %20 turned into a space, mail loses the scheme and everything from the question mark on, and
    // web addresses are shown whole.
    const Case cases[] = {
        {"tel:13800000004", true, Strings{"拨打电话", "13800000004", "取消", "呼叫"}, true},
        {"telprompt://010-12345678", true, Strings{"拨打电话", "010-12345678", "取消", "呼叫"}, true},
        {"tel:+86%20138%200013%208000", true, Strings{"拨打电话", "+86 138 0013 8000", "取消", "呼叫"}, true},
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
        // With no alert there is no button to press, so the confirming half of the round is
        // skipped.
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
        // Moves synthetic time on so the alert has come up before the press; the same step after
        // the press lets it leave the window before the check for an empty list.
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(alert->pressButtonAtIndexForTesting(alert->firstOtherButtonIndex()));
        ui::SyntheticInput::advance(0.5);
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
        // What is handed over is the original address and not the text in the alert, so a number
        // shown with spaces still arrives with its %20 escapes.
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
    // Checked only after the alert has had time to close, so a handover made on dismissal would be
    // caught too.
    EXPECT_TRUE(handedOver.empty());

    // A peer app registered for the scheme takes the address: that app opens, not a system one.
    Strings peer;
    // Returning true claims the address. The same scheme brought up an alert earlier in this test,
    // so its absence below shows that the handler comes first.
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

// With nothing to hand a number to, "呼叫" says the call could not be made (and the log says why),
// as an address the desktop cannot open does; "取消" only closes the alert.
TEST_F(SystemAppStandInTest, WithoutAHandoverAConfirmedCallSaysItCouldNotBeMade) {
    app->setSystemAppStandIn(ui::SystemAppStandIn::make());
    const struct {
        const char* url;
        const char* number;
    } cases[] = {{"tel:0571-88000003", "0571-88000003"},
                 {"telprompt://010-12345678", "010-12345678"},
                 {"tel:+86%20138%200013%208000", "+86 138 0013 8000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Empties the log for this round; otherwise a line from an earlier case could be taken for
        // this one's.
        ns::captureLogForTesting();
        ASSERT_TRUE(app->openURL(c.url));
        auto alerts = ui::AlertView::alertsInKeyWindow();
        ASSERT_EQ(alerts.size(), 1u);
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(alerts[0]->pressButtonAtIndexForTesting(alerts[0]->firstOtherButtonIndex()));
        ui::SyntheticInput::advance(0.5);
        // The failure alert comes later through the main run loop, so the test waits up to 10
        // seconds for it. The predicate refreshes the outer list on each turn, which is why
        // alerts[0] below is the new alert and not the closed one. Checking the title as well as
        // the count keeps the confirmation alert from ending the wait.
        ASSERT_TRUE(ns::RunLoop::main()->runUntil(
            [&] {
                alerts = ui::AlertView::alertsInKeyWindow();
                return alerts.size() == 1 && alerts[0]->title() == "无法拨打电话";
            },
            10))
            << alerts.size() << (alerts.empty() ? std::string() : alerts[0]->title().value_or(""));
        auto* failure = alerts[0];
        EXPECT_EQ(failure->title(), "无法拨打电话");
        // The failure alert shows the number in the same readable form as the confirmation did,
        // without scheme or escapes.
        EXPECT_EQ(failure->message(), c.number);
        ASSERT_EQ(failure->numberOfButtons(), 1);
        EXPECT_EQ(failure->buttonTitleAtIndex(0), "知道了");
        const auto logged = ns::captureLogForTesting();
        // Looks for a part of a line, so other text around it doesn't matter. Unlike the alert,
        // the log carries the address as it was given, scheme and escapes included.
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
            return line.find(std::string("no dialler for ") + c.url) != std::string::npos;
        }));
        // The failure alert has to be closed within the round, because the next one expects
        // exactly one alert after openURL.
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(failure->pressButtonAtIndexForTesting(0));
        ui::SyntheticInput::advance(0.5);
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
    }
    // The cancel half: the same kind of address, but the failure alert must not follow.
    ASSERT_TRUE(app->openURL("tel:10086"));
    auto alerts = ui::AlertView::alertsInKeyWindow();
    ASSERT_EQ(alerts.size(), 1u);
    ui::SyntheticInput::advance(0.5);
    ASSERT_TRUE(alerts[0]->pressButtonAtIndexForTesting(alerts[0]->cancelButtonIndex()));
    // The predicate is never true, so the loop runs for the whole 0.1 seconds and gives a wrongly
    // queued failure alert time to appear. The false result is expected and therefore ignored.
    ns::RunLoop::main()->runUntil([] { return false; }, 0.1);
    ui::SyntheticInput::advance(0.5);
    EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
}

// Calls openOnDesktop directly, so there is no confirmation alert and the first alert to appear is
// the failure itself.
TEST_F(SystemAppStandInTest, AnOpenerThatIsMissingOrFailsIsSaidInAnAlert) {
    struct Case {
        std::string url;
        // The command to run for the address. One name is meant not to exist, so it can't be
        // started; "false" is the standard command that starts and exits with a failure status.
        // Both must end in the same kind of alert.
        std::string program;
        Strings alert;  // title, message, button
    } cases[] = {
        {"http://www.example.com/a",
         "tradedir-test-no-such-opener",
         {"无法打开网页", "http://www.example.com/a", "知道了"}},
        {"mailto:sales@example.com?subject=hi", "false", {"无法发送邮件", "sales@example.com", "知道了"}},
        {"tel:0571-88000003", "false", {"无法拨打电话", "0571-88000003", "知道了"}},
    };
    ns::captureLogForTesting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ui::SystemAppStandIn::openOnDesktop(c.url, c.program);
        // The outcome of the program is known only later, so the run loop has to turn until an
        // alert shows. Stopping the test on a timeout also protects the [0] on the next line from
        // an empty list.
        ASSERT_TRUE(ns::RunLoop::main()->runUntil([] { return !ui::AlertView::alertsInKeyWindow().empty(); }, 10));
        auto* alert = ui::AlertView::alertsInKeyWindow()[0];
        EXPECT_EQ(alert->title(), c.alert[0]);
        EXPECT_EQ(alert->message(), c.alert[1]);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), c.alert[2]);
        ui::SyntheticInput::advance(0.5);
        ASSERT_TRUE(alert->pressButtonAtIndexForTesting(0));
        // Lets this alert go before the next case, whose wait would otherwise end at once on the
        // old one.
        ui::SyntheticInput::advance(0.5);
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
    }
    ns::captureLogForTesting();
    // Another app's address has no failure alert.
    EXPECT_FALSE(ui::SystemAppStandIn::failurePromptFor("weixin://app/x/"));
}

}  // namespace

/*
 * Checks the facts the application reports about its system, device and screen, then background
 * tasks, simple state flags and the routing of addresses by scheme. The facts can be replaced only
 * until something first reads them, so the test that overrides them needs a process where nothing
 * has read them yet. The application and the device are shared objects whose state outlives a
 * test, so a test that needs a new application resets it and fetches it again.
 */
#include <gtest/gtest.h>

#include "platform/ns/Bundle.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ProcessInfo.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/Screen.h"
#include "platform/ui/system/SystemFacts.h"

using namespace ui;

TEST(SystemFacts, DefaultsOfThisBuild) {
    auto d = Device::currentDevice();
    EXPECT_EQ(d->systemVersion(), "8.1");
    EXPECT_EQ(d->userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    EXPECT_TRUE(d->isMultitaskingSupported());
    EXPECT_DOUBLE_EQ(ns::foundationVersionNumber(), 1141.1);
    auto s = Screen::mainScreen();
    // Bounds are in points and the native sizes in pixels: 320 by 480 at scale 2 is 640 by 960.
    EXPECT_EQ(s->bounds(), (ScreenRect{0, 0, {320, 480}}));
    EXPECT_DOUBLE_EQ(s->scale(), 2.0);
    EXPECT_EQ(s->nativeBounds().size, (ScreenSize{640, 960}));
    EXPECT_EQ(s->currentMode().size, (ScreenSize{640, 960}));
}

TEST(SystemFacts, OverridesBeforeFirstReadAndFixedAfter) {
    SystemFacts f;
    f.model = "Tablet";
    f.systemVersion = "7.0";
    f.idiom = UserInterfaceIdiom::Pad;
    f.tallScreen = true;
    f.foundationVersionNumber = 993.0;
    f.mainBundlePath = "/tmp/some-bundle";
    // Must come before any of the reads below, because the first one fixes the facts for good.
    setSystemFacts(f);
    EXPECT_EQ(Device::currentDevice()->model(), "Tablet");
    EXPECT_EQ(Device::currentDevice()->systemVersion(), "7.0");
    EXPECT_EQ(Device::currentDevice()->userInterfaceIdiom(), UserInterfaceIdiom::Pad);
    // The tall screen adds height only, 568 points in place of 480, or 1136 pixels at the
    // unchanged scale of 2.
    EXPECT_EQ(Screen::mainScreen()->bounds().size, (ScreenSize{320, 568}));
    EXPECT_EQ(Screen::mainScreen()->currentMode().size, (ScreenSize{640, 1136}));
    EXPECT_DOUBLE_EQ(ns::foundationVersionNumber(), 993.0);
    EXPECT_EQ(ns::Bundle::mainBundle()->bundlePath(), "/tmp/some-bundle");
    // The facts have been read by now, so even setting plain defaults is refused with an
    // exception.
    EXPECT_THROW(setSystemFacts(SystemFacts{}), ns::Exception);
}

TEST(SystemFacts, FromConfiguration) {
    struct Case {
        const char* label;
        ns::Ref<ns::Dictionary> device;
        std::string model, version;
        bool tall;
        double scale;
        UserInterfaceIdiom idiom;
    };
    using ns::str;
    // In the last row each value has the wrong type or is out of range, such as a scale of 40, and
    // each falls back to its default by itself. The version is not given there and stays at "8.1".
    const Case cases[] = {
        {"none", nullptr, "Phone", "8.1", false, 2.0, UserInterfaceIdiom::Phone},
        {"all",
         ns::Dictionary::withStringPairs({{"Model", str("Pocket")},
                                          {"System Version", str("9.0")},
                                          {"Tall Screen", ns::num(true)},
                                          {"Scale", ns::num(1)},
                                          {"Idiom", str("pad")}}),
         "Pocket", "9.0", true, 1.0, UserInterfaceIdiom::Pad},
        {"wrong types ignored",
         ns::Dictionary::withStringPairs(
             {{"Model", ns::num(5)}, {"Tall Screen", str("yes")}, {"Scale", ns::num(40)}, {"Idiom", str("watch")}}),
         "Phone", "8.1", false, 2.0, UserInterfaceIdiom::Phone},
    };
    for (const auto& c : cases) {
        // A null device stands for a configuration with no "Device" section at all, which must
        // give the defaults.
        auto config = c.device ? ns::Dictionary::withStringPairs({{"Device", c.device}}) : ns::Dictionary::dictionary();
        // The result is only a value and is not passed to setSystemFacts, so many cases can run
        // one after another in one process.
        auto f = SystemFacts::fromConfiguration(config);
        EXPECT_EQ(f.model, c.model) << c.label;
        EXPECT_EQ(f.systemVersion, c.version) << c.label;
        EXPECT_EQ(f.tallScreen, c.tall) << c.label;
        EXPECT_DOUBLE_EQ(f.scale, c.scale) << c.label;
        EXPECT_EQ(f.idiom, c.idiom) << c.label;
    }
}

TEST(Device, IdentifierForVendorIsKeptInDefaults) {
    auto first = Device::currentDevice()->identifierForVendor();
    ASSERT_TRUE(first);
    // Forgets the defaults held in memory, so an equal identifier afterwards must have come from
    // what was stored.
    ns::UserDefaults::resetForTesting();  // as if the app started again
    EXPECT_TRUE(Device::currentDevice()->identifierForVendor()->isEqual(*first));
}

TEST(Device, OrientationChangePostsNotification) {
    auto d = Device::currentDevice();
    EXPECT_EQ(d->orientation(), DeviceOrientation::Portrait);
    int posts = 0;
    auto token = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(kDeviceOrientationDidChangeNotification), d, [&](const ns::Ref<ns::Notification>&) { ++posts; });
    d->setOrientation(DeviceOrientation::LandscapeLeft);
    // Setting the orientation it already has posts nothing, so the count below stays at 1.
    d->setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(d->orientation(), DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(posts, 1);
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST(Application, BackgroundTasksAndExpiry) {
    auto app = Application::sharedApplication();
    std::vector<int> expired;
    // Declared before the handlers because the first one captures a by reference. It runs long
    // after the assignment and then reads the real identifier; a copy taken at capture would still
    // be 0.
    BackgroundTaskIdentifier a = 0, b = 0;
    // Ends its own task while the tasks are being expired, so the expiry has to cope with its list
    // changing under it.
    a = app->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back(1);
        app->endBackgroundTask(a);
    });
    b = app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(2); });  // forgets to end
    auto c = app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(3); });
    EXPECT_NE(a, kBackgroundTaskInvalid);
    EXPECT_NE(a, b);
    // A task that ends in time never has its handler run, which is why 3 is missing from the
    // expired list.
    app->endBackgroundTask(c);
    app->endBackgroundTask(c);      // twice: ignored
    app->endBackgroundTask(12345);  // unknown: ignored
    EXPECT_EQ(app->backgroundTaskCount(), 2u);
    app->expireBackgroundTasksForTesting();
    EXPECT_EQ(expired, (std::vector<int>{1, 2}));
    // The second task never ended itself, yet it is gone too: expiry removes whatever its handlers
    // leave behind. A second expiry then finds nothing to run.
    EXPECT_EQ(app->backgroundTaskCount(), 0u);
    app->expireBackgroundTasksForTesting();
    EXPECT_EQ(expired.size(), 2u);
}

TEST(Application, StateFlags) {
    auto app = Application::sharedApplication();
    EXPECT_FALSE(app->isNetworkActivityIndicatorVisible());
    app->setNetworkActivityIndicatorVisible(true);
    app->setApplicationIconBadgeNumber(3);
    app->setIdleTimerDisabled(true);
    // Sets the state directly, without a launch and without the steps that normally lead there.
    app->setApplicationState(ApplicationState::Background);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(app->applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
    EXPECT_TRUE(app->isMultitaskingSupported());
    Application::resetForTesting();
    // Fetched again, because app still refers to the application from before the reset.
    EXPECT_FALSE(Application::sharedApplication()->isNetworkActivityIndicatorVisible());
}

TEST(Application, OpenURLRoutesBySchemeElseLogs) {
    Application::resetForTesting();
    auto app = Application::sharedApplication();
    std::vector<std::string> opened;
    app->registerURLHandler("weixin", [&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // A registered peer stands in front of the system's own app for the scheme.
    app->registerURLHandler("https", [&](const std::string&) { return false; });
    // Whether an address can be opened and whether opening succeeds are separate answers. The
    // https peer shows it: the scheme counts as openable, the peer returns false, and the browser
    // is not tried in its place.
    struct Case {
        std::string url;
        bool can, opens;
        std::string by;
    };
    const Case cases[] = {
        {"weixin://app/pay?x=1", true, true, "handler"},
        {"WeiXin://upper", true, true, "handler"},
        {"tel:10086", true, true, "dialler"},
        {"telprompt:10010", true, true, "dialler"},
        {"http://example.com/a", true, true, "browser"},
        {"HTTPS://example.com/b", true, false, ""},
        {"mailto:a@example.com", true, true, "mail"},
        {"tencentweibo://sdk", false, false, ""},
        {"no scheme", false, false, ""},
        {":empty", false, false, ""},
        {"sp ace://x", false, false, ""},
    };
    // Empties the capture, so the lines counted after the loop come from this loop alone.
    ns::captureLogForTesting();
    for (const auto& c : cases) {
        EXPECT_EQ(app->canOpenURL(c.url), c.can) << c.url;
        EXPECT_EQ(app->openURL(c.url), c.opens) << c.url;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"weixin://app/pay?x=1", "WeiXin://upper"}));
    // Both telephone schemes reach the same dialler, which keeps only the part after the colon.
    EXPECT_EQ(app->dialledNumbers(), (std::vector<std::string>{"10086", "10010"}));
    auto log = app->openedURLs();
    ASSERT_EQ(log.size(), std::size(cases));
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].url, cases[i].url);
        EXPECT_EQ(log[i].handled, cases[i].opens) << cases[i].url;
        EXPECT_EQ(log[i].openedBy, cases[i].by) << cases[i].url;
    }
    // Only the addresses nobody took are logged as such.
    auto lines = ns::captureLogForTesting();
    // Five cases fail to open but only four are logged: the https address had a peer that refused
    // it, so it does not count as taken by nobody. The first line is therefore the tencentweibo
    // one.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("tencentweibo://sdk"), std::string::npos);
    // No system app stands behind this scheme, so without its handler it can no longer be opened.
    app->unregisterURLHandler("weixin");
    EXPECT_FALSE(app->canOpenURL("weixin://x"));
}

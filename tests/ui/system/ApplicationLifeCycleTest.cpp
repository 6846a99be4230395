// The running application: the life cycle in the platform's order with its delegate calls and
// notifications, remote notifications (token, failure, payload while running or at launch), the
// status bar and rotation, and opening addresses (peer apps, the dialler, the log).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Foundation.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "tests/support/SourceDir.h"

namespace {

using namespace ui;

// Writes life-cycle, rotation and address calls into one list, so a test can compare their order
// across kinds. Token, error and payload calls only fill their fields and add nothing to the list,
// so a test that expects exact calls is not disturbed by them.
struct Recorder : ApplicationDelegate {
    std::vector<std::string> calls;
    ns::Ref<ns::Dictionary> launchOptions;
    ns::Ref<ns::Data> token;
    ns::Ref<ns::Error> error;
    ns::Ref<ns::Dictionary> payload;
    bool willFinishLaunchingWithOptions(Application&, const ns::Ref<ns::Dictionary>&) override {
        calls.push_back("willFinish");
        return true;
    }
    bool didFinishLaunchingWithOptions(Application&, const ns::Ref<ns::Dictionary>& o) override {
        calls.push_back("didFinish");
        launchOptions = o;
        return true;
    }
    void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { calls.push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { calls.push_back("active"); }
    void applicationWillTerminate(Application&) override { calls.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const ns::Ref<ns::Data>& t) override {
        token = t;
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application&, const ns::Ref<ns::Error>& e) override {
        error = e;
    }
    void didReceiveRemoteNotification(Application&, const ns::Ref<ns::Dictionary>& p) override { payload = p; }
    void willChangeStatusBarOrientation(Application&, InterfaceOrientation) override { calls.push_back("willTurn"); }
    void didChangeStatusBarOrientation(Application&, InterfaceOrientation) override { calls.push_back("didTurn"); }
    bool handleOpenURL(Application&, const std::string& url) override {
        calls.push_back("open " + url);
        return true;
    }
};

// Gives each test a new application that has not been launched, with a recorder as its delegate
// and an observer that notes the name of every notification it posts. The two lists,
// delegate->calls and posted, can then be compared side by side.
class LifeCycle : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes before the shared application is fetched; a reference taken earlier
        // would still point to the old one.
        Application::resetForTesting();
        app = Application::sharedApplication();
        // The fixture's own pointer keeps the recorder alive for the whole test, whatever hold the
        // application has on it.
        delegate = std::make_shared<Recorder>();
        app->setDelegate(delegate);
        // No name means every notification, and passing app limits them to those it sends itself.
        token = ns::NotificationCenter::defaultCenter()->addObserverForName(
            std::nullopt, app, [this](const ns::Ref<ns::Notification>& n) { posted.push_back(n->name()); });
    }
    // The notification centre outlives the fixture, and the observer's lambda holds a pointer to
    // this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { ns::NotificationCenter::defaultCenter()->removeObserver(token); }
    ns::Ref<Application> app;
    std::shared_ptr<Recorder> delegate;
    std::vector<std::string> posted;
    ns::Id token;
};

TEST_F(LifeCycle, DrivesTheDelegateAndPostsInOrder) {
    app->launch();
    app->launch();  // once only
    EXPECT_EQ(app->applicationState(), ApplicationState::Active);
    // From the active state this gives two steps, resign and then background, so no state is
    // skipped. Becoming active again likewise passes through the foreground step.
    app->enterBackground();  // resigns first
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
    app->becomeActive();  // comes to the foreground first
    app->receiveMemoryWarning();
    // An active application resigns before it terminates, but does not go through the background.
    app->terminate();
    app->becomeActive();  // nothing after termination
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willFinish", "didFinish", "active", "resign", "background",
                                                         "foreground", "active", "memory", "resign", "terminate"}));
    // Nine names against ten delegate calls, in the same order: willFinish is the one step that
    // posts no notification.
    EXPECT_EQ(posted, (std::vector<std::string>{
                          kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                          kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                          kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
                          kApplicationDidReceiveMemoryWarningNotification, kApplicationWillResignActiveNotification,
                          kApplicationWillTerminateNotification}));
}

TEST_F(LifeCycle, NothingMovesBeforeLaunch) {
    // None of these may reach the delegate or post anything until launch has run.
    app->resignActive();
    app->enterBackground();
    app->becomeActive();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(posted.empty());
}

TEST_F(LifeCycle, RemoteNotificationRegistration) {
    app->launch();
    app->deliverDeviceTokenForTesting();  // no registration pending: dropped
    EXPECT_FALSE(delegate->token);
    app->registerForRemoteNotificationTypes(RemoteNotificationTypeAlert | RemoteNotificationTypeBadge);
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), RemoteNotificationTypeAlert | RemoteNotificationTypeBadge);
    app->deliverDeviceTokenForTesting();
    ASSERT_TRUE(delegate->token);
    // The token handed to the delegate is 32 raw bytes, not text.
    EXPECT_EQ(delegate->token->length(), 32u);
    // The first registration was already answered with a token, so a new one is opened for the
    // failure to answer.
    app->registerForRemoteNotificationTypes(RemoteNotificationTypeSound);
    app->failRemoteRegistrationForTesting(ns::Error::make("NSCocoaErrorDomain", 3010));
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code(), 3010);
}

// Asking for a token and allowing kinds of notification are separate steps, and the enabled types
// are those allowed by the settings once a token has also been asked for. The test takes the steps
// one at a time, to show that neither is enough alone.
TEST_F(LifeCycle, RemoteRegistrationInTwoSteps) {
    app->launch();
    // The token request alone gets a token but enables nothing the user has not allowed.
    app->registerForRemoteNotifications();
    EXPECT_TRUE(app->isRegisteredForRemoteNotifications());
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), RemoteNotificationTypeNone);
    app->deliverDeviceTokenForTesting();
    ASSERT_TRUE(delegate->token);
    // Cleared so that the next checks see only a new delivery, not the token just received.
    delegate->token = nullptr;
    const unsigned all = RemoteNotificationTypeBadge | RemoteNotificationTypeSound | RemoteNotificationTypeAlert;
    app->registerUserNotificationSettings(all);
    EXPECT_EQ(app->currentUserNotificationSettings(), all);
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), RemoteNotificationTypeNone);  // settings alone ask for no token
    // The first request was used up by the delivery above and the settings opened no new one, so
    // this token is dropped.
    app->deliverDeviceTokenForTesting();
    EXPECT_FALSE(delegate->token);
    app->registerForRemoteNotifications();
    // Both halves are now in place: the settings allow all three kinds and a token has been asked
    // for.
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), all);
    app->deliverDeviceTokenForTesting();
    EXPECT_TRUE(delegate->token);
    app->unregisterForRemoteNotifications();
    EXPECT_FALSE(app->isRegisteredForRemoteNotifications());
}

TEST_F(LifeCycle, RemotePayloadWhileRunningOrAtLaunch) {
    auto payload = ns::MutableDictionary::dictionary();
    payload->setObject(ns::str("hello"), std::string_view("alert"));
    app->deliverRemoteNotificationForTesting(payload);  // not running: waits for the launch
    EXPECT_FALSE(delegate->payload);
    auto options = ns::MutableDictionary::dictionary();
    options->setObject(ns::str("x://y"), std::string_view(kApplicationLaunchOptionsURLKey));
    // The payload that was waiting joins the options given here, so the delegate finds both the
    // address and the payload in one dictionary.
    app->launch(options);
    ASSERT_TRUE(delegate->launchOptions);
    EXPECT_EQ(delegate->launchOptions->objectForKey(ns::str(kApplicationLaunchOptionsRemoteNotificationKey)), payload);
    EXPECT_TRUE(delegate->launchOptions->objectForKey(ns::str(kApplicationLaunchOptionsURLKey)));
    // Once the application runs, the payload goes straight to the delegate's own method.
    app->deliverRemoteNotificationForTesting(payload);
    EXPECT_EQ(delegate->payload, payload);
}

TEST_F(LifeCycle, StatusBarAndRotation) {
    // The screen is 320 by 480 points and the visible status bar takes the top 20, which leaves
    // 460. Hiding it gives the whole screen back and makes the bar's own frame empty.
    EXPECT_EQ(app->applicationFrame(), (ScreenRect{0, 20, {320, 460}}));
    app->setStatusBarHidden(true, true);
    EXPECT_TRUE(app->lastStatusBarChangeAnimated());
    EXPECT_EQ(app->applicationFrame(), (ScreenRect{0, 0, {320, 480}}));
    EXPECT_EQ(app->statusBarFrame(), ScreenRect{});
    app->setStatusBarHidden(false);
    app->setStatusBarStyle(StatusBarStyle::LightContent);
    EXPECT_EQ(app->statusBarStyle(), StatusBarStyle::LightContent);

    // Collects the orientation numbers carried by the application's notifications, in the order
    // they are posted: 4 for LandscapeLeft, then 1 for the upright position it started from.
    std::vector<int> infos;
    bool deviceTurned = false;
    auto center = ns::NotificationCenter::defaultCenter();
    auto t1 = center->addObserverForName(std::nullopt, app, [&](const ns::Ref<ns::Notification>& n) {
        if (n->userInfo())
            infos.push_back(
                ns::intValue(n->userInfo()->objectForKey(ns::str(kApplicationStatusBarOrientationUserInfoKey))));
    });
    // With no sender given, this hears the device's notification, which the observer above does
    // not cover because it listens to app only.
    auto t2 = center->addObserverForName(std::string(kDeviceOrientationDidChangeNotification), nullptr,
                                         [&](const ns::Ref<ns::Notification>&) { deviceTurned = true; });
    app->rotateToInterfaceOrientationForTesting(InterfaceOrientation::LandscapeLeft);
    // Both lambdas refer to local variables, so they must be gone before the test returns.
    center->removeObserver(t1);
    center->removeObserver(t2);
    EXPECT_TRUE(deviceTurned);
    // Left and right are swapped on purpose: the picture turns against the device, so a device
    // turned to the right shows the interface in LandscapeLeft.
    EXPECT_EQ(Device::currentDevice()->orientation(), DeviceOrientation::LandscapeRight);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // Will carries the new orientation, did the old one.
    EXPECT_EQ(infos, (std::vector<int>{4, 1}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willTurn", "didTurn"}));
    // The frame keeps the upright axes of the screen, so in landscape the bar takes its 20 points
    // from x: 320 - 20 = 300 wide, and still 480 high.
    EXPECT_EQ(app->applicationFrame(), (ScreenRect{20, 0, {300, 480}}));
}

TEST_F(LifeCycle, OpeningAddresses) {
    std::vector<std::string> peer;
    app->registerURLHandler("weixin", [&](const std::string& url) {
        peer.push_back(url);
        return true;
    });
    EXPECT_TRUE(app->canOpenURL("weixin://app/123"));
    // No handler was registered for this scheme; the built-in dialler takes it.
    EXPECT_TRUE(app->canOpenURL("tel:10086"));
    EXPECT_FALSE(app->canOpenURL("nobody://x"));
    // The scheme is matched without regard to case, yet the handler receives the address exactly
    // as written.
    EXPECT_TRUE(app->openURL("WeiXin://app/123"));
    EXPECT_TRUE(app->openURL("tel:010-12345678"));
    EXPECT_FALSE(app->openURL("nobody://x"));
    EXPECT_FALSE(app->openURL("no scheme at all"));
    EXPECT_EQ(peer, (std::vector<std::string>{"WeiXin://app/123"}));
    // What follows "tel:" is kept as it stands, dash included.
    EXPECT_EQ(app->dialledNumbers(), (std::vector<std::string>{"010-12345678"}));
    auto log = app->openedURLs();
    // Each of the four openURL calls leaves an entry, even the refused ones, while the canOpenURL
    // questions leave none.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].handled);
    EXPECT_TRUE(log[1].handled);
    EXPECT_FALSE(log[2].handled);
    EXPECT_EQ(log[3].url, "no scheme at all");
}

}  // namespace

namespace {

// Addresses of the app's own schemes (its bundle's and those added at run time) come back to the
// delegate once whoever opened them has returned.
TEST_F(LifeCycle, OwnSchemesReachTheDelegateAfterTheOpenerReturns) {
    const std::string bundle = ns::homeDirectory() + "/OwnBundle";
    std::filesystem::create_directories(bundle);
    // The bundle lists its schemes as an array inside each entry of CFBundleURLTypes. The name is
    // written in mixed case here and asked for in lower case below.
    auto info = ns::Dictionary::withStringPairs(
        {{"CFBundleURLTypes",
          ns::Array::withObjects({ns::Dictionary::withStringPairs(
              {{"CFBundleURLSchemes", ns::Array::withObjects({ns::str("TradeDir"), ns::str("")})}})})}});
    ASSERT_TRUE(ns::PropertyList::writeToFile(info, bundle + "/Info.plist", true));
    // The bundle is in place before the application is made anew, so the new one can find its
    // schemes there. The fixture's observer still listens to the old application, so this test
    // does not look at posted.
    ns::Bundle::setMainBundlePath(bundle);
    Application::resetForTesting();
    app = Application::sharedApplication();
    app->setDelegate(delegate);
    app->addOwnURLScheme("wx5f2a");

    EXPECT_TRUE(app->isOwnURLScheme("tradedir"));
    EXPECT_TRUE(app->canOpenURL("wx5f2a://platformId=wechat"));
    EXPECT_TRUE(app->openURL("tradedir://back?x=1"));
    EXPECT_TRUE(app->openURL("wx5f2a://platformId=wechat"));
    // Both addresses were accepted, but nothing has arrived: delivery waits for the main run loop,
    // so the delegate is never called from inside openURL.
    EXPECT_TRUE(delegate->calls.empty());
    // Turns the loop until both calls have come, or gives up after 5 seconds. They arrive in the
    // order they were opened.
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return delegate->calls.size() == 2; }, 5));
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"open tradedir://back?x=1", "open wx5f2a://platformId=wechat"}));
    EXPECT_EQ(app->openedURLs()[0].openedBy, "app");

    // With no delegate to take it, the address is logged and dropped.
    app->setDelegate(nullptr);
    // Called for its side effect: it starts a new capture, so that the wait below ends on a line
    // written after this point.
    ns::captureLogForTesting();
    app->openURL("tradedir://late");
    EXPECT_TRUE(ns::RunLoop::main()->runUntil([] { return !ns::captureLogForTesting().empty(); }, 5));
    // The main bundle path is shared by the whole process, so it goes back to the app's resources
    // for the tests that follow.
    ns::Bundle::setMainBundlePath(td::sourceDir() + "/resources");
}

}  // namespace

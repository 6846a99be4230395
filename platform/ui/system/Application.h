// The application's state below the UI: the network-activity indicator, background tasks with
// their expiry handlers, the badge number, the idle timer, the application state and opening
// addresses (routed to handlers registered by scheme, to the system's own dialler, browser and mail
// apps, to this app's own schemes, else a log line). Thread-safe: the request
// engine sets the indicator from its own thread. Expiry handlers run on the thread that calls
// expireBackgroundTasksForTesting (the main thread in the program).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Object.h"
#include "platform/ui/system/ApplicationDelegate.h"
#include "platform/ui/system/Screen.h"

namespace ui {

using BackgroundTaskIdentifier = unsigned long;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };
enum class StatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };

// Remote notification types (bits).
enum : unsigned {
    RemoteNotificationTypeNone = 0,
    RemoteNotificationTypeBadge = 1 << 0,
    RemoteNotificationTypeSound = 1 << 1,
    RemoteNotificationTypeAlert = 1 << 2,
};

// Notifications the running application posts (object: the application).
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
/// User info of the orientation notifications: the new orientation (will) or the old one (did).
inline constexpr const char* kApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";
inline constexpr const char* kApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

/// One address handed to openURL, and whether something took it (tests read the log).
struct OpenedURL {
    std::string url;
    bool handled = false;
    /// Who took it: "handler" (a registered peer), "dialler", "browser", "mail", "app" (this app's own
    /// scheme), or empty when nobody did.
    std::string openedBy;
};

class Application final : public ns::Object {
  public:
    static ns::Ref<Application> sharedApplication();
    /// A fresh state for the next test in the same process.
    static void resetForTesting();

    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool visible);

    /// Starts a background task; the handler runs if the task's time runs out before it ends.
    BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    /// Ends a task; an unknown or already ended identifier is ignored.
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t backgroundTaskCount() const;
    /// Runs the expiry handler of every task still running (their time ran out). A handler is
    /// expected to end its task; a task it leaves running is ended afterwards.
    void expireBackgroundTasksForTesting();

    bool isMultitaskingSupported() const;

    long applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(long number);
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);
    ApplicationState applicationState() const;
    void setApplicationState(ApplicationState state);

    /// Registers who opens addresses of a scheme (a fake peer app, the dialler record). The
    /// handler returns whether it took the address.
    void registerURLHandler(const std::string& scheme, std::function<bool(const std::string& url)> handler);
    void unregisterURLHandler(const std::string& scheme);
    /// Whether something opens the address: a registered handler, a system app ("tel:" and
    /// "telprompt:" the dialler, "http:" and "https:" the browser, "mailto:" the mail app) or this
    /// app's own scheme.
    bool canOpenURL(const std::string& url) const;
    /// Hands the address to its scheme's handler, else to the system app for it; an address of this
    /// app's own scheme goes to the delegate's handleOpenURL on the main run loop (the app comes back
    /// to the front after the caller returns). With nobody to take it, logs and returns false.
    bool openURL(const std::string& url);
    /// Schemes that open this app: those of the main bundle's "CFBundleURLTypes", and these (a peer
    /// app's id learnt at run time).
    void addOwnURLScheme(const std::string& scheme);
    bool isOwnURLScheme(const std::string& scheme) const;
    /// Stands in for the apps outside this one where the system has none (the desktop window, a
    /// scripted run): openURL hands it every address once logged, with who took it, on the caller's
    /// thread after the address has been routed. Nil (the default) for none.
    using OpenedURLStandIn = std::function<void(const OpenedURL&)>;
    void setSystemAppStandIn(OpenedURLStandIn standIn);

    // The running application (main thread): its delegate and the life cycle the platform drives.
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    /// Launches: will/did finish launching with the options (plus a remote notification that
    /// arrived while not running), the launch notification, then becomes active. Once only.
    void launch(const ns::Ref<ns::Dictionary>& options = nullptr);
    bool isLaunched() const { return launched_; }
    /// Active to inactive (an incoming call, the lock button).
    void resignActive();
    /// Inactive (or active, resigning first) to background.
    void enterBackground();
    /// Background to inactive.
    void enterForeground();
    /// Inactive to active.
    void becomeActive();
    /// The end of the process as the app sees it: resigns and backgrounds first when needed.
    void terminate();
    void receiveMemoryWarning();

    // Remote notifications.
    /// The older way: asks for a device token and enables the types in one call.
    void registerForRemoteNotificationTypes(unsigned types);
    /// The newer way, in two calls: the types the user allows (kept), then the request for a token,
    /// which enables the allowed types. A token request without settings enables none but still
    /// gets a token.
    void registerUserNotificationSettings(unsigned types);
    unsigned currentUserNotificationSettings() const { return userSettingsTypes_; }
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return remoteRegistered_; }
    void unregisterForRemoteNotifications();
    unsigned enabledRemoteNotificationTypes() const;
    /// Test hooks: the platform's answers to a registration. A token is 32 bytes; nil makes one.
    void deliverDeviceTokenForTesting(ns::Ref<ns::Data> token = nullptr);
    void failRemoteRegistrationForTesting(const ns::Ref<ns::Error>& error);
    /// A payload: delivered to the delegate while running, kept for the launch options otherwise.
    void deliverRemoteNotificationForTesting(const ns::Ref<ns::Dictionary>& userInfo);

    // Status bar.
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    /// Tells the delegate and posts will/did change notifications with the orientation in the user info.
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
    /// Was the last status-bar change asked to animate (for tests; nothing moves here).
    bool lastStatusBarChangeAnimated() const { return statusBarAnimated_; }
    /// 20 points along the top edge of the interface; zero when hidden.
    ScreenRect statusBarFrame() const;
    /// The screen less the status bar, in screen coordinates.
    ScreenRect applicationFrame() const;
    /// A turn driven by a test or a script: the device turns (its notification), then the status
    /// bar, through the interface-rotation handler when one is set.
    void rotateToInterfaceOrientationForTesting(InterfaceOrientation orientation);
    /// Who turns the interface when the device turns (the view layer sets it: its controllers may
    /// refuse); without one the status bar follows the device at once. Kept across resets.
    static void setInterfaceRotationHandler(std::function<void(InterfaceOrientation)> handler);

    /// Every address handed to openURL, in order.
    std::vector<OpenedURL> openedURLs() const;
    /// Numbers given to the phone dialler ("tel:" and "telprompt:" addresses nobody else handles).
    std::vector<std::string> dialledNumbers() const;

  private:
    void post(const char* name, const ns::Ref<ns::Dictionary>& userInfo = nullptr);
    bool ownSchemeLocked(const std::string& scheme) const;

    mutable std::mutex mutex_;
    bool networkActivityIndicatorVisible_ = false;
    long badgeNumber_ = 0;
    bool idleTimerDisabled_ = false;
    ApplicationState state_ = ApplicationState::Active;
    BackgroundTaskIdentifier nextTask_ = 1;
    std::map<BackgroundTaskIdentifier, std::function<void()>> tasks_;
    std::map<std::string, std::function<bool(const std::string&)>> handlers_;
    std::vector<OpenedURL> opened_;
    OpenedURLStandIn standIn_;
    std::vector<std::string> dialled_;
    mutable std::vector<std::string> ownSchemes_;  // the bundle's are read on first need
    mutable bool bundleSchemesRead_ = false;
    // The running application; main thread only.
    std::shared_ptr<ApplicationDelegate> delegate_;
    bool launched_ = false;
    bool terminated_ = false;
    unsigned remoteTypes_ = RemoteNotificationTypeNone;
    bool remoteRegistering_ = false;
    bool remoteRegistered_ = false;
    unsigned userSettingsTypes_ = RemoteNotificationTypeNone;
    ns::Ref<ns::Dictionary> pendingRemote_;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool statusBarAnimated_ = false;
    InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
};

}  // namespace ui

// The running application's side of ui::Application: the life cycle, remote notifications and
// the status bar. Main thread.
#include <cstdint>

#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"

namespace ui {

// Sends a notification with the application itself as its object. shared_from_this needs the
// application to be owned by a shared pointer already, so nothing here may run from its
// constructor.
void Application::post(const char* name, const ns::Ref<ns::Dictionary>& userInfo) {
    ns::NotificationCenter::defaultCenter()->postNotification(name, shared_from_this(), userInfo);
}

// Runs once per object. The delegate's two launch answers are ignored: the launch goes on to the
// notification and becomeActive whatever they return.
void Application::launch(const ns::Ref<ns::Dictionary>& options) {
    if (launched_) {
        ns::log("Application: already launched");
        return;
    }
    // Set before anything is called out, so a delegate that calls launch again is turned away, and
    // because becomeActive below returns at once while this is false.
    launched_ = true;
    ns::Ref<ns::Dictionary> opts = options;
    if (pendingRemote_) {
        // The options are copied into a new dictionary, so the caller's own stays as it was. The
        // waiting notification goes in last and so replaces an entry the caller passed under the
        // same key.
        auto merged = ns::MutableDictionary::dictionary();
        if (options) {
            auto keys = options->allKeys();
            for (std::size_t i = 0; i < keys->count(); ++i)
                merged->setObject(options->objectForKey(keys->objectAtIndex(i)), keys->objectAtIndex(i));
        }
        merged->setObject(pendingRemote_, std::string_view(kApplicationLaunchOptionsRemoteNotificationKey));
        pendingRemote_ = nullptr;
        opts = merged;
    }
    // The state starts out as Active, and becomeActive does nothing when it is already Active.
    // Without this step the delegate would never hear that the app became active.
    setApplicationState(ApplicationState::Inactive);
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->willFinishLaunchingWithOptions(*self, opts);
    if (delegate_) delegate_->didFinishLaunchingWithOptions(*self, opts);
    post(kApplicationDidFinishLaunchingNotification, opts);
    becomeActive();
}

// The delegate and the observers are told first and the state changes after, so while they run
// applicationState still answers Active.
void Application::resignActive() {
    if (!launched_ || terminated_ || applicationState() != ApplicationState::Active) return;
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->applicationWillResignActive(*self);
    post(kApplicationWillResignActiveNotification);
    setApplicationState(ApplicationState::Inactive);
}

// From Active this passes through Inactive, with the resign callbacks first. When already
// Inactive, resignActive returns at once and only the background step runs. Unlike resigning, the
// state changes before the delegate is told.
void Application::enterBackground() {
    if (!launched_ || terminated_ || applicationState() == ApplicationState::Background) return;
    resignActive();
    setApplicationState(ApplicationState::Background);
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->applicationDidEnterBackground(*self);
    post(kApplicationDidEnterBackgroundNotification);
}

// Told before the change: during the callbacks the state is still Background. It ends at Inactive,
// and becoming active takes a separate becomeActive call.
void Application::enterForeground() {
    if (!launched_ || terminated_ || applicationState() != ApplicationState::Background) return;
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->applicationWillEnterForeground(*self);
    post(kApplicationWillEnterForegroundNotification);
    setApplicationState(ApplicationState::Inactive);
}

void Application::becomeActive() {
    if (!launched_ || terminated_ || applicationState() == ApplicationState::Active) return;
    // Coming straight from Background, the foreground callbacks run first, so the delegate sees
    // Background, Inactive, Active in that order with no step skipped.
    if (applicationState() == ApplicationState::Background) enterForeground();
    setApplicationState(ApplicationState::Active);
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->applicationDidBecomeActive(*self);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
    if (!launched_ || terminated_) return;
    resignActive();
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->applicationWillTerminate(*self);
    post(kApplicationWillTerminateNotification);
    // Set last, since resignActive does nothing once this is true. From here on the other
    // life-cycle moves and a second terminate return at once.
    terminated_ = true;
}

void Application::receiveMemoryWarning() {
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*self);
    post(kApplicationDidReceiveMemoryWarningNotification);
}

// Remote notifications.

void Application::registerForRemoteNotificationTypes(unsigned types) {
    // The new types replace the earlier ones and are not added to them: Badge | Alert (5) followed
    // by Sound (2) leaves 2. Passing None leaves the same state as unregistering, with no token
    // awaited.
    remoteTypes_ = types;
    remoteRegistering_ = types != RemoteNotificationTypeNone;
    remoteRegistered_ = remoteRegistering_;
}

void Application::registerUserNotificationSettings(unsigned types) { userSettingsTypes_ = types; }

void Application::registerForRemoteNotifications() {
    // Takes the allowed types as they are now; settings changed later have no effect on the
    // enabled types until this is called again. With no settings the types stay None, yet an
    // answer is still awaited.
    remoteTypes_ = userSettingsTypes_;
    remoteRegistering_ = true;
    remoteRegistered_ = true;
}

void Application::unregisterForRemoteNotifications() {
    remoteTypes_ = RemoteNotificationTypeNone;
    remoteRegistering_ = false;
    remoteRegistered_ = false;
}

unsigned Application::enabledRemoteNotificationTypes() const { return remoteTypes_; }

void Application::deliverDeviceTokenForTesting(ns::Ref<ns::Data> token) {
    // remoteRegistering_ means an answer is still owed. A token or a failure uses it up, so each
    // registration gets at most one answer.
    if (!remoteRegistering_) {
        ns::log("Application: a device token with no registration pending is dropped");
        return;
    }
    if (!token) {
        // The made-up token is the same each time: 32 bytes counting up from 0xA0 to 0xBF.
        std::vector<uint8_t> bytes(32);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
        token = ns::Data::make(std::move(bytes));
    }
    // Cleared before the delegate is called, so if it registers again from inside the callback,
    // that new request stays pending.
    remoteRegistering_ = false;
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->didRegisterForRemoteNotificationsWithDeviceToken(*self, token);
}

void Application::failRemoteRegistrationForTesting(const ns::Ref<ns::Error>& error) {
    if (!remoteRegistering_) {
        ns::log("Application: a registration failure with no registration pending is dropped");
        return;
    }
    remoteRegistering_ = false;
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->didFailToRegisterForRemoteNotificationsWithError(*self, error);
}

void Application::deliverRemoteNotificationForTesting(const ns::Ref<ns::Dictionary>& userInfo) {
    if (!launched_ || terminated_) {
        // Only the latest payload is kept. A null one becomes an empty dictionary, because launch
        // tests this pointer to see whether a notification is waiting.
        pendingRemote_ = userInfo ? userInfo : ns::Dictionary::dictionary();
        return;
    }
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    if (delegate_) delegate_->didReceiveRemoteNotification(*self, userInfo ? userInfo : ns::Dictionary::dictionary());
}

// Status bar.

void Application::setStatusBarStyle(StatusBarStyle style, bool animated) {
    statusBarStyle_ = style;
    statusBarAnimated_ = animated;
}

void Application::setStatusBarHidden(bool hidden, bool animated) {
    statusBarHidden_ = hidden;
    statusBarAnimated_ = animated;
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool animated) {
    // Recorded even when the orientation turns out to be unchanged and nothing else happens.
    statusBarAnimated_ = animated;
    InterfaceOrientation from = statusBarOrientation_;
    if (from == orientation) return;
    auto self = std::static_pointer_cast<Application>(shared_from_this());
    auto willInfo = ns::MutableDictionary::dictionary();
    willInfo->setObject(ns::num(static_cast<int>(orientation)),
                        std::string_view(kApplicationStatusBarOrientationUserInfoKey));
    if (delegate_) delegate_->willChangeStatusBarOrientation(*self, orientation);
    post(kApplicationWillChangeStatusBarOrientationNotification, willInfo);
    // Changed between the two rounds of callbacks: the "will" side still reads the old
    // orientation, the "did" side the new one. From Portrait (1) to LandscapeRight (3), the first
    // user info carries 3 and the second 1.
    statusBarOrientation_ = orientation;
    auto didInfo = ns::MutableDictionary::dictionary();
    didInfo->setObject(ns::num(static_cast<int>(from)), std::string_view(kApplicationStatusBarOrientationUserInfoKey));
    if (delegate_) delegate_->didChangeStatusBarOrientation(*self, from);
    post(kApplicationDidChangeStatusBarOrientationNotification, didInfo);
}

// Screen coordinates stay upright when the interface turns, so the bar moves to another edge. On a
// 320 x 480 screen it is at y 0 in portrait, at y 460 upside down, and in landscape-right a strip
// 20 wide at x 300.
ScreenRect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    auto screen = Screen::mainScreen()->bounds().size;
    const double bar = 20;
    switch (statusBarOrientation_) {
        case InterfaceOrientation::Portrait:
            return {0, 0, {screen.width, bar}};
        case InterfaceOrientation::PortraitUpsideDown:
            return {0, screen.height - bar, {screen.width, bar}};
        case InterfaceOrientation::LandscapeLeft:  // the top of the interface is the screen's left edge
            return {0, 0, {bar, screen.height}};
        case InterfaceOrientation::LandscapeRight:
            return {screen.width - bar, 0, {bar, screen.height}};
    }
    return {};
}

ScreenRect Application::applicationFrame() const {
    auto screen = Screen::mainScreen()->bounds();
    auto bar = statusBarFrame();
    // A hidden bar comes back as an empty rectangle, which leaves the whole screen to the app.
    if (bar.size.width == 0 || bar.size.height == 0) return screen;
    switch (statusBarOrientation_) {
        case InterfaceOrientation::Portrait:
            return {0, bar.size.height, {screen.size.width, screen.size.height - bar.size.height}};
        case InterfaceOrientation::PortraitUpsideDown:
            return {0, 0, {screen.size.width, screen.size.height - bar.size.height}};
        case InterfaceOrientation::LandscapeLeft:
            // Only a bar on the left or the top moves the origin; on the other two edges just the
            // size shrinks. For 320 x 480 this gives x 20 and 300 x 480.
            return {bar.size.width, 0, {screen.size.width - bar.size.width, screen.size.height}};
        case InterfaceOrientation::LandscapeRight:
            return {0, 0, {screen.size.width - bar.size.width, screen.size.height}};
    }
    return screen;
}

namespace {
// Kept outside the Application object, so replacing that object leaves the handler in place.
std::function<void(InterfaceOrientation)>& rotationHandler() {
    static std::function<void(InterfaceOrientation)> handler;
    return handler;
}
}  // namespace

void Application::rotateToInterfaceOrientationForTesting(InterfaceOrientation orientation) {
    // The interface's landscape-left is the device's landscape-right (the device turned the other way).
    DeviceOrientation device = DeviceOrientation::Portrait;
    // The two enums number the landscapes the opposite way round, so the values agree: interface
    // LandscapeLeft and device LandscapeRight are both 4.
    switch (orientation) {
        case InterfaceOrientation::Portrait:
            device = DeviceOrientation::Portrait;
            break;
        case InterfaceOrientation::PortraitUpsideDown:
            device = DeviceOrientation::PortraitUpsideDown;
            break;
        case InterfaceOrientation::LandscapeLeft:
            device = DeviceOrientation::LandscapeRight;
            break;
        case InterfaceOrientation::LandscapeRight:
            device = DeviceOrientation::LandscapeLeft;
            break;
    }
    Device::currentDevice()->setOrientation(device);
    if (auto& handler = rotationHandler()) {
        // Called through a copy, since the handler may set another one while it runs, which would
        // destroy the function being executed.
        auto keep = handler;
        keep(orientation);
        return;
    }
    setStatusBarOrientation(orientation, true);
}

void Application::setInterfaceRotationHandler(std::function<void(InterfaceOrientation)> handler) {
    // An empty function removes the handler, and the status bar then follows the device directly.
    rotationHandler() = std::move(handler);
}

std::vector<OpenedURL> Application::openedURLs() const {
    // The caller gets a copy made under the lock, so its list does not change when more addresses
    // are logged.
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

std::vector<std::string> Application::dialledNumbers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialled_;
}

}  // namespace ui

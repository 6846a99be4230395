// What the running application tells its delegate: launching (with its options), the moves between
// active, inactive and background, termination, memory warnings, remote-notification registration
// and payloads, status-bar turns and addresses other apps open, and the app's window. Every method is
// optional. Main thread.
#pragma once

#include <string>

#include "platform/ns/Data.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Error.h"

namespace ui {

class Application;
class Window;
enum class InterfaceOrientation;

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool willFinishLaunchingWithOptions(Application&, const ns::Ref<ns::Dictionary>& /*options*/) {
        return true;
    }
    virtual bool didFinishLaunchingWithOptions(Application&, const ns::Ref<ns::Dictionary>& /*options*/) {
        return true;
    }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const ns::Ref<ns::Data>& /*token*/) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application&, const ns::Ref<ns::Error>& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application&, const ns::Ref<ns::Dictionary>& /*userInfo*/) {}
    virtual void willChangeStatusBarOrientation(Application&, InterfaceOrientation /*to*/) {}
    virtual void didChangeStatusBarOrientation(Application&, InterfaceOrientation /*from*/) {}
    /// The app's main window, for views that look for it when no window is key (nil: the delegate
    /// keeps none).
    virtual ns::Ref<Window> window() const { return nullptr; }
    /// Another app opened an address of this app's own scheme; the answer says whether it was taken.
    virtual bool handleOpenURL(Application&, const std::string& /*url*/) { return false; }
};

}  // namespace ui

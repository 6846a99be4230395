// The application delegate: owns the one window and the navigation drawer, runs the launch, sends the
// tenant initialisation and turns its answer into the app state and the drawer; hosts the store
// version check, the device-token upload and the pushed messages, and carries the OAuth 1.0 token
// holder of the login pages. Nothing but an alert shows before a normal answer has arrived. Main
// thread, except the token upload, which leaves on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CommonModel.h"
#include "core/OAuthTokenHolder.h"
#include "platform/ns/Observable.h"
#include "platform/ns/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/ApplicationDelegate.h"

class ZMDrawerController;
class ZAZMapManager;

/// Posted for every pushed message (object: the delegate; user info: the payload unchanged).
inline constexpr const char* kMessageNotification = "kMessageNotification";

class AppDelegate : public ns::Object,
                    public ns::Observable,
                    public ui::ApplicationDelegate,
                    public ui::AlertViewDelegate,
                    public OAuthTokenOwner {
  public:
    static constexpr long kInitFailedAlertTag = 2000;
    static constexpr long kUpdateAlertTag = 100;
    /// Forced mode asks the store again after a failure, this long after it.
    static constexpr double kForcedLookupRetrySeconds = 2.0;

    static ns::Ref<AppDelegate> make();
    AppDelegate();
    ~AppDelegate() override;
    std::string className() const override { return "AppDelegate"; }

    // ui::ApplicationDelegate
    bool didFinishLaunchingWithOptions(ui::Application& app, const ns::Ref<ns::Dictionary>& options) override;
    void applicationDidEnterBackground(ui::Application& app) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app,
                                                          const ns::Ref<ns::Data>& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(ui::Application& app,
                                                          const ns::Ref<ns::Error>& error) override;
    void didReceiveRemoteNotification(ui::Application& app, const ns::Ref<ns::Dictionary>& userInfo) override;

    // ui::AlertViewDelegate: the initialisation failure (any button retries) and the update alert.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;

    // OAuthTokenOwner
    OAuthTokenHolder& oauthTokenHolder() override { return tokenHolder_; }

    /// Posts kMessageNotification with the payload.
    void didReceiveRemoteNotification(const ns::Ref<ns::Dictionary>& userInfo);
    /// The controller a restoration path's last identifier names; nil for any other.
    ns::Id viewControllerWithRestorationIdentifierPath(const std::vector<std::string>& path) const;

    ns::Ref<ui::Window> window() const override { return window_; }
    const ns::Ref<ZMDrawerController>& drawerController() const { return drawerController_; }
    bool isForceUpdate() const { return isForceUpdate_; }
    std::optional<std::string> serverName() const;
    ns::Ref<ns::Data> tokenData() const;
    const ns::Ref<ui::AlertView>& initFailedAlert() const { return initFailedAlert_; }
    const ns::Ref<ui::AlertView>& updateAlert() const { return updateAlert_; }
    /// Whether the initialisation, the store lookup or a token upload is still on its way (each holds the
    /// activity count meanwhile, which scripted runs wait on).
    bool isRequestInFlight() const;
    /// Uploads started so far (tests).
    int tokenUploadsStarted() const;

    /// The token as 64 lower-case hex digits (two per byte); nullopt for no or empty data.
    static std::optional<std::string> tokenText(const ns::Ref<ns::Data>& token);
    /// The upload address, escaped once.
    static std::optional<std::string> tokenUploadURL(const std::string& tokenText);

  private:
    void sendInitialization();
    void initializationSuccess(const ns::Ref<ZRHTTPRequest>& request);
    void initializationFailed(const ns::Ref<ZRHTTPRequest>& request);
    void storeAnswer(const ns::Ref<ns::Dictionary>& init);
    void buildDrawer();
    void checkVersion();
    void updateVersion(const ns::Ref<ZRHTTPRequest>& request);
    void updateVersionAgain(const ns::Ref<ZRHTTPRequest>& request);
    void updateAlert(const std::string& message, const std::string& title);
    void tokenOrServerChanged();
    void sendToken(const ns::Ref<ns::Data>& token);

    ns::Ref<ui::Window> window_;
    ns::Ref<ZMDrawerController> drawerController_;
    std::unique_ptr<CommonModel> commonModel_;
    ns::Ref<ZAZMapManager> mapManager_;
    ns::Ref<ns::Dictionary> notificationDic_;
    bool isForceUpdate_ = false;
    bool observing_ = false;
    OAuthTokenHolder tokenHolder_;
    ns::Ref<ui::AlertView> initFailedAlert_, updateAlert_;
    ns::Ref<ns::Timer> lookupRetry_;
    int modelCallsPending_ = 0;  // sent on the model, callback not yet run

    // Read by the upload's thread.
    mutable std::mutex mutex_;
    ns::Ref<ns::Data> tokenData_;
    std::optional<std::string> serverName_;
    int uploadsStarted_ = 0;
    std::vector<ns::Ref<ZRHTTPRequest>> uploads_;
};

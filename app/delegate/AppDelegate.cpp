/*
 * Runs the app from launch to its first screen and handles version checks, alerts, the push token
 * and pushes. Launch sends the initialization request and prepares a hidden window; a usable
 * answer starts the version check and, unless an update is forced, is stored in MySingleton,
 * builds the drawer and shows the window. The push token and the server name arrive independently
 * as observable values, and once both are set each change starts an upload on its own thread. Both
 * values and the upload list are therefore guarded by one mutex. Request blocks hold the delegate
 * weakly.
 */
#include "app/delegate/AppDelegate.h"

#include <cstdio>

#include "screens/base/ZMNavigationController.h"
#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "core/SettingsManager.h"
#include "core/VersionCompare.h"
#include "json/zjson/ZJsonParsing.h"
#include "mapsdk/ZAZMapManager.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Array.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/Screen.h"
#include "platform/ui/system/SystemFacts.h"
#include "screens/common/ServerAnswer.h"
#include "screens/common/TenantAnswers.h"
#include "screens/menu/ChooseProvinceViewController.h"
#include "screens/menu/ViewChooseListViewController.h"
#include "social/wechat/WXApi.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace {

constexpr const char* kTokenDataKey = "token_data";
constexpr const char* kServerNameKey = "serverName";

// A start-up request (initialization, version check, token upload) holds the activity count until its
// answer has been handled, or until its blocks are dropped unanswered; shared by its two blocks.
std::shared_ptr<ns::Activity::Token> startUpWork() {
    return std::make_shared<ns::Activity::Token>(ns::Activity::begin("the app's start-up requests"));
}

// Gives null both when there is no body and when the body is not a JSON object, so callers need a
// single test.
ns::Ref<ns::Dictionary> parseObject(const ns::Ref<ZRHTTPRequest>& request) {
    auto body = request->responseString();
    if (!body) return nullptr;
    return ns::asRef<ns::Dictionary>(JSONValue(*body));
}

void networkIndicatorOff() { ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false); }

}  // namespace

// The object must be owned by a shared pointer, because launch, the requests and the alerts all
// call shared_from_this.
ns::Ref<AppDelegate> AppDelegate::make() { return std::make_shared<AppDelegate>(); }

// Makes the token and the server name observable. Writers use setValue with these keys instead of
// touching the fields, so that the observers added at launch hear of the change. The accessors
// take the mutex, as the upload thread reads these values too.
AppDelegate::AppDelegate() {
    declareObservableKey(
        kTokenDataKey, [this]() -> ns::Id { return tokenData(); },
        [this](const ns::Id& v) {
            std::lock_guard lock(mutex_);
            tokenData_ = ns::asRef<ns::Data>(v);
        });
    declareObservableKey(
        kServerNameKey,
        [this]() -> ns::Id {
            auto s = serverName();
            return s ? ns::str(*s) : nullptr;
        },
        [this](const ns::Id& v) {
            std::lock_guard lock(mutex_);
            // A value that is not a string clears the name, and tokenOrServerChanged then starts
            // no upload.
            serverName_ = ns::as<ns::String>(v) ? ns::stringValue(v) : std::nullopt;
        });
}

AppDelegate::~AppDelegate() {
    // A pending retry or an alert still on screen can outlast this object; both are cut off here
    // so that neither calls back into it.
    if (lookupRetry_) lookupRetry_->invalidate();
    if (initFailedAlert_) initFailedAlert_->setDelegate(nullptr);
    if (updateAlert_) updateAlert_->setDelegate(nullptr);
}

std::optional<std::string> AppDelegate::serverName() const {
    std::lock_guard lock(mutex_);
    return serverName_;
}

ns::Ref<ns::Data> AppDelegate::tokenData() const {
    std::lock_guard lock(mutex_);
    return tokenData_;
}

bool AppDelegate::isRequestInFlight() const {
    // Covers the initialization and version requests, then the token uploads. The pause before a
    // forced version retry is not counted: the request has ended and only a timer waits.
    if (modelCallsPending_ > 0) return true;
    std::lock_guard lock(mutex_);
    return !uploads_.empty();
}

int AppDelegate::tokenUploadsStarted() const {
    std::lock_guard lock(mutex_);
    // Counts starts and is not lowered when an upload ends, unlike the uploads_ list.
    return uploadsStarted_;
}

// Launch.

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application& app, const ns::Ref<ns::Dictionary>& options) {
    // commonModel_ has to exist before sendInitialization uses it further down.
    SettingsManager::sharedSettingsManager();
    commonModel_ = std::make_unique<CommonModel>();
    // The map starts with the tenant's key; the launch goes on whether it started or not.
    mapManager_ = ZAZMapManager::create();
    const std::string& mapKey = AppConfiguration::shared().mapKey;
    mapManager_->start(mapKey.empty() ? std::nullopt : std::optional<std::string>(mapKey), nullptr);
    // The flag keeps a second launch call from adding the observers again, which would upload the
    // token twice per change. They are added before registering for pushes, so the token's arrival
    // is noticed.
    if (!observing_) {
        observing_ = true;
        // The observers belong to this same object, so a strong reference in them would keep it
        // alive for good.
        std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
        auto changed = [weak](const std::string&, const ns::Ref<ns::Dictionary>&) {
            if (auto self = weak.lock()) self->tokenOrServerChanged();
        };
        const unsigned newAndOld = ns::kKeyValueObservingOptionNew | ns::kKeyValueObservingOptionOld;
        addObserver(self(), kTokenDataKey, newAndOld, changed);
        addObserver(self(), kServerNameKey, newAndOld, changed);
    }
    const unsigned types =
        ui::RemoteNotificationTypeBadge | ui::RemoteNotificationTypeSound | ui::RemoteNotificationTypeAlert;
    // From system 8 on, the alert types and the push registration are two separate calls; earlier
    // systems take both in one.
    if (ns::floatValue(ui::Device::currentDevice()->systemVersion()) >= 8.0f) {
        app.registerUserNotificationSettings(types);
        app.registerForRemoteNotifications();
    } else {
        app.registerForRemoteNotificationTypes(types);
    }
    // Keeps the screen from dimming and locking while the app is in front.
    app.setIdleTimerDisabled(true);
    if (options) {
        if (auto payload = ns::asRef<ns::Dictionary>(
                options->objectForStringKey(ui::kApplicationLaunchOptionsRemoteNotificationKey))) {
            // The app was opened from a push, but no screen exists yet to receive it. The payload
            // is kept, and initializationSuccess finds the value 10000 and posts it once the
            // window is up.
            MySingleton::getInstance().pushNotification = 10000;
            notificationDic_ = ns::asRef<ns::Dictionary>(payload->copy());
        }
    }
    // The success handler uses window_, which is created only below, so the answer must not be
    // handled before this method has returned.
    sendInitialization();
    // The launch picture shows behind the alerts; the window stays hidden until a normal answer.
    auto bounds = ui::Screen::mainScreen()->bounds();
    window_ = ui::makeView<ui::Window>(cg::makeRect(0, 0, bounds.size.width, bounds.size.height));
    auto mode = ui::Screen::mainScreen()->currentMode();
    // The mode is in pixels: 640 by 1136 is the tall screen, 568 points high at double scale, and
    // has a launch picture of its own.
    const bool tall = mode.size.width == 640 && mode.size.height == 1136;
    if (auto picture = ui::Image::imageNamed(tall ? "Default-568h" : "Default"))
        window_->setBackgroundColor(ui::Color::colorWithPatternImage(picture));
    return true;
}

// Used at launch and again for each press of the retry button. The pending count goes up before
// the request is sent and down in whichever block runs.
void AppDelegate::sendInitialization() {
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    ++modelCallsPending_;
    auto work = startUpWork();
    commonModel_->requestInitialization(
        [weak, work](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto self = weak.lock()) {
                --self->modelCallsPending_;
                self->initializationSuccess(r);
            }
            // Released after the handler, not before: a version check started inside it has taken
            // its own token by then, so the activity does not seem to end between the two
            // requests.
            work->reset();
        },
        [weak, work](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto self = weak.lock()) {
                --self->modelCallsPending_;
                self->initializationFailed(r);
            }
            work->reset();
        });
}

// Also called by initializationSuccess for an unusable answer. The alert has one button, and its
// tag leads alertViewClickedButtonAtIndex back to sendInitialization, so the user can try again
// any number of times.
void AppDelegate::initializationFailed(const ns::Ref<ZRHTTPRequest>&) {
    networkIndicatorOff();
    auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());
    initFailedAlert_ = ui::AlertView::alertWithTitle(std::nullopt, ns::localizedString("网络连接失败"), self,
                                                     ns::localizedString("重试"));
    initFailedAlert_->setTag(kInitFailedAlertTag);
    initFailedAlert_->show();
}

void AppDelegate::initializationSuccess(const ns::Ref<ZRHTTPRequest>& request) {
    networkIndicatorOff();
    // Any status is an answer, but one without an "init" object (a proxy's error page, an empty
    // body) configures nothing: it is treated as a failed attempt.
    auto answer = parseObject(request);
    auto init = ns::asRef<ns::Dictionary>(answer ? answer->objectForStringKey("init") : nullptr);
    if (!init) {
        initializationFailed(request);
        return;
    }
    // Only the text "true" forces an update; a JSON boolean, a number or a missing key does not.
    isForceUpdate_ = ns::as<ns::String>(init->objectForStringKey("forceupdate")) &&
                     ns::stringValue(init->objectForStringKey("forceupdate")) == "true";
    // The flag has to be set before this call, because checkVersion copies it into its failure
    // block.
    checkVersion();
    // In forced mode nothing is stored or built and the window stays hidden, which leaves the
    // update alert as the way on.
    if (isForceUpdate_) return;
    // The order matters from here on: registerApp reads the id that storeAnswer has just saved,
    // and the window takes the controller that buildDrawer creates.
    storeAnswer(init);
    buildDrawer();
    WXApi::registerApp(MySingleton::getInstance().weChatID());
    window_->setRootViewController(drawerController_);
    window_->makeKeyAndVisible();
    // A notification reaches only observers that are already registered, so the saved payload is
    // posted after the screens have been built and shown.
    if (MySingleton::getInstance().pushNotification == 10000) didReceiveRemoteNotification(notificationDic_);
    MySingleton& s = MySingleton::getInstance();
    // Sina and Tencent count only with both key and secret, while WeChat needs just its id. One
    // complete set is enough to make the flag true.
    const bool sina = !s.sinaKeyString().empty() && !s.sinaSecertString().empty();
    const bool tencent = !s.tencentKeyString().empty() && !s.tencentSecertString().empty();
    s.hideShareBtn = sina || tencent || !s.weChatID().empty();
}

void AppDelegate::storeAnswer(const ns::Ref<ns::Dictionary>& answer) {
    MySingleton& s = MySingleton::getInstance();
    const ns::Dictionary& init = answer ? *answer : *ns::Dictionary::dictionary();
    // Read as the other text fields are (a number as its decimal text). Without a server (missing,
    // null, empty or of another type) the built-in default serves the requests and the token upload.
    std::string server = init.textForKey("server");
    if (server.empty()) server = AppConfiguration::shared().defaultServerURL;
    // This must come before setValue: changing the observed name can start a token upload at once,
    // and its thread builds the address from this field, not from serverName_.
    s.setSeverURLString(server);
    setValue(ns::str(server), kServerNameKey);
    s.setSinaKeyString(init.textForKey("sinakey"));
    s.setSinaSecertString(init.textForKey("sinasecert"));
    s.setSinaCallbackString(init.textForKey("sinacallback"));
    s.setTencentKeyString(init.textForKey("tentkey"));
    s.setTencentSecertString(init.textForKey("tentsecert"));
    s.setTencentCallbackString(init.textForKey("tentcallback"));
    s.setWeChatID(init.textForKey("weixinid"));
    s.setApplogoURLString(init.textForKey("applogo"));
    // The styles are numbers read from the answer and stored in atomics, so unlike the text fields
    // they need no lock.
    s.informationTableViewStyle = int(init.integerForKey("informationstyle"));
    s.supplyTableViewStyle = int(init.integerForKey("supplystyle"));
    s.buyingTableViewStyle = int(init.integerForKey("askbuystyle"));
    s.businessTableViewStyle = int(init.integerForKey("merchantstyle"));
}

// Puts the side menu on the left, the province picker on the right and a navigation controller in
// the centre, which starts with a blank white page. initializationSuccess then makes the result
// the window's root.
void AppDelegate::buildDrawer() {
    auto sideMenu = ui::makeViewController<ViewChooseListViewController>();
    auto picker = ui::makeViewController<ChooseProvinceViewController>();
    auto placeholder = ui::makeViewController<ui::ViewController>();
    placeholder->view()->setBackgroundColor(ui::Color::whiteColor());
    auto centre = ui::makeViewController<ZMNavigationController>();
    centre->setViewControllers({placeholder}, false);
    // The identifiers set in this method are the ones viewControllerWithRestorationIdentifierPath
    // compares against, so the two places have to change together.
    centre->setRestorationIdentifier("ZMBaseCenterNavigationControllerRestorationKey");
    // The foundation version separates system 7 and later from earlier ones; there the side
    // screens get identifiers and the drawer loses its shadow.
    const bool system7 = ui::systemFacts().foundationVersionNumber > 993.0;
    if (system7) {
        sideMenu->setRestorationIdentifier("ZMBaseLeftNavigationControllerRestorationKey");
        picker->setRestorationIdentifier("ZMBaseRightNavigationControllerRestorationKey");
    }
    // The side menu's own set-up runs in here; what follows overrides it.
    drawerController_ = ZMDrawerController::initWithCenterViewController(centre, sideMenu, picker);
    if (system7) drawerController_->setShowsShadow(false);
    drawerController_->setRestorationIdentifier("ZMDrawer");
    drawerController_->setOpenDrawerGestureModeMask(30);
    drawerController_->setCloseDrawerGestureModeMask(254);
    drawerController_->setDrawerVisualStateBlock(ZMBaseDrawerVisualStateManager::applicationVisualStateBlock());
}

// Alerts.

void AppDelegate::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) {
    // The tag tells the two alerts apart. The failure alert resends whichever button was pressed.
    if (alert.tag() == kInitFailedAlertTag) {
        sendInitialization();
    } else if (alert.tag() == kUpdateAlertTag && buttonIndex == 0) {
        // Index 0 is the upgrade button; the "later" button has index 1 and does nothing. The link
        // was saved by updateVersion before the alert was shown.
        ui::Application::sharedApplication()->openURL(MySingleton::getInstance().updateLinks());
    }
}

// Version check.

void AppDelegate::checkVersion() {
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The mode is copied when the request is sent, so the failure block acts on the mode this
    // check was started in.
    const bool forced = isForceUpdate_;
    ++modelCallsPending_;
    auto work = startUpWork();
    commonModel_->CheckVersion(
        [weak, work](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto self = weak.lock()) {
                --self->modelCallsPending_;
                self->updateVersion(r);
            }
            work->reset();
        },
        [weak, forced, work](const ns::Ref<ZRHTTPRequest>& r) {
            if (auto self = weak.lock()) {
                --self->modelCallsPending_;
                if (forced)
                    self->updateVersionAgain(r);
                else
                    networkIndicatorOff();  // a failed lookup is dropped in normal mode
            }
            work->reset();
        });
}

void AppDelegate::updateVersionAgain(const ns::Ref<ZRHTTPRequest>&) {
    // Forced mode keeps asking, without limit, but not in a tight loop.
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // Replacing a timer that is still waiting keeps at most one retry pending.
    if (lookupRetry_) lookupRetry_->invalidate();
    // The timer fires once; each further failure arms a new one through this method. The weak
    // reference lets the delegate go while the timer waits.
    lookupRetry_ = ns::Timer::timerWithTimeInterval(kForcedLookupRetrySeconds, false, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->checkVersion();
    });
    // In the common modes the timer also fires while the user is scrolling or touching a control.
    ns::RunLoop::main()->addTimer(lookupRetry_, ns::kRunLoopCommonModes);
}

// Decides from the store's answer whether to offer an update. An alert appears only if there is
// one result with a version newer than the running one; the other cases return quietly, apart from
// the forced retry below.
void AppDelegate::updateVersion(const ns::Ref<ZRHTTPRequest>& request) {
    networkIndicatorOff();
    // Held to the lookup's description: a count or records of another kind are a failed lookup.
    auto answer = screens::answerObject(request, screens::storeLookupShape());
    if (!answer) {
        // The store refused, or a portal answered in its place. In forced mode the store's alert is all
        // the user can reach, so this is asked again as a failed lookup is; in normal mode it is dropped.
        if (isForceUpdate_) updateVersionAgain(request);
        return;
    }
    // The count must be exactly 1: with 0 the store does not know the app, and with more the match
    // is not clear.
    if (storeResultCount(answer->objectForStringKey("resultCount")) != 1) return;
    auto* results = ns::as<ns::Array>(answer->objectForStringKey("results"));
    if (!results || results->count() == 0) return;
    // The last record is taken; the check above makes sure that the index does not run below zero.
    auto record = ns::asRef<ns::Dictionary>(results->objectAtIndex(results->count() - 1));
    auto version = record ? record->optionalTextForKey("version") : std::nullopt;
    if (!version) return;
    // Saved before the alert appears, since its upgrade button opens this link. It is saved even
    // if the version turns out not to be newer.
    MySingleton::getInstance().setUpdateLinks(record->textForKey("trackViewUrl"));
    // For version "1.2" the placeholder is replaced and the title ends in "v1.2".
    const std::string title = ns::format(ns::localizedString("发现新版本v%@"), *version);
    auto notes = record->optionalStringForKey("releaseNotes");
    // Release notes are optional: without them the alert shows its title and an empty message.
    const std::string message = notes ? ns::format(ns::localizedString("更新内容:\n%@"), *notes) : "";
    auto running = ns::stringValue(ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
    if (isStoreVersionNewer(*version, running.value_or(""))) updateAlert(message, title);
}

void AppDelegate::updateAlert(const std::string& message, const std::string& title) {
    auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());
    std::vector<std::string> others;
    // In forced mode the "later" button is left out, so upgrading is the only choice offered.
    // Otherwise it comes second and gets index 1.
    if (!isForceUpdate_) others.push_back(ns::localizedString("以后再说"));
    updateAlert_ = ui::AlertView::alertWithTitle(title, message, self, ns::localizedString("现在升级"), others);
    updateAlert_->setTag(kUpdateAlertTag);
    updateAlert_->show();
}

// Device token and pushes.

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const ns::Ref<ns::Data>& token) {
    // Going through setValue triggers the observer, which uploads the token if the server name is
    // already known.
    setValue(token, kTokenDataKey);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const ns::Ref<ns::Error>& error) {
    // A failed registration is only logged; the stored token is left as it is.
    ns::log("Error in registration. Error: " + (error ? error->description() : std::string("(null)")));
}

// Runs after either value changes, so their order of arrival does not matter: with the token
// first, this call returns for lack of a server, and the one caused by the server name does the
// upload. Later changes upload again.
void AppDelegate::tokenOrServerChanged() {
    auto token = tokenData();
    if (!token || !serverName()) return;
    auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The delegate lives on the main thread: the upload hands its reference back there, so that the
    // delegate is never released (and its models cancelled) on the upload's thread.
    ns::Thread::detachNewThread(
        [self, token]() mutable {
            // sendToken only prepares and starts the request on this thread; the answer comes
            // through the request's blocks.
            self->sendToken(token);
            // The reference is moved, not copied, so this thread keeps none. Moving out of the
            // capture is why the lambda is mutable, and false means the thread does not wait for
            // the main one.
            ns::performOnMainThread([self = std::move(self)] {}, false);
        },
        "token upload");
}

// Writes each byte as two lower-case hex digits, high half first: the bytes 10 and 255 become
// "0aff". An empty token gives no text, and sendToken then stops.
std::optional<std::string> AppDelegate::tokenText(const ns::Ref<ns::Data>& token) {
    if (!token || token->length() == 0) return std::nullopt;
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < token->length(); ++i) {
        text += digits[token->bytes()[i] >> 4];
        text += digits[token->bytes()[i] & 15];
    }
    return text;
}

std::optional<std::string> AppDelegate::tokenUploadURL(const std::string& tokenText) {
    SettingsManager& settings = SettingsManager::sharedSettingsManager();
    char version[64];
    // "%f" writes six decimals and the conversion keeps only the first two parts of the version:
    // "7.1.2" is sent as "7.100000".
    std::snprintf(version, sizeof version, "%f", double(ns::floatValue(ui::Device::currentDevice()->systemVersion())));
    // Reads the server from MySingleton, whose getter locks and returns a copy, because this runs
    // on the upload thread. A missing client id is sent as an empty value.
    const std::string url = MySingleton::getInstance().severURLString() + "/app/inittoken.do?tenantid=" +
                            std::to_string(ns::intValue(settings.tenantId().value_or(""))) + "&sysversion=" + version +
                            "&systype=ios&clientid=" + settings.clientId().value_or("") + "&devicetoken=" + tokenText;
    // The address is escaped as a whole, once. If that fails the result is empty and sendToken
    // sends nothing.
    return ns::stringByAddingPercentEscapesUsingEncoding(url, ns::UTF8StringEncoding);
}

// Runs on the thread started by tokenOrServerChanged. It gives up silently when the token is empty
// or no valid address can be built.
void AppDelegate::sendToken(const ns::Ref<ns::Data>& token) {
    auto text = tokenText(token);
    if (!text) return;
    auto url = tokenUploadURL(*text);
    auto address = url ? ns::URL::withString(*url) : nullptr;
    if (!address) return;
    auto request = ZRHTTPRequest::requestWithURL(address);
    // The block is stored in the request itself, so a strong reference here would keep the request
    // alive for good. uploads_ owns it while it runs.
    std::weak_ptr<ZRHTTPRequest> weakRequest = request;
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The outcome is read and dropped: nothing retries until one of the two values is set again.
    auto done = [weak, weakRequest, work = startUpWork()] {
        auto self = weak.lock();
        auto r = weakRequest.lock();
        // With the delegate or the request gone there is no list to tidy; only the activity has to
        // be released.
        if (!self || !r) return work->reset();
        if (auto answer = parseObject(r)) {
            auto inittoken = ns::asRef<ns::Dictionary>(answer->objectForStringKey("inittoken"));
            [[maybe_unused]] bool succeeded = inittoken && inittoken->textForKey("result") == "succeed";
        }
        {
            // Another upload thread may be adding to the list at this moment, so the removal takes
            // the same lock. The local r keeps the request alive until the block is done.
            std::lock_guard lock(self->mutex_);
            std::erase(self->uploads_, r);
        }
        work->reset();
    };
    // Both outcomes share one block, since the clean-up is the same for each.
    request->setCompletionBlock(done);
    request->setFailedBlock(done);
    {
        std::lock_guard lock(mutex_);
        // The request is listed before it starts. The other way round, a quick answer could run
        // the clean-up before the entry exists, and the request would then stay in uploads_ and
        // isRequestInFlight would keep returning true.
        uploads_.push_back(request);
        ++uploadsStarted_;
    }
    request->startAsynchronous();
}

void AppDelegate::didReceiveRemoteNotification(ui::Application&, const ns::Ref<ns::Dictionary>& userInfo) {
    didReceiveRemoteNotification(userInfo);
}

void AppDelegate::didReceiveRemoteNotification(const ns::Ref<ns::Dictionary>& userInfo) {
    // Pushes that arrive while running and the one saved at launch both end here. The payload is
    // passed on unread as the notification's user info, so interpreting it is up to the observers.
    ns::NotificationCenter::defaultCenter()->postNotification(kMessageNotification, self(), userInfo);
}

// Leaving the app clears the number on its icon.
void AppDelegate::applicationDidEnterBackground(ui::Application& app) { app.setApplicationIconBadgeNumber(0); }

ns::Id AppDelegate::viewControllerWithRestorationIdentifierPath(const std::vector<std::string>& path) const {
    // Nothing can be found before buildDrawer has run, for instance while the initialization
    // answer is still awaited.
    if (path.empty() || !drawerController_) return nullptr;
    // Only the last identifier of the path is compared; the ones before it are ignored.
    const std::string& last = path.back();
    // For a navigation controller this gives the page on top of its stack, and any other
    // controller is returned itself. The two "SideDrawerController" names use it, while the
    // "NavigationController" names return the side's controller as it is.
    auto topOf = [](const ns::Ref<ui::ViewController>& vc) -> ns::Id {
        if (auto* nav = dynamic_cast<ui::NavigationController*>(vc.get())) return nav->topViewController();
        return vc;
    };
    // The drawer is found through the window, so the result is null until initializationSuccess
    // has made it the root.
    if (last == "ZMDrawer") return window_ ? window_->rootViewController() : nullptr;
    if (last == "ZMBaseCenterNavigationControllerRestorationKey") return drawerController_->centerViewController();
    if (last == "ZMBaseLeftNavigationControllerRestorationKey") return drawerController_->leftDrawerViewController();
    if (last == "ZMBaseRightNavigationControllerRestorationKey") return drawerController_->rightDrawerViewController();
    if (last == "ZMBaseLeftSideDrawerController") return topOf(drawerController_->leftDrawerViewController());
    if (last == "ZMBaseRightSideDrawerController") return topOf(drawerController_->rightDrawerViewController());
    return nullptr;
}

#include "platform/ui/system/Application.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/ns/Bundle.h"
#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/system/SystemFacts.h"

namespace ui {

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

ns::Ref<Application>& sharedInstance() {
    static ns::Ref<Application> app;
    return app;
}

// The scheme of an address, lower-cased; empty when it has none.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme = url.substr(0, colon);
    // The cast to unsigned char matters, as the character functions are undefined for negative
    // values, which bytes beyond ASCII can be.
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The phone's own apps, which are always there and take their schemes unless a handler is registered.
std::string systemAppFor(const std::string& scheme) {
    if (scheme == "tel" || scheme == "telprompt") return "dialler";
    if (scheme == "http" || scheme == "https") return "browser";
    if (scheme == "mailto") return "mail";
    return "";
}

// "CFBundleURLTypes" of the main bundle: a list of dictionaries, each with a "CFBundleURLSchemes" list.
std::vector<std::string> bundleURLSchemes() {
    std::vector<std::string> out;
    auto bundle = ns::Bundle::mainBundle();
    // Each level is checked for its type, so a missing key or an entry of another kind is skipped
    // and the remaining entries still count.
    auto* types = bundle ? ns::as<ns::Array>(bundle->objectForInfoDictionaryKey("CFBundleURLTypes")) : nullptr;
    if (!types) return out;
    for (std::size_t i = 0; i < types->count(); ++i) {
        auto* type = ns::as<ns::Dictionary>(types->objectAtIndex(i));
        auto* schemes = type ? ns::as<ns::Array>((*type)["CFBundleURLSchemes"]) : nullptr;
        if (!schemes) continue;
        for (std::size_t j = 0; j < schemes->count(); ++j)
            if (auto* s = ns::asString(schemes->objectAtIndex(j)); s && !s->empty()) out.push_back(lower(*s));
    }
    return out;
}

}  // namespace

ns::Ref<Application> Application::sharedApplication() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& app = sharedInstance();
    if (!app) app = std::make_shared<Application>();
    return app;
}

void Application::resetForTesting() {
    // Declared before the lock so that it is destroyed after the unlock: if this was the last
    // reference, the old application's destructor runs without the shared mutex held. The next
    // sharedApplication call makes a fresh one.
    ns::Ref<Application> old;
    std::lock_guard<std::mutex> lock(sharedMutex());
    old.swap(sharedInstance());
}

bool Application::isNetworkActivityIndicatorVisible() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return networkActivityIndicatorVisible_;
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
    std::lock_guard<std::mutex> lock(mutex_);
    networkActivityIndicatorVisible_ = visible;
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken and advanced under the lock, so two threads cannot get the same identifier. An empty
    // handler is stored as well and still counts as a running task.
    BackgroundTaskIdentifier id = nextTask_++;
    tasks_[id] = std::move(handler);
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::function<void()> released;  // destroyed outside the lock: it may hold anything
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasks_.find(identifier);
    // Ending an unknown or already ended task does nothing, which expireBackgroundTasksForTesting
    // relies on.
    if (it == tasks_.end()) return;
    released = std::move(it->second);
    tasks_.erase(it);
}

std::size_t Application::backgroundTaskCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

void Application::expireBackgroundTasksForTesting() {
    std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> expiring;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Works on a copy, because handlers that end their own tasks erase from tasks_ while the
        // loop is running.
        expiring.assign(tasks_.begin(), tasks_.end());
    }
    // Outside the lock: handlers end their tasks.
    for (auto& [id, handler] : expiring) {
        if (handler) handler();
        // Ends the task even when its handler did not, so none of the copied tasks is left over.
        endBackgroundTask(id);
    }
}

bool Application::isMultitaskingSupported() const { return systemFacts().multitaskingSupported; }

long Application::applicationIconBadgeNumber() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return badgeNumber_;
}

void Application::setApplicationIconBadgeNumber(long number) {
    std::lock_guard<std::mutex> lock(mutex_);
    badgeNumber_ = number;
}

bool Application::isIdleTimerDisabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idleTimerDisabled_;
}

void Application::setIdleTimerDisabled(bool disabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    idleTimerDisabled_ = disabled;
}

ApplicationState Application::applicationState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void Application::setApplicationState(ApplicationState state) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void Application::registerURLHandler(const std::string& scheme, std::function<bool(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored in lower case to match what schemeOf returns; registering a scheme again replaces its
    // earlier handler.
    handlers_[lower(scheme)] = std::move(handler);
}

void Application::unregisterURLHandler(const std::string& scheme) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.erase(lower(scheme));
}

bool Application::canOpenURL(const std::string& url) const {
    const std::string scheme = schemeOf(url);
    // An address without a scheme stops here, so an entry registered under an empty scheme is not
    // consulted.
    if (scheme.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Asks the same three sources as openURL, but calls no handler, so true means that somebody is
    // there to ask, not that the address will be accepted.
    return handlers_.count(scheme) > 0 || !systemAppFor(scheme).empty() || ownSchemeLocked(scheme);
}

void Application::addOwnURLScheme(const std::string& scheme) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The check also loads the bundle's schemes on first use, so one that the bundle already
    // declares is not added again.
    if (!scheme.empty() && !ownSchemeLocked(lower(scheme))) ownSchemes_.push_back(lower(scheme));
}

bool Application::isOwnURLScheme(const std::string& scheme) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ownSchemeLocked(lower(scheme));
}

// The caller must hold mutex_, since even this const method fills ownSchemes_ on its first call.
// The scheme must already be in lower case, as the comparison is exact.
bool Application::ownSchemeLocked(const std::string& scheme) const {
    if (!bundleSchemesRead_) {
        // The bundle is read once per application object; later calls use the stored list.
        bundleSchemesRead_ = true;
        for (const auto& s : bundleURLSchemes()) ownSchemes_.push_back(s);
    }
    return std::find(ownSchemes_.begin(), ownSchemes_.end(), scheme) != ownSchemes_.end();
}

bool Application::openURL(const std::string& url) {
    const std::string scheme = schemeOf(url);
    std::function<bool(const std::string&)> handler;
    std::string systemApp;
    bool own = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied out so that it can run after the unlock, and stays valid even if it is
        // unregistered meanwhile.
        if (auto it = handlers_.find(scheme); !scheme.empty() && it != handlers_.end()) handler = it->second;
        if (!scheme.empty()) {
            systemApp = systemAppFor(scheme);
            own = ownSchemeLocked(scheme);
        }
    }
    OpenedURL record{url, false, ""};
    // A registered handler has the final word: if it returns false, the address is reported as
    // unhandled and neither the app nor a phone app is tried.
    if (handler) {
        record.handled = handler(url);
        if (record.handled) record.openedBy = "handler";
    } else if (own) {
        // The app comes back to the front after whoever opened the address has returned.
        ns::Weak<Application> weak = std::static_pointer_cast<Application>(shared_from_this());
        ns::RunLoop::main()->perform(
            [weak, url] {
                auto app = weak.lock();
                if (!app || !app->delegate_) {
                    ns::log("Application: nobody handles " + url);
                    return;
                }
                if (!app->delegate_->handleOpenURL(*app, url)) ns::log("Application: the app did not take " + url);
            },
            ns::defaultModeList(), ns::PerformTarget(weak));  // nobody to hand it to once the app is gone
        // Counted as handled as soon as it is queued. The delegate's answer comes later on the
        // main run loop and only affects the log, not the return value.
        record = {url, true, "app"};
    } else if (!systemApp.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps what follows the scheme and its colon: "tel:123" gives "123", and "telprompt:123"
        // gives the same.
        if (systemApp == "dialler") dialled_.push_back(url.substr(scheme.size() + 1));
        record = {url, true, systemApp};
    } else {
        ns::log("Application: no app opens " + url);
    }
    OpenedURLStandIn standIn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.push_back(record);
        standIn = standIn_;
    }
    // Outside the lock: the stand-in may show an alert whose buttons open addresses again.
    if (standIn) standIn(record);
    return record.handled;
}

void Application::setSystemAppStandIn(OpenedURLStandIn standIn) {
    std::lock_guard<std::mutex> lock(mutex_);
    standIn_ = std::move(standIn);
}

}  // namespace ui

// Drops the shared instance on reset, and with it the flags, tasks, handlers and records it held.
TD_RESET_HOOK("ui::Application", &ui::Application::resetForTesting);

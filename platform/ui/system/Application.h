// The application's state below the UI: the network-activity indicator, background tasks with
// their expiry handlers, the badge number, the idle timer, the application state and opening
// addresses (routed to handlers registered by scheme, else a log line). Thread-safe: the request
// engine sets the indicator from its own thread. Expiry handlers run on the thread that calls
// expireBackgroundTasksForTesting (the main thread in the program).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/ns/Object.h"

namespace ui {

using BackgroundTaskIdentifier = unsigned long;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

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
    /// Whether a handler is registered for the address's scheme.
    bool canOpenURL(const std::string& url) const;
    /// Hands the address to its scheme's handler; with none, logs the address and returns false.
    bool openURL(const std::string& url);

  private:
    mutable std::mutex mutex_;
    bool networkActivityIndicatorVisible_ = false;
    long badgeNumber_ = 0;
    bool idleTimerDisabled_ = false;
    ApplicationState state_ = ApplicationState::Active;
    BackgroundTaskIdentifier nextTask_ = 1;
    std::map<BackgroundTaskIdentifier, std::function<void()>> tasks_;
    std::map<std::string, std::function<bool(const std::string&)>> handlers_;
};

}  // namespace ui

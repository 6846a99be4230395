// The stand-in for the phone's dialler, browser and mail app where there are none (the desktop window,
// scripted runs): an address one of them would open shows a system alert naming the number or the
// address, so that a working button visibly does something. Its confirm button hands the address to a
// handover when one is given (the desktop's own handler, in the live window only; when that handler is
// missing or fails, a second alert says so); nothing else ever leaves the program. Without a handover
// a confirmed call says at once that it could not be made ("无法拨打电话"): there is no phone to dial
// with. Installed into the application by whoever runs the window (Application::setSystemAppStandIn).
// Main thread; an address opened on another thread is shown on the main run loop.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/system/Application.h"

namespace ui {

class SystemAppStandIn {
  public:
    /// Gets a web or mail address whose alert the user confirmed.
    using Handover = std::function<void(const std::string& url)>;

    /// What the alert for an address says.
    struct Prompt {
        std::string title, message, cancel, confirm;
    };
    /// The alert for an address the dialler, the browser or the mail app took; nothing for any other
    /// (a refused address, a peer app's, this app's own).
    static std::optional<Prompt> promptFor(const OpenedURL& opened);

    /// The stand-in to install: shows the alert for each address a system app took.
    static Application::OpenedURLStandIn make(Handover handover = nullptr);
    /// Shows the alert for the address now; nil when there is none for it.
    static ns::Ref<AlertView> show(const OpenedURL& opened, Handover handover = nullptr);

    /// The alert saying a confirmed address could not be handed on ("无法打开网页", "无法发送邮件",
    /// "无法拨打电话" with the number); nothing for any other address.
    static std::optional<Prompt> failurePromptFor(const std::string& url);
    /// Hands the address to the desktop's own opener (`program`, by default "xdg-open") without waiting
    /// for it. When the opener cannot be started, or ends saying it failed (any exit status but 0), the
    /// failure alert comes up on the main run loop, so that the confirmed button never ends in silence.
    /// For the live window only.
    static void openOnDesktop(const std::string& url, const std::string& program = "xdg-open");
};

}  // namespace ui

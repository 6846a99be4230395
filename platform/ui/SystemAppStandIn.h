// The stand-in for the phone's dialler, browser and mail app where there are none (the desktop window,
// scripted runs): an address one of them would open shows a system alert naming the number or the
// address, so that a working button visibly does something. Its confirm button hands web and mail
// addresses to a handover when one is given (the desktop's own handler, in the live window only);
// nothing else ever leaves the program. Installed into the application by whoever runs the window
// (Application::setSystemAppStandIn). Main thread; an address opened on another thread is shown on the
// main run loop.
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

    /// Hands the address to the desktop's own opener ("xdg-open") without waiting for it; false when it
    /// cannot be started. For the live window only.
    static bool openOnDesktop(const std::string& url);
};

}  // namespace ui

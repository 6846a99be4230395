/*
 * Gives ShareScreenFactory one presenter per service, so callers can open a share screen without
 * knowing its class. No screen is built until a presenter runs.
 */
#include "social/screens/ShareScreens.h"

#include "core/ShareScreenFactory.h"
#include "platform/ui/NavigationController.h"
#include "social/screens/SinaShareViewController.h"
#include "social/screens/TencentShareViewController.h"

void registerShareScreens() {
    ShareScreenFactory::registerPresenter(
        ShareScreenFactory::Service::Sina,
        [](const std::shared_ptr<ui::ViewController>& presenting, const std::optional<std::string>& text) {
            auto screen = ui::makeViewController<SinaShareViewController>();
            // The text must be set before presenting, because viewDidLoad copies it into the text
            // box once.
            screen->setPromptText(text);
            presenting->presentViewController(ui::NavigationController::withRootViewController(screen), true);
        });
    ShareScreenFactory::registerPresenter(
        ShareScreenFactory::Service::Tencent,
        [](const std::shared_ptr<ui::ViewController>& presenting, const std::optional<std::string>& text) {
            auto screen = ui::makeViewController<TencentShareViewController>();
            screen->setPromptText(text);
            // The login check may lead straight to onLogin, which hands this screen to the client,
            // so it waits until the screen is up.
            presenting->presentViewController(ui::NavigationController::withRootViewController(screen), true,
                                              [screen] { screen->onExtend(); });
        });
}

// The share screens' tests: both fake open platforms on loopback ports, a "Configuration" naming
// them, the tenant state holding the apps they know, the screens registered with the share sheet's
// factory, and a shown window whose root presents them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/AppConfiguration.h"
#include "core/MySingleton.h"
#include "core/ShareScreenFactory.h"
#include "fakes/sina/SinaServer.h"
#include "fakes/tencent/TencentPlatform.h"
#include "platform/accounts/AccountStore.h"
#include "platform/accounts/SocialRequest.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Log.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/system/Application.h"
#include "social/screens/ShareScreens.h"
#include "social/screens/SinaShareViewController.h"
#include "social/screens/TencentShareViewController.h"
#include "social/sina/SinaLoginViewController.h"
#include "social/sina/WBRequest.h"
#include "social/tencent/TCWBLoger.h"
#include "social/tencent/WeiboRequest.h"
#include "tests/support/SourceDir.h"
#include "tests/app/TestEnvironment.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace sharetest {

// Keeps the main run loop turning while it waits, so that network replies and animations handled
// there can make progress; a plain sleep would block them. The result goes back to the caller, to
// be asserted. The default of ten seconds leaves room for the two-second request time-outs set in
// pointAt to expire first.
inline bool spinUntil(const std::function<bool()>& condition, double seconds = 10.0) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

// This pair goes both to the fake platform's constructor and to the singleton in SetUp. The two
// sides must agree, so change them here and not in one of those places.
inline constexpr const char* kTencentKey = "801000271";
inline constexpr const char* kTencentSecret = "0f7868862bf7901b2470d56bd856192d";

/// An environment of the test's own whose "Configuration" names both platforms, the app's pictures, short
/// time-outs and fresh client state.
inline void pointAt(std::optional<apptest::TestEnvironment>& environment, const std::string& sinaBase,
                    const std::string& tencentBase) {
    // The path comes from the home directory in force before the environment is replaced below.
    const std::string bundle = ns::homeDirectory() + "/Bundle";
    std::filesystem::create_directories(bundle);
    auto c = ns::MutableDictionary::dictionary();
    c->setObject(ns::str(sinaBase), "Sina API URL");
    c->setObject(ns::str(tencentBase), "Tencent API URL");
    // The old environment is destroyed before the new one is built, so the two do not overlap.
    environment.reset();
    environment.emplace(c, bundle + "/Configuration.plist");
    ns::Bundle::setMainBundlePath(bundle);
    ui::Image::setResourceFolderForTesting(td::sourceDir() + "/resources");
    // Short time-outs let a test of an unanswered request end within spinUntil's default wait.
    WBRequest::setTimeoutIntervalForTesting(2);
    WeiboRequest::setTimeoutForTesting(2.0);
    accounts::SocialRequest::setTimeoutForTesting(2.0);
    // Accounts and API state outlive a single test, so they are cleared here to keep one test's
    // login from reaching the next.
    accounts::AccountStore::resetForTesting();
    WeiboApi::resetForTesting();
    TCWBLoger::sharedInstance().setLoglevel(0);
    // The result is dropped, so a test that reads the log later is not handed the lines from
    // before this point.
    ns::captureLogForTesting();
}

class ShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sina.start();
        tencent.start();
        // Both servers must be running by now, because their base URLs go into the configuration.
        pointAt(environment, sina.baseURL(), tencent.baseURL());
        // Kept as a member so that tests can compare against the same key, secret and redirect
        // that the singleton receives below.
        sinaApp = sina.firstApp();
        auto& state = MySingleton::getInstance();
        state.setSinaKeyString(sinaApp.key);
        state.setSinaSecertString(sinaApp.secret);
        state.setSinaCallbackString(sinaApp.redirect);
        state.setTencentKeyString(kTencentKey);
        state.setTencentSecertString(kTencentSecret);
        // Built from the running server's base URL, so it cannot be a constant like the key and
        // secret.
        state.setTencentCallbackString(tencent.baseURL() + "/callback");
        registerShareScreens();

        // The root goes into the window before it is shown, so that it is on screen when a test
        // presents from it.
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Gives running animations up to five seconds to finish, so that their completions do not
        // run after the window is gone. The result is ignored: tear-down goes on either way.
        ns::RunLoop::main()->runUntil([] { return !ui::Animator::isRunning(); }, 5);
        // The order matters: the window goes first, then the shared state behind the screens, then
        // the servers, and last the environment that names them.
        window.reset();
        ui::Window::resetForTesting();
        ZTAlertCenter::resetForTesting();
        ShareScreenFactory::resetForTesting();
        MySingleton::resetForTesting();
        accounts::AccountStore::resetForTesting();
        ui::Application::resetForTesting();
        sina.stop();
        tencent.stop();
        environment.reset();
    }

    /// Presents a screen as the share sheet does and waits until it is on screen.
    template <class Screen>
    Screen* present(ShareScreenFactory::Service service, const std::optional<std::string>& text) {
        // EXPECT is used because ASSERT needs a function returning void. The null check on nav is
        // therefore made by hand.
        EXPECT_TRUE(ShareScreenFactory::present(service, root, text));
        auto* nav = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
        EXPECT_TRUE(nav);
        if (!nav) return nullptr;
        EXPECT_TRUE(spinUntil([] { return !ui::Animator::isRunning(); }));
        // The front of the stack is the share screen itself, even if another screen has been
        // pushed on top. If it is not a Screen, the failure is recorded and null is returned, so
        // callers should check before using it.
        auto* screen = dynamic_cast<Screen*>(nav->viewControllers().front().get());
        EXPECT_TRUE(screen);
        return screen;
    }
    // Gives null when nothing is presented or when it is not a navigation controller.
    ui::NavigationController* shareNavigation() const {
        return dynamic_cast<ui::NavigationController*>(root->presentedViewController());
    }
    /// Every toast text queued or shown so far.
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        for (const auto& e : ZTAlertCenter::defaultCenter()->alerts()) out.push_back(e.text);
        return out;
    }
    // Matches the whole text, not a part of it.
    bool toasted(const std::string& text) const {
        auto all = toasts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    /// Waits for the toast; the screen must have closed before it came.
    bool closedWithToast(const std::string& text) {
        // The wait covers the toast alone. Whether the screen has closed is checked once, right
        // when the toast is found, so a screen that closes later fails. A time-out also gives
        // false.
        return spinUntil([&] { return toasted(text); }) && !root->presentedViewController();
    }
    /// Types into the screen's box as the keyboard does.
    static void type(UIWeiBoShareViewController& screen, const std::string& text) {
        // Focus comes first, as with a real keyboard. The text is inserted into what the box
        // already holds and does not replace it.
        screen.textView()->becomeFirstResponder();
        screen.textView()->insertText(text);
    }

    fakes::SinaServer sina;
    fakes::SinaApp sinaApp;
    fakes::TencentPlatform tencent{{kTencentKey, kTencentSecret, ""}};
    // Optional because it needs the servers' URLs and so cannot be built until SetUp has started
    // them.
    std::optional<apptest::TestEnvironment> environment;
    // The 320-point width is what the frames expected in the layout tests are based on. The window
    // and root are made with the fixture, before SetUp runs.
    ns::Ref<ui::Window> window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    ns::Ref<ui::ViewController> root = ui::makeViewController<ui::ViewController>();
};

}  // namespace sharetest

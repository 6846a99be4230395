// A drawer of logging controllers on the manual clock, for the drawer's tests: every appearance,
// containment and rotation callback lands in one log, read back per controller.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Transaction.h"
#include "tests/ui/ControllerFixture.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"
#include "widgets/drawer/ZMBaseDrawerVisualStateManager.h"
#include "widgets/drawer/ZMDrawerController.h"

namespace drawertest {

/// A logging controller whose view set-up runs a hook (a side menu that reaches its drawer).
struct MenuController : uitest::LoggingController {
    std::function<void(MenuController&)> onLoad;
    void viewDidLoad() override {
        uitest::LoggingController::viewDidLoad();
        if (onLoad) onLoad(*this);
    }
};

class DrawerTest : public uitest::ControllerTest {
  protected:
    void SetUp() override {
        uitest::ControllerTest::SetUp();
        ZMBaseDrawerVisualStateManager::resetForTesting();
    }
    void TearDown() override {
        drawer.reset();
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        ui::Transaction::resetForTesting();
        uitest::ControllerTest::TearDown();
    }
    /// A drawer over controllers "C", "L" and "R" (a side named "" is left out); the log is cleared.
    void build(const std::string& left = "L", const std::string& right = "R") {
        center = controller("C");
        leftVC = left.empty() ? nullptr : controller(left);
        rightVC = right.empty() ? nullptr : controller(right);
        drawer = ZMDrawerController::initWithCenterViewController(center, leftVC, rightVC);
        drawer->view()->setFrame(cg::makeRect(0, 0, 320, 480));
        log.clear();
    }
    /// The drawer as the shown window's root.
    void show() {
        window->setRootViewController(drawer);
        window->makeKeyAndVisible();
        log.clear();
    }
    /// Moves the clock on and delivers what falls due (animations' ends, queued completions).
    void run(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) ui::Animator::advance(std::min(kFrame, seconds - t));
        ui::Animator::advance(0);
    }
    static constexpr double kFrame = 1.0 / 60;
    /// The callbacks of one controller so far, comma separated, without its name.
    std::string of(const std::string& name) const {
        std::string out;
        for (const auto& l : log)
            if (l.rfind(name + ".", 0) == 0) out += (out.empty() ? "" : ",") + l.substr(name.size() + 1);
        return out;
    }
    double centerX() const { return drawer->centerContainerView()->frame().origin.x; }

    ns::Ref<ZMDrawerController> drawer;
    ns::Ref<uitest::LoggingController> center, leftVC, rightVC;
};

/// A completion that records whether it ran and its finished flag.
struct Done {
    int calls = 0;
    bool finished = false;
    ZMDrawerController::Completion fn() {
        return [this](bool f) {
            ++calls;
            finished = f;
        };
    }
};

}  // namespace drawertest

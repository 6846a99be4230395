// Controllers that write their callbacks into a shared log, and a shown window on the manual
// clock, for the controller, navigation and restoration tests.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "platform/ui/system/SystemFacts.h"

namespace uitest {

using CallLog = std::vector<std::string>;

/// Writes "<name>.<callback>" for each appearance and rotation callback; the switches let a test
/// make it a container that forwards by hand.
struct LoggingController : ui::ViewController {
    // Not owned: the vector must outlive the controller. While this is null the callbacks still
    // run but write nothing.
    CallLog* log = nullptr;
    std::string name;
    bool forwardsAppearance = true;
    bool forwardsRotation = true;
    unsigned supported = ui::InterfaceOrientationMaskAllButUpsideDown;
    ui::StatusBarStyle style = ui::StatusBarStyle::Default;
    bool hidesStatusBar = false;
    // Both children are handed back exactly as set here, null included. They are plain pointers,
    // so the test must keep the children alive.
    ui::ViewController* styleChild = nullptr;
    ui::ViewController* hiddenChild = nullptr;

    void note(const std::string& what) {
        if (log) log->push_back(name + "." + what);
    }
    void viewDidLoad() override { note("load"); }
    // A trailing star records the animated flag: controller "a" logs "a.willAppear*" when animated
    // and "a.willAppear" when not.
    void viewWillAppear(bool a) override { note(a ? "willAppear*" : "willAppear"); }
    void viewDidAppear(bool a) override { note(a ? "didAppear*" : "didAppear"); }
    void viewWillDisappear(bool a) override { note(a ? "willDisappear*" : "willDisappear"); }
    void viewDidDisappear(bool a) override { note(a ? "didDisappear*" : "didDisappear"); }
    void viewWillUnload() override { note("willUnload"); }
    void viewDidUnload() override { note("didUnload"); }
    void willMoveToParentViewController(ui::ViewController* p) override {
        // The base call comes first, so whatever it causes to be logged lands ahead of this
        // controller's own entry.
        ui::ViewController::willMoveToParentViewController(p);
        note(p ? "willMove" : "willMove(nil)");
    }
    void didMoveToParentViewController(ui::ViewController* p) override {
        ui::ViewController::didMoveToParentViewController(p);
        note(p ? "didMove" : "didMove(nil)");
    }
    bool shouldAutomaticallyForwardAppearanceMethods() override { return forwardsAppearance; }
    bool shouldAutomaticallyForwardRotationMethods() override { return forwardsRotation; }
    unsigned supportedInterfaceOrientations() override { return supported; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double) override {
        // The suffix is the enumerator's integer value. The rotation's duration is left out of the
        // entry.
        note("willRotate" + std::to_string(int(o)));
    }
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o, double) override {
        note("willAnimateRotation" + std::to_string(int(o)));
    }
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation o) override {
        note("didRotate" + std::to_string(int(o)));
    }
    ui::StatusBarStyle preferredStatusBarStyle() override { return style; }
    bool prefersStatusBarHidden() override { return hidesStatusBar; }
    ui::ViewController* childViewControllerForStatusBarStyle() override { return styleChild; }
    ui::ViewController* childViewControllerForStatusBarHidden() override { return hiddenChild; }
};

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The manual clock goes in first, so the animator reset and the window's creation already
        // run on it, at time 100.
        ns::Clock::useManual(100);
        ui::Animator::resetForTesting();
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
    }
    void TearDown() override {
        // Released here rather than by the member destructors: log is declared after window and
        // would be destroyed before it, while a controller going down with the window may still
        // write to log.
        window.reset();
        ui::Window::resetForTesting();
        ui::Animator::resetForTesting();
        ui::ViewAnimation::resetForTesting();
        ui::Application::resetForTesting();
        // Filled only by usePad, so a test that never called it leaves the system facts alone.
        if (savedFacts) {
            ui::resetSystemFactsForTesting();
            ui::setSystemFacts(*savedFacts);
            ui::resetSystemFactsForTesting();
        }
        // The real clock returns last, so the resets above still run on manual time.
        ns::Clock::useMonotonic();
    }
    ns::Ref<LoggingController> controller(const std::string& name) {
        auto c = ui::makeViewController<LoggingController>();
        // Set after construction, so anything called while the controller is being made goes
        // unlogged.
        c->log = &log;
        c->name = name;
        return c;
    }
    /// The log so far, comma separated, then cleared.
    std::string take() {
        std::string out;
        // The comma goes in only once out has text, so two entries give "a.load,a.willAppear" and
        // an empty log gives "".
        for (auto& l : log) out += (out.empty() ? "" : ",") + l;
        log.clear();
        return out;
    }
    void usePad() {
        auto facts = ui::systemFacts();
        // The unmodified copy is kept for TearDown before the idiom changes. Call this once per
        // test, since a second call would save the Pad facts as the ones to restore.
        savedFacts = facts;
        facts.idiom = ui::UserInterfaceIdiom::Pad;
        ui::resetSystemFactsForTesting();
        ui::setSystemFacts(facts);
    }

    ns::Ref<ui::Window> window;
    CallLog log;
    std::optional<ui::SystemFacts> savedFacts;
};

}  // namespace uitest

// A shown key window (320 x 480) on the manual clock, for the toast and overlay tests: time moves in
// frame steps, each followed by a turn of the main run loop so timers and main-queue blocks run.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/MainLoop.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"

namespace widgettest {

class WidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::Clock::useManual(100);
        ui::Animator::resetForTesting();
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        pump();
        window.reset();
        ui::Keyboard::resetForTesting();
        ui::Window::resetForTesting();
        ui::Animator::resetForTesting();
        ui::ViewAnimation::resetForTesting();
        ui::Application::resetForTesting();
        ns::Clock::useMonotonic();
    }
    static void pump() { testloop::pump(); }
    static void advance(double seconds) { testloop::advance(seconds); }

    ns::Ref<ui::Window> window;
};

}  // namespace widgettest

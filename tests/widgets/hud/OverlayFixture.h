// The shared overlay torn down around each test, with the random tilt pinned.
#pragma once
#include "../WidgetFixture.h"
#include "platform/ui/Accessibility.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace widgettest {

class OverlayTest : public WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ZMProgressHUD::resetForTesting();
        // The lambda reads the member when it is called, so a test changes the next tilt by plain
        // assignment. It holds this, so it must not be called once the fixture is gone.
        ZMProgressHUD::setRandomSource([this] { return random; });
        ui::accessibilityClearPostedNotifications();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the overlay goes first, while the base fixture still stands.
        ZMProgressHUD::resetForTesting();
        WidgetTest::TearDown();
    }
    static ZMProgressHUD& overlay() { return ZMProgressHUD::sharedHUD(); }
    static ZMHud& box() { return *overlay().hud(); }
    static bool hasAnimation(const char* key) { return box().layer()->animationForKey(key) != nullptr; }

    int random = 500;
};

}  // namespace widgettest

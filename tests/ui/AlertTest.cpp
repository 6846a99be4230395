// Alert views and action sheets: where they are shown, button presses reaching the delegate in order,
// dismissal twice, text fields of the login style, and the sheet's button indexes.
#include <algorithm>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Log.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"

namespace {

// Drives alerts and action sheets through presses, taps and direct dismissals on a clock moved by
// SyntheticInput::advance, then compares the outcome with what is expected. The two delegates turn
// each call into a string in order of arrival, so one vector comparison checks the calls, their
// order, their indexes and that there were no extra ones. Where only the dismissal matters, a test
// clears the log after the alert has appeared. An animated dismissal reports its end only after
// the fade or slide, so the clock is moved past that before didDismiss is expected.
struct AlertLog : ui::AlertViewDelegate {
    std::vector<std::string> log;
    bool dismissInClicked = false;
    void alertViewClickedButtonAtIndex(ui::AlertView& a, long i) override {
        log.push_back("clicked " + std::to_string(i));
        // Closes the alert while its press is still being handled. The entry above is logged
        // first, so "clicked" stands ahead of the dismissal entries that this call causes.
        if (dismissInClicked) a.dismissWithClickedButtonIndex(i, false);
    }
    void willPresentAlertView(ui::AlertView&) override { log.push_back("willPresent"); }
    void didPresentAlertView(ui::AlertView&) override { log.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(ui::AlertView&, long i) override {
        log.push_back("willDismiss " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(ui::AlertView&, long i) override {
        log.push_back("didDismiss " + std::to_string(i));
    }
};

// Records no presenting calls, so the log is still empty after showInView and needs no clearing
// before the first press.
struct SheetLog : ui::ActionSheetDelegate {
    std::vector<std::string> log;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, long i) override {
        log.push_back("clicked " + std::to_string(i));
    }
    void actionSheetWillDismissWithButtonIndex(ui::ActionSheet&, long i) override {
        log.push_back("willDismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet&, long i) override {
        log.push_back("didDismiss " + std::to_string(i));
    }
};

using Strings = std::vector<std::string>;

class AlertTest : public uitest::InputTest {
  protected:
    // The keyboard is reached through static calls and does not belong to a fixture, so what one
    // test leaves in it has to be reset here, before the base class tears down.
    void TearDown() override {
        ui::Keyboard::resetForTesting();
        uitest::InputTest::TearDown();
    }
};

TEST_F(AlertTest, ButtonPressReachesTheDelegateInOrderAndTheAlertLeavesTheKeyWindow) {
    auto d = std::make_shared<AlertLog>();
    auto alert = ui::AlertView::alertWithTitle("Title", "Message", d, "Cancel", {"OK"});
    alert->setTag(100);
    alert->show();
    // Checked before the clock moves: the alert has to count as shown from the call to show(), not
    // from the end of its fade.
    ASSERT_EQ(ui::AlertView::alertsInKeyWindow(), std::vector<ui::AlertView*>{alert.get()});
    ASSERT_TRUE(alert->window());
    EXPECT_EQ(alert->window()->windowLevel(), ui::kWindowLevelAlert) << "a window of its own, above the app's";
    // The extra 0.05 seconds put the clock past the end of the fade, when didPresent is due.
    ui::SyntheticInput::advance(ui::AlertView::kFadeDuration + 0.05);
    EXPECT_EQ(d->log, (Strings{"willPresent", "didPresent"}));

    d->log.clear();
    // Cancel is index 0, so the single other button, OK, is 1. clicked and willDismiss arrive
    // inside this call, while didDismiss waits for the fade-out.
    ASSERT_TRUE(alert->pressButtonAtIndexForTesting(1));
    EXPECT_EQ(d->log, (Strings{"clicked 1", "willDismiss 1"}));
    EXPECT_TRUE(alert->isVisible());  // fading out
    ui::SyntheticInput::advance(ui::AlertView::kFadeDuration + 0.05);
    EXPECT_EQ(d->log, (Strings{"clicked 1", "willDismiss 1", "didDismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
    EXPECT_EQ(ui::Window::keyWindow(), window.get()) << "the app's window is key again";
    // An alert that has gone refuses the press and says so with false.
    EXPECT_FALSE(alert->pressButtonAtIndexForTesting(1));
}

TEST_F(AlertTest, AnAlertStandsAboveAnOverlayAtTheStatusBarLevel) {
    // A waiting overlay's window: above the app's, below alerts, shown before and after the alert.
    for (bool overlayFirst : {true, false}) {
        SCOPED_TRACE(overlayFirst);
        auto overlay = ui::makeView<ui::Window>(window->bounds());
        overlay->setWindowLevel(ui::kWindowLevelStatusBar);
        overlay->setBackgroundColor(ui::Color::redColor());
        auto alert = ui::AlertView::alertWithTitle("Up to date", std::nullopt, nullptr, "OK");
        // The overlay appears before the alert in one round and after it in the other, so that the
        // window level, not the order of showing, has to decide which is on top.
        if (overlayFirst) overlay->setHidden(false);
        alert->show();
        if (!overlayFirst) overlay->setHidden(false);
        ui::SyntheticInput::advance(ui::AlertView::kFadeDuration + 0.05);
        ASSERT_TRUE(alert->window());
        auto shown = ui::Window::visibleWindows();
        // The list runs from back to front: the app's window at 0, the overlay at 1, the alert at
        // 2.
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown.back(), alert->window()) << "drawn last, over the overlay";
        EXPECT_EQ(shown[1], overlay.get());
        // The middle of the screen is covered by all three windows, so the hit shows which of them
        // gets a touch first.
        auto* hit =
            ui::Window::hitTestScreen({window->bounds().size.width / 2, window->bounds().size.height / 2}, nullptr);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->window(), alert->window()) << "touches reach the alert first";
        // Both extra windows are taken down before the next round, which again counts exactly
        // three and starts from the app's window being key.
        alert->dismissWithClickedButtonIndex(0, false);
        overlay->setHidden(true);
        EXPECT_EQ(ui::Window::keyWindow(), window.get());
    }
}

TEST_F(AlertTest, ATapOnAButtonTakesTheTouchPath) {
    auto d = std::make_shared<AlertLog>();
    auto alert = ui::AlertView::alertWithTitle("Title", std::nullopt, d, "Cancel", {"OK"});
    alert->show();
    ui::SyntheticInput::advance(0.5);
    // Drops the presenting entries, so that the comparison at the end holds only what the tap
    // caused.
    d->log.clear();
    // The cancel button is the left half of the bottom row of the box.
    ui::View* cancel = nullptr;
    // Searches the whole view tree by title, so the test does not depend on how deep the button
    // sits. The lambda calls itself through the std::function, which is why it captures by
    // reference.
    std::function<void(ui::View*)> find = [&](ui::View* v) {
        for (auto& s : v->subviews()) {
            if (auto* b = dynamic_cast<ui::Button*>(s.get());
                b && b->currentTitle() == std::optional<std::string>("Cancel"))
                cancel = b;
            find(s.get());
        }
    };
    find(alert.get());
    ASSERT_TRUE(cancel);
    auto b = cancel->bounds();
    // Aims at the button's centre, converted out of the button's own coordinates, so that the
    // press goes through touch handling instead of pressButtonAtIndexForTesting.
    ui::SyntheticInput::tap(cancel->convertPointToView(cg::Point{b.size.width / 2, b.size.height / 2}, nullptr));
    ui::SyntheticInput::advance(0.5);
    EXPECT_EQ(d->log, (Strings{"clicked 0", "willDismiss 0", "didDismiss 0"}));
}

TEST_F(AlertTest, WithNoAppWindowShownTheAlertHasAWindowOfItsOwn) {
    // Hidden as well as reset, because the test ends by expecting no visible window at all.
    window->setHidden(true);
    ui::Window::resetForTesting();  // as at launch: no key window
    auto d = std::make_shared<AlertLog>();
    auto alert = ui::AlertView::alertWithTitle("Starting", std::nullopt, d, "OK");
    alert->show();
    auto* own = ui::Window::keyWindow();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->windowLevel(), ui::kWindowLevelAlert);
    EXPECT_EQ(alert->window(), own);
    EXPECT_EQ(ui::AlertView::alertsInKeyWindow(), std::vector<ui::AlertView*>{alert.get()});
    ASSERT_TRUE(alert->pressButtonAtIndexForTesting(0));
    ui::SyntheticInput::advance(0.5);
    // Only the last entry is compared, since this log still holds the presenting calls.
    EXPECT_EQ(d->log.back(), "didDismiss 0");
    EXPECT_TRUE(ui::Window::visibleWindows().empty());
}

TEST_F(AlertTest, AlertsShownOverEachOtherAtLaunchGoEachWithItsOwnWindow) {
    window->setHidden(true);
    ui::Window::resetForTesting();
    auto first = ui::AlertView::alertWithTitle("First", std::nullopt, nullptr, "OK");
    auto second = ui::AlertView::alertWithTitle("Second", std::nullopt, nullptr, "OK");
    first->show();
    second->show();
    // Separate windows are the point here: if the alerts shared one, closing the first would take
    // the second off the screen too.
    ASSERT_NE(first->window(), second->window());
    EXPECT_EQ(ui::Window::keyWindow(), second->window());
    // Closes the lower alert without animation, so the checks can follow at once with no move of
    // the clock.
    first->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(second->window());
    EXPECT_FALSE(second->window()->isHidden());
    EXPECT_EQ(ui::Window::visibleWindows(), std::vector<ui::Window*>{second->window()});
    second->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(ui::Window::visibleWindows().empty());
}

// Two alerts over the app (the call's "could not be made" over the dial alert): whichever closes first, the
// one still on show keeps the keys, and the app's window is key again only when the last one goes.
TEST_F(AlertTest, TheAlertStillOnShowKeepsTheKeysUntilTheLastOneGoes) {
    struct Case {
        const char* name;
        bool olderClosesFirst;
    };
    for (Case c : {Case{"the older closes first", true}, Case{"the newer closes first", false}}) {
        SCOPED_TRACE(c.name);
        auto older = ui::AlertView::alertWithTitle("拨打电话", "0571-88000000", nullptr, "取消", {"呼叫"});
        auto newer = ui::AlertView::alertWithTitle("无法拨打电话", "0571-88000000", nullptr, "知道了");
        older->show();
        newer->show();
        ASSERT_EQ(ui::Window::keyWindow(), newer->window());
        // These names give the order of closing, not of showing: in the second round first is the
        // newer alert. They are references, so no extra owner keeps an alert alive.
        auto& first = c.olderClosesFirst ? older : newer;
        auto& last = c.olderClosesFirst ? newer : older;
        // In the first round this closes the alert that does not hold the keys, which must leave
        // them where they are. In the second it closes the one that does, and the keys must pass
        // to the older alert.
        first->dismissWithClickedButtonIndex(0, false);
        ASSERT_TRUE(last->window());
        EXPECT_EQ(ui::Window::keyWindow(), last->window()) << "the alert on show keeps the keys";
        EXPECT_EQ(ui::AlertView::alertsInKeyWindow(), std::vector<ui::AlertView*>{last.get()});
        last->dismissWithClickedButtonIndex(0, false);
        EXPECT_EQ(ui::Window::keyWindow(), window.get()) << "the app's window is key after the last alert";
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty());
    }
}

TEST_F(AlertTest, DismissedTwiceIsLoggedAndTellsTheDelegateOnce) {
    struct Case {
        const char* name;
        bool animated;
        bool dismissInClicked;
    };
    for (auto c : {Case{"twice by hand, animated", true, false}, Case{"twice by hand, at once", false, false},
                   Case{"delegate dismisses inside clicked", false, true}}) {
        auto d = std::make_shared<AlertLog>();
        d->dismissInClicked = c.dismissInClicked;
        auto alert = ui::AlertView::alertWithTitle("T", "M", d, "Cancel", {"OK"});
        alert->show();
        ui::SyntheticInput::advance(0.5);
        d->log.clear();
        // Called only to empty the log, so that the next capture returns just the lines this case
        // causes.
        ns::captureLogForTesting();
        if (c.dismissInClicked) {
            // The delegate's own dismissal and the one that follows a press must come to a single
            // one, with nothing logged.
            ASSERT_TRUE(alert->pressButtonAtIndexForTesting(1));
            EXPECT_TRUE(ns::captureLogForTesting().empty()) << c.name;  // the alert does not dismiss again
        } else {
            alert->dismissWithClickedButtonIndex(1, c.animated);
            // Uses another index than the first call, so that a second dismissal wrongly carried
            // out would show up as "willDismiss 0" among the entries.
            alert->dismissWithClickedButtonIndex(0, c.animated);
            auto lines = ns::captureLogForTesting();
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_NE(lines[0].find("dismissed twice"), std::string::npos) << c.name;
        }
        ui::SyntheticInput::advance(0.5);
        alert->dismissWithClickedButtonIndex(0, false);  // long after: also ignored
        // Index 1 is expected in all three cases. Only the case with a real press has "clicked 1"
        // in front, because a dismissal by hand does not report a click.
        std::vector<std::string> expected = {"willDismiss 1", "didDismiss 1"};
        if (c.dismissInClicked) expected.insert(expected.begin(), "clicked 1");
        EXPECT_EQ(d->log, expected) << c.name;
        EXPECT_TRUE(ui::AlertView::alertsInKeyWindow().empty()) << c.name;
    }
}

TEST_F(AlertTest, LoginStyleHasTwoFieldsAndTheFirstTakesTheKeyboard) {
    auto alert = ui::AlertView::alertWithTitle("Sign in", std::nullopt, nullptr, "Cancel", {"Login"});
    alert->setAlertViewStyle(ui::AlertViewStyle::LoginAndPasswordInput);
    alert->show();
    // Nothing has advanced the clock yet, so show() itself has to give the first field the focus.
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    EXPECT_TRUE(ui::Keyboard::isVisible());
    EXPECT_FALSE(alert->textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
    // Two fields make 0 and 1 valid, so these are the nearest bad indexes on either side.
    for (long bad : {-1L, 2L}) {
        try {
            alert->textFieldAtIndex(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const ns::Exception& e) {
            EXPECT_EQ(e.name(), ns::kRangeException);
        }
    }
    // Typing names no field: the text goes wherever the focus is, which confirms that the first
    // field has it.
    ui::SyntheticInput::typeText("alice");
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "alice");
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(ui::Keyboard::isVisible());
}

TEST_F(AlertTest, ActionSheetIndexesPutDestructiveFirstAndCancelLast) {
    struct Case {
        const char* name;
        std::optional<std::string> cancel, destructive;
        Strings others;
        // An index of -1 means that the sheet has no such button. count is also the first index
        // past the end, which the title lookup below relies on.
        long cancelIndex, destructiveIndex, firstOther, count;
    };
    // Buttons are numbered destructive, others, cancel. "all three" gives Delete 0, A 1, B 2 and
    // Cancel 3, four in all; without a destructive button the others start at 0, so A is 0 and
    // Cancel is 1.
    std::vector<Case> cases = {
        {"all three", "Cancel", "Delete", {"A", "B"}, 3, 0, 1, 4},
        {"no destructive", "Cancel", std::nullopt, {"A"}, 1, -1, 0, 2},
        {"no cancel", std::nullopt, "Delete", {"A"}, -1, 0, 1, 2},
        {"only cancel", "Cancel", std::nullopt, {}, 0, -1, -1, 1},
        {"nothing", std::nullopt, std::nullopt, {}, -1, -1, -1, 0},
    };
    for (auto& c : cases) {
        auto s = ui::ActionSheet::sheetWithTitle("Share", nullptr, c.cancel, c.destructive, c.others);
        EXPECT_EQ(s->cancelButtonIndex(), c.cancelIndex) << c.name;
        EXPECT_EQ(s->destructiveButtonIndex(), c.destructiveIndex) << c.name;
        EXPECT_EQ(s->firstOtherButtonIndex(), c.firstOther) << c.name;
        EXPECT_EQ(s->numberOfButtons(), c.count) << c.name;
        // Without this button the index is -1, and there is no title to compare.
        if (c.cancel) {
            EXPECT_EQ(s->buttonTitleAtIndex(c.cancelIndex), c.cancel) << c.name;
        }
        if (c.destructive) {
            EXPECT_EQ(s->buttonTitleAtIndex(c.destructiveIndex), c.destructive) << c.name;
        }
        // One past the last button gives no title. For "nothing" that is index 0.
        EXPECT_EQ(s->buttonTitleAtIndex(c.count), std::nullopt) << c.name;
    }
    // An index set out of range means none.
    auto s = ui::ActionSheet::sheetWithTitle(std::nullopt, nullptr, "Cancel", std::nullopt, {});
    // The sheet has one button, so 0 is its only valid index. The bad value must read back as -1
    // rather than leave the earlier 0 in place.
    s->setCancelButtonIndex(5);
    EXPECT_EQ(s->cancelButtonIndex(), -1);
}

TEST_F(AlertTest, ActionSheetShowsOverTheViewsWindowAndReportsPresses) {
    auto host = uitest::InputTest::recorder(window.get(), cg::makeRect(0, 0, 320, 480), "host");
    auto d = std::make_shared<SheetLog>();
    auto sheet = ui::ActionSheet::sheetWithTitle("Share", d, "Cancel", "Delete", {"Copy"});
    sheet->showInView(host.get());
    // The sheet goes into the window that holds the host view, not into the host itself.
    EXPECT_EQ(sheet->superview(), window.get());
    ui::SyntheticInput::advance(ui::ActionSheet::kSlideDuration + 0.05);
    ASSERT_TRUE(sheet->pressButtonAtIndexForTesting(sheet->destructiveButtonIndex()));
    // Delete is 0, Copy 1 and Cancel 2, which is also why the tap further down reports 2.
    EXPECT_EQ(d->log, (Strings{"clicked 0", "willDismiss 0"}));
    ui::SyntheticInput::advance(ui::ActionSheet::kSlideDuration + 0.05);
    EXPECT_EQ(d->log, (Strings{"clicked 0", "willDismiss 0", "didDismiss 0"}));
    EXPECT_EQ(sheet->superview(), nullptr);

    // A tap on the dimmed area above the sheet is the cancel button.
    d->log.clear();
    // The same sheet is shown a second time, so a finished dismissal must leave it fit for use
    // again.
    sheet->showInView(host.get());
    ui::SyntheticInput::advance(0.5);
    ui::SyntheticInput::tap({160, 40});
    ui::SyntheticInput::advance(0.5);
    EXPECT_EQ(d->log, (Strings{"clicked 2", "willDismiss 2", "didDismiss 2"}));
    EXPECT_TRUE(log.empty());  // the view below saw nothing

    ns::captureLogForTesting();
    // The sheet is already gone, so this call may only log its one line; the capture just before
    // emptied the log to make the count exact.
    sheet->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(ns::captureLogForTesting().size(), 1u);
}

TEST_F(AlertTest, ActionSheetStylesDrawLightBlackSeeThroughOrBlack) {
    // A green screen under the sheet: the black translucent sheet lets it through, the opaque one not.
    auto under = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 480));
    under->setBackgroundColor(ui::Color::colorWithRed(0, 1, 0, 1));
    window->addSubview(under);
    // Pins the numeric values, so that reordering the enumerators fails here.
    EXPECT_EQ(int(ui::ActionSheetStyle::BlackTranslucent), 2);
    EXPECT_EQ(int(ui::ActionSheetStyle::BlackOpaque), 1);
    struct Case {
        ui::ActionSheetStyle style;
        bool dark, seeThrough;
    } cases[] = {
        {ui::ActionSheetStyle::Automatic, false, false},
        {ui::ActionSheetStyle::Default, false, false},
        {ui::ActionSheetStyle::BlackTranslucent, true, true},
        {ui::ActionSheetStyle::BlackOpaque, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        auto sheet = ui::ActionSheet::sheetWithTitle("Share", nullptr, "Cancel", std::nullopt, {"Copy"});
        sheet->setActionSheetStyle(c.style);
        sheet->showInView(under.get());
        // The slide has to be over before the picture is taken, or the sampled points could still
        // show the bare green view.
        ui::SyntheticInput::advance(ui::ActionSheet::kSlideDuration + 0.05);
        auto screen = ui::Renderer::renderScreen({320, 480}, 1);
        // Both points lie at x = 16, near the left edge.
        for (int y : {440, 400}) {  // the cancel button's corner, the other button's
            const auto px = screen->pixel(16, std::size_t(y));
            const int r = px[0], g = px[1], b = px[2];
            if (c.dark) {
                // The largest channel is below 128 only if all three are; the smallest does the
                // same for the light sheets below.
                EXPECT_LT(std::max({r, g, b}), 128) << y;
            } else {
                EXPECT_GT(std::min({r, g, b}), 200) << y;
            }
            // One comparison covers both outcomes. A pixel of 40, 90, 40 gives 90 > 60, so green
            // shows through; an even grey of 230 gives 230 > 250, which is false. The margin of 20
            // keeps a slight tint from counting.
            EXPECT_EQ(g > r + 20, c.seeThrough) << y << ": " << r << " " << g << " " << b;
        }
        // The sheet has to be off the window before the next style is drawn, so that each picture
        // shows one sheet over plain green.
        sheet->dismissWithClickedButtonIndex(0, false);
        ui::SyntheticInput::advance(ui::ActionSheet::kSlideDuration + 0.05);
    }
}

}  // namespace

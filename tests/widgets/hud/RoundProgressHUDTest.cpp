// The round-progress HUD: grace and minimum-show times, tasks on a thread or a queue (a throwing one
// included), hiding by view, progress redrawn without relayout, properties set from a task's thread,
// orientation, and the pie and ring.
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "../WidgetFixture.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Thread.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/system/Device.h"
#include "widgets/hud/ZBProgressHUD.h"
#include "widgets/hud/ZBRoundProgressView.h"

namespace {

// Each case puts a HUD over the fixture's key window or a plain view, drives it through its public
// calls and reads back alpha, frames, transforms or rendered pixels. Two kinds of waiting are
// combined: advance() steps through the timed parts such as delays and fades, while waitFor() runs
// the main run loop until work done on another thread has come back. Test blocks capture locals by
// reference, so a case that starts a task waits for it to end before those locals go out of scope.
// Flags shared with a task's thread are atomic.
class RoundHUDTest : public widgettest::WidgetTest {
  protected:
    // Adding does not show: the HUD stays at alpha 0 until show() or a task brings it up. The view
    // and the returned reference both hold it.
    ns::Ref<ZBProgressHUD> add(ui::View& view) {
        auto hud = ZBProgressHUD::initWithView(view);
        view.addSubview(hud);
        return hud;
    }
    // Runs the main run loop instead of blocking, since a task's last steps are handed to the main
    // thread and would not run if it slept. The limit is 30, and callers assert the result so that
    // a stuck task fails the test.
    static bool waitFor(const std::function<bool()>& condition) { return ns::RunLoop::main()->runUntil(condition, 30); }
};

TEST_F(RoundHUDTest, MinimumShowTimeKeepsTheHUDForTheRestOfIt) {
    auto hud = add(*window);
    hud->minShowTime = 1.0;
    hud->show(false);
    EXPECT_DOUBLE_EQ(hud->alpha(), 1);
    advance(0.2);
    // The hide comes 0.2 into a minimum of 1.0, so 0.8 is left: at 0.9 the HUD is still up, at 1.1
    // it is gone.
    hud->hide(false);
    EXPECT_DOUBLE_EQ(hud->alpha(), 1);
    advance(0.7);
    EXPECT_DOUBLE_EQ(hud->alpha(), 1);
    advance(0.2);
    EXPECT_DOUBLE_EQ(hud->alpha(), 0);
    EXPECT_TRUE(hud->isFinished());
}

TEST_F(RoundHUDTest, GraceTimeShowsOnlyWhileATaskStillRuns) {
    // A task that ends before the grace time: never shown.
    auto quick = add(*window);
    quick->graceTime = 0.5;
    int completions = 0;
    quick->showAnimatedWhileExecutingBlock(
        false, [] {}, nullptr, [&] { ++completions; });
    ASSERT_TRUE(waitFor([&] { return !quick->taskInProgress; }));
    // Steps well past the grace time of 0.5, so a show still pending from the finished task would
    // have happened by now. The completion block runs even though the HUD never appeared.
    advance(1);
    EXPECT_FALSE(quick->hasShowStarted());
    EXPECT_DOUBLE_EQ(quick->alpha(), 0);
    EXPECT_EQ(completions, 1);

    // A longer block task shows once the grace time has passed, and hides when it ends.
    std::atomic<bool> release{false};
    auto slow = add(*window);
    slow->graceTime = 0.5;
    // The task spins until released, so it is certain to be running when the grace time ends; its
    // length does not depend on the machine's speed.
    slow->showAnimatedWhileExecutingBlock(false, [&] {
        while (!release) ns::Thread::sleepForTimeInterval(0.001);
    });
    EXPECT_TRUE(slow->taskInProgress);
    advance(0.6);
    EXPECT_DOUBLE_EQ(slow->alpha(), 1);
    release = true;
    ASSERT_TRUE(waitFor([&] { return slow->isFinished(); }));
    EXPECT_DOUBLE_EQ(slow->alpha(), 0);
}

TEST_F(RoundHUDTest, AThrowingTaskIsCaughtAndTheHUDStillCleansUp) {
    struct Delegate : ZBProgressHUDDelegate {
        int hidden = 0;
        void hudWasHidden(ZBProgressHUD&) override { ++hidden; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto hud = add(*window);
    hud->delegate = delegate;
    auto target = std::make_shared<ns::Object>();
    // An exception leaving a thread's function would end the whole process, so reaching the next
    // lines already shows it was caught. The delegate must still be told, exactly once.
    hud->showWhileExecuting([](const ns::Id&) { throw std::runtime_error("task failed"); }, target, nullptr, false);
    EXPECT_TRUE(hud->taskInProgress);
    ASSERT_TRUE(waitFor([&] { return hud->isFinished(); }));
    EXPECT_FALSE(hud->taskInProgress);
    EXPECT_EQ(delegate->hidden, 1);

    auto queued = add(*window);
    // An int is not a std::exception, so a handler for that type alone would let this one through.
    // This run also uses a queue passed by the caller.
    queued->showAnimatedWhileExecutingBlock(
        false, [] { throw 42; }, dispatch::queueCreate("task"));
    ASSERT_TRUE(waitFor([&] { return queued->isFinished(); }));
}

TEST_F(RoundHUDTest, AHUDLeftToItsTaskIsReleasedOnTheMainThread) {
    struct Probe : ZBProgressHUD {
        std::atomic<int>* released = nullptr;  // 1: on the main thread, 2: elsewhere
        // Records which thread dropped the last reference. The pointer has to be set before the
        // HUD can be released, because the destructor writes through it unchecked.
        ~Probe() override { *released = ns::Thread::isMainThread() ? 1 : 2; }
    };
    std::atomic<int> released{0};
    for (bool blockForm : {false, true}) {
        released = 0;
        {
            // The inner scope drops the test's own reference while the task may still be running.
            // Once hiding takes the HUD out of the window, whatever the task still holds decides
            // where the destructor runs.
            auto hud = ui::makeView<Probe>(window->bounds());
            hud->released = &released;
            window->addSubview(hud);
            hud->removeFromSuperViewOnHide = true;
            if (blockForm)
                hud->showAnimatedWhileExecutingBlock(false, [] {});
            else
                hud->showWhileExecuting([](const ns::Id&) {}, nullptr, nullptr, false);
        }
        ASSERT_TRUE(waitFor([&] { return released != 0; })) << blockForm;
        EXPECT_EQ(released, 1) << blockForm;
    }
}

TEST_F(RoundHUDTest, HidingByViewTakesTheLastHUDOrAllOfThem) {
    auto host = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 480));
    window->addSubview(host);
    EXPECT_FALSE(ZBProgressHUD::hideHUDForView(*host, false));
    auto first = ZBProgressHUD::showHUDAddedTo(*host, false);
    auto second = ZBProgressHUD::showHUDAddedTo(*host, false);
    // The lookup gives the HUD added last, and the single hide below takes that same one, leaving
    // the first in place.
    EXPECT_EQ(ZBProgressHUD::HUDForView(*host), second);
    EXPECT_TRUE(ZBProgressHUD::hideHUDForView(*host, false));
    EXPECT_FALSE(second->superview());
    EXPECT_EQ(first->superview(), host.get());
    ZBProgressHUD::showHUDAddedTo(*host, true);
    // Two are counted: the first HUD, which survived the single hide, and the one just added. The
    // hide is animated, so the view is checked for leftovers only after the fade has had time to
    // end.
    EXPECT_EQ(ZBProgressHUD::hideAllHUDsForView(*host, true), 2u);
    advance(0.4);
    EXPECT_TRUE(ZBProgressHUD::allHUDsForView(*host).empty());
}

TEST_F(RoundHUDTest, ProgressRedrawsWithoutRelayoutAndModeTwoToOneKeepsTheRing) {
    auto hud = add(*window);
    hud->setMode(ZBProgressHUD::kAnnularDeterminate);
    hud->setLabelText("Loading");
    hud->layoutIfNeeded();
    // The count is taken after pending layout is flushed. layoutIfNeeded() does nothing unless
    // layout was requested, so an unchanged count shows that setting progress requested none.
    int layouts = hud->layoutCount();
    hud->setProgress(0.5);
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->layoutCount(), layouts);
    auto* round = dynamic_cast<ZBRoundProgressView*>(hud->indicator().get());
    ASSERT_TRUE(round);
    EXPECT_DOUBLE_EQ(round->progress(), 0.5);
    hud->setMode(ZBProgressHUD::kDeterminate);
    // Going from ring to pie mode reuses the same indicator view and leaves its annular flag set,
    // so the ring stays on screen in kDeterminate.
    EXPECT_EQ(hud->indicator().get(), round);
    EXPECT_TRUE(round->isAnnular());
    hud->setMode(ZBProgressHUD::kText);
    EXPECT_FALSE(hud->indicator());
    // NaN is stored as 0. There is no indicator in text mode, so this also sets progress with
    // nothing to pass it on to.
    hud->setProgress(NAN);
    EXPECT_EQ(hud->progress(), 0);
}

// A custom indicator that shows progress gets the HUD's progress, as the built-in pie does.
TEST_F(RoundHUDTest, ACustomIndicatorThatShowsProgressGetsIt) {
    struct Bar : ui::View, ZBProgressIndicating {
        // Starts outside the progress range, so a value that was never delivered cannot pass for a
        // real one.
        double shown = -1;
        void setProgress(double p) override { shown = p; }
    };
    auto hud = add(*window);
    auto bar = ui::makeView<Bar>(cg::makeRect(0, 0, 100, 4));
    hud->setCustomView(bar);
    hud->setMode(ZBProgressHUD::kCustomView);
    hud->setProgress(0.4);
    EXPECT_DOUBLE_EQ(bar->shown, 0.4);
    // A plain custom view is left alone.
    hud->setCustomView(ui::makeView<ui::View>(cg::makeRect(0, 0, 37, 37)));
    hud->setProgress(0.6);
    EXPECT_DOUBLE_EQ(bar->shown, 0.4);
}

TEST_F(RoundHUDTest, PropertiesSetOnATaskThreadReachTheLabelsOnTheMainThread) {
    auto hud = add(*window);
    std::atomic<bool> done{false};
    hud->showAnimatedWhileExecutingBlock(false, [&] {
        hud->setLabelText("from the task");
        hud->setDetailsLabelText("details");
        hud->setMode(ZBProgressHUD::kDeterminate);
        hud->setProgress(0.75);
        done = true;
    });
    // The done flag only says that the setters have returned on the task's thread. The label
    // changes later, when the main run loop handles the update, so both are waited for; the
    // details label may follow later still and gets its own wait.
    ASSERT_TRUE(waitFor([&] { return done && hud->label().text() == "from the task"; }));
    ASSERT_TRUE(waitFor([&] { return hud->detailsLabel().text() == "details"; }));
}

TEST_F(RoundHUDTest, LandscapeSwapsTheBoundsAndKeepsTheBoxUpright) {
    ui::Application::sharedApplication()->setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
    auto hud = ZBProgressHUD::showHUDAddedTo(*window, false);
    EXPECT_EQ(hud->bounds().size, (cg::Size{480, 320}));
    // The b term is the sine of the angle, so 1 means a quarter turn. Bounds of 480 by 320 turned
    // that way cover 320 by 480, which is why the frame equals the window's bounds.
    EXPECT_NEAR(hud->rotationTransform().b, 1, 1e-12);
    EXPECT_EQ(hud->frame(), window->bounds());
}

// Over a plain view a turn of the device only takes the view's new bounds; in a window it turns the HUD.
TEST_F(RoundHUDTest, ADeviceTurnResizesOverAViewAndTurnsInAWindow) {
    auto host = ui::makeView<ui::View>(cg::makeRect(0, 0, 200, 300));
    window->addSubview(host);
    auto overView = ZBProgressHUD::showHUDAddedTo(*host, false);
    auto inWindow = ZBProgressHUD::showHUDAddedTo(*window, false);
    EXPECT_EQ(overView->bounds().size, (cg::Size{200, 300}));
    host->setBounds(cg::makeRect(0, 0, 300, 200));
    // The orientation is set before the notification is posted, because the notification itself
    // carries none.
    ui::Application::sharedApplication()->setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
    ns::NotificationCenter::defaultCenter()->postNotification(ui::kDeviceOrientationDidChangeNotification);
    advance(0.5);
    EXPECT_EQ(overView->bounds().size, (cg::Size{300, 200}));
    EXPECT_TRUE(cg::affineTransformIsIdentity(overView->transform()));
    EXPECT_EQ(inWindow->bounds().size, (cg::Size{480, 320}));
    // LandscapeRight turns the opposite way from LandscapeLeft, hence -1 instead of 1.
    EXPECT_NEAR(inWindow->transform().b, -1, 1e-12);
}

TEST_F(RoundHUDTest, LayoutStacksIndicatorAndLabelsAndTheColourIsKept) {
    auto hud = add(*window);
    hud->setLabelText("Loading");
    hud->setDetailsLabelText("A details text long enough to wrap onto a second line in the box");
    hud->layoutIfNeeded();
    cg::Rect indicator = hud->indicator()->frame(), label = hud->label().frame(), details = hud->detailsLabel().frame();
    EXPECT_DOUBLE_EQ(label.origin.y, cg::rectGetMaxY(indicator) + ZBProgressHUD::kPadding);
    EXPECT_DOUBLE_EQ(details.origin.y, cg::rectGetMaxY(label) + ZBProgressHUD::kPadding);
    // The box keeps a margin of 20 on both sides of the 320-wide window, leaving 280; the extra 1
    // allows for rounding. The long details text is there to push the box to this limit.
    EXPECT_LE(hud->size().width, 320 - 2 * 20.0 + 1);
    hud->square = true;
    hud->setNeedsLayout();
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->size().width, hud->size().height);

    auto colour = cg::Color::makeRGB(0, 0, 1, 0.5);
    hud->setColor(colour);
    // Dropping the test's reference before drawing shows that the HUD keeps the colour alive
    // itself.
    colour.reset();
    hud->dimBackground = true;
    hud->show(false);
    auto img = ui::Renderer::renderView(*hud, 1);
    // Samples 4 points inside the left edge of the centred box, at half the window's height. A box
    // 280 wide starts at (320 - 280) / 2 = 20, so x is 24, clear of the centred content.
    auto inBox = img->pixel(std::size_t(std::round((320 - hud->size().width) / 2) + 4), 240);
    EXPECT_GT(inBox[2], 150);  // blue fill over the dimming
    EXPECT_LT(inBox[0], 50);
    EXPECT_GT(img->pixel(0, 0)[3], 100);  // dimmed corner
}

TEST_F(RoundHUDTest, ZoomHideShrinksFadesThenFinishesOnceAndLeavesTheView) {
    auto hud = add(*window);
    hud->animationType = ZBProgressHUD::kZoom;
    hud->removeFromSuperViewOnHide = true;
    int completions = 0;
    hud->completionBlock = [&] { ++completions; };
    hud->show(false);
    hud->hide(true);
    // These are the end values of the animation, readable as soon as it starts. Alpha stops at
    // 0.02 and becomes 0 only when the animation ends and the HUD finishes.
    EXPECT_NEAR(hud->transform().a, 0.5, 1e-12);
    EXPECT_NEAR(hud->transform().d, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(hud->alpha(), 0.02);
    EXPECT_FALSE(hud->isFinished());
    advance(ZBProgressHUD::kAnimationDuration + 0.05);
    EXPECT_TRUE(hud->isFinished());
    EXPECT_DOUBLE_EQ(hud->alpha(), 0);
    EXPECT_EQ(hud->superview(), nullptr);
    hud->hide(false);  // a second hide finds the block gone
    EXPECT_EQ(completions, 1);
}

TEST_F(RoundHUDTest, HideAfterDelayWaitsForTheDelay) {
    auto hud = add(*window);
    hud->show(false);
    hud->hideAfterDelay(false, 1.0);
    advance(0.9);
    EXPECT_DOUBLE_EQ(hud->alpha(), 1);
    advance(0.2);
    EXPECT_DOUBLE_EQ(hud->alpha(), 0);
}

TEST_F(RoundHUDTest, TextOnlyBoxHasNoIndicatorGapAndGrowsToTheMinimumSize) {
    auto hud = add(*window);
    hud->setMode(ZBProgressHUD::kText);
    hud->setLabelText("Saved");
    hud->xOffset = 10;
    hud->yOffset = -30;
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->indicator(), nullptr);
    cg::Rect label = hud->label().frame();
    double height = label.size.height + 2 * 20.0;  // no gap: nothing above the label
    EXPECT_EQ(hud->size(), (cg::Size{label.size.width + 2 * 20.0, height}));
    // The box is centred, then the label sits 20 inside it and moves by yOffset. With a label 20
    // high the box is 60, its top is at 210, and the label lands at 210 + 20 - 30 = 200.
    EXPECT_DOUBLE_EQ(label.origin.y, std::round((480 - height) / 2) + 20 - 30);
    EXPECT_DOUBLE_EQ(label.origin.x, std::round((320 - label.size.width) / 2) + 10);

    hud->minSize = {200, 150};
    hud->setNeedsLayout();
    hud->layoutIfNeeded();
    EXPECT_EQ(hud->size(), (cg::Size{200, 150}));
}

// A second block task on the same HUD while the first one's hide is still under way (fading, or waiting
// out the minimum show time): the HUD stays up for the second task, and each completion runs once, after
// its own task, the first one's included.
TEST_F(RoundHUDTest, ATaskStartedWhileTheLastOnesHideIsUnderWayKeepsTheHUDAndBothCompletions) {
    struct Case {
        const char* name;
        bool animated;
        // The second task starts this long after the first one ends: 0.1 falls within the fade,
        // 0.2 within the minimum show time of 1.0.
        double minShowTime, after;
    } cases[] = {{"fading", true, 0, 0.1}, {"minimum show time", false, 1.0, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hud = add(*window);
        hud->minShowTime = c.minShowTime;
        int first = 0, second = 0;
        std::atomic<bool> release{false};
        hud->showAnimatedWhileExecutingBlock(
            c.animated, [] {}, nullptr, [&] { ++first; });
        ASSERT_TRUE(waitFor([&] { return !hud->taskInProgress; }));
        advance(c.after);
        hud->showAnimatedWhileExecutingBlock(
            c.animated,
            [&] {
                while (!release) ns::Thread::sleepForTimeInterval(0.001);
            },
            nullptr, [&] { ++second; });
        // Long enough for the first task's fade or postponed hide to have run out. If either still
        // applied, the HUD would be gone here although the second task is held open.
        advance(1.5);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        EXPECT_DOUBLE_EQ(hud->alpha(), 1);
        EXPECT_EQ(hud->superview(), window.get());
        release = true;
        ASSERT_TRUE(waitFor([&] { return !hud->taskInProgress; }));
        advance(1.5);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        EXPECT_DOUBLE_EQ(hud->alpha(), 0);
    }
}

// A HUD shown again after a task keeps its indicator laid out above the label, takes progress on it, and a
// mode change replaces it rather than adding a second one.
TEST_F(RoundHUDTest, AHUDReusedAfterATaskKeepsItsIndicator) {
    auto hud = add(*window);
    hud->setMode(ZBProgressHUD::kDeterminate);
    hud->setLabelText("one");
    hud->showAnimatedWhileExecutingBlock(false, [] {});
    ASSERT_TRUE(waitFor([&] { return hud->isFinished(); }));
    hud->setLabelText("two");
    hud->show(false);
    hud->setProgress(0.5);
    hud->layoutIfNeeded();
    auto* round = dynamic_cast<ZBRoundProgressView*>(hud->indicator().get());
    ASSERT_TRUE(round);
    EXPECT_DOUBLE_EQ(round->progress(), 0.5);
    EXPECT_DOUBLE_EQ(hud->label().frame().origin.y, cg::rectGetMaxY(round->frame()) + ZBProgressHUD::kPadding);
    // This mode uses an activity indicator instead of the round view. Both kinds are counted among
    // the subviews, so a round view left behind would make two.
    hud->setMode(ZBProgressHUD::kIndeterminate);
    int indicators = 0;
    for (auto& v : hud->subviews())
        if (dynamic_cast<ZBRoundProgressView*>(v.get()) || dynamic_cast<ui::ActivityIndicatorView*>(v.get()))
            ++indicators;
    EXPECT_EQ(indicators, 1);
}

TEST_F(RoundHUDTest, PieAndRingGrowClockwiseFromTwelve) {
    for (bool annular : {false, true}) {
        auto view = ZBRoundProgressView::make();
        view->setAnnular(annular);
        view->setProgress(0.25);
        auto img = ui::Renderer::renderView(*view, 1);
        double r = annular ? 16 : 12;  // on the ring's line, inside the pie
        // The centre is 18.5 and d is the 45-degree offset for radius r. The pie's 12 gives about
        // 8.5, so the pixels are (26, 10) and (10, 10); the ring's 16 gives about 11.3, so (29, 7)
        // and (7, 7). A quarter of progress runs from twelve to three o'clock, so the upper right
        // is painted and the upper left is not; growing the other way would swap them.
        double m = 18.5, d = r / std::sqrt(2.0);
        EXPECT_GT(img->pixel(std::size_t(m + d), std::size_t(m - d))[3], 200) << annular;
        EXPECT_LT(img->pixel(std::size_t(m - d), std::size_t(m - d))[3], 100) << annular;
    }
}

}  // namespace

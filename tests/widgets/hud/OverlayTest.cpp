// The waiting overlay: its window, building and tearing down, the two-slot show/dismiss queue, marks and
// delayed dismissals, updates in place, the tap-twice confirmation, progress, and callers on workers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "OverlayFixture.h"
#include "platform/ns/Log.h"
#include "platform/ns/Thread.h"
#include "platform/ui/ViewController.h"
#include "widgets/hud/ZMVectorImage.h"

namespace {

using widgettest::OverlayTest;
using Overlay = ZMProgressHUD;

TEST_F(OverlayTest, ShowPutsTheBoxInAWindowAboveTheAppThatTakesTouchesWithoutBeingKey) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::setDisplayStyle(Overlay::kBordered);
    Overlay::showWithTitle("数据加载", "请稍后...");
    auto& o = overlay();
    ASSERT_TRUE(o.window());
    EXPECT_EQ(o.window()->windowLevel(), ui::kWindowLevelStatusBar);
    EXPECT_FALSE(o.window()->isHidden());
    EXPECT_EQ(ui::Window::keyWindow(), window.get());
    EXPECT_EQ(ui::Window::visibleWindows().back(), o.window().get());
    // The point is in a corner, far from the centred box, so a hit there shows that the overlay's
    // window takes touches over the whole screen and not just on the box.
    auto* hit = ui::Window::hitTestScreen({10, 10}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->window(), o.window().get());
    EXPECT_EQ(box().titleText(), "数据加载");
    EXPECT_EQ(box().messageText(), "请稍后...");
    EXPECT_EQ(box().layer()->borderWidth(), 2);
    EXPECT_TRUE(hasAnimation(Overlay::kShowKey));
    EXPECT_TRUE(o.isVisible());
    // The backdrop sits under the overlay object in the window.
    EXPECT_EQ(o.window()->subviews().front().get(), o.overlayView().get());
    // Longer than the 0.25 s presentation, so its animation has been removed and the box is at
    // rest.
    advance(0.3);
    EXPECT_FALSE(hasAnimation(Overlay::kShowKey));
    EXPECT_DOUBLE_EQ(o.overlayView()->alpha(), 1);
    EXPECT_NEAR(box().center().x, 160, 0.5);  // half a point off for an odd size
    EXPECT_NEAR(box().center().y, 240, 0.5);
}

TEST_F(OverlayTest, ASecondShowWhileShownUpdatesInPlaceAndRebuildsAddNoRecognisers) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showWithTitle("one", "first");
    advance(0.3);
    // The presentation is over and the overlay is up, so this show must change the texts without
    // starting another presentation. The text is stored at once, while the label on screen is
    // checked only after 0.4 s.
    Overlay::showWithTitle("two", "second");
    EXPECT_FALSE(hasAnimation(Overlay::kShowKey));
    EXPECT_EQ(box().titleText(), "two");
    advance(0.4);
    EXPECT_EQ(box().titleLabel()->text(), "two");
    // Each round takes the overlay down and builds it again. The recogniser must be kept or
    // replaced, not added to, since with two of them one touch could count as both taps of the
    // confirmation.
    for (int i = 0; i < 3; ++i) {
        Overlay::dismiss();
        advance(1.2);
        Overlay::showWithStatus("again");
        advance(0.3);
    }
    EXPECT_EQ(overlay().tapRecognizerCount(), 1u);
}

TEST_F(OverlayTest, SuccessMarkRelaysTheBoxThenDismissesAfterTheDelay) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showWithTitle("title", "working");
    advance(0.3);
    Overlay::dismissWithSuccess("done");
    EXPECT_EQ(box().messageText(), "done");
    EXPECT_EQ(box().contentAreaFrame().size, (cg::Size{37, 37}));
    EXPECT_EQ(box().imageView()->image(), overlay().successImage());
    // The mark re-lays the box for 0.1 s and then waits 0.75 s, so the dismissal is due at 0.85 s.
    // At 0.8 s it has not begun; at 0.9 s it is running.
    advance(0.1 + 0.7);
    EXPECT_FALSE(hasAnimation(Overlay::kDismissKey));
    advance(0.1);
    EXPECT_TRUE(hasAnimation(Overlay::kDismissKey));
    advance(0.8);
    EXPECT_FALSE(overlay().window());
    EXPECT_FALSE(box().superview());

    // The error mark the same way; dismissing with nothing shown does nothing.
    Overlay::showWithStatus("again");
    advance(0.3);
    Overlay::dismissWithError("failed");
    EXPECT_EQ(box().imageView()->image(), overlay().errorImage());
    advance(2);
    EXPECT_FALSE(overlay().window());
    // With no window up, neither call may build one or leave a timer that would.
    Overlay::dismiss();
    Overlay::dismissWithError("nothing shown");
    advance(1);
    EXPECT_FALSE(overlay().window());
}

// Infinity and 2^64 seconds both mean that the mark stays, with no timer to wait for. A negative
// delay or NaN must count as no delay at all, not as forever.
TEST_F(OverlayTest, DelaysForeverLeaveNoTimerAndNegativeDelaysDismissAtOnce) {
    struct Case {
        double delay;
        bool scheduled;
    } cases[] = {{INFINITY, false}, {18446744073709551616.0, false}, {-3, true}, {NAN, true}, {0.2, true}};
    Overlay::setPresentationStyle(Overlay::kNone);
    for (const auto& c : cases) {
        Overlay::showWithStatus("waiting");
        Overlay::dismissWithSuccess("ok", "", c.delay);
        advance(0.15);
        // After 0.15 s the 0.2 s case still has its timer, while the cases without delay may
        // already have lost their window; either one proves that a dismissal was arranged.
        EXPECT_EQ(overlay().hasDismissDelayTimer() || !overlay().window(), c.scheduled) << c.delay;
        // 0.45 s in all is enough for the 0.2 s delay, so now the window alone decides.
        advance(0.3);
        EXPECT_EQ(!overlay().window(), c.scheduled) << c.delay;
        // Closes the overlays that were told to stay, so that the next case starts with nothing
        // shown. For the others it finds nothing to do.
        Overlay::dismiss();
    }
}

TEST_F(OverlayTest, AShowBeforeTheMarkTimerFiresKeepsTheOverlay) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showWithTitle("t", "loading");
    advance(0.3);
    Overlay::dismissWithSuccess("ok");
    // Past the 0.1 s re-layout and well short of the 0.75 s delay, so the timer exists and is
    // pending when the next show arrives. That show must drop it at once, before any time passes.
    advance(0.2);
    EXPECT_TRUE(overlay().hasDismissDelayTimer());
    Overlay::showWithTitle("t", "next request");
    EXPECT_FALSE(overlay().hasDismissDelayTimer());
    advance(2);
    EXPECT_TRUE(overlay().window());
    EXPECT_TRUE(box().superview());
    EXPECT_EQ(box().messageText(), "next request");
}

// A mark asked for while nothing is shown (before the first show, after a dismissal, or landing on a
// box that is already leaving) must not ride along into the next show: that show starts with the
// spinner, no mark and the status it was given.
TEST_F(OverlayTest, AMarkAskedForWhileHiddenNeverReachesTheNextShow) {
    struct Case {
        const char* name;
        int style;
        // Runs with the case's style already set and leaves the overlay in the state which the
        // following show has to cope with.
        std::function<void()> before;
    } cases[] = {
        {"before the first show", Overlay::kExpand,
         [] {
             Overlay::dismissWithSuccess("stale");
             advance(1.5);
         }},
        {"after an unanimated dismissal", Overlay::kNone,
         [] {
             Overlay::showWithStatus("first");
             Overlay::dismiss();
             advance(0.1);
             Overlay::dismissWithError("stale");
             advance(1.5);
         }},
        {"after an animated dismissal", Overlay::kExpand,
         [] {
             Overlay::showWithStatus("first");
             advance(0.3);
             Overlay::dismiss();
             advance(1);
             Overlay::dismissWithSuccess("stale");
             advance(1.5);
         }},
        {"a mark that never fires", Overlay::kFade, [] { Overlay::dismissWithError("stale", "", INFINITY); }},
        {"a show before the mark's timer", Overlay::kFade, [] { Overlay::dismissWithSuccess("stale", "", 5); }},
        {"a show while the marked box leaves", Overlay::kExpand,
         [] {
             Overlay::showWithStatus("first");
             advance(0.3);
             // With no delay the dismissal starts once the 0.1 s re-layout is done and lasts 0.35
             // s. At 0.2 s it is therefore halfway, and the next show has to wait behind it with
             // the old mark still on the box.
             Overlay::dismissWithSuccess("done", "", 0);
             advance(0.2);
             // A failed assertion here returns from this lambda only; the checks after the call
             // still run.
             ASSERT_TRUE(hasAnimation(Overlay::kDismissKey));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay::setPresentationStyle(c.style);
        c.before();
        Overlay::showWithTitle("t", "fresh");
        advance(1.5);
        ASSERT_TRUE(overlay().window());
        // The box must be back inside the overlay, not merely have the right texts: a stale mark's
        // dismissal would have removed it during the 1.5 s.
        EXPECT_EQ(box().superview(), &overlay());
        EXPECT_FALSE(box().imageView()->image());
        EXPECT_TRUE(box().activityIndicator()->isAnimating());
        EXPECT_EQ(box().statusLabel()->text(), "fresh");
        // The unanimated style takes the overlay down in the call itself, whatever style the case
        // used, so no animation reaches into the next case.
        Overlay::setPresentationStyle(Overlay::kNone);
        Overlay::dismiss();
        advance(1);
    }
}

TEST_F(OverlayTest, AShowDuringTheDismissalRunsAfterItAndTheOverlayStays) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showWithTitle("t", "first");
    advance(0.3);
    Overlay::dismiss();
    // 0.1 s into a dismissal of 0.35 s, so the box is still leaving when the second show comes.
    advance(0.1);
    ASSERT_TRUE(hasAnimation(Overlay::kDismissKey));
    Overlay::showWithTitle("t", "second");
    // The show waits in its slot instead of cutting the dismissal short.
    EXPECT_TRUE(overlay().hasQueuedShow());
    // 0.4 s after the dismissal began it has been over for 0.05 s, and the queued show is now
    // within its own 0.25 s presentation.
    advance(0.3);
    EXPECT_TRUE(hasAnimation(Overlay::kShowKey));
    advance(1.5);  // past the backdrop's fade-out of the first dismissal
    ASSERT_TRUE(overlay().window());
    EXPECT_FALSE(overlay().window()->isHidden());
    EXPECT_EQ(box().superview(), &overlay());
    EXPECT_EQ(box().statusLabel()->text(), "second");
    // The first dismissal's backdrop fade outlasts the box's animation, so its end falls into the
    // second overlay's life. It must neither hide the window nor leave the backdrop faded.
    EXPECT_DOUBLE_EQ(overlay().overlayView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(box().layer()->presentationLayer().opacity(), 1);
}

TEST_F(OverlayTest, ADismissalDuringThePresentationWaitsForIt) {
    Overlay::setPresentationStyle(Overlay::kDrop);
    Overlay::showWithStatus("dropping");
    advance(0.5);
    // The drop needs 1.5 s and only 0.5 s have gone, so the dismissal is put in its slot and
    // nothing moves yet.
    Overlay::dismiss();
    EXPECT_TRUE(overlay().hasQueuedDismiss());
    EXPECT_FALSE(hasAnimation(Overlay::kDismissKey));
    // 1.6 s after the show the drop has ended, and its end has started the waiting dismissal.
    advance(1.1);
    EXPECT_TRUE(hasAnimation(Overlay::kDismissKey));
    advance(1.5);
    EXPECT_FALSE(overlay().window());
}

TEST_F(OverlayTest, TapTwiceToCancel) {
    int cancelled = 0;
    Overlay::setPresentationStyle(Overlay::kFade);
    Overlay::showWithTitle("t", "loading", [&] { ++cancelled; });
    // No question was given with the show, so the default one is used.
    EXPECT_EQ(overlay().confirmationMessage(), "Cancel?");
    EXPECT_TRUE(box().accessibilityTraits() & ui::AccessibilityTraitButton);
    advance(0.3);

    // The first tap only asks: it swaps the status for the question and starts the glow. The old
    // status has to be remembered, because it comes back if no second tap follows.
    overlay().handleTap();
    EXPECT_TRUE(overlay().isConfirmed());
    EXPECT_EQ(box().messageText(), "Cancel?");
    EXPECT_TRUE(hasAnimation(Overlay::kGlowKey));
    // The confirmation lasts 2.8 s: at 2.7 s it still holds, at 2.9 s it has lapsed without
    // calling the block.
    advance(2.7);
    EXPECT_TRUE(overlay().isConfirmed());
    advance(0.2);  // 2.8 s without a second tap
    EXPECT_FALSE(overlay().isConfirmed());
    EXPECT_EQ(box().messageText(), "loading");
    EXPECT_FALSE(hasAnimation(Overlay::kGlowKey));
    EXPECT_EQ(cancelled, 0);

    overlay().handleTap();
    // The second tap comes within the 2.8 s, so it calls the block once, shows the error mark and
    // lets the overlay close by itself.
    advance(1);
    overlay().handleTap();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(hasAnimation(Overlay::kGlowKey));
    EXPECT_EQ(box().imageView()->image(), overlay().errorImage());
    advance(1.5);
    EXPECT_FALSE(overlay().window());
    overlay().handleTap();  // nothing to confirm
    EXPECT_EQ(cancelled, 1);

    // Without a cancel block a tap does nothing; a given message is kept.
    Overlay::showWithTitle("t", "plain");
    overlay().handleTap();
    EXPECT_FALSE(overlay().isConfirmed());
    Overlay::showWithTitle("t", "s", "Stop loading?", [] {});
    EXPECT_EQ(overlay().confirmationMessage(), "Stop loading?");
}

// The clock is not advanced anywhere in this test, so showing, placing, updating and removing must
// all be done by the time each call returns.
TEST_F(OverlayTest, TheUnanimatedStyleShowsAndHidesAtOnceAndTakesUpdates) {
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithTitle("t", "now");
    // Stays false for this style, although the overlay counts as visible.
    EXPECT_FALSE(overlay().presentedAnimated());
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_DOUBLE_EQ(overlay().overlayView()->alpha(), 1);
    EXPECT_FALSE(hasAnimation(Overlay::kShowKey));
    EXPECT_NEAR(box().center().x, 160, 0.5);
    EXPECT_NEAR(box().center().y, 240, 0.5);
    Overlay::updateStatus("updated");
    EXPECT_EQ(box().messageText(), "updated");
    EXPECT_EQ(box().titleText(), "t");
    Overlay::dismiss();
    EXPECT_FALSE(overlay().window());
    EXPECT_FALSE(overlay().isVisible());
}

TEST_F(OverlayTest, UpdateTitleKeepsTheTitleAndTheImages) {
    auto a = ZMVectorImage::vectorImageShapeOfType(ZMVectorImage::kCheckMark, {20, 20}, ui::Color::whiteColor());
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithTitle("kept", "s", a);
    // An empty title means "leave the title as it is", and an update without an image keeps the
    // one already there.
    Overlay::updateTitle("", "new status");
    EXPECT_EQ(box().titleText(), "kept");
    EXPECT_EQ(box().image(), a);
    // The typed null picks the overload that takes an image. Here, unlike in an update, a missing
    // image clears the old one and hides its view.
    Overlay::showWithTitle("t", "s", ns::Ref<ui::Image>{});  // a nil image: a plain show
    EXPECT_FALSE(box().image());
    EXPECT_TRUE(box().imageView()->isHidden());
}

TEST_F(OverlayTest, ProgressSetsTheValueAndCallsTheCompletionAfterReachingOne) {
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showProgressWithStyle(Overlay::kRadial, "t", "loading");
    EXPECT_TRUE(overlay().accessibilityTraits() & ui::AccessibilityTraitUpdatesFrequently);
    EXPECT_FALSE(box().radialProgressView()->isHidden());
    struct Case {
        double progress;
        const char* value;
    } cases[] = {{0.5, "50%"}, {0.255, "25%"}, {NAN, "0%"}, {0, "0%"}};
    for (const auto& c : cases) {
        Overlay::updateProgress(c.progress);
        EXPECT_EQ(box().accessibilityValue().value_or(""), c.value) << c.progress;
    }
    int called = 0;
    overlay().setProgressCompletion([&] { ++called; });
    // Nearly full is not full: the completion waits for 1.0, however long 0.99 stands.
    Overlay::updateProgress(0.99);
    advance(1);
    EXPECT_EQ(called, 0);
    Overlay::updateProgress(1.0);
    advance(0.5);
    EXPECT_EQ(called, 1);
    // The block is dropped once it has run, so a later second brings no second call. To hear of
    // the next full ring it has to be set again.
    EXPECT_FALSE(overlay().progressCompletion());
    advance(1);
    EXPECT_EQ(called, 1);
}

TEST_F(OverlayTest, TheBoxReachingOneRunsTheCompletionAndDropsTheSpokenValue) {
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showProgressWithStyle(Overlay::kRadial, "t", "loading");
    int called = 0;
    overlay().setProgressCompletion([&] { ++called; });
    // Sets the value on the overlay object itself rather than through the class method; the
    // completion has to run this way as well.
    overlay().setProgress(1.0);
    // The spoken value is there as soon as progress is set, and goes away only when the ring has
    // finished filling.
    EXPECT_EQ(box().accessibilityValue().value_or(""), "100%");
    advance(0.5);  // the ring's 0.25 s fill ends
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(box().accessibilityValue());
    // The value is gone from the box by now, so the announcement has to carry it: the title and
    // the percentage joined by a space.
    auto posted = ui::accessibilityPostedNotifications();
    EXPECT_TRUE(std::any_of(posted.begin(), posted.end(), [](const auto& p) {
        return p.notification == ui::AccessibilityScreenChangedNotification && p.text == "t 100%";
    }));
}

TEST_F(OverlayTest, CancelTraitsFollowTheBlockAndEveryAnimatedDismissalEndsWithItsCompletion) {
    overlay().setCancelBlock([] {});
    const auto both = ui::AccessibilityTraitButton | ui::AccessibilityTraitAllowsDirectInteraction;
    EXPECT_EQ(box().accessibilityTraits() & both, both);
    // An empty block counts as none, so both traits must go again; otherwise the box would still
    // be announced as a button that does nothing.
    overlay().setCancelBlock({});
    EXPECT_EQ(box().accessibilityTraits() & both, 0u);

    int ended = 0;
    overlay().setDismissAnimationCompletion([&] { ++ended; });
    // Set while no window is up, so it has to be remembered and applied to the backdrop of each
    // window built later.
    overlay().setOverlayMode(1);
    Overlay::setPresentationStyle(Overlay::kFade);
    // The second round shows that the mode and the completion outlive a teardown. Unlike the
    // progress completion, this block is kept after it has run, so the count equals the round.
    for (int round = 1; round <= 2; ++round) {
        Overlay::showWithStatus("loading");
        EXPECT_EQ(overlay().overlayView()->overlayMode(), 1);
        EXPECT_EQ(overlay().window()->subviews().front(), overlay().overlayView());
        EXPECT_EQ(overlay().overlayView()->frame(), overlay().window()->bounds());
        advance(1);
        Overlay::dismiss();
        advance(1);
        EXPECT_EQ(ended, round);
        EXPECT_FALSE(overlay().window());
    }
}

TEST_F(OverlayTest, ClassMethodsFromAWorkerReturnOnceTheMainThreadHasRunThem) {
    std::atomic<int> step{0};
    std::atomic<bool> builtWhenReturned{false};
    ns::Thread::detachNewThread([&] {
        Overlay::showWithTitle("worker", "loading");
        // The worker may read this straight away, because showWithTitle returns only after the
        // main thread has built the window.
        builtWhenReturned = overlay().window() != nullptr;  // read after the main thread built it
        step = 1;
        // A mark and a dismissal follow each other without a pause, so the later call finds the
        // mark's own dismissal still to come. The two together must still close the overlay once.
        Overlay::dismissWithSuccess("done", "", 0.1);
        Overlay::dismiss();
        step = 2;
    });
    // The worker's calls wait for the main thread, so this thread has to keep its run loop
    // turning. Blocking here to wait for the worker would leave each waiting for the other.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return step == 2; }, 10));
    EXPECT_TRUE(builtWhenReturned);
    advance(3);
    EXPECT_FALSE(overlay().window());
}

TEST_F(OverlayTest, StormsOfShowsAndDismissalsFromSeveralThreadsLeaveNothingBehind) {
    std::atomic<int> finished{0};
    for (int t = 0; t < 4; ++t) {
        ns::Thread::detachNewThread([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Adding t staggers the threads: at i = 0, threads 0 and 3 dismiss, thread 1 shows
                // and thread 2 sets an error mark. At i = 1 they have all moved on by one, so
                // shows, marks and dismissals keep meeting.
                if ((i + t) % 3 == 0)
                    Overlay::dismiss();
                else if ((i + t) % 3 == 1)
                    Overlay::showWithTitle("storm", std::to_string(i));
                else
                    Overlay::dismissWithError("e", "", 0);
            }
            ++finished;
        });
    }
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return finished == 4; }, 20));
    // The order in which the threads finished is not fixed, so the last call could have been a
    // show. This one, made after all the others, decides the end state whatever came before.
    Overlay::dismiss();
    advance(4);
    EXPECT_FALSE(overlay().window());
}

TEST_F(OverlayTest, RotationAnswersComeFromTheAppsRootController) {
    // Landscape only and no turning: answers that differ from what the overlay's controller gives
    // by itself, so a match shows that they came from here.
    struct Root : ui::ViewController {
        unsigned supportedInterfaceOrientations() override { return ui::InterfaceOrientationMaskLandscape; }
        bool shouldAutorotate() override { return false; }
    };
    auto root = ui::makeViewController<Root>();
    window->setRootViewController(root);
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithStatus("s");
    auto vc = ns::asRef<ZMProgressHUDViewController>(overlay().window()->rootViewController());
    ASSERT_TRUE(vc);
    // Called first to empty the log, so that the later call sees only what the questions in
    // between have written. With an app root controller at hand they must write nothing.
    ns::captureLogForTesting();
    EXPECT_EQ(vc->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskLandscape));
    EXPECT_FALSE(vc->shouldAutorotate());
    // This question is not overridden in Root, yet the answer has to agree with its landscape
    // mask.
    EXPECT_TRUE(vc->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(vc->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_TRUE(ns::captureLogForTesting().empty());
    Overlay::dismiss();

    // Without an app window: the warning with its line, and the base answers.
    ZMProgressHUD::resetForTesting();
    // Hiding the window and resetting the window list leaves no app window to be found, so the
    // next show has no root controller to ask.
    window->setHidden(true);
    ui::Window::resetForTesting();
    Overlay::showWithStatus("alone");
    vc = ns::asRef<ZMProgressHUDViewController>(overlay().window()->rootViewController());
    // Without a root controller the answer falls back to the base class, which allows turning,
    // where Root said no.
    EXPECT_TRUE(vc->shouldAutorotate());
    vc->supportedInterfaceOrientations();
    vc->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    auto lines = ns::captureLogForTesting();
    // Stops the test here if a line is missing, because the loop below indexes three of them.
    ASSERT_EQ(lines.size(), 3u);
    // The tags follow the order of the three questions above: shouldAutorotate, then the supported
    // orientations, then the single orientation.
    const char* lineNumbers[] = {"[line 85]", "[line 69]", "[line 39]"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(lines[i].find(lineNumbers[i]), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("ZMProgressHUDViewController WARNING"), std::string::npos);
        EXPECT_NE(lines[i].find("Root view controller for your application cannot be found!"), std::string::npos);
    }
}

// With no key window the app's window is the application delegate's: its root controller answers.
TEST_F(OverlayTest, WithoutAKeyWindowTheDelegatesWindowAnswersRotation) {
    struct Root : ui::ViewController {
        unsigned supportedInterfaceOrientations() override { return ui::InterfaceOrientationMaskLandscape; }
        bool shouldAutorotate() override { return false; }
    };
    struct Delegate : ui::ApplicationDelegate {
        ns::Ref<ui::Window> appWindow;
        ns::Ref<ui::Window> window() const override { return appWindow; }
    };
    window->setRootViewController(ui::makeViewController<Root>());
    // Once the window is hidden and the list reset there is no key window, so the delegate is the
    // only way left to the app's window.
    window->setHidden(true);
    ui::Window::resetForTesting();
    ASSERT_FALSE(ui::Window::keyWindow());
    // Kept in a local, so the delegate lives until the end of the test whether or not the
    // application holds on to it.
    auto delegate = std::make_shared<Delegate>();
    delegate->appWindow = window;
    ui::Application::sharedApplication()->setDelegate(delegate);
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithStatus("s");
    auto hudWindow = overlay().window();
    ASSERT_TRUE(hudWindow);
    // The app's window is found although it is hidden, and the overlay's window remembers it; the
    // rotation answers below depend on it.
    EXPECT_EQ(hudWindow->oldWindow(), window.get());
    auto vc = ns::asRef<ZMProgressHUDViewController>(hudWindow->rootViewController());
    ASSERT_TRUE(vc);
    ns::captureLogForTesting();
    EXPECT_EQ(vc->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskLandscape));
    EXPECT_FALSE(vc->shouldAutorotate());
    EXPECT_TRUE(ns::captureLogForTesting().empty());
    Overlay::dismiss();
}

// The overlay's root view turns with the interface the moment the controller is set, so the box stands
// upright in the rotated window.
TEST_F(OverlayTest, TheOverlaysRootViewTurnsWithTheInterface) {
    struct Case {
        ui::InterfaceOrientation orientation;
        double angle;
    } cases[] = {{ui::InterfaceOrientation::Portrait, 0},
                 {ui::InterfaceOrientation::PortraitUpsideDown, M_PI},
                 {ui::InterfaceOrientation::LandscapeLeft, -M_PI / 2},
                 {ui::InterfaceOrientation::LandscapeRight, M_PI / 2}};
    for (const auto& c : cases) {
        // Has to be set before the controller is given to the window, as the turn is made at that
        // moment and not on a later layout.
        ui::Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        // Window and controller are put together by hand, without a show, so that setting the root
        // controller is the only step that can have turned the view.
        auto hudWindow = ui::makeView<ZMProgressHUDWindow>(cg::kRectZero);
        auto vc = ui::makeViewController<ZMProgressHUDViewController>();
        vc->setViewFullScreen(ui::makeView<ui::View>(cg::kRectZero));
        hudWindow->setRootViewController(vc);
        auto t = vc->view()->transform();
        // The angle is read back with atan2(b, a). For landscape left a is 0 and b is -1, giving
        // -pi/2. For the half turn b is only about 1e-16, and its sign decides between pi and -pi:
        // a view turned by -pi looks the same but fails here.
        EXPECT_NEAR(std::atan2(t.b, t.a), c.angle, 1e-9) << int(c.orientation);
    }
}

// A controller the app has presented is asked first; its yes stands, its no leaves the answer to the root.
TEST_F(OverlayTest, RotationAsksThePresentedControllerFirst) {
    struct Answering : ui::ViewController {
        // Changed between the cases while the controllers stay in place, so the answer must be
        // asked for afresh and not stored.
        bool yes = false;
        bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return yes; }
    };
    auto root = ui::makeViewController<Answering>();
    auto presented = ui::makeViewController<Answering>();
    window->setRootViewController(root);
    advance(0.1);
    root->presentViewController(presented, false);
    advance(1);
    // The cases mean nothing unless the presentation has really taken effect, so stop if it has
    // not.
    ASSERT_EQ(root->presentedViewController(), presented.get());
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithStatus("s");
    auto vc = ns::asRef<ZMProgressHUDViewController>(overlay().window()->rootViewController());
    ASSERT_TRUE(vc);
    struct Case {
        // The presented controller's yes is enough in the first case. In the second its no passes
        // the question on to the root, which says yes. Only when both refuse is the answer no.
        bool root, presented, answer;
    } cases[] = {{false, true, true}, {true, false, true}, {false, false, false}};
    for (const auto& c : cases) {
        root->yes = c.root;
        presented->yes = c.presented;
        EXPECT_EQ(vc->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait), c.answer)
            << c.root << c.presented;
    }
}

TEST_F(OverlayTest, BoxCentreFollowsAnchorAndPixelAlignment) {
    // A box of 101 by 81 centred on (160, 240) would have its edges on half points, from 109.5 to
    // 210.5 across and 199.5 to 280.5 down. Moved by half a point it covers 110 to 211 and 200 to
    // 281, which keeps its edges and text sharp. An anchor on an edge already puts that edge on a
    // whole point.
    struct Case {
        cg::Point p, anchor;
        cg::Size size;
        cg::Point out;
    } cases[] = {
        {{160, 240}, {0.5, 0.5}, {101, 81}, {160.5, 240.5}},  // odd sizes at even positions move half a point
        {{161, 241}, {0.5, 0.5}, {101, 81}, {161, 241}},      // odd positions stay
        {{160, 240}, {0.5, 0.5}, {100, 80}, {160, 240}},      // even sizes stay
        {{160, 240}, {0, 1}, {101, 81}, {160, 240}},          // anchors on an edge stay
    };
    for (const auto& c : cases) EXPECT_EQ(Overlay::antialiasedPositionPointForPoint(c.p, c.anchor, c.size), c.out);

    ui::Application::sharedApplication()->setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithStatus("landscape");
    // In landscape the screen is 480 by 320, so the middle is (240, 160). The tolerance is the
    // half point that an odd size may add.
    cg::Point c = box().center();
    EXPECT_NEAR(c.x, 240, 0.5);
    EXPECT_NEAR(c.y, 160, 0.5);
}

// A first tap asks "Cancel?"; the request then ends and a new overlay comes within the 2.8 s window: the
// old confirmation must not restore its status over the new one, glow on it, or take its first tap as
// the second.
TEST_F(OverlayTest, AConfirmationEndsWithItsOverlay) {
    int cancelled = 0;
    Overlay::setPresentationStyle(Overlay::kFade);
    Overlay::showWithTitle("t", "loading", [&] { ++cancelled; });
    advance(0.3);
    overlay().handleTap();
    ASSERT_TRUE(overlay().isConfirmed());
    // No delay, so the overlay is gone within the second that follows, and the confirmation's 2.8
    // s are still running when the next one is shown.
    Overlay::dismissWithSuccess("done", "", 0);
    advance(1.0);
    EXPECT_FALSE(overlay().window());
    Overlay::showWithTitle("t", "second", [&] { ++cancelled; });
    EXPECT_FALSE(overlay().isConfirmed());
    EXPECT_FALSE(hasAnimation(Overlay::kGlowKey));
    // Four seconds after the first tap, so the old confirmation's timer would have fired by now if
    // it had been left alive.
    advance(3);
    EXPECT_EQ(box().messageText(), "second");
    EXPECT_EQ(box().statusLabel()->text(), "second");
    // This is the new overlay's first tap and may only ask. Had the old confirmation survived, it
    // would count as the second and raise the counter to 1.
    overlay().handleTap();
    EXPECT_EQ(cancelled, 0);
}

// The last call wins: a show after a dismissal that waits for the presentation keeps the overlay up.
TEST_F(OverlayTest, AShowAfterADismissalQueuedBehindThePresentationKeepsTheOverlay) {
    Overlay::setPresentationStyle(Overlay::kDrop);
    Overlay::showWithStatus("one");
    advance(0.5);
    // 0.5 s into the 1.5 s drop, so the dismissal can only be queued.
    Overlay::dismiss();
    EXPECT_TRUE(overlay().hasQueuedDismiss());
    advance(0.2);
    // Comes at 0.7 s, still during the drop. It has to empty the dismissal's slot, not just change
    // the text, or the end of the drop would take the new status down with it.
    Overlay::showWithStatus("two");
    advance(4);
    ASSERT_TRUE(overlay().window());
    EXPECT_EQ(box().superview(), &overlay());
    EXPECT_FALSE(overlay().hasQueuedDismiss());
    EXPECT_EQ(box().statusLabel()->text(), "two");
    // The drawn position and the layer's own must agree: no movement is left running, and the
    // layer was not left at a dismissal's end point.
    EXPECT_NEAR(box().layer()->presentationLayer().position().y, box().layer()->position().y, 0.5);
    EXPECT_LT(box().frame().origin.y, 480) << "on screen, not where the dropped dismissal would have put it";
}

// The base screen's close-at-once (the unanimated style for one dismissal) cutting a presentation: the
// next show presents in full.
TEST_F(OverlayTest, ACloseAtOnceDuringThePresentationLeavesTheNextShowWhole) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showWithStatus("one");
    advance(0.05);
    // The style is read when dismiss is called. Unanimated, the dismissal does not queue behind
    // the presentation but cuts it off at 0.05 s of 0.25 s, and the old style can be put back
    // right after.
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::dismiss();
    Overlay::setPresentationStyle(Overlay::kExpand);
    // Gone without any time passing, in contrast to an animated dismissal, which waits for the
    // presentation to end.
    EXPECT_FALSE(overlay().window());
    Overlay::showWithStatus("two");
    advance(1);
    ASSERT_TRUE(overlay().window());
    EXPECT_EQ(box().superview(), &overlay());
    // A presentation left half finished would show here as a box that is still partly transparent,
    // or as a new show that waits for an end which never comes.
    EXPECT_DOUBLE_EQ(box().layer()->presentationLayer().opacity(), 1);
    EXPECT_DOUBLE_EQ(overlay().overlayView()->alpha(), 1);
    EXPECT_NEAR(box().center().y, 240, 0.5);
}

}  // namespace

namespace {

using widgettest::OverlayTest;
using Overlay = ZMProgressHUD;

// A first tap asks "Cancel?"; then the overlay's content is replaced in place (a new request's show, or
// a status update). The confirmation belongs to what was replaced: its timer must not put the old status
// back, its glow stops, and the next tap only asks again.
TEST_F(OverlayTest, AConfirmationEndsWhenTheContentIsReplacedInPlace) {
    struct Case {
        const char* name;
        // Takes the counter so that the new show's cancel block adds to the same one; a tap that
        // wrongly cancels is then caught whether it reaches the old block or the new one.
        std::function<void(int&)> replace;
        const char* status;
    } cases[] = {
        {"a new show", [](int& n) { Overlay::showWithTitle("t", "second", [&n] { ++n; }); }, "second"},
        {"a status update", [](int&) { Overlay::updateStatus("50%"); }, "50%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int cancelled = 0;
        Overlay::setPresentationStyle(Overlay::kFade);
        Overlay::showWithTitle("t", "loading", [&] { ++cancelled; });
        advance(0.3);
        overlay().handleTap();
        ASSERT_TRUE(overlay().isConfirmed());
        c.replace(cancelled);
        EXPECT_FALSE(overlay().isConfirmed());
        EXPECT_FALSE(hasAnimation(Overlay::kGlowKey));
        // Longer than the 2.8 s confirmation, so a timer that was not stopped would have put
        // "loading" back by now.
        advance(3);
        EXPECT_EQ(box().messageText(), c.status);
        EXPECT_EQ(box().statusLabel()->text(), c.status);
        // After a status update the old cancel block is still in place, so this tap may ask again
        // but must not cancel.
        overlay().handleTap();
        EXPECT_EQ(cancelled, 0);
        Overlay::setPresentationStyle(Overlay::kNone);
        Overlay::dismiss();
        advance(1);
    }
}

// A mark ends the request: the question "Cancel?" gives way to the mark's status (or the status it hid),
// and a tap while the mark waits neither cancels the finished request nor turns its success into an error.
TEST_F(OverlayTest, AMarkWithdrawsTheConfirmation) {
    // The first delay lets the dismissal begin during the test, while with 5 s the mark is still
    // waiting at every check. The empty status has no text of its own, so the "loading" that the
    // question covered must return instead of "Cancel?".
    struct Case {
        const char* status;
        double delay;
        const char* shown;
    } cases[] = {{"done", 0.75, "done"}, {"done", 5, "done"}, {"", 5, "loading"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        int cancelled = 0;
        Overlay::setPresentationStyle(Overlay::kFade);
        Overlay::showWithTitle("t", "loading", [&] { ++cancelled; });
        advance(0.3);
        overlay().handleTap();
        Overlay::dismissWithSuccess(c.status, "", c.delay);
        EXPECT_FALSE(hasAnimation(Overlay::kGlowKey));
        // Past the mark's 0.1 s re-layout and before the shortest delay ends, so both taps land on
        // a waiting mark. Two taps would be enough to cancel if the confirmation, or a new one,
        // were still possible.
        advance(0.3);
        overlay().handleTap();
        overlay().handleTap();
        EXPECT_EQ(cancelled, 0);
        EXPECT_FALSE(overlay().isConfirmed());
        EXPECT_EQ(box().imageView()->image(), overlay().successImage());
        EXPECT_EQ(box().statusLabel()->text(), c.shown);
        // For the 5 s marks this makes 3.3 s since the first tap: beyond the 2.8 s at which an old
        // confirmation would restore its status, yet before the mark's own dismissal.
        advance(std::min(c.delay, 3.0));
        EXPECT_EQ(box().messageText(), c.shown);
        Overlay::setPresentationStyle(Overlay::kNone);
        Overlay::dismiss();
        advance(1);
    }
}

// A mark re-lays the box for 0.1 s before it schedules its dismissal; a show or an update coming within
// that time cancels the dismissal as it would cancel the timer, instead of being taken down 0.75 s later.
TEST_F(OverlayTest, AShowDuringTheMarksRelayoutKeepsTheOverlay) {
    struct Case {
        const char* name;
        std::function<void()> cut;
        const char* status;
    } cases[] = {
        {"a show", [] { Overlay::showWithTitle("t", "next request"); }, "next request"},
        {"a status update", [] { Overlay::updateStatus("still working"); }, "still working"},
        {"a second mark forever", [] { Overlay::dismissWithError("stays", "", INFINITY); }, "stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Overlay::setPresentationStyle(Overlay::kExpand);
        Overlay::showWithTitle("t", "loading");
        advance(0.3);
        Overlay::dismissWithSuccess("ok");
        // Halfway through the 0.1 s re-layout. There is no timer to cancel yet, so the call has to
        // stop the re-layout's end from starting one.
        advance(0.05);
        c.cut();
        // The first mark would have begun its dismissal after 0.85 s, so after 2 s any trace of it
        // would show.
        advance(2);
        EXPECT_FALSE(overlay().hasDismissDelayTimer());
        ASSERT_TRUE(overlay().window());
        EXPECT_EQ(box().superview(), &overlay());
        EXPECT_FALSE(hasAnimation(Overlay::kDismissKey));
        EXPECT_EQ(box().statusLabel()->text(), c.status);
        Overlay::setPresentationStyle(Overlay::kNone);
        Overlay::dismiss();
        advance(1);
    }
}

// A show queued behind a dismissal takes the leaving box over as it is; the last overlay's full ring must
// not be the new one's start.
TEST_F(OverlayTest, AShowDuringTheDismissalStartsWithAnEmptyRing) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showProgressWithStyle(Overlay::kRadial, "t", "one");
    advance(0.3);
    Overlay::updateProgress(1.0);
    // The ring takes 0.25 s to fill, so it is full and at rest when the dismissal starts.
    advance(0.5);
    Overlay::dismiss();
    advance(0.1);
    ASSERT_TRUE(hasAnimation(Overlay::kDismissKey));
    // Waits behind the dismissal, which is 0.1 s into its 0.35 s. Nothing resets the box by taking
    // it out in between, so the show itself must empty the ring.
    Overlay::showProgressWithStyle(Overlay::kRadial, "t", "two");
    advance(2);
    ASSERT_EQ(box().superview(), &overlay());
    // Checked in both places: the box's value and the ring that draws it could otherwise disagree.
    EXPECT_EQ(box().progress(), 0);
    EXPECT_EQ(box().radialProgressView()->progress(), 0);
}

// The box has left but the backdrop still fades (the window stands): a show or a progress update then
// brings the overlay back instead of updating a box that is in no window, which the fade's end took down.
TEST_F(OverlayTest, AShowAfterTheBoxHasLeftButBeforeTheBackdropHasFadedComesBack) {
    struct Case {
        int style;
        // The expanding box is gone after 0.35 s, so 0.5 s falls between its end and the end of
        // the backdrop's fade. The other styles have other lengths, hence a gap for each; if a
        // duration changes, these must change with it.
        double gap;  // after the box's dismissal, before the backdrop's fade-out ends
        bool progress;
    } cases[] = {{Overlay::kDrop, 0.9, false},
                 {Overlay::kExpand, 0.5, false},
                 {Overlay::kFade, 0.65, false},
                 {Overlay::kExpand, 0.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << (c.progress ? " progress" : ""));
        Overlay::setPresentationStyle(c.style);
        Overlay::showWithStatus("one");
        advance(2);
        Overlay::dismiss();
        advance(c.gap);
        // Both checks guard the gap: a box still in place or a window already gone would be a
        // different situation, and the rest would prove nothing.
        ASSERT_FALSE(box().superview());
        ASSERT_TRUE(overlay().window());
        if (c.progress)
            Overlay::updateProgress(0.5, "two");
        else
            Overlay::showWithStatus("two");
        // Long enough for the old fade to end and for the slowest new presentation, the 1.5 s
        // drop, to finish. The old fade's end must not remove the window that the new overlay is
        // using.
        advance(3);
        ASSERT_TRUE(overlay().window());
        EXPECT_EQ(box().superview(), &overlay());
        EXPECT_EQ(box().statusLabel()->text(), "two");
        EXPECT_DOUBLE_EQ(overlay().overlayView()->alpha(), 1);
        EXPECT_DOUBLE_EQ(box().layer()->presentationLayer().opacity(), 1);
        EXPECT_NEAR(cg::rectGetMidY(box().frame()), 240, 1);
        Overlay::setPresentationStyle(Overlay::kNone);
        Overlay::dismiss();
        advance(1);
    }
}

}  // namespace

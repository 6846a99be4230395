// The appearance and containment callbacks that the drawer forwards by hand, per controller and in
// order, for each operation; the re-entrant construction with a side menu that reaches its drawer
// while its view loads; refusals while animating and the completions' finished flags.
#include <cmath>

#include "platform/ns/Coercion.h"
#include "platform/ns/Log.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/widgets/drawer/DrawerFixture.h"

namespace {

using drawertest::Done;
using drawertest::DrawerTest;
using drawertest::MenuController;

TEST_F(DrawerTest, ConstructionSetsCentreThenSidesAndShowsOnlyTheCentre) {
    build();
    EXPECT_EQ(drawer->centerViewController(), center);
    EXPECT_EQ(drawer->leftDrawerViewController(), leftVC);
    EXPECT_EQ(drawer->rightDrawerViewController(), rightVC);
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_TRUE(leftVC->view()->isHidden());
    EXPECT_TRUE(rightVC->view()->isHidden());
    EXPECT_EQ(zm_drawerController(*leftVC), drawer.get());
    EXPECT_EQ(zm_drawerController(*drawer), nullptr);
    // Defaults of the common set-up.
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 280);
    EXPECT_EQ(drawer->animationVelocity(), 840);
    EXPECT_TRUE(drawer->showsShadow());
    EXPECT_TRUE(drawer->shouldStretchDrawer());
    EXPECT_EQ(drawer->centerHiddenInteractionMode(), 2);
    EXPECT_EQ(leftVC->view()->frame(), cg::makeRect(0, 0, 280, 480));
    EXPECT_EQ(rightVC->view()->frame(), cg::makeRect(40, 0, 280, 480));
    EXPECT_EQ(leftVC->view()->autoresizingMask(), 20u);
    EXPECT_EQ(rightVC->view()->autoresizingMask(), 17u);

    log.clear();
    center = controller("C");
    leftVC = controller("L");
    drawer = ZMDrawerController::initWithCenterViewController(center, leftVC, nullptr);
    EXPECT_EQ(of("C"), "willMove,load,willAppear,didAppear,didMove");
    EXPECT_EQ(of("L"), "willMove,load,didMove");
}

// The side menu's set-up runs inside the drawer's construction, before the right drawer is set: it
// swaps the centre, sets the widths, shadow, mode and open mask, and the looks of both sides.
TEST_F(DrawerTest, ASideMenuLoadingInsideConstructionReachesTheDrawer) {
    center = controller("C");
    auto info = controller("I");
    auto menu = ui::makeViewController<MenuController>();
    menu->log = &log;
    menu->name = "M";
    rightVC = controller("R");
    double rightWidthSeen = -1;
    menu->onLoad = [&](MenuController& m) {
        ZMDrawerController* d = zm_drawerController(m);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->rightDrawerViewController(), nullptr);
        d->setCenterViewControllerWithCloseAnimation(info, false);
        ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(2);
        ZMBaseDrawerVisualStateManager::sharedManager().setRightDrawerAnimationType(2);
        d->setMaximumLeftDrawerWidth(130);
        d->setMaximumRightDrawerWidth(130);
        rightWidthSeen = d->maximumRightDrawerWidth();
        d->setShowsShadow(true);
        d->setCenterHiddenInteractionMode(0);
        d->setOpenDrawerGestureModeMask(d->openDrawerGestureModeMask() ^ 2);
    };
    drawer = ZMDrawerController::initWithCenterViewController(center, menu, rightVC);

    EXPECT_EQ(take(),
              "C.willMove,C.load,C.willAppear,C.didAppear,C.didMove,"
              "M.willMove,M.load,"
              "C.willDisappear,C.didMove(nil),C.didDisappear,"
              "I.willMove,I.load,I.willAppear,I.didAppear,I.didMove,I.didMove,"
              "M.didMove,"
              "R.willMove,R.load,R.didMove");
    EXPECT_EQ(drawer->centerViewController(), info);
    EXPECT_EQ(center->parentViewController(), nullptr);
    EXPECT_EQ(rightWidthSeen, 0);  // no right controller yet: the getter answers 0, the width is kept
    EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 130);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 130);
    EXPECT_EQ(menu->view()->frame(), cg::makeRect(0, 0, 130, 480));
    EXPECT_EQ(rightVC->view()->frame(), cg::makeRect(190, 0, 130, 480));
    EXPECT_EQ(drawer->centerHiddenInteractionMode(), 0);
    EXPECT_EQ(drawer->centerContainerView()->centerInteractionMode(), 0);
    EXPECT_EQ(drawer->openDrawerGestureModeMask(), 2u);
}

// Opening, closing, toggling and the bounce give the drawer's controller its callbacks, the closing
// ones when the animation ends; the centre hears nothing.
TEST_F(DrawerTest, OpenCloseToggleAndBounceCallbacks) {
    struct Case {
        const char* name;
        std::function<void(ZMDrawerController&, Done&)> act;
        double runFor;
        const char* left;
        const char* right;
        int openSide;
        bool finished;
    } cases[] = {
        {"open left", [](ZMDrawerController& d, Done& k) { d.openDrawerSide(1, true, k.fn()); }, 1,
         "willAppear*,didAppear*", "", 1, true},
        {"open right unanimated", [](ZMDrawerController& d, Done& k) { d.openDrawerSide(2, false, k.fn()); }, 0, "",
         "willAppear,didAppear", 2, true},
        {"open then close left",
         [](ZMDrawerController& d, Done& k) {
             d.openDrawerSide(1, true);
             ui::Animator::advance(1);
             d.closeDrawerAnimated(true, k.fn());
         },
         1, "willAppear*,didAppear*,willDisappear*,didDisappear*", "", 0, true},
        {"toggle left twice",
         [](ZMDrawerController& d, Done& k) {
             d.toggleDrawerSide(1, true);
             ui::Animator::advance(1);
             d.toggleDrawerSide(1, true, k.fn());
         },
         1, "willAppear*,didAppear*,willDisappear*,didDisappear*", "", 0, true},
        {"toggle right while left open",
         [](ZMDrawerController& d, Done& k) {
             d.openDrawerSide(1, false);
             ui::Animator::advance(0);
             d.toggleDrawerSide(2, true, k.fn());
         },
         1, "willAppear,didAppear", "", 1, false},
        {"bounce left", [](ZMDrawerController& d, Done& k) { d.bouncePreviewForDrawerSide(1, k.fn()); }, 1,
         "willAppear*,didAppear*,willDisappear,didDisappear", "", 0, true},
        {"bounce while open",
         [](ZMDrawerController& d, Done& k) {
             d.openDrawerSide(2, false);
             ui::Animator::advance(0);
             d.bouncePreviewForDrawerSide(1, k.fn());
         },
         1, "", "willAppear,didAppear", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        show();
        Done done;
        c.act(*drawer, done);
        run(c.runFor);
        EXPECT_EQ(of("L"), c.left);
        EXPECT_EQ(of("R"), c.right);
        EXPECT_EQ(of("C"), "");
        EXPECT_EQ(drawer->openSide(), c.openSide);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.finished, c.finished);
        EXPECT_FALSE(drawer->isAnimatingDrawer());
        window->setRootViewController(nullptr);
    }
}

TEST_F(DrawerTest, OpenMovesTheCentreByTheWidthAndFollowsTheDurationRule) {
    build();
    drawer->setMaximumLeftDrawerWidth(200);
    Done done;
    drawer->openDrawerSide(1, true, done.fn());
    EXPECT_EQ(centerX(), 200);  // the model is at its end at once; the presentation moves
    EXPECT_TRUE(drawer->isAnimatingDrawer());
    run(200.0 / 840 - 0.01);
    EXPECT_EQ(done.calls, 0);
    run(0.02);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(drawer->visibleLeftDrawerWidth(), 200);

    struct Case {
        double distance, velocity, expected;
    } durations[] = {{840, 840, 1}, {100, 840, 0.15}, {0, 840, 0.15}, {-420, 840, 0.5}};
    for (const auto& c : durations) {
        drawer->setAnimationVelocity(c.velocity);
        EXPECT_DOUBLE_EQ(drawer->animationDurationForAnimationDistance(c.distance), c.expected) << c.distance;
    }
    // A short distance still takes 0.15 s; a given velocity's sign does not matter.
    drawer->closeDrawerAnimated(true, -2000, 0, done.fn());
    run(0.14);
    EXPECT_EQ(done.calls, 1);
    run(0.02);
    EXPECT_EQ(done.calls, 2);
    EXPECT_EQ(centerX(), 0);
}

TEST_F(DrawerTest, RequestsDuringAnAnimationAreRefusedAndUnanimatedOnesNeverBlock) {
    build();
    Done first, second, third;
    drawer->openDrawerSide(1, true, first.fn());
    drawer->closeDrawerAnimated(true, second.fn());
    drawer->openDrawerSide(2, false, third.fn());
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(second.finished);
    EXPECT_EQ(third.calls, 1);
    EXPECT_FALSE(third.finished);
    run(1);
    EXPECT_TRUE(first.finished);
    EXPECT_EQ(drawer->openSide(), 1);

    Done a, b;
    drawer->closeDrawerAnimated(false, a.fn());
    EXPECT_FALSE(drawer->isAnimatingDrawer());
    drawer->openDrawerSide(2, false, b.fn());
    run(0);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_TRUE(b.finished);
    EXPECT_EQ(drawer->openSide(), 2);
}

// Opening a side without a controller answers NO at once and leaves nothing animating; widths of a
// missing side read 0 but are kept.
TEST_F(DrawerTest, ASideWithoutAControllerCannotOpenAndReadsWidthZero) {
    build("L", "");
    drawer->setMaximumRightDrawerWidth(150);
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 0);
    for (int side : {2, 0, 7, -1}) {
        Done done;
        drawer->openDrawerSide(side, true, done.fn());
        EXPECT_EQ(done.calls, 1) << side;
        EXPECT_FALSE(done.finished) << side;
        EXPECT_FALSE(drawer->isAnimatingDrawer()) << side;
        EXPECT_EQ(centerX(), 0) << side;
    }
    drawer->setRightDrawerViewController(controller("R"));
    EXPECT_EQ(drawer->maximumRightDrawerWidth(), 150);
}

TEST_F(DrawerTest, AnUncoveredDrawerIsNotPreparedAgain) {
    build();
    drawer->openDrawerSide(1, true);
    run(1);
    log.clear();
    // Open again while open: the drawer already shows, so no second will-appear.
    Done done;
    drawer->openDrawerSide(1, true, done.fn());
    run(1);
    EXPECT_EQ(of("L"), "");
    EXPECT_TRUE(done.finished);
}

// The centre swaps, with a drawer open or not, animated or not. The animated forms also tell the
// old centre it disappears (it would otherwise stay "appeared" off screen).
TEST_F(DrawerTest, CentreSwapsDeliverTheirCallbacksInOrder) {
    struct Case {
        const char* name;
        bool full;
        bool animated;
        bool open;
        const char* all;
        int completionRuns;
        bool finished;
    } cases[] = {
        {"close form, open, animated", false, true, true,
         "C.willDisappear,C.didMove(nil),N.willMove,N.load,C.didDisappear,N.willAppear*,L.willDisappear*,"
         "L.didDisappear*,N.didAppear*,N.didMove",
         1, true},
        {"close form, open, unanimated", false, false, true,
         "C.willDisappear,C.didMove(nil),C.didDisappear,N.willMove,N.load,N.willAppear,N.didAppear,N.didMove,"
         "L.willDisappear,L.didDisappear,N.didMove",
         1, true},
        {"close form, closed", false, true, false,
         "C.willDisappear,C.didMove(nil),N.willMove,N.load,C.didDisappear,N.willAppear,N.didAppear,N.didMove", 1,
         false},
        {"full form, open, animated", true, true, true,
         "C.willDisappear*,C.didMove(nil),N.willMove,N.load,C.didDisappear*,N.willAppear*,L.willDisappear*,"
         "N.didAppear*,N.didMove,L.didDisappear*",
         1, true},
        {"full form, closed, animated", true, true, false,
         "C.willDisappear,C.didMove(nil),N.willMove,N.load,C.didDisappear,N.willAppear,N.didAppear,N.didMove", 1,
         false},
        {"full form, closed, unanimated", true, false, false,
         "C.willDisappear,C.didMove(nil),C.didDisappear,N.willMove,N.load,N.willAppear,N.didAppear,N.didMove", 1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        if (c.open) {
            drawer->openDrawerSide(1, true);
            run(1);
        }
        log.clear();
        auto next = controller("N");
        Done done;
        if (c.full)
            drawer->setCenterViewControllerWithFullCloseAnimation(next, c.animated, done.fn());
        else
            drawer->setCenterViewControllerWithCloseAnimation(next, c.animated, done.fn());
        run(2);
        EXPECT_EQ(take(), c.all);
        EXPECT_EQ(done.calls, c.completionRuns);
        EXPECT_EQ(done.finished, c.finished);
        EXPECT_EQ(drawer->centerViewController(), next);
        EXPECT_EQ(next->view()->superview(), drawer->centerContainerView().get());
        EXPECT_EQ(drawer->openSide(), 0);
        EXPECT_EQ(centerX(), 0);
        EXPECT_TRUE(leftVC->view()->isHidden());
    }
}

// A centre swapped out and later back in hears will-appear again each time it comes back.
TEST_F(DrawerTest, ACentreThatComesBackAppearsAgain) {
    build();
    auto other = controller("N");
    for (auto next : {other, center, other}) {
        drawer->openDrawerSide(1, true);
        run(1);
        drawer->setCenterViewControllerWithCloseAnimation(next, true);
        run(1);
    }
    EXPECT_EQ(of("C"),
              "willDisappear,didMove(nil),didDisappear,willMove,willAppear*,didAppear*,didMove,"
              "willDisappear,didMove(nil),didDisappear");
    EXPECT_EQ(center->appearanceState(), ui::AppearanceState::Disappeared);
    EXPECT_EQ(other->appearanceState(), ui::AppearanceState::Appeared);
}

// While the close animation runs after a swap, the open drawer keeps its full look.
TEST_F(DrawerTest, ReplacingTheCentreKeepsTheDrawerLookFullUntilTheCloseTakesItDown) {
    build();
    std::vector<double> percents;
    drawer->setDrawerVisualStateBlock([&](ZMDrawerController&, int, double p) { percents.push_back(p); });
    drawer->openDrawerSide(1, true);
    run(1);
    percents.clear();
    drawer->setCenterViewControllerWithCloseAnimation(controller("N"), true);
    ASSERT_GE(percents.size(), 2u);
    EXPECT_EQ(percents[0], 1.0);
    EXPECT_EQ(percents[1], 1.0);  // the close starts from where the drawer is: fully open
    EXPECT_EQ(percents.back(), 0.0);
}

// Each open and close hands the look the side and the percent of the place it starts from, then of where it ends.
TEST_F(DrawerTest, TheLookHearsTheSideAndPercentOfEachMove) {
    build();
    drawer->setMaximumRightDrawerWidth(200);
    std::vector<std::pair<int, double>> looks;
    drawer->setDrawerVisualStateBlock([&](ZMDrawerController&, int side, double p) { looks.push_back({side, p}); });
    drawer->openDrawerSide(2, true);
    run(1);
    EXPECT_EQ(looks, (std::vector<std::pair<int, double>>{{2, 0}, {2, 1}}));
    EXPECT_EQ(centerX(), -200);
    // Pulled half way back by hand, then closed: the close starts from 50 percent.
    cg::Rect half = drawer->centerContainerView()->frame();
    half.origin.x = -100;
    drawer->centerContainerView()->setFrame(half);
    looks.clear();
    drawer->closeDrawerAnimated(true);
    run(1);
    EXPECT_EQ(looks, (std::vector<std::pair<int, double>>{{2, 0.5}, {2, 0}}));
    EXPECT_EQ(drawer->openSide(), 0);
}

// The full close slides the old centre off the far edge over a drawer that fills the screen, then the new
// centre in; the drawer ends at its own width again.
TEST_F(DrawerTest, FullCloseSlidesTheCentreOffScreenThenBack) {
    build();
    drawer->setMaximumLeftDrawerWidth(130);
    drawer->openDrawerSide(1, true);
    run(1);
    auto next = controller("N");
    drawer->setCenterViewControllerWithFullCloseAnimation(next, true, {});
    run(0.28);  // 190 points at 840 a second: off in 0.23 s; the way back waits 0.1 s more
    EXPECT_NEAR(drawer->centerContainerView()->layer()->presentationLayer().position().x, 320 + 160, 0.5);
    EXPECT_EQ(leftVC->view()->frame(), cg::makeRect(0, 0, 320, 480));
    EXPECT_EQ(drawer->centerViewController(), next);
    EXPECT_EQ(drawer->openSide(), 1);
    run(1);
    EXPECT_EQ(centerX(), 0);
    EXPECT_EQ(leftVC->view()->frame(), cg::makeRect(0, 0, 130, 480));
    EXPECT_EQ(drawer->openSide(), 0);
}

// A drawer's own frame comes from the drawer it sits in, also through its navigation controller.
TEST_F(DrawerTest, VisibleDrawerFrameBySideAndThroughANavigationController) {
    build("L", "");
    auto screen = controller("S");
    auto nav = ui::NavigationController::withRootViewController(screen);
    drawer->setRightDrawerViewController(nav);
    drawer->setMaximumRightDrawerWidth(100);
    EXPECT_EQ(zm_visibleDrawerFrame(*screen), cg::makeRect(220, 0, 100, 480));
    EXPECT_EQ(zm_visibleDrawerFrame(*nav), cg::makeRect(220, 0, 100, 480));
    EXPECT_EQ(zm_visibleDrawerFrame(*leftVC), cg::makeRect(0, 0, 280, 480));
    EXPECT_TRUE(cg::rectIsNull(zm_visibleDrawerFrame(*center)));
    EXPECT_TRUE(cg::rectIsNull(zm_visibleDrawerFrame(*controller("X"))));
    EXPECT_EQ(zm_drawerController(*screen), drawer.get());
}

TEST_F(DrawerTest, DrawerAssignmentAndWidthChanges) {
    struct Case {
        const char* name;
        bool open;
        const char* oldLeft;
        const char* newLeft;
        bool newHidden;
    } cases[] = {
        {"closed", false, "didMove(nil)", "willMove,load,didMove", true},
        {"left open", true, "willDisappear,didDisappear,didMove(nil)", "willMove,load,willAppear,didAppear,didMove",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        if (c.open) {
            drawer->openDrawerSide(1, false);
            run(0);
        }
        log.clear();
        auto next = controller("L2");
        drawer->setLeftDrawerViewController(next);
        EXPECT_EQ(of("L"), c.oldLeft);
        EXPECT_EQ(of("L2"), c.newLeft);
        EXPECT_EQ(next->view()->isHidden(), c.newHidden);
        EXPECT_EQ(leftVC->view()->superview(), nullptr);
        EXPECT_EQ(leftVC->parentViewController(), nullptr);
        EXPECT_EQ(next->view()->frame(), cg::makeRect(0, 0, 280, 480));
        if (c.open) {
            // The drawer's view lies just below the centre.
            const auto& subviews = drawer->childControllerContainerView()->subviews();
            auto it = std::find(subviews.begin(), subviews.end(), next->view());
            ASSERT_NE(it, subviews.end());
            EXPECT_EQ(*(it + 1), drawer->centerContainerView());
        }
    }

    // A width change of the open side moves the centre with it; of a closed side only the frame.
    build();
    drawer->openDrawerSide(1, false);
    run(0);
    log.clear();
    Done done;
    drawer->setMaximumLeftDrawerWidth(200, true, done.fn());
    EXPECT_EQ(centerX(), 200);
    EXPECT_EQ(leftVC->view()->frame().size.width, 200);
    EXPECT_EQ(done.calls, 0);
    run(1);
    EXPECT_TRUE(done.finished);
    Done closed;
    drawer->setMaximumRightDrawerWidth(100, true, closed.fn());
    EXPECT_EQ(closed.calls, 1);  // at once
    EXPECT_TRUE(closed.finished);
    EXPECT_EQ(rightVC->view()->frame(), cg::makeRect(220, 0, 100, 480));
    EXPECT_EQ(centerX(), 200);
    EXPECT_EQ(take(), "");  // widths change no appearance
}

// Bad input: no controller in two places, no NaN frame, nothing left animating.
TEST_F(DrawerTest, BadInputIsIgnoredWithALogLine) {
    build();
    ns::captureLogForTesting();
    drawer->setCenterViewController(leftVC);
    drawer->setRightDrawerViewController(leftVC);
    drawer->setLeftDrawerViewController(center);
    drawer->setLeftDrawerViewController(leftVC);
    drawer->setDrawerViewController(controller("X"), 3);
    EXPECT_EQ(drawer->centerViewController(), center);
    EXPECT_EQ(drawer->leftDrawerViewController(), leftVC);
    EXPECT_EQ(drawer->rightDrawerViewController(), rightVC);
    EXPECT_EQ(leftVC->parentViewController(), drawer.get());

    for (double w : {0.0, -10.0, double(NAN), double(INFINITY)}) {
        Done done;
        drawer->setMaximumLeftDrawerWidth(w, true, done.fn());
        EXPECT_EQ(drawer->maximumLeftDrawerWidth(), 280) << w;
        EXPECT_EQ(done.calls, 1);
        EXPECT_FALSE(done.finished);
        drawer->setAnimationVelocity(w);
        EXPECT_EQ(drawer->animationVelocity(), 840) << w;
    }
    for (double v : {0.0, double(NAN), -double(INFINITY)}) {
        Done done;
        drawer->openDrawerSide(1, true, v, 0, done.fn());
        run(1);
        EXPECT_TRUE(done.finished) << v;
        EXPECT_EQ(centerX(), 280);
        drawer->closeDrawerAnimated(true, v, 0, nullptr);
        run(1);
        EXPECT_FALSE(drawer->isAnimatingDrawer());
        EXPECT_EQ(centerX(), 0);
    }
    Done bounce;
    drawer->bouncePreviewForDrawerSide(1, NAN, bounce.fn());
    EXPECT_EQ(bounce.calls, 1);
    EXPECT_FALSE(bounce.finished);
    auto lines = ns::captureLogForTesting();
    EXPECT_GE(lines.size(), 10u);
}

// The bounce is one keyframe animation of the centre's x under "bouncing": 32 values, 0.8 s.
TEST_F(DrawerTest, BounceIsOneKeyframeAnimationOfThirtyTwoValues) {
    build();
    for (int side : {1, 2}) {
        SCOPED_TRACE(side);
        drawer->bouncePreviewForDrawerSide(side, nullptr);
        auto a = ns::asRef<ui::KeyframeAnimation>(drawer->centerContainerView()->layer()->animationForKey("bouncing"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->keyPath, "position.x");
        EXPECT_EQ(a->duration, 0.8);
        ASSERT_EQ(a->values.size(), 32u);
        double dir = side == 1 ? 1 : -1;
        EXPECT_DOUBLE_EQ(ns::doubleValue(a->values[0]), 160);
        EXPECT_DOUBLE_EQ(ns::doubleValue(a->values[7]), 160 + dir * 50);
        EXPECT_DOUBLE_EQ(ns::doubleValue(a->values[20]), 160 + dir * 25);
        EXPECT_DOUBLE_EQ(ns::doubleValue(a->values[29]), 160 + dir * 50 * 28 / 128.0);
        run(1);
        EXPECT_FALSE(drawer->centerContainerView()->layer()->animationForKey("bouncing"));
    }
}

// Opening and closing the drawer on screen: the drawer's own appearance reaches the centre.
TEST_F(DrawerTest, TheDrawerPassesItsOwnAppearanceToTheCentre) {
    build();
    center->beginAppearanceTransition(false, false);
    center->endAppearanceTransition();
    log.clear();
    window->setRootViewController(drawer);
    window->makeKeyAndVisible();
    EXPECT_EQ(of("C"), "willAppear,didAppear");
    EXPECT_EQ(of("L"), "");
    window->setRootViewController(nullptr);
    EXPECT_EQ(of("C"), "willAppear,didAppear,willDisappear,didDisappear");
}

}  // namespace

// A width set while the centre slides out is where the centre comes to rest, next to the drawer's
// new frame, with no gap between them.
TEST_F(DrawerTest, AWidthSetDuringAnOpenIsWhereTheCentreComesToRest) {
    build();
    drawer->openDrawerSide(1, true);
    run(0.1);
    drawer->setMaximumLeftDrawerWidth(130);
    run(1);
    EXPECT_EQ(drawer->openSide(), 1);
    EXPECT_EQ(centerX(), 130);
    EXPECT_EQ(leftVC->view()->frame(), cg::makeRect(0, 0, 130, 480));
}

// The full close's two slides refuse an open or close cutting in, as an open or a close does; once
// they end, the drawer opens again with its view shown.
TEST_F(DrawerTest, AFullCloseRefusesRequestsUntilItEnds) {
    build();
    drawer->setMaximumLeftDrawerWidth(130);
    drawer->openDrawerSide(1, true);
    run(1);
    drawer->setCenterViewControllerWithFullCloseAnimation(controller("N"), true, {});
    run(0.28);
    Done during, after;
    drawer->openDrawerSide(1, true, during.fn());
    EXPECT_EQ(during.calls, 1);
    EXPECT_FALSE(during.finished);
    run(2);
    EXPECT_FALSE(drawer->isAnimatingDrawer());
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_EQ(centerX(), 0);

    drawer->openDrawerSide(1, true, after.fn());
    run(1);
    EXPECT_TRUE(after.finished);
    EXPECT_EQ(drawer->openSide(), 1);
    EXPECT_FALSE(leftVC->view()->isHidden());
}

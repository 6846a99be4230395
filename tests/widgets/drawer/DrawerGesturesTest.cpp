// The drawer's touches: the regions and the bits they give a pan or a tap, the masks as the app sets
// them, pans that drag the centre across x 0 with their callbacks, settling by speed and position,
// the rubber band, the centre container's hit test and its search for the navigation bar.
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/system/Application.h"
#include "tests/widgets/drawer/DrawerFixture.h"

namespace {

using drawertest::Done;
using drawertest::DrawerTest;
using S = ui::GestureRecognizerState;

class DrawerGestureTest : public DrawerTest {
  protected:
    /// The app's set-up: widths 130, masks 30 and 254, centre mode 0; a navigation centre when asked.
    void buildApp(bool navigationCentre) {
        build();
        if (navigationCentre) {
            screen = controller("S");
            nav = ui::NavigationController::withRootViewController(screen);
            drawer->setCenterViewController(nav);
        }
        drawer->setMaximumLeftDrawerWidth(130);
        drawer->setMaximumRightDrawerWidth(130);
        drawer->setOpenDrawerGestureModeMask(30);
        drawer->setCloseDrawerGestureModeMask(254);
        drawer->setCenterHiddenInteractionMode(0);
        show();
    }
    /// Puts the drawer at rest with the side open.
    void openAtOnce(int side) {
        drawer->openDrawerSide(side, false);
        run(0);
        log.clear();
    }
    /// One pan step at an x translation from where it began.
    void pan(S state, double tx, double vx = 0) {
        drawer->panGestureStep(state, tx, vx, drawer->panGestureRecognizer().get());
    }

    ns::Ref<ui::NavigationController> nav;
    ns::Ref<uitest::LoggingController> screen;
};

// Close bits of a pan and a tap at points of the screen, by centre kind and drawer state. The bar
// of the navigation centre lies at y 20 to 64; the centre moves 130 points either way.
TEST_F(DrawerGestureTest, RegionsGiveEachPointItsBits) {
    struct Case {
        bool navigationCentre;
        int open;
        cg::Point p;
        unsigned pan, tap;
    } cases[] = {
        {true, 0, {100, 40}, 2, 16},                                  // on the bar
        {true, 0, {100, 300}, 4, 32},                                 // on the content
        {true, 0, {10, 300}, 4, 32},                                  // a bezel only counts with the other side open
        {true, 1, {100, 40}, 64, 0},                                  // the bar has moved away: the drawer shows there
        {true, 1, {200, 40}, 2, 16},                                  // the moved bar
        {true, 1, {200, 300}, 4, 32},                                 // the moved content
        {true, 1, {310, 300}, 12, 32},                                // the right bezel with the left drawer open
        {true, 1, {10, 300}, 64, 0},                                  // the drawer
        {true, 2, {10, 300}, 12, 32},                                 // the left bezel with the right drawer open
        {true, 2, {310, 40}, 64, 0},                                  // the drawer beside the bar
        {true, 2, {310, 300}, 64, 0},  {false, 0, {100, 40}, 4, 32},  // not a navigation centre: no bar rectangle
        {false, 1, {200, 40}, 4, 32},  {false, 1, {50, 40}, 64, 0},
    };
    for (bool withNav : {true, false}) {
        buildApp(withNav);
        for (const auto& c : cases) {
            if (c.navigationCentre != withNav) continue;
            SCOPED_TRACE(std::to_string(c.open) + " at " + cg::stringFromPoint(c.p));
            if (c.open != drawer->openSide()) {
                drawer->closeDrawerAnimated(false);
                run(0);
                if (c.open) openAtOnce(c.open);
            }
            EXPECT_EQ(drawer->closeGestureModesAtPoint(c.p, true), c.pan);
            EXPECT_EQ(drawer->closeGestureModesAtPoint(c.p, false), c.tap);
        }
        window->setRootViewController(nullptr);
    }
}

// With the app's masks and no custom block nothing opens a drawer by touch, and every pan or tap on
// the screen may close an open one; a custom block opens the way for the open mask's bit 16.
TEST_F(DrawerGestureTest, TheAppsMasksOnlyLetGesturesClose) {
    buildApp(true);
    int completions = 0;
    drawer->setGestureCompletionBlock([&](ZMDrawerController&, ui::GestureRecognizer&) { ++completions; });
    ui::SyntheticInput::drag(cg::makePoint(20, 300), cg::makePoint(250, 300), 0.3);
    ui::SyntheticInput::advance(0.5);
    ui::SyntheticInput::tap(cg::makePoint(160, 300));
    ui::SyntheticInput::advance(0.5);
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_EQ(centerX(), 0);
    EXPECT_EQ(completions, 0);

    // A tap on the content closes an open drawer and then reports.
    openAtOnce(1);
    ui::SyntheticInput::tap(cg::makePoint(200, 300));
    ui::SyntheticInput::advance(0.5);
    run(0.5);
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(of("L"), "willDisappear*,didDisappear*");

    // A pan on the drawer itself drags the centre back and settles it closed.
    openAtOnce(2);
    ui::SyntheticInput::drag(cg::makePoint(300, 300), cg::makePoint(310, 300), 0.2);
    ui::SyntheticInput::drag(cg::makePoint(250, 300), cg::makePoint(319, 300), 0.2);
    ui::SyntheticInput::advance(1);
    run(1);
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_EQ(centerX(), 0);

    // Bit 16 of the open mask with a block that says yes lets a pan open the left drawer.
    bool asked = false;
    drawer->setGestureShouldRecognizeTouchBlock([&](ZMDrawerController&, ui::GestureRecognizer&, ui::Touch&) {
        asked = true;
        return true;
    });
    ui::SyntheticInput::drag(cg::makePoint(20, 300), cg::makePoint(250, 300), 0.3);
    ui::SyntheticInput::advance(0.5);
    run(1);
    EXPECT_TRUE(asked);
    EXPECT_EQ(drawer->openSide(), 1);
    EXPECT_EQ(centerX(), 130);
    drawer->setOpenDrawerGestureModeMask(14);  // custom bit off: the block is no longer asked
    drawer->closeDrawerAnimated(false);
    run(0);
    asked = false;
    ui::SyntheticInput::drag(cg::makePoint(20, 300), cg::makePoint(250, 300), 0.3);
    ui::SyntheticInput::advance(0.5);
    EXPECT_FALSE(asked);
    EXPECT_EQ(centerX(), 0);
}

// A pan moves the centre with the finger; the open side follows it across x 0, with the callbacks
// of the drawer that goes and the one that comes.
TEST_F(DrawerGestureTest, PanFollowsTheFingerAcrossZero) {
    buildApp(false);
    int completions = 0;
    drawer->setGestureCompletionBlock([&](ZMDrawerController&, ui::GestureRecognizer&) { ++completions; });
    struct Step {
        S state;
        double tx;
        double x;
        int openSide;
        const char* left;
        const char* right;
    } steps[] = {
        {S::Began, 0, 0, 0, "", ""},
        {S::Changed, 50, 50, 1, "willAppear,didAppear", ""},
        {S::Changed, 130, 130, 1, "", ""},
        {S::Changed, -60, -60, 2, "willDisappear,didDisappear", "willAppear,didAppear"},
        {S::Changed, -130, -130, 2, "", ""},
        {S::Changed, 0, 0, 0, "", "willDisappear,didDisappear"},
        {S::Changed, 20, 20, 1, "willAppear,didAppear", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tx);
        pan(s.state, s.tx);
        EXPECT_EQ(centerX(), s.x);
        EXPECT_EQ(drawer->openSide(), s.openSide);
        EXPECT_EQ(of("L"), s.left);
        EXPECT_EQ(of("R"), s.right);
        EXPECT_EQ(drawer->centerContainerView()->openSide(), s.openSide);
        EXPECT_FALSE(leftVC->view()->isHidden() && s.openSide == 1);
        EXPECT_FALSE(rightVC->view()->isHidden() && s.openSide == 2);
        log.clear();
    }
    EXPECT_EQ(drawer->startingPanRect(), cg::makeRect(0, 0, 320, 480));
    pan(S::Ended, 20, 0);
    EXPECT_TRUE(cg::rectIsNull(drawer->startingPanRect()));
    run(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(drawer->openSide(), 0);  // 20 of 130: under half, closed by position
    EXPECT_EQ(centerX(), 0);

    // Ending on x 0 has no side to settle: the completion still reports, at once.
    pan(S::Began, 0);
    pan(S::Cancelled, 0, 500);
    EXPECT_EQ(completions, 2);

    // A change without a beginning moves nothing.
    pan(S::Changed, 80);
    EXPECT_EQ(centerX(), 0);
    EXPECT_EQ(drawer->openSide(), 0);
}

// Past a drawer's width the centre follows one to one for three quarters of the overshoot range
// ((320 - 130) × 0.1 = 19 points), then slows; without stretching, or without that drawer, it stops.
TEST_F(DrawerGestureTest, RubberBandPastTheWidth) {
    buildApp(false);
    struct Case {
        bool stretch;
        double proposed;
        double x;
    } cases[] = {
        {true, 100, 100},   {true, 144, 144},   {true, 150, 145},  {true, 200, 150},    {true, 400, 157},
        {true, -150, -145}, {true, -400, -157}, {false, 150, 130}, {false, -400, -130}, {false, 100, 100},
    };
    for (const auto& c : cases) {
        drawer->setShouldStretchDrawer(c.stretch);
        EXPECT_EQ(drawer->roundedOriginXForDrawerConstriants(c.proposed), c.x) << c.proposed << " " << c.stretch;
    }
    drawer->setShouldStretchDrawer(true);
    drawer->setLeftDrawerViewController(nullptr);
    EXPECT_EQ(drawer->roundedOriginXForDrawerConstriants(150), 0);
    EXPECT_EQ(drawer->roundedOriginXForDrawerConstriants(double(NAN)), 0);

    // A pan released past the width shows the stretch, then settles at the width.
    buildApp(false);
    pan(S::Began, 0);
    pan(S::Changed, 400);
    EXPECT_EQ(centerX(), 157);
    EXPECT_NEAR(leftVC->view()->layer()->transform().m11, 157.0 / 130, 1e-9);
    pan(S::Ended, 400, 0);
    run(1);
    EXPECT_EQ(centerX(), 130);
    EXPECT_TRUE(ui::transform3DIsIdentity(leftVC->view()->layer()->transform()));
}

// Settling: by speed strictly above 200 points per second (at least 400 as the animation's), else
// by position against half the width.
TEST_F(DrawerGestureTest, SettlingBySpeedThenByPosition) {
    struct Case {
        double tx;
        double v;
        int openSide;
        double seconds;  // how long the settle animation runs
    } cases[] = {
        {64, 200, 0, 64 / 840.0},    {65, 200, 1, 65 / 840.0},   {64, 201, 1, 66 / 400.0},
        {100, -201, 0, 100 / 400.0}, {100, -1000, 0, 0.15},      {100, -200, 1, 0.15},
        {-64, -200, 0, 64 / 840.0},  {-65, -200, 2, 65 / 840.0}, {-64, -201, 2, 66 / 400.0},
        {-100, 201, 0, 100 / 400.0}, {-100, 200, 2, 0.15},       {-20, 800, 0, 0.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tx) + " at " + std::to_string(c.v));
        buildApp(false);
        pan(S::Began, 0);
        pan(S::Changed, c.tx);
        Done done;
        drawer->finishAnimationForPanGestureWithXVelocity(c.v, done.fn());
        double duration = std::max(c.seconds, 0.15);
        run(duration - 0.02);
        EXPECT_EQ(done.calls, 0);
        run(0.04);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(drawer->openSide(), c.openSide);
        window->setRootViewController(nullptr);
    }
}

// While a drawer is open the centre lets through no touch (mode 0), every touch (1) or only those
// on its navigation bar (2); with nothing open every touch reaches it.
TEST_F(DrawerGestureTest, CentreHitTestByMode) {
    buildApp(true);
    auto button = ui::BarButtonItem::itemWithTitle("省份", ui::BarButtonItemStyle::Plain);
    screen->navigationItem()->setRightBarButtonItem(button);
    nav->view()->layoutIfNeeded();
    auto* container = drawer->centerContainerView().get();
    auto buttonView = button->viewForBar();
    cg::Point onButton = buttonView->convertPointToView(cg::makePoint(5, 5), container);
    cg::Point onContent = cg::makePoint(100, 300);
    struct Case {
        int open;
        int mode;
        bool button, content;
    } cases[] = {
        {0, 0, true, true}, {1, 0, false, false}, {1, 1, true, true}, {1, 2, true, false}, {2, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + " mode " + std::to_string(c.mode));
        drawer->setCenterHiddenInteractionMode(c.mode);
        container->setOpenSide(c.open);
        ui::View* hit = container->hitTest(onButton, nullptr);
        EXPECT_EQ(hit != nullptr, c.button);
        if (c.button && hit) {
            EXPECT_TRUE(hit->isDescendantOfView(buttonView.get()));
        }
        EXPECT_EQ(container->hitTest(onContent, nullptr) != nullptr, c.content);
    }
    // Mode 2 without a bar in the centre lets nothing through.
    drawer->setCenterViewController(controller("P"));
    container->setOpenSide(1);
    EXPECT_EQ(container->hitTest(onButton, nullptr), nullptr);
}

// The bar search answers a navigation bar only when it is reached with a subview left to visit.
TEST_F(DrawerGestureTest, BarSearchFindsABarThatHasSubviews) {
    buildApp(true);
    EXPECT_EQ(
        ZMDrawerCenterContainerView::navigationBarContainedWithinSubviewsOfView(drawer->centerContainerView().get()),
        nav->navigationBar());

    auto root = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 480));
    auto holder = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 100));
    root->addSubview(holder);
    auto bar = ui::makeView<ui::NavigationBar>(cg::makeRect(0, 0, 320, 44));
    holder->addSubview(bar);
    for (auto& v : std::vector<ns::Ref<ui::View>>(bar->subviews())) v->removeFromSuperview();
    EXPECT_EQ(ZMDrawerCenterContainerView::navigationBarContainedWithinSubviewsOfView(root.get()), nullptr);
    bar->addSubview(ui::makeView<ui::View>(cg::makeRect(0, 0, 10, 10)));
    EXPECT_EQ(ZMDrawerCenterContainerView::navigationBarContainedWithinSubviewsOfView(root.get()), bar.get());
    EXPECT_EQ(ZMDrawerCenterContainerView::navigationBarContainedWithinSubviewsOfView(nullptr), nullptr);
}

}  // namespace

// A pan that begins while a close animates is not followed: the close ends at rest, closed, and the
// pan's moves and end change nothing.
TEST_F(DrawerGestureTest, APanBegunDuringACloseIsNotFollowed) {
    buildApp(false);
    openAtOnce(1);
    Done closed;
    drawer->closeDrawerAnimated(true, closed.fn());
    run(0.05);
    pan(S::Began, 0);
    pan(S::Changed, 100);
    pan(S::Ended, 100, 0);
    run(2);
    EXPECT_TRUE(closed.finished);
    EXPECT_EQ(drawer->openSide(), 0);
    EXPECT_EQ(centerX(), 0);
    EXPECT_FALSE(drawer->isAnimatingDrawer());
}

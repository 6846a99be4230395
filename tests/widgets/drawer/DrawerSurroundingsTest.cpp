// The drawer's surroundings: the centre's shadow, the status-bar background under old and new
// systems, which controller decides the status bar, a turn of the device during a drag, and state
// restoration round trips with keys missing, of the wrong type and out of range.
#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/StateRestoration.h"
#include "tests/widgets/drawer/DrawerFixture.h"

namespace {

using drawertest::DrawerTest;

// The shadow and clipping are a pair: the layer must not mask to its bounds while the shadow is
// on, because masking would cut the shadow off. Switching the shadow off therefore has to drop the
// path and turn masking on, and switching it on again has to undo both.
TEST_F(DrawerTest, ShadowOnAndOff) {
    build();
    const auto& layer = drawer->centerContainerView()->layer();
    EXPECT_FALSE(layer->masksToBounds());
    EXPECT_EQ(layer->shadowRadius(), 10);
    EXPECT_EQ(layer->shadowOpacity(), 0.8);
    // Asserted, not just expected, since the next line dereferences the path.
    ASSERT_TRUE(layer->shadowPath());
    EXPECT_EQ(layer->shadowPath()->boundingBox(), cg::makeRect(0, 0, 320, 480));
    drawer->setShowsShadow(false);
    EXPECT_FALSE(layer->shadowPath());
    EXPECT_TRUE(layer->masksToBounds());
    drawer->setShowsShadow(true);
    EXPECT_FALSE(layer->masksToBounds());
    EXPECT_TRUE(layer->shadowPath());
}

// The version has to be compared as a number. As text "10.3" sorts before "7.0", so that case
// fails if the comparison is ever made on strings.
TEST_F(DrawerTest, StatusBarBackgroundOnlyFromSystemSeven) {
    struct Case {
        const char* version;
        bool shown;
    } cases[] = {{"6.1", false}, {"8.1", true}, {"7.0", true}, {"10.3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto facts = ui::systemFacts();
        // Kept on the first pass only: from the second pass on, the current facts already hold the
        // version put in by the case before.
        if (!savedFacts) savedFacts = facts;
        facts.systemVersion = c.version;
        // The facts have to be replaced before build(), so that the drawer is made under this
        // case's version.
        ui::resetSystemFactsForTesting();
        ui::setSystemFacts(facts);
        build();
        drawer->setShowsStatusBarBackgroundView(true);
        EXPECT_EQ(drawer->showsStatusBarBackgroundView(), c.shown);
        // When shown, the bar takes 20 points from the top, so the content starts at 20 and its
        // height falls from 480 to 460.
        EXPECT_EQ(drawer->childControllerContainerView()->frame(),
                  c.shown ? cg::makeRect(0, 20, 320, 460) : cg::makeRect(0, 0, 320, 480));
        const auto& bar = drawer->dummyStatusBarView();
        // The bar has the same frame on every system; what differs is whether it is hidden.
        EXPECT_EQ(bar->frame(), cg::makeRect(0, 0, 320, 20));
        EXPECT_EQ(bar->isHidden(), !c.shown);
        EXPECT_TRUE(ns::isEqual(bar->backgroundColor(), ui::Color::blackColor()));
        // The same value again changes nothing; off puts the content back.
        drawer->setShowsStatusBarBackgroundView(true);
        // An offset added a second time would show up here as 40.
        EXPECT_EQ(drawer->childControllerContainerView()->frame().origin.y, c.shown ? 20 : 0);
        drawer->setShowsStatusBarBackgroundView(false);
        // On 6.1 the content never moved, so switching off must leave it at full height rather
        // than pull it up by 20.
        EXPECT_EQ(drawer->childControllerContainerView()->frame(), cg::makeRect(0, 0, 320, 480));
        EXPECT_TRUE(bar->isHidden());
        drawer->setStatusBarViewBackgroundColor(ui::Color::redColor());
        EXPECT_TRUE(ns::isEqual(bar->backgroundColor(), ui::Color::redColor()));
    }
}

// With the drawer closed the centre decides; with side 2 open the right controller decides both
// the style and whether the bar is hidden.
TEST_F(DrawerTest, TheOpenSideDecidesTheStatusBar) {
    build();
    EXPECT_EQ(drawer->childViewControllerForStatusBarStyle(), center.get());
    drawer->openDrawerSide(2, false);
    run(0);
    EXPECT_EQ(drawer->childViewControllerForStatusBarStyle(), rightVC.get());
    EXPECT_EQ(drawer->childViewControllerForStatusBarHidden(), rightVC.get());
}

// A turn of the device while the user drags the centre cancels the drag, resets the drawer's look
// and lets the settle run; every child, and the navigation centre's own screen, hears the turn.
TEST_F(DrawerTest, ATurnDuringADragCancelsItAndReachesEveryChild) {
    // The tree is put together here instead of by build(), because the centre has to be a
    // navigation controller around S. C is not part of this drawer, which is why the log is
    // checked for S, L and R only.
    center = controller("C");
    auto screen = controller("S");
    auto nav = ui::NavigationController::withRootViewController(screen);
    leftVC = controller("L");
    rightVC = controller("R");
    drawer = ZMDrawerController::initWithCenterViewController(nav, leftVC, rightVC);
    drawer->setMaximumLeftDrawerWidth(130);
    drawer->setDrawerVisualStateBlock(ZMBaseDrawerVisualStateManager::applicationVisualStateBlock());
    // Type 2 fades and scales the left view while it is partly out, which gives the turn something
    // visible to reset.
    ZMBaseDrawerVisualStateManager::sharedManager().setLeftDrawerAnimationType(2);
    drawer->setOpenDrawerGestureModeMask(16);
    drawer->setGestureShouldRecognizeTouchBlock(
        [](ZMDrawerController&, ui::GestureRecognizer&, ui::Touch&) { return true; });
    int completions = 0;
    drawer->setGestureCompletionBlock([&](ZMDrawerController&, ui::GestureRecognizer&) { ++completions; });
    show();

    ui::SyntheticInput::drag(cg::makePoint(20, 300), cg::makePoint(120, 300), 0.5);
    // Only 0.3 of the drag's 0.5 seconds pass, so the pan is still under way when the device
    // turns. The two assertions below stop the test if it is not, as the rest would then prove
    // nothing.
    ui::SyntheticInput::advance(0.3);
    ASSERT_EQ(drawer->panGestureRecognizer()->state(), ui::GestureRecognizerState::Changed);
    ASSERT_EQ(drawer->openSide(), 1);
    double dragged = centerX();
    EXPECT_GT(dragged, 20);
    EXPECT_LT(leftVC->view()->alpha(), 1);
    // Entries from building and showing are dropped, so the strings compared at the end hold only
    // what the turn caused.
    log.clear();

    ui::Application::sharedApplication()->rotateToInterfaceOrientationForTesting(
        ui::InterfaceOrientation::LandscapeRight);
    EXPECT_NE(drawer->panGestureRecognizer()->state(), ui::GestureRecognizerState::Changed);
    EXPECT_TRUE(cg::rectIsNull(drawer->startingPanRect()));
    EXPECT_TRUE(drawer->isAnimatingDrawer());  // the cancelled pan settles
    // This runs past the end of the synthetic drag as well as the settle; the completion block
    // must still have run exactly once.
    ui::SyntheticInput::advance(1);
    run(1.5);
    EXPECT_FALSE(drawer->isAnimatingDrawer());
    EXPECT_EQ(completions, 1);
    // Either end is accepted, closed at 0 or open at the 130 set above, but the centre must not
    // stop in between.
    EXPECT_TRUE(centerX() == 0 || centerX() == 130) << centerX();
    EXPECT_TRUE(ui::transform3DIsIdentity(leftVC->view()->layer()->transform()));
    EXPECT_EQ(leftVC->view()->alpha(), 1);
    // The two "will" entries carry the new orientation, 3 for landscape right, and didRotate
    // carries the old one, 1 for portrait.
    for (const char* name : {"S", "L", "R"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(of(name), "willRotate3,willAnimateRotation3,didRotate1");
    }
    // The turn was made on the shared application, so it would otherwise carry over into the next
    // test.
    ui::Application::resetForTesting();
}

// A layer's shadow path does not follow its bounds by itself, so the drawer has to set a new one
// on a turn. The path is compared with the container's current bounds rather than with fixed
// numbers.
TEST_F(DrawerTest, TheShadowPathFollowsATurn) {
    build();
    show();
    ui::Application::sharedApplication()->rotateToInterfaceOrientationForTesting(
        ui::InterfaceOrientation::LandscapeLeft);
    const auto& layer = drawer->centerContainerView()->layer();
    EXPECT_TRUE(layer->animationForKey("transition"));
    EXPECT_EQ(layer->shadowPath()->boundingBox(), drawer->centerContainerView()->bounds());
    run(1);
    EXPECT_EQ(of("C"), "willRotate4,willAnimateRotation4,didRotate1");
    ui::Application::resetForTesting();
}

// Restoration: a saved drawer comes back with its controllers and open side; keys that are missing
// keep what the drawer has, values of the wrong type and open sides outside 0-2 are ignored.
class DrawerRestorationTest : public DrawerTest {
  protected:
    // Call this after each build() whose controllers are to be saved, since build() makes new ones
    // and restore() finds them by these identifiers.
    void identify() {
        drawer->setRestorationIdentifier("ZMDrawer");
        center->setRestorationIdentifier("C");
        leftVC->setRestorationIdentifier("L");
        rightVC->setRestorationIdentifier("R");
    }
    /// What the drawer writes, as the coder's values.
    ns::Ref<ns::MutableDictionary> saved() {
        auto values = ns::MutableDictionary::dictionary();
        // The coder writes into the dictionary it is given, so the values can be returned once
        // encoding is done. No lookup is supplied.
        ui::StateCoder coder(values, {});
        drawer->encodeRestorableStateWithCoder(coder);
        return values;
    }
    /// Decodes into the current drawer, finding saved controllers among `known` by their identifier.
    void restore(const ns::Ref<ns::MutableDictionary>& values, std::vector<ns::Ref<ui::ViewController>> known) {
        // The last component of the path is the controller's own identifier. A controller that is
        // not among those known comes back as null.
        ui::StateCoder coder(values, [known](const ui::RestorationPath& path) -> ns::Ref<ui::ViewController> {
            for (const auto& vc : known)
                if (vc->restorationIdentifier() == path.back()) return vc;
            return nullptr;
        });
        drawer->decodeRestorableStateWithCoder(coder);
        run(0);
    }
};

TEST_F(DrawerRestorationTest, RoundTripsForEachOpenSide) {
    for (int side : {0, 1, 2}) {
        SCOPED_TRACE(side);
        build();
        identify();
        if (side) drawer->openDrawerSide(side, false);
        run(0);
        auto data = ui::StateRestoration::encodeState(*drawer);
        ASSERT_TRUE(data);
        // A fresh tree, built as at start-up, takes the saved state.
        build();
        identify();
        ASSERT_TRUE(ui::StateRestoration::restoreState(*data, *drawer));
        run(0);
        EXPECT_EQ(drawer->openSide(), side);
        // The centre moves by the full drawer width of 280, to the right for side 1 and to the
        // left for side 2.
        EXPECT_EQ(centerX(), side == 1 ? 280 : side == 2 ? -280 : 0);
        // The centre is the one from the second build: the state goes onto the fresh tree and does
        // not bring the old controllers back.
        EXPECT_EQ(drawer->centerViewController(), center);
    }
}

TEST_F(DrawerRestorationTest, MissingKeysWrongTypesAndBadSides) {
    build();
    identify();
    drawer->openDrawerSide(1, false);
    run(0);
    auto values = saved();
    // Three controllers and the open side.
    EXPECT_EQ(values->count(), 4u);

    // A fresh drawer with other controllers takes the saved ones it can find.
    auto oldCenter = center, oldLeft = leftVC, oldRight = rightVC;
    // build() replaces the fixture's controllers; the copies taken above keep the saved ones alive
    // to be found again.
    build();
    restore(values, {oldCenter, oldLeft, oldRight});
    EXPECT_EQ(drawer->centerViewController(), oldCenter);
    EXPECT_EQ(drawer->leftDrawerViewController(), oldLeft);
    EXPECT_EQ(drawer->rightDrawerViewController(), oldRight);
    EXPECT_EQ(drawer->openSide(), 1);

    // leftKept says whether the fresh drawer keeps its own left controller. In the bad-side cases
    // the controllers are still restored and the drawer stays closed; the text "2" must not be
    // read as the number 2.
    struct Case {
        const char* name;
        std::function<void(ns::MutableDictionary&)> edit;
        bool leftKept;
        int openSide;
    } cases[] = {
        {"no left key", [](ns::MutableDictionary& d) { d.removeObjectForKey("ZMDrawerLeftDrawer"); }, true, 1},
        {"left of the wrong type",
         [](ns::MutableDictionary& d) { d.setObject(ns::String::make("L"), "ZMDrawerLeftDrawer"); }, true, 1},
        {"no open side", [](ns::MutableDictionary& d) { d.removeObjectForKey("ZMDrawerOpenSide"); }, false, 0},
        {"open side 3", [](ns::MutableDictionary& d) { d.setObject(ns::Number::numberWithInt(3), "ZMDrawerOpenSide"); },
         false, 0},
        {"open side -1",
         [](ns::MutableDictionary& d) { d.setObject(ns::Number::numberWithInt(-1), "ZMDrawerOpenSide"); }, false, 0},
        {"open side as text", [](ns::MutableDictionary& d) { d.setObject(ns::String::make("2"), "ZMDrawerOpenSide"); },
         false, 0},
        {"open side 2", [](ns::MutableDictionary& d) { d.setObject(ns::Number::numberWithInt(2), "ZMDrawerOpenSide"); },
         false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so one case's change does not reach the next.
        auto edited = ns::MutableDictionary::dictionary();
        edited->addEntriesFromDictionary(*values);
        c.edit(*edited);
        build();
        auto ownLeft = leftVC;
        restore(edited, {oldCenter, oldLeft, oldRight});
        EXPECT_EQ(drawer->leftDrawerViewController(), c.leftKept ? ownLeft : oldLeft);
        EXPECT_EQ(drawer->openSide(), c.openSide);
        EXPECT_FALSE(drawer->isAnimatingDrawer());
        // A left controller that was replaced must also have been removed as a child, not merely
        // swapped out of the property.
        EXPECT_EQ(ownLeft->parentViewController() == drawer.get(), c.leftKept);
    }
}

}  // namespace

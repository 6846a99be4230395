// The drawer's looks at percent 0, 0.5, 1 and 1.3 for each style and side, through the chooser; the
// stretch past full width without a look; the application's block asking the chooser afresh.
#include <cmath>

#include "platform/ns/Log.h"
#include "tests/widgets/drawer/DrawerFixture.h"
#include "widgets/drawer/ZMDrawerVisualState.h"

namespace {

using drawertest::DrawerTest;

struct Look {
    double m11;    // x scale (the cosine of the turn for the door)
    double m41;    // x translation
    double m34;    // perspective
    double alpha;  // the view's
};

void expectLook(const ui::View& v, const Look& e) {
    const auto& t = v.layer()->transform();
    EXPECT_NEAR(t.m11, e.m11, 1e-9);
    EXPECT_NEAR(t.m41, e.m41, 1e-9);
    EXPECT_NEAR(t.m34, e.m34, 1e-12);
    EXPECT_NEAR(v.alpha(), e.alpha, 1e-9);
}

// Both widths 280 and the centre closed, so each style's distance is the full width. The values
// are worked out from the styles' rules by hand.
TEST_F(DrawerTest, EachStyleAtItsPercentsOnEitherSide) {
    struct Case {
        int type;
        double percent;
        Look left;
        Look right;
    } cases[] = {
        // Slide and scale: 90 % size, 50 points toward the centre and transparent when hidden.
        {2, 0, {0.9, 50, 0, 0}, {0.9, -50, 0, 0}},
        {2, 0.5, {0.95, 25, 0, 0.5}, {0.95, -25, 0, 0.5}},
        {2, 1, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {2, 1.3, {1.03, -15, 0, 1}, {1.03, 15, 0, 1}},
        // Swinging door past full width: stretched (its turn is below).
        {3, 1.3, {1.3, 140, 0, 1}, {1.3, -140, 0, 1}},
        // Parallax 2: half the width out, untranslated at 1.
        {4, 0, {1, -140, 0, 1}, {1, 140, 0, 1}},
        {4, 0.5, {1, -70, 0, 1}, {1, 70, 0, 1}},
        {4, 1, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {4, 1.3, {1.3, 42, 0, 1}, {1.3, -42, 0, 1}},
        // Slide: parallax 1.
        {1, 0, {1, -280, 0, 1}, {1, 280, 0, 1}},
        {1, 0.5, {1, -140, 0, 1}, {1, 140, 0, 1}},
        {1, 1.3, {1.3, 42, 0, 1}, {1.3, -42, 0, 1}},
        // The chooser's default for any other type: untouched until pulled past full width.
        {0, 0, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {5, 0.5, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {-1, 1, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {0, 1.3, {1.3, 42, 0, 1}, {1.3, -42, 0, 1}},
    };
    build();
    auto& chooser = ZMBaseDrawerVisualStateManager::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.percent));
        chooser.setLeftDrawerAnimationType(c.type);
        chooser.setRightDrawerAnimationType(c.type);
        for (int side : {1, 2}) {
            SCOPED_TRACE(side);
            drawer->resetDrawerVisualStateForDrawerSide(side);
            auto block = chooser.drawerVisualStateBlockForDrawerSide(side);
            ASSERT_TRUE(block);
            block(*drawer, side, c.percent);
            expectLook(side == 1 ? *leftVC->view() : *rightVC->view(), side == 1 ? c.left : c.right);
        }
    }
    // The door turns about its inner edge and is rasterized at the screen's scale.
    chooser.setLeftDrawerAnimationType(3);
    chooser.drawerVisualStateBlockForDrawerSide(1)(*drawer, 1, 0.5);
    EXPECT_EQ(leftVC->view()->layer()->anchorPoint(), cg::makePoint(1, 0.5));
    EXPECT_TRUE(leftVC->view()->layer()->shouldRasterize());
    EXPECT_EQ(leftVC->view()->layer()->rasterizationScale(), 2);
    // Side 0 changes nothing.
    drawer->resetDrawerVisualStateForDrawerSide(1);
    drawer->resetDrawerVisualStateForDrawerSide(2);
    for (int type : {1, 2, 3, 4, 0}) {
        chooser.setRightDrawerAnimationType(type);
        chooser.drawerVisualStateBlockForDrawerSide(0)(*drawer, 0, 0.5);
        expectLook(*leftVC->view(), {1, 0, 0, 1});
        expectLook(*rightVC->view(), {1, 0, 0, 1});
    }
}

// The door, seen through its perspective: its two vertical edges (relative to the hinge on the inner
// edge) meet at 0 (standing at 90 degrees), lie a full width apart at 1, and between at 0.5.
TEST_F(DrawerTest, SwingingDoorTurnsAboutItsInnerEdge) {
    build();
    auto door = ZMDrawerVisualState::swingingDoorVisualStateBlock();
    struct Case {
        double percent;
        double span;
    } cases[] = {{0, 0}, {1, 280}};
    for (int side : {1, 2}) {
        auto& v = *(side == 1 ? leftVC : rightVC)->view();
        for (double percent : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(std::to_string(side) + " at " + std::to_string(percent));
            door(*drawer, side, percent);
            auto m = ui::Projective2D::fromTransform3D(v.layer()->transform());
            cg::Point hinge, outer;
            ASSERT_TRUE(m.apply(cg::makePoint(0, 0), &hinge));
            ASSERT_TRUE(m.apply(cg::makePoint(side == 1 ? -280 : 280, 0), &outer));
            double span = std::fabs(outer.x - hinge.x);
            for (const auto& c : cases)
                if (c.percent == percent) {
                    EXPECT_NEAR(span, c.span, 1e-6);
                }
            if (percent == 0.5) {
                EXPECT_GT(span, 100);
                EXPECT_LT(span, 280);
            }
            // The hinge stays on the inner edge of the drawer's place once open.
            if (percent == 1) {
                EXPECT_NEAR(hinge.x, side == 1 ? 140 : -140, 1e-6);
            }
        }
    }
}

TEST_F(DrawerTest, ChooserStartsAtParallaxAndTheAppBlockAsksAfresh) {
    build();
    auto& chooser = ZMBaseDrawerVisualStateManager::sharedManager();
    EXPECT_EQ(chooser.leftDrawerAnimationType(), 4);
    EXPECT_EQ(chooser.rightDrawerAnimationType(), 4);
    drawer->setDrawerVisualStateBlock(ZMBaseDrawerVisualStateManager::applicationVisualStateBlock());
    drawer->updateDrawerVisualStateForDrawerSide(1, 0);
    expectLook(*leftVC->view(), {1, -140, 0, 1});
    chooser.setLeftDrawerAnimationType(2);
    drawer->updateDrawerVisualStateForDrawerSide(1, 0);
    expectLook(*leftVC->view(), {0.9, 50, 0, 0});
    // The right side follows its own type.
    drawer->updateDrawerVisualStateForDrawerSide(2, 0);
    expectLook(*rightVC->view(), {1, 140, 0, 1});
}

// The chooser changes looks while the drawer is out (the demo's menu does, from the open drawer): the new
// look takes back the door's edge hinge and the slide-and-scale fade, so the open drawer stays in its
// place and a half-open one is not left half transparent.
TEST_F(DrawerTest, ALookChangedWhileTheDrawerIsOutTakesBackWhatTheLastOneSet) {
    struct Case {
        int from, to;
        double percent;
    } cases[] = {{3, 1, 1}, {3, 2, 1}, {3, 4, 1}, {3, 0, 1}, {2, 4, 0.5}, {2, 3, 0.5}, {2, 0, 0.5}, {2, 1, 0.5}};
    build();
    show();
    auto& chooser = ZMBaseDrawerVisualStateManager::sharedManager();
    drawer->setDrawerVisualStateBlock(ZMBaseDrawerVisualStateManager::applicationVisualStateBlock());
    drawer->openDrawerSide(1, true, {});
    run(1);
    const auto& view = *leftVC->view();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        chooser.setLeftDrawerAnimationType(c.from);
        drawer->updateDrawerVisualStateForDrawerSide(1, c.percent);
        chooser.setLeftDrawerAnimationType(c.to);
        drawer->updateDrawerVisualStateForDrawerSide(1, c.percent);
        if (c.to != 3) EXPECT_EQ(view.layer()->anchorPoint(), cg::makePoint(0.5, 0.5));
        if (c.percent == 1) EXPECT_NEAR(view.frame().origin.x, 0, 1e-6);
        EXPECT_DOUBLE_EQ(view.alpha(), c.to == 2 ? c.percent : 1);
    }
}

// Without a look the drawer only stretches, and only at full width or past it.
TEST_F(DrawerTest, StretchAppliesOnlyPastFullWidthAndOnlyWithoutALook) {
    build();
    struct Case {
        bool stretch;
        bool look;
        double percent;
        Look left;
    } cases[] = {
        {true, false, 0.5, {1, 0, 0, 1}},  {true, false, 1, {1, 0, 0, 1}},     {true, false, 1.3, {1.3, 42, 0, 1}},
        {false, false, 1.3, {1, 0, 0, 1}}, {true, true, 1.3, {1, 0, 0, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        drawer->resetDrawerVisualStateForDrawerSide(1);
        drawer->setShouldStretchDrawer(c.stretch);
        drawer->setDrawerVisualStateBlock(
            c.look ? [](ZMDrawerController& d, int, double) { d.leftDrawerViewController()->view()->setAlpha(0.25); }
                   : ZMDrawerControllerDrawerVisualStateBlock());
        drawer->updateDrawerVisualStateForDrawerSide(1, c.percent);
        expectLook(*leftVC->view(), c.left);
    }
    drawer->setDrawerVisualStateBlock({});
    drawer->setShouldStretchDrawer(true);
    drawer->updateDrawerVisualStateForDrawerSide(2, 1.5);
    expectLook(*rightVC->view(), {1.5, -70, 0, 1});
    // A percent that is not a number changes nothing.
    drawer->updateDrawerVisualStateForDrawerSide(2, NAN);
    expectLook(*rightVC->view(), {1.5, -70, 0, 1});
}

TEST_F(DrawerTest, AParallaxFactorThatCannotDivideBecomesOne) {
    build();
    for (double f : {0.0, -2.0, double(NAN), double(INFINITY)}) {
        drawer->resetDrawerVisualStateForDrawerSide(1);
        ZMDrawerVisualState::parallaxVisualStateBlockWithParallaxFactor(f)(*drawer, 1, 0.5);
        expectLook(*leftVC->view(), {1, -140, 0, 1});
    }
}

}  // namespace

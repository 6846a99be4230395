// Transitions composite the picture of the old state with the new state: each type and side
// half-way, the cross-dissolve's exact mix, the ends, and a view replaced with a cross-dissolve.
#include <gtest/gtest.h>

#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace {

using namespace ui;

struct RGB {
    int r, g, b;
};

// The four quadrants of a 20 x 20 layer: top left, top right, bottom left, bottom right.
const RGB kOld[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
const RGB kNew[4] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};

struct TransitionFixture : ::testing::Test {
    void SetUp() override {
        ns::Clock::useManual(100);
        Animator::resetForTesting();
        root->setBounds(cg::makeRect(0, 0, 20, 20));
        box->setFrame(cg::makeRect(0, 0, 20, 20));
        root->addSublayer(box);
        fill(kOld);
    }
    void TearDown() override {
        Animator::resetForTesting();
        ns::Clock::useMonotonic();
    }
    void fill(const RGB (&colors)[4]) {
        for (auto subs = box->sublayers(); auto& s : subs) s->removeFromSuperlayer();
        for (int i = 0; i < 4; ++i) {
            auto q = Layer::layer();
            q->setFrame(cg::makeRect(i % 2 * 10, i / 2 * 10, 10, 10));
            q->setBackgroundColor(cg::Color::makeRGB(colors[i].r / 255.0, colors[i].g / 255.0, colors[i].b / 255.0, 1));
            box->addSublayer(q);
        }
    }
    // The colours at the middles of the quadrants.
    void expectQuadrants(const RGB (&want)[4]) {
        auto img = Renderer::renderLayer(*root, 1);
        ASSERT_TRUE(img);
        for (int i = 0; i < 4; ++i) {
            auto p = img->pixel(static_cast<std::size_t>(i % 2 * 10 + 5), static_cast<std::size_t>(i / 2 * 10 + 5));
            EXPECT_NEAR(p[0], want[i].r, 2) << "quadrant " << i;
            EXPECT_NEAR(p[1], want[i].g, 2) << "quadrant " << i;
            EXPECT_NEAR(p[2], want[i].b, 2) << "quadrant " << i;
            EXPECT_EQ(p[3], 255) << "quadrant " << i;
        }
    }
    void start(const std::string& type, const std::string& subtype) {
        auto t = Transition::animation();
        t->type = type, t->subtype = subtype, t->duration = 1;
        t->timingFunction = TimingFunction::functionWithName(kTimingFunctionLinear);
        box->addAnimation(t, kTransition);
        fill(kNew);  // the change the transition shows
    }
    ns::Ref<Layer> root = Layer::layer(), box = Layer::layer();
};

TEST_F(TransitionFixture, SlidesHalfWay) {
    const RGB &oTL = kOld[0], &oTR = kOld[1], &oBL = kOld[2], &oBR = kOld[3];
    const RGB &nTL = kNew[0], &nTR = kNew[1], &nBL = kNew[2], &nBR = kNew[3];
    struct Case {
        const char *type, *subtype;
        RGB want[4];
    } cases[] = {
        {kTransitionMoveIn, kTransitionFromRight, {oTL, nTL, oBL, nBL}},
        {kTransitionMoveIn, "", {oTL, nTL, oBL, nBL}},
        {kTransitionMoveIn, kTransitionFromLeft, {nTR, oTR, nBR, oBR}},
        {kTransitionPush, kTransitionFromRight, {oTR, nTL, oBR, nBL}},
        {kTransitionPush, kTransitionFromBottom, {oBL, oBR, nTL, nTR}},
        {kTransitionReveal, kTransitionFromRight, {oTR, nTR, oBR, nBR}},
        {kTransitionReveal, kTransitionFromTop, {nTL, nTR, oTL, oTR}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.subtype);
        fill(kOld);
        start(c.type, c.subtype);
        expectQuadrants(kOld);  // at the start the old picture fills the layer
        Animator::advance(0.5);
        expectQuadrants(c.want);
        Animator::advance(0.6);
        EXPECT_FALSE(box->animationForKey(kTransition));
        expectQuadrants(kNew);
    }
}

TEST_F(TransitionFixture, FadeMixesOldAndNew) {
    start(kTransitionFade, "");
    Animator::advance(0.25);
    RGB want[4];
    for (int i = 0; i < 4; ++i)
        want[i] = {(kOld[i].r * 3 + kNew[i].r) / 4, (kOld[i].g * 3 + kNew[i].g) / 4, (kOld[i].b * 3 + kNew[i].b) / 4};
    expectQuadrants(want);
    Animator::advance(1);
    expectQuadrants(kNew);
}

TEST_F(TransitionFixture, NothingToTakeOrReplaced) {
    // A layer with no size has no old picture: the new state simply fades in, nothing breaks.
    auto empty = Layer::layer();
    root->addSublayer(empty);
    auto t = Transition::animation();
    empty->addAnimation(t, kTransition);
    Animator::advance(0.1);
    EXPECT_TRUE(Renderer::renderLayer(*root, 1));
    // A transition replacing one under way starts from what was on screen.
    start(kTransitionPush, kTransitionFromRight);
    Animator::advance(0.5);
    start(kTransitionFade, "");  // at its start: the half-pushed frame
    RGB mid[4] = {kOld[1], kNew[0], kOld[3], kNew[2]};
    expectQuadrants(mid);
}

TEST(TransitionView, CrossDissolveShowsTheOldViewFading) {
    ns::Clock::useManual(100);
    Animator::resetForTesting();
    auto parent = makeView(cg::makeRect(0, 0, 10, 10));
    parent->setBackgroundColor(Color::whiteColor());
    auto a = makeView(cg::makeRect(0, 0, 10, 10));
    a->setBackgroundColor(Color::redColor());
    auto b = makeView(cg::makeRect(0, 0, 10, 10));
    b->setBackgroundColor(Color::blueColor());
    parent->addSubview(a);
    bool done = false;
    ViewAnimation::transitionFromView(*a, b, 1,
                                      ViewAnimationOptionTransitionCrossDissolve | ViewAnimationOptionCurveLinear,
                                      [&](bool f) { done = f; });
    Animator::advance(0.5);
    auto p = Renderer::renderView(*parent, 1)->pixel(5, 5);
    // Half red, half blue; a fade of the new state alone would show the white background through.
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_NEAR(p[1], 0, 2);
    EXPECT_NEAR(p[2], 128, 2);
    Animator::advance(1);
    ns::RunLoop::main()->runUntil([&] { return done; }, 2);
    EXPECT_TRUE(done);
    p = Renderer::renderView(*parent, 1)->pixel(5, 5);
    EXPECT_EQ(p[2], 255);
    Animator::resetForTesting();
    ns::Clock::useMonotonic();
}

}  // namespace

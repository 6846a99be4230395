// Rasterized layers: the subtree is drawn once and its picture reused while nothing in it changes;
// each kind of change draws it again once; moving the layer itself does not; sizes too large to keep
// and turning rasterization off draw directly.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ns/Clock.h"
#include "platform/ns/Number.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/RasterCache.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Transaction.h"

namespace {

using namespace ui;

// Counts how often its content is drawn.
struct CountingLayer : Layer {
    // Goes up only when the content is really drawn; a frame that reuses the panel's picture
    // leaves it alone.
    int draws = 0;
    void renderContent(struct _cairo* cr) override {
        ++draws;
        Layer::renderContent(cr);
    }
};

// A 40 x 40 root holds a rasterized 20 x 20 panel at (10, 10), with a red 10 x 10 child in the
// panel's corner. The child thus covers 10..20 on the root, which is why (12, 12) is the usual
// pixel to probe.
struct RasterFixture : ::testing::Test {
    void SetUp() override {
        // With a manual clock, animations move only when a test advances the Animator.
        ns::Clock::useManual(100);
        Animator::resetForTesting();
        root->setBounds(cg::makeRect(0, 0, 40, 40));
        panel->setFrame(cg::makeRect(10, 10, 20, 20));
        panel->setShouldRasterize(true);
        child->setFrame(cg::makeRect(0, 0, 10, 10));
        child->setBackgroundColor(cg::Color::makeRGB(1, 0, 0, 1));
        panel->addSublayer(child);
        root->addSublayer(panel);
    }
    void TearDown() override {
        Animator::resetForTesting();
        ns::Clock::useMonotonic();
    }
    // Renders a whole new frame at scale 1, so points are pixels, and returns one of them. Calls
    // that ignore the result still count as a frame.
    cg::RGBA8 frame(int x, int y) {
        auto img = Renderer::renderLayer(*root, 1);
        return img->pixel(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    }
    ns::Ref<Layer> root = Layer::layer(), panel = Layer::layer();
    ns::Ref<CountingLayer> child = std::make_shared<CountingLayer>();
};

const cg::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// Changes without implicit animations: the layers have been drawn, so they would animate.
void quietly(const std::function<void()>& change) {
    Transaction::begin();
    Transaction::setDisableActions(true);
    change();
    Transaction::commit();
}

TEST_F(RasterFixture, SecondFrameReusesThePicture) {
    EXPECT_EQ(frame(12, 12), kRed);
    EXPECT_EQ(child->draws, 1);
    EXPECT_EQ(frame(12, 12), kRed);
    EXPECT_EQ(child->draws, 1);
    // The cache is looked at only after a frame, since drawing is what fills it.
    ASSERT_TRUE(panel->rasterCache());
    EXPECT_EQ(panel->rasterCache()->renders, 1);
    // Moving, fading or turning the rasterized layer itself keeps its picture.
    quietly([&] {
        // Centred at (25, 25) the panel covers 15..35 and the child 15..25, so (17, 17) lies in
        // the child and (12, 12) outside the panel.
        panel->setPosition({25, 25});
        panel->setOpacity(0.5);
    });
    // Half of 255 is 127.5, hence 128 give or take one.
    EXPECT_NEAR(frame(17, 17)[3], 128, 1);
    EXPECT_EQ(frame(12, 12), kClear);
    EXPECT_EQ(child->draws, 1);
}

TEST_F(RasterFixture, EachChangeInTheSubtreeDrawsItAgainOnce) {
    // One change, with a pixel that shows its effect. The last two cases leave the pixel red, so
    // there only the render count proves that the picture was drawn again.
    struct Case {
        const char* what;
        std::function<void(RasterFixture&)> change;
        int x, y;
        cg::RGBA8 want;
    } cases[] = {
        {"sublayer colour", [](RasterFixture& f) { f.child->setBackgroundColor(cg::Color::makeRGB(0, 0, 1, 1)); }, 12,
         12, kBlue},
        {"sublayer moved",
         [](RasterFixture& f) {
             // The position is the centre: the child moves to 10..20 in the panel, which is 20..30
             // on the root.
             f.child->setPosition({15, 15});
         },
         22, 22, kRed},
        {"sublayer hidden", [](RasterFixture& f) { f.child->setHidden(true); }, 12, 12, kClear},
        {"sublayer added below it",
         [](RasterFixture& f) {
             auto l = Layer::layer();
             // Lies beyond the child's right edge, at 20..30 on the root, so the new picture must
             // include what spills out of the child.
             l->setFrame(cg::makeRect(10, 0, 10, 10));
             l->setBackgroundColor(cg::Color::makeRGB(0, 0, 1, 1));
             f.child->addSublayer(l);
         },
         22, 12, kBlue},
        {"own background", [](RasterFixture& f) { f.panel->setBackgroundColor(cg::Color::makeRGB(0, 0, 1, 1)); }, 25,
         25, kBlue},
        {"redraw asked for", [](RasterFixture& f) { f.child->setNeedsDisplay(); }, 12, 12, kRed},
        {"rasterization scale", [](RasterFixture& f) { f.panel->setRasterizationScale(2); }, 12, 12, kRed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so each starts with new layers and no picture. The layers
        // are replaced before SetUp, which configures whatever the members hold.
        TearDown();
        child = std::make_shared<CountingLayer>();
        root = Layer::layer(), panel = Layer::layer();
        SetUp();
        // Draws the first picture; the pixel does not matter.
        frame(0, 0);
        ASSERT_TRUE(panel->rasterCache());
        ASSERT_EQ(panel->rasterCache()->renders, 1);
        quietly([&] { c.change(*this); });
        EXPECT_EQ(frame(c.x, c.y), c.want);
        // One change costs one render, and the next unchanged frame adds none: the count goes from
        // 1 to 2 and stays there.
        EXPECT_EQ(panel->rasterCache()->renders, 2);
        frame(0, 0);
        EXPECT_EQ(panel->rasterCache()->renders, 2);
    }
}

TEST_F(RasterFixture, AnimatedSublayersDrawEveryFrame) {
    // Gives the panel a picture before the animation starts, so a stale one would show in the
    // frames below.
    frame(0, 0);
    auto a = BasicAnimation::animationWithKeyPath("position.x");
    a->fromValue = ns::Number::numberWithDouble(5), a->toValue = ns::Number::numberWithDouble(15), a->duration = 1;
    // Linear timing makes the centre easy to work out: 5 + 10 * 0.5 = 10 at half time, and 12.5 at
    // 0.75.
    a->timingFunction = TimingFunction::functionWithName(kTimingFunctionLinear);
    child->addAnimation(a, "slide");
    Animator::advance(0.5);
    EXPECT_EQ(frame(17, 12), kRed);  // centred at 10: x 5..15 in the panel, 15..25 on the root
    EXPECT_EQ(frame(12, 12), kClear);
    EXPECT_EQ(frame(26, 12), kClear);
    Animator::advance(0.25);
    EXPECT_EQ(frame(26, 12), kRed);  // now 17.5..27.5 on the root
    // The clock is now at 1.75 of a duration of 1. The animation never changed the model, so the
    // child is seen at its old place.
    Animator::advance(1);
    EXPECT_EQ(frame(12, 12), kRed);  // ended: back at the model, 10..20 on the root
    EXPECT_EQ(frame(26, 12), kClear);
}

TEST_F(RasterFixture, DrawnDirectlyWhenTooLargeOrTurnedOff) {
    frame(0, 0);
    panel->setShouldRasterize(false);
    // Turning rasterization off drops the picture at once, without waiting for another frame.
    EXPECT_FALSE(panel->rasterCache());
    frame(0, 0);
    frame(0, 0);
    // One draw for the first picture, then one for each of the two frames drawn directly.
    EXPECT_EQ(child->draws, 3);
    // Turned on again so that size alone is the reason for drawing directly below.
    panel->setShouldRasterize(true);
    panel->setRasterizationScale(1000);  // 20 000 pixels a side: not kept
    EXPECT_EQ(frame(12, 12), kRed);
    EXPECT_EQ(frame(12, 12), kRed);
    // Two more frames, two more draws: 3 + 2 = 5, with the right colour both times although no
    // picture is kept.
    EXPECT_EQ(child->draws, 5);
    EXPECT_FALSE(panel->rasterCache());
}

}  // namespace

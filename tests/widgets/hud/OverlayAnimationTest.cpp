// The presentation and dismissal animations' values per style, the drop's tilt from the pinned random
// source, and the end states of the box and the backdrop.
#include <cmath>

#include "OverlayFixture.h"
#include "platform/ns/Number.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Transition.h"

namespace {

using widgettest::OverlayTest;
using Overlay = ZMProgressHUD;

// Unwraps boxed numbers so that a whole list of key values can be compared or indexed as plain
// doubles. The result of the cast is dereferenced without a check, so pass it only lists that hold
// nothing but ns::Number.
std::vector<double> numbers(const std::vector<ns::Id>& values) {
    std::vector<double> out;
    for (auto& v : values) out.push_back(ns::as<ns::Number>(v)->doubleValue());
    return out;
}

// Gives the i-th member of a group as a T, or null when the animation is no group, the index is
// past the end or the member has another type. The pointer is borrowed: the group must outlive it.
template <class T>
T* part(const ns::Ref<ui::Animation>& group, std::size_t i) {
    auto* g = dynamic_cast<ui::AnimationGroup*>(group.get());
    return g && i < g->animations.size() ? dynamic_cast<T*>(g->animations[i].get()) : nullptr;
}

// The tilt is t = r/1000 * (2/pi)/5 + 1/(5 pi). With r = 0 that is 0.0637 rad, with r = 999 it is
// 0.1272 + 0.0637 = 0.1909, and a negative r counts as 0, so -20 expects the same tilt as 0.
TEST_F(OverlayTest, DropTiltComesFromTheRandomSourceAndDecays) {
    Overlay::setPresentationStyle(Overlay::kNone);
    Overlay::showWithStatus("s");
    struct Case {
        int r;
        double t;
    } cases[] = {{0, 1 / (5 * M_PI)}, {999, 0.999 * (2 / M_PI) / 5 + 1 / (5 * M_PI)}, {-20, 1 / (5 * M_PI)}};
    for (const auto& c : cases) {
        // The source installed by the fixture reads this member at each call, so the assignment
        // must come before the animation is built.
        random = c.r;
        auto g = overlay().dropAnimationIn();
        EXPECT_DOUBLE_EQ(g->duration, 1.5);
        auto* position = part<ui::KeyframeAnimation>(g, 0);
        auto* rotation = part<ui::KeyframeAnimation>(g, 1);
        ASSERT_TRUE(position && rotation);
        EXPECT_EQ(position->keyPath, "position");
        EXPECT_EQ(position->keyTimes, (std::vector<double>{0, 0.25, 0.35, 0.55, 0.7, 1.0}));
        EXPECT_EQ(rotation->keyPath, "transform.rotation.z");
        EXPECT_EQ(rotation->keyTimes, position->keyTimes);
        auto v = numbers(rotation->values);
        ASSERT_EQ(v.size(), 5u);
        EXPECT_NEAR(v[0], c.t, 1e-12);
        EXPECT_GE(v[0], 0.0636);
        EXPECT_LE(v[0], 0.1911);
        // Each swing goes the other way and is smaller than the last. For r = 0 the angles run
        // 0.0637, -0.0541, 0.0382, -0.0191 and then exactly 0, so the box comes to rest upright.
        EXPECT_NEAR(v[1], -0.85 * c.t, 1e-12);
        EXPECT_NEAR(v[2], 0.6 * c.t, 1e-12);
        EXPECT_NEAR(v[3], -0.3 * c.t, 1e-12);
        EXPECT_EQ(v[4], 0);
    }
}

// The first flag picks shrinking or growing, the second leaving or arriving. Arrivals end at scale
// 1.0 and fade in from 0 over 0.25 s; departures start at 1.0 and fade from 1 over 0.35 s. A new
// variant has to keep those ends, or the box would jump when its animation starts or stops.
TEST_F(OverlayTest, ExpandAndShrinkKeyValues) {
    struct Case {
        bool shrink, out;
        std::vector<double> keyTimes, scales;
        double duration, opacityFrom;
    } cases[] = {
        {false, false, {0, 0.65, 0.8, 1.0}, {0.25, 1.1, 0.9, 1.0}, 0.25, 0},
        {true, false, {0, 0.65, 0.8, 1.0}, {3.0, 0.9, 1.1, 1.0}, 0.25, 0},
        {false, true, {0, 0.45, 1.0}, {1.0, 0.8, 3.0}, 0.35, 1},
        {true, true, {0, 0.45, 1.0}, {1.0, 1.2, 0.25}, 0.35, 1},
    };
    for (const auto& c : cases) {
        auto g = overlay().shrinkAnimation(c.shrink, c.out);
        EXPECT_DOUBLE_EQ(g->duration, c.duration);
        auto* scale = part<ui::KeyframeAnimation>(g, 0);
        auto* opacity = part<ui::BasicAnimation>(g, 1);
        ASSERT_TRUE(scale && opacity);
        EXPECT_EQ(scale->keyPath, "transform.scale");
        EXPECT_EQ(scale->keyTimes, c.keyTimes);
        EXPECT_EQ(numbers(scale->values), c.scales);
        EXPECT_EQ(ns::as<ns::Number>(opacity->fromValue)->doubleValue(), c.opacityFrom);
    }
}

TEST_F(OverlayTest, ExpandOvershootsWhileShowingAndSettles) {
    Overlay::setPresentationStyle(Overlay::kExpand);
    Overlay::showWithStatus("grow");
    EXPECT_EQ(ns::as<ns::String>(box().layer()->animationForKey(Overlay::kShowKey)->valueForKey("name"))->str(),
              Overlay::kPresentName);
    // 0.25 * 0.65 = 0.1625 s is the key time at which the growing box reaches its 1.1 peak; the
    // tolerance allows for the clock not landing exactly on it.
    advance(0.25 * 0.65);
    EXPECT_NEAR(box().layer()->presentationLayer().transform().m11, 1.1, 0.03);
    // 0.1625 + 0.2 = 0.3625 s is past the 0.25 s run, so the drawn scale is the layer's own again.
    advance(0.2);
    EXPECT_DOUBLE_EQ(box().layer()->presentationLayer().transform().m11, 1);
    Overlay::dismiss();
    EXPECT_EQ(ns::as<ns::String>(box().layer()->animationForKey(Overlay::kDismissKey)->valueForKey("name"))->str(),
              Overlay::kDismissName);
}

TEST_F(OverlayTest, DropDismissalFallsBelowTheScreenTiltedAndTheBackdropWaits) {
    Overlay::setPresentationStyle(Overlay::kDrop);
    Overlay::showWithStatus("drop");
    EXPECT_LT(box().layer()->presentationLayer().position().y, 0);  // starts above the screen
    // The drop takes 1.5 s; 240 below is the middle of the 480-point screen.
    advance(1.6);
    EXPECT_NEAR(box().frame().origin.y + box().frame().size.height / 2, 240, 1);
    // Set after the presentation, so it decides the tilt of the dismissal alone.
    random = 999;
    // Read before the dismissal moves and tilts the box, because the expected resting place is
    // worked out from this height.
    double h = box().frame().size.height;
    Overlay::dismiss();
    advance(0.3);
    // The backdrop is still opaque at 0.3 s and has begun to fade by 0.6 s, so the box is seen
    // falling before the screen behind it clears.
    EXPECT_DOUBLE_EQ(overlay().overlayView()->layer()->presentationLayer().opacity(), 1);
    advance(0.3);
    EXPECT_LT(overlay().overlayView()->layer()->presentationLayer().opacity(), 1);
    auto t = box().layer()->transform();
    // The angle is recovered from the matrix: 0.636 - 0.318 = 0.318 rad for r = 999.
    EXPECT_NEAR(std::atan2(t.m12, t.m11), 0.999 * 2 / M_PI - 1 / M_PI, 1e-9);
    EXPECT_DOUBLE_EQ(box().layer()->position().y, 480 + h);  // the top edge just below the screen
}

TEST_F(OverlayTest, SwingFromTheRightStartsBeyondTheRightEdgeAndBalloonLeavesAboveTheTop) {
    Overlay::setPresentationStyle(Overlay::kSwingRight);
    Overlay::showWithStatus("swing");
    double b = box().frame().size.width;
    auto start = box().layer()->presentationLayer().position();
    EXPECT_NEAR(start.x, 320 + b, 1);
    EXPECT_NEAR(start.y, 0, 1);
    advance(0.8);
    Overlay::dismiss();
    // Lets the swing's dismissal and the backdrop's fade finish, so that the balloon starts from a
    // fresh show.
    advance(2);

    Overlay::setPresentationStyle(Overlay::kBalloon);
    Overlay::showWithStatus("balloon");
    advance(1.6);
    Overlay::dismiss();
    // With the anchor on the bottom edge, a position of minus one height puts the whole box above
    // the top of the screen. Both are layer values set by the dismiss call itself, so no time
    // needs to pass before reading them.
    EXPECT_DOUBLE_EQ(box().layer()->anchorPoint().y, 1.0);
    EXPECT_NEAR(box().layer()->position().y, -box().frame().size.height, 1e-9);
    auto* a = dynamic_cast<ui::KeyframeAnimation*>(box().layer()->animationForKey(Overlay::kDismissKey).get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rotationMode, ui::kAnimationRotateAuto);
    EXPECT_DOUBLE_EQ(a->duration, 0.75);
}

TEST_F(OverlayTest, EveryStyleEndsShownThenHidden) {
    // Walks the styles as consecutive integers, so it covers a new style only if its value lies
    // between kDrop and kNone.
    for (int style = Overlay::kDrop; style <= Overlay::kNone; ++style) {
        Overlay::setPresentationStyle(style);
        Overlay::showWithTitle("title", "status");
        advance(1.6);
        EXPECT_TRUE(box().layer()->animationKeys().empty()) << style;
        EXPECT_NEAR(box().layer()->presentationLayer().opacity(), 1, 1e-9) << style;
        EXPECT_NEAR(box().frame().origin.y + box().frame().size.height / 2, 240, 1) << style;
        EXPECT_DOUBLE_EQ(overlay().overlayView()->alpha(), 1) << style;
        Overlay::dismiss();
        advance(1.6);
        EXPECT_FALSE(overlay().window()) << style;
        EXPECT_FALSE(box().superview()) << style;
    }
}

TEST_F(OverlayTest, GlowAnimatesShadowAndBackgroundForEver) {
    auto g = overlay().glowAnimation();
    EXPECT_DOUBLE_EQ(g->duration, Overlay::kGlowCycle);
    EXPECT_TRUE(g->autoreverses);
    EXPECT_TRUE(std::isinf(g->repeatCount));
    std::vector<std::string> keys;
    // The casts are to references, so a member of the wrong type throws and fails the test instead
    // of giving a null to follow. The order of the keys matters too, as the opacity is fetched by
    // index 1 afterwards.
    for (auto& a : dynamic_cast<ui::AnimationGroup&>(*g).animations)
        keys.push_back(dynamic_cast<ui::PropertyAnimation&>(*a).keyPath);
    EXPECT_EQ(keys, (std::vector<std::string>{"shadowColor", "shadowOpacity", "backgroundColor"}));
    EXPECT_TRUE(ns::isEqual(part<ui::BasicAnimation>(g, 1)->toValue, ns::Number::numberWithDouble(1)));
}

// The two builders no style uses: a move-in from the right in a third of a second, and no confetti.
TEST_F(OverlayTest, MoveInComesFromTheRightAndConfettiHasNoAnimation) {
    auto moveIn = std::dynamic_pointer_cast<ui::Transition>(overlay().moveInAnimation());
    ASSERT_TRUE(moveIn);
    EXPECT_EQ(moveIn->type, ui::kTransitionMoveIn);
    EXPECT_EQ(moveIn->subtype, ui::kTransitionFromRight);
    EXPECT_DOUBLE_EQ(moveIn->duration, 0.33);
    EXPECT_FALSE(overlay().confettiAnimationOut());
}

}  // namespace

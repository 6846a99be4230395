// The overlay box's presentation and dismissal animations, one pair per style, and the
// confirmation glow. Each show method sets the box layer's anchor and final model values and hands
// its animation to the two-slot queue.
#include <cmath>

#include "platform/cg/Path.h"
#include "platform/ns/Number.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Value.h"
#include "platform/ui/system/Application.h"
#include "widgets/hud/QuietTransaction.h"
#include "widgets/hud/ZMProgressHUD.h"

namespace {
ns::Ref<ui::TimingFunction> timing(const char* name) { return ui::TimingFunction::functionWithName(name); }
// Keyframe lists and from/to values hold objects, so plain numbers, points and transforms are
// boxed by these helpers first.
ns::Id num(double v) { return ns::Number::numberWithDouble(v); }
ns::Id point(cg::Point p) { return ui::Value::valueWithPoint(p); }
ns::Id transformValue(const ui::Transform3D& t) { return ui::Value::valueWithTransform3D(t); }
// Radians about the z axis; with y running downwards, a positive angle turns the box clockwise on
// screen.
ui::Transform3D zRotation(double angle) { return ui::transform3DMakeRotation(angle, 0, 0, 1); }

ns::Ref<ui::AnimationGroup> group(std::vector<ns::Ref<ui::Animation>> parts, double duration) {
    auto g = ui::AnimationGroup::animation();
    g->animations = std::move(parts);
    g->duration = duration;
    return g;
}

const std::vector<double> kDropKeyTimes{0, 0.25, 0.35, 0.55, 0.7, 1.0};
}  // namespace

// Drop (and the balloon's rise, which is the same wobble from below).

ns::Ref<ui::Animation> ZMProgressHUD::dropAnimationInTo(cg::Point c) {
    // The path begins at the layer's model position, so a caller must put the box at its
    // off-screen start before calling this. That is what lets the same wobble serve a fall from
    // above and a rise from below.
    cg::Point start = hud_->layer()->position();
    auto path = cg::Path::create();
    path->moveToPoint(start.x, start.y);
    // The box overshoots and settles in shrinking swings around c. For c = (160, 200) the segments
    // end at (150, 198), (165, 198), (157, 200) and at last (160, 200).
    path->addLineToPoint(c.x - 10, c.y - 2);
    path->addCurveToPoint(c.x, c.y - 10, c.x + 10, c.y - 10, c.x + 5, c.y - 2);
    path->addCurveToPoint(c.x + 7, c.y - 7, c.x, c.y - 7, c.x - 3, c.y);
    path->addCurveToPoint(c.x, c.y - 4, c.x, c.y - 4, c.x, c.y);
    auto position = ui::KeyframeAnimation::animationWithKeyPath("position");
    position->path = path;
    position->calculationMode = ui::kAnimationCubic;
    position->keyTimes = kDropKeyTimes;
    position->timingFunction = timing(ui::kTimingFunctionLinear);

    // The tilt is positive, from about 0.064 to 0.191 radians (3.6 to 10.9 degrees). A random 500
    // gives about 0.127, and the box then rocks through 0.127, -0.108, 0.076, -0.038 and 0.
    double t = (nextRandom() / 1000.0) * (2 / M_PI) / 5 + 1 / (5 * M_PI);
    auto rotation = ui::KeyframeAnimation::animationWithKeyPath("transform.rotation.z");
    rotation->values = {num(t), num(-0.85 * t), num(0.6 * t), num(-0.3 * t), num(0)};
    rotation->calculationMode = ui::kAnimationCubic;
    rotation->timingFunction = timing(ui::kTimingFunctionEaseInEaseOut);
    rotation->keyTimes = position->keyTimes;

    auto g = group({position, rotation}, 1.5);
    // The model takes the resting place only after the start was read above. Once the animation is
    // gone the layer shows its model, so the box stays at c, and the identity transform clears any
    // tilt or scale left by an earlier dismissal.
    hud_->layer()->setPosition(c);
    hud_->layer()->setTransform(ui::Transform3D{});
    return g;
}

// Aims at the resting place for whatever anchor the layer has now. Calling it also moves the
// layer's model there, so it does more than build a value.
ns::Ref<ui::Animation> ZMProgressHUD::dropAnimationIn() {
    return dropAnimationInTo(windowCenterForHUDAnchor(hud()->layer()->anchorPoint()));
}

void ZMProgressHUD::showWithDropAnimation() {
    // The box swings from its top edge. The anchor comes first because the centre computed next
    // depends on it.
    hud_->layer()->setAnchorPoint({0.5, 0});
    cg::Point c = windowCenterForHUDAnchor(hud_->layer()->anchorPoint());
    quietly([&] {
        // With the anchor on the top edge, a box 100 high spans -100 to 0 and sits just above the
        // screen. This has to precede dropAnimationInTo, which reads it as the start of the path.
        hud_->layer()->setPosition({c.x, -hud_->frame().size.height});
        hud_->layer()->setOpacity(1);
        executeShowAnimation(dropAnimationInTo(c));
    });
}

ns::Ref<ui::Animation> ZMProgressHUD::dropAnimationOut() {
    auto& l = *hud()->layer();
    cg::Point p = l.position();
    // One box height beyond the bottom clears the screen for any anchor within the box: with an
    // overlay 480 high and a box 100 high the target is 580, so the upright box's top edge is at
    // 480 or lower.
    double fall = overlayView()->frame().size.height + hud_->frame().size.height;
    auto turn = ui::BasicAnimation::animationWithKeyPath("transform");
    turn->fromValue = transformValue(l.transform());
    // The final tilt lies between about -0.318 and 0.318 radians, 18 degrees either way; a random
    // 500 gives none.
    turn->toValue = transformValue(zRotation((nextRandom() / 1000.0) * (2 / M_PI) - 1 / M_PI));
    auto move = ui::BasicAnimation::animationWithKeyPath("position");
    move->fromValue = point(p);
    move->toValue = point({p.x, fall});
    auto g = group({turn, move}, 0.75);
    g->timingFunction = timing(ui::kTimingFunctionEaseIn);
    g->removedOnCompletion = true;
    return g;
}

void ZMProgressHUD::dismissWithDropAnimation() {
    auto& l = *hud_->layer();
    cg::Point p = l.position();
    quietly([&] {
        // The animation is built before the model changes, since it takes its from values from the
        // current position and transform. The position set afterwards equals its end point, so the
        // box doesn't jump back when the animation is removed.
        executeDismissAnimation(dropAnimationOut());
        l.setPosition({p.x, overlayView_->frame().size.height + hud_->frame().size.height});
        l.setTransform(zRotation((nextRandom() / 1000.0) * (2 / M_PI) - 1 / M_PI));
    });
}

// Expand and shrink.

ns::Ref<ui::Animation> ZMProgressHUD::shrinkAnimation(bool shrink, bool animateOut) {
    // Scale runs past its target and back on the way in, and winds up the opposite way on the way
    // out: a shrinking dismissal first grows to 1.2, then falls to 0.25. Each list of values must
    // keep as many entries as its key times, four in and three out.
    auto scale = ui::KeyframeAnimation::animationWithKeyPath("transform.scale");
    scale->calculationMode = ui::kAnimationCubic;
    std::vector<double> values;
    if (!animateOut) {
        scale->keyTimes = {0, 0.65, 0.8, 1.0};
        values = shrink ? std::vector<double>{3.0, 0.9, 1.1, 1.0} : std::vector<double>{0.25, 1.1, 0.9, 1.0};
    } else {
        scale->keyTimes = {0, 0.45, 1.0};
        values = shrink ? std::vector<double>{1.0, 1.2, 0.25} : std::vector<double>{1.0, 0.8, 3.0};
    }
    for (double v : values) scale->values.push_back(num(v));
    auto opacity = ui::BasicAnimation::animationWithKeyPath("opacity");
    opacity->fromValue = num(animateOut ? 1 : 0);
    opacity->toValue = num(animateOut ? 0 : 1);
    opacity->timingFunction = timing(ui::kTimingFunctionEaseIn);
    auto g = group({scale, opacity}, animateOut ? 0.35 : 0.25);
    g->timingFunction = timing(ui::kTimingFunctionEaseOut);
    return g;
}

void ZMProgressHUD::showWithExpandOrShrinkAnimation(bool shrink) {
    auto& l = *hud_->layer();
    l.setAnchorPoint({0.5, 0.5});
    l.setPosition(windowCenterForHUDAnchor(l.anchorPoint()));
    hud_->setAlpha(0);
    quietly([&] {
        // A dismissal leaves its end scale or tilt in the model, so it is cleared here; otherwise
        // the box would return to that shape after the animation.
        l.setTransform(ui::Transform3D{});
        l.setOpacity(1);
        executeShowAnimation(shrinkAnimation(shrink, false));
    });
}

void ZMProgressHUD::dismissWithExpandOrShrinkAnimation(bool shrink) {
    auto& l = *hud_->layer();
    quietly([&] {
        // These match the last keyframes, 0.25 or 3, and the final opacity 0, so the box stays
        // hidden afterwards. They can be set before the animation is built because its values are
        // constants, not read from the layer.
        l.setTransform(shrink ? ui::transform3DMakeScale(0.25, 0.25, 1) : ui::transform3DMakeScale(3, 3, 1));
        l.setOpacity(0);
        executeDismissAnimation(shrinkAnimation(shrink, true));
    });
}

// Swing in from a side; the dismissal is the drop's.

ns::Ref<ui::Animation> ZMProgressHUD::swingInAnimationFromLeft(bool fromLeft) {
    cg::Point c = windowCenterForHUDAnchor(hud()->layer()->anchorPoint());
    cg::Size ws = window_ ? window_->frame().size : overlayView()->frame().size;
    auto o = ui::Application::sharedApplication()->statusBarOrientation();
    bool portrait = o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
    // In landscape the sides of the frame are exchanged to give the width and height as the user
    // sees them: 320 by 480 becomes W = 480 and H = 320.
    double W = portrait ? ws.width : ws.height, H = portrait ? ws.height : ws.width;
    double b = hud_->frame().size.width;
    std::vector<double> angles;
    auto path = cg::Path::create();
    if (fromLeft) {
        // The box enters tilted by 45 degrees, is level on arrival, then rocks by 7.5 and 3.75
        // degrees before resting. The right side mirrors the signs.
        angles = {M_PI / 4, 0, -M_PI / 24, M_PI / 48, 0};
        // The start lies a full box width outside the edge. With the anchor at mid-width, a box
        // 100 wide covers x from -150 to -50.
        path->moveToPoint(-b, 0);
        path->addCurveToPoint(10 - b, H / 4, c.x - W / 4, c.y, c.x, c.y);
    } else {
        angles = {-M_PI / 4, 0, M_PI / 24, -M_PI / 48, 0};
        path->moveToPoint(W + b, 0);
        path->addCurveToPoint(W + b - 10, H / 4, c.x + W / 4, c.y, c.x, c.y);
    }
    path->addLineToPoint(c.x - 5, c.y);
    path->addLineToPoint(c.x + 3, c.y);
    path->addLineToPoint(c.x, c.y);
    std::vector<ns::Ref<ui::TimingFunction>> timings{
        timing(ui::kTimingFunctionEaseIn), timing(ui::kTimingFunctionEaseOut), timing(ui::kTimingFunctionEaseIn),
        timing(ui::kTimingFunctionEaseOut), timing(ui::kTimingFunctionEaseInEaseOut)};
    // These five times pair with the five path points and the five angles, so a change to one
    // needs the same change in the others. The entry curve takes three quarters of the 0.75 s,
    // about 0.56 s, and the small swings share the rest.
    const std::vector<double> keyTimes{0, 0.75, 0.8, 0.9, 1.0};
    auto position = ui::KeyframeAnimation::animationWithKeyPath("position");
    position->path = path;
    position->calculationMode = ui::kAnimationCubic;
    position->keyTimes = keyTimes;
    position->timingFunctions = timings;
    auto rotation = ui::KeyframeAnimation::animationWithKeyPath("transform.rotation");
    for (double a : angles) rotation->values.push_back(num(a));
    rotation->calculationMode = ui::kAnimationCubic;
    rotation->keyTimes = keyTimes;
    rotation->timingFunctions = timings;
    return group({position, rotation}, 0.75);
}

void ZMProgressHUD::showWithSwingInAnimationFromLeft(bool fromLeft) {
    auto& l = *hud_->layer();
    l.setAnchorPoint({0.5, 0});
    quietly([&] {
        l.setOpacity(1);
        // The final place can go in first here, unlike in the drop, because the swing's path has
        // its own starting point outside the screen.
        l.setPosition(windowCenterForHUDAnchor(l.anchorPoint()));
        executeShowAnimation(swingInAnimationFromLeft(fromLeft));
    });
}

// Balloon.

void ZMProgressHUD::showWithBalloonAnimation() {
    auto& l = *hud_->layer();
    l.setAnchorPoint({0.5, 1.0});
    cg::Point c = windowCenterForHUDAnchor(l.anchorPoint());
    quietly([&] {
        l.setOpacity(1);
        // The anchor is the bottom edge, so with an overlay 480 high and a box 100 high this is
        // 580, and the box's top edge touches the bottom of the screen. The wobble path then
        // starts from here.
        l.setPosition({c.x, overlayView_->frame().size.height + hud_->frame().size.height});
        executeShowAnimation(dropAnimationInTo(c));
    });
}

ns::Ref<ui::Animation> ZMProgressHUD::balloonAnimationOut() {
    cg::Point p = hud()->layer()->position();
    double h = hud_->frame().size.height;
    auto path = cg::Path::create();
    path->moveToPoint(p.x, p.y);
    // The rise bows up to 50 points to the left. For p = (160, 300) and h = 100 the control points
    // are (160, 200) and (110, 100), and the end is (160, -100).
    path->addCurveToPoint(p.x, p.y + (-h - p.y) / 4, p.x - 50, (p.y - h) / 2, p.x, -h);
    auto a = ui::KeyframeAnimation::animationWithKeyPath("position");
    a->path = path;
    a->calculationMode = ui::kAnimationCubic;
    a->timingFunction = timing(ui::kTimingFunctionEaseIn);
    a->rotationMode = ui::kAnimationRotateAuto;
    a->duration = 0.75;
    a->removedOnCompletion = true;
    return a;
}

void ZMProgressHUD::dismissWithBalloonAnimation() {
    auto& l = *hud_->layer();
    l.setAnchorPoint({0.5, 1.0});
    cg::Point c = windowCenterForHUDAnchor(l.anchorPoint());
    quietly([&] {
        // The path's automatic rotation turns the layer to its heading, which is -90 degrees when
        // moving straight up. This quarter turn cancels that, so the box leaves upright and only
        // leans with the curve.
        l.setTransform(zRotation(M_PI / 2));
        executeDismissAnimation(balloonAnimationOut());
        l.setPosition({c.x, -hud_->frame().size.height});
    });
}

// Fade.

ns::Ref<ui::Animation> ZMProgressHUD::fadeInAnimation() {
    auto& l = *hud()->layer();
    auto a = ui::BasicAnimation::animationWithKeyPath("opacity");
    // A box whose model is fully opaque fades in from 0. Otherwise the fade starts from the
    // opacity on screen, so a show that interrupts a fade-out at 0.3 carries on from 0.3 without a
    // flash.
    a->fromValue = num(l.opacity() == 1 ? 0 : l.presentationLayer().opacity());
    a->toValue = num(1);
    a->duration = 0.25;
    return a;
}

ns::Ref<ui::Animation> ZMProgressHUD::moveInAnimation() {
    auto t = ui::Transition::animation();
    t->type = ui::kTransitionMoveIn;
    t->subtype = ui::kTransitionFromRight;
    t->duration = 0.33;
    return t;
}

ns::Ref<ui::Animation> ZMProgressHUD::confettiAnimationOut() { return nullptr; }

ns::Ref<ui::Animation> ZMProgressHUD::fadeOutAnimation() {
    auto a = ui::BasicAnimation::animationWithKeyPath("opacity");
    // Starting from the displayed opacity lets a dismissal during a fade-in continue from there
    // instead of jumping to 1.
    a->fromValue = num(hud()->layer()->presentationLayer().opacity());
    a->toValue = num(0);
    a->duration = 0.55;
    return a;
}

void ZMProgressHUD::showWithFadeAnimation() {
    auto& l = *hud_->layer();
    l.setAnchorPoint({0.5, 0.5});
    // The fade animates opacity alone, so a tilt or scale left by another style's dismissal would
    // stay visible without this reset.
    l.setTransform(ui::Transform3D{});
    quietly([&] {
        // Built before the model opacity becomes 1, because fadeInAnimation looks at that value to
        // choose its start.
        executeShowAnimation(fadeInAnimation());
        l.setOpacity(1);
        l.setPosition(windowCenterForHUDAnchor(l.anchorPoint()));
    });
}

void ZMProgressHUD::dismissWithFadeAnimation() {
    auto& l = *hud_->layer();
    quietly([&] {
        executeDismissAnimation(fadeOutAnimation());
        l.setOpacity(0);
        l.setPosition(windowCenterForHUDAnchor(l.anchorPoint()));
    });
}

// The confirmation glow.

ns::Ref<ui::Animation> ZMProgressHUD::glowAnimation() {
    auto& l = *hud()->layer();
    auto shadow = ui::BasicAnimation::animationWithKeyPath("shadowColor");
    shadow->fromValue = l.shadowColor();
    shadow->toValue = glowColor();
    auto opacity = ui::BasicAnimation::animationWithKeyPath("shadowOpacity");
    opacity->fromValue = num(l.shadowOpacity());
    opacity->toValue = num(1.0);
    auto background = ui::BasicAnimation::animationWithKeyPath("backgroundColor");
    background->fromValue = l.backgroundColor();
    background->toValue = cg::Color::makeRGB(0, 0, 0, 0.85);
    auto g = group({shadow, opacity, background}, kGlowCycle);
    g->timingFunction = timing(ui::kTimingFunctionEaseInEaseOut);
    g->autoreverses = true;
    // One pulse is 0.35 s up and 0.35 s back, and it repeats until the animation is removed. The
    // layer's own colours and shadow are not changed, so removal brings the normal look back.
    g->repeatCount = INFINITY;
    return g;
}

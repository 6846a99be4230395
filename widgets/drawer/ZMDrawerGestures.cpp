// The drawer's touch behaviour: the pan that drags the centre and settles it, the tap that closes an
// open drawer, the regions and masks that decide which touches the two recognizers may take, and the
// rubber band past a drawer's width.
#include "widgets/drawer/ZMDrawerGestures.h"

#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewAnimation.h"

// Moves the drawer's centre with a pan and closes an open drawer with a tap, asking Host for
// geometry and for the opening and closing itself. shouldReceiveTouch weighs a touch against the
// mask for the current state; a pan then goes through panGestureCallback to panGestureStep, which
// stores the starting frame on Began, places the centre relative to it while the finger moves, and
// settles by speed or position at the end. The recognizers' actions and the completions lock a
// weak reference to the drawer before they use this object, which must therefore live as long as
// the drawer.
void ZMDrawerGestures::install(ui::View& view, const ns::Id& target,
                               const ns::Weak<ui::GestureRecognizerDelegate>& delegate) {
    pan_ = std::make_shared<ui::PanGestureRecognizer>();
    pan_->addTarget(target, "panGestureCallback:", [weak = host_.gestureDrawerWeak(), this](ui::GestureRecognizer& g) {
        if (auto drawer = weak.lock()) panGestureCallback(g);
    });
    pan_->setDelegate(delegate);
    view.addGestureRecognizer(pan_);
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    tap_->addTarget(target, "tapGestureCallback:", [weak = host_.gestureDrawerWeak(), this](ui::GestureRecognizer& g) {
        if (auto drawer = weak.lock()) tapGestureCallback(g);
    });
    tap_->setDelegate(delegate);
    view.addGestureRecognizer(tap_);
}

// Disabling a recognizer cancels its gesture, and enabling it again at once lets it take the next
// touch. The search ends at the first recognizer in Changed, the pan before the tap; one that has
// merely begun does not count. Before install both are null and the result is false.
bool ZMDrawerGestures::cancelDragUnderWay() {
    // The drawer's own recognizers sit on its view.
    for (const auto& g : {pan_, tap_}) {
        if (!g || g->state() != ui::GestureRecognizerState::Changed) continue;
        g->setEnabled(false);
        g->setEnabled(true);
        return true;
    }
    return false;
}

// The returned function holds the recognizer strongly, so it outlives the animation, and the
// drawer weakly. It reads completion_ when it runs, so a block set in the meantime is the one
// called. The finished flag is ignored: the block also runs after an interrupted or refused
// request. A null recognizer means no call.
ZMDrawerGestures::Completion ZMDrawerGestures::completionFor(ui::GestureRecognizer* recognizer) {
    ns::Ref<ui::GestureRecognizer> g = recognizer ? ns::refOf(recognizer) : nullptr;
    return [weak = host_.gestureDrawerWeak(), this, g](bool) {
        auto drawer = weak.lock();
        if (drawer && g && completion_) completion_(host_.gestureDrawer(), *g);
    };
}

// Regions, in childControllerContainerView.

namespace {

// The bar's bounds in container coordinates, clipped to the container so that a part pushed off
// the side does not count. Without a navigation controller or bar the result is the null rect,
// which contains no point.
cg::Rect navigationRect(ZMDrawerGestures::Host& d) {
    auto* nav = dynamic_cast<ui::NavigationController*>(d.centerViewController().get());
    if (!nav) return cg::kRectNull;
    ui::NavigationBar* bar = nav->navigationBar();
    const auto& container = d.childControllerContainerView();
    if (!bar) return cg::kRectNull;
    return cg::rectIntersection(bar->convertRectToView(bar->bounds(), container.get()), container->bounds());
}

}  // namespace

bool ZMDrawerGestures::isPointContainedWithinNavigationRect(cg::Point p) {
    return cg::rectContainsPoint(navigationRect(host_), p);
}

// The visible part of the centre minus the navigation bar, so a point is never both on the bar and
// on the content.
bool ZMDrawerGestures::isPointContainedWithinCenterViewContentRect(cg::Point p) {
    const auto& centre = host_.centerContainerView();
    if (!centre) return false;
    cg::Rect content = cg::rectIntersection(centre->frame(), host_.childControllerContainerView()->bounds());
    return cg::rectContainsPoint(content, p) && !isPointContainedWithinNavigationRect(p);
}

bool ZMDrawerGestures::isPointContainedWithinLeftBezelRect(cg::Point p) {
    cg::Rect b = host_.childControllerContainerView()->bounds();
    cg::Rect strip = cg::makeRect(b.origin.x, b.origin.y, kBezelRange, b.size.height);
    return cg::rectContainsPoint(strip, p) && isPointContainedWithinCenterViewContentRect(p);
}

// In a container 320 wide the strip covers x 300 to 320. The point must also lie on the centre's
// content, so the strip counts just where the centre covers it.
bool ZMDrawerGestures::isPointContainedWithRightBezelRect(cg::Point p) {
    cg::Rect b = host_.childControllerContainerView()->bounds();
    cg::Rect strip = cg::makeRect(cg::rectGetMaxX(b) - kBezelRange, b.origin.y, kBezelRange, b.size.height);
    return cg::rectContainsPoint(strip, p) && isPointContainedWithinCenterViewContentRect(p);
}

// Masks.

unsigned ZMDrawerGestures::closeGestureModesAtPoint(cg::Point p, bool isPan) {
    bool onNavigation = isPointContainedWithinNavigationRect(p);
    bool onContent = isPointContainedWithinCenterViewContentRect(p);
    unsigned bits = 0;
    if (isPan) {
        if (onNavigation) bits |= ZMCloseDrawerGestureModePanningNavigationBar;
        if (onContent) bits |= ZMCloseDrawerGestureModePanningCenterView;
        const int open = host_.openSide();
        // An open left drawer pushes the centre to the right, so its visible rest lies at the
        // right edge, and the other way round. With a 320 container and the centre at x 280, the
        // centre shows from 280 to 320 and a pan at 310 gets this bit besides the centre view bit.
        if ((open == 1 && isPointContainedWithRightBezelRect(p)) ||
            (open == 2 && isPointContainedWithinLeftBezelRect(p)))
            bits |= ZMCloseDrawerGestureModeBezelPanningCenterView;
        // Whatever is neither bar nor content counts as the side drawer.
        if (!onNavigation && !onContent) bits |= ZMCloseDrawerGestureModePanningDrawerView;
    } else {
        if (onNavigation) bits |= ZMCloseDrawerGestureModeTapNavigationBar;
        if (onContent) bits |= ZMCloseDrawerGestureModeTapCenterView;
    }
    return bits;
}

unsigned ZMDrawerGestures::possibleCloseGestureModes(ui::GestureRecognizer& g, ui::Touch& touch) {
    bool isPan = dynamic_cast<ui::PanGestureRecognizer*>(&g) != nullptr;
    bool isTap = dynamic_cast<ui::TapGestureRecognizer*>(&g) != nullptr;
    unsigned bits = 0;
    if (isPan || isTap)
        bits = closeGestureModesAtPoint(touch.locationInView(host_.childControllerContainerView().get()), isPan);
    // The mask is tested first, so the block is not asked unless the custom mode is switched on.
    if ((closeMask_ & ZMCloseDrawerGestureModeCustom) && shouldRecognizeTouch_ &&
        shouldRecognizeTouch_(host_.gestureDrawer(), g, touch))
        bits |= ZMCloseDrawerGestureModeCustom;
    return bits;
}

unsigned ZMDrawerGestures::possibleOpenGestureModes(ui::GestureRecognizer& g, ui::Touch& touch) {
    if ((openMask_ & ZMOpenDrawerGestureModeCustom) && shouldRecognizeTouch_ &&
        shouldRecognizeTouch_(host_.gestureDrawer(), g, touch))
        return ZMOpenDrawerGestureModeCustom;
    return 0;
}

// Both masks start at 0, so no touch is accepted until a mask is set. One shared bit between the
// mask and the possible modes is enough.
bool ZMDrawerGestures::shouldReceiveTouch(ui::GestureRecognizer& g, ui::Touch& touch) {
    if (host_.openSide() != 0) return (closeMask_ & possibleCloseGestureModes(g, touch)) != 0;
    return (openMask_ & possibleOpenGestureModes(g, touch)) != 0;
}

// Tap and pan.

void ZMDrawerGestures::tapGestureCallback(ui::GestureRecognizer& tap) {
    if (host_.openSide() == 0) return;
    host_.closeDrawerAnimated(true, host_.animationVelocity(), 0, completionFor(&tap));
}

void ZMDrawerGestures::panGestureCallback(ui::GestureRecognizer& g) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g);
    if (!pan) return;
    const auto& centre = host_.centerContainerView();
    double tx = centre ? pan->translationInView(centre.get()).x : 0;
    double vx = pan->velocityInView(host_.childControllerContainerView().get()).x;
    panGestureStep(g.state(), tx, vx, &g);
}

void ZMDrawerGestures::panGestureStep(ui::GestureRecognizerState state, double translationX, double velocityX,
                                      ui::GestureRecognizer* recognizer) {
    using S = ui::GestureRecognizerState;
    const auto& centre = host_.centerContainerView();
    if (!centre) return;
    // A pan that begins while an open or close animates is not followed: the finger would fight the
    // animation, its settle would be refused, and the centre would rest wherever the finger let go.
    if (state == S::Began && host_.isAnimatingDrawer()) {
        ns::log("drawer: a pan began during an animation; not followed");
        // With the null rect in place, the Changed steps that follow this pan are turned away by
        // the check below.
        startingPanRect_ = cg::kRectNull;
        return;
    }
    if (state == S::Began) startingPanRect_ = centre->frame();
    if (state == S::Began || state == S::Changed) {
        if (cg::rectIsNull(startingPanRect_)) {
            ns::log("drawer: a pan moved without having begun; ignored");
            return;
        }
        if (!std::isfinite(translationX)) {
            ns::log("drawer: a pan translation that is not a number; ignored");
            return;
        }
        cg::Rect frame = startingPanRect_;
        // The translation counts from the start of the pan, so it is added to the stored starting
        // frame and not to the current one, which would add earlier movement again. From x 0, a
        // translation of 50 proposes x 50, which the rubber band may then limit.
        frame.origin.x = roundedOriginXForDrawerConstriants(startingPanRect_.origin.x + translationX);
        // Whole points from here on, so the percentage and the final position are based on the
        // same origin.
        frame = cg::rectIntegral(frame);
        int side = 0;
        double percent = host_.percentVisibleForOrigin(frame.origin.x, &side);
        // The side is switched before the visual state is updated, so the update applies to a side
        // that has already appeared.
        if (side != host_.openSide()) host_.panMovedOpenSideTo(side);
        host_.updateDrawerVisualStateForDrawerSide(side, percent);
        centre->setCenter(cg::makePoint(cg::rectGetMidX(frame), cg::rectGetMidY(frame)));
        return;
    }
    if (state != S::Ended && state != S::Cancelled) return;
    // Cleared so that a Changed without a new Began is ignored.
    startingPanRect_ = cg::kRectNull;
    // With 0 the settle goes by position. An infinite speed would otherwise pass the threshold and
    // reach the host as the animation's velocity.
    if (!std::isfinite(velocityX)) velocityX = 0;
    finishAnimationForPanGestureWithXVelocity(velocityX, completionFor(recognizer));
}

// A speed beyond 200 points per second decides by direction, wherever the centre is; at 200 or
// below the position decides and the drawer's own velocity is used. A fast pan animates at no less
// than 400: a speed of 250 becomes 400, one of 1000 stays.
void ZMDrawerGestures::finishAnimationForPanGestureWithXVelocity(double v, Completion completion) {
    const auto& centre = host_.centerContainerView();
    double x = centre ? centre->frame().origin.x : 0;
    double animationVelocity = std::max(std::fabs(v), kMinimumPanAnimationVelocity);
    const double ownVelocity = host_.animationVelocity();
    const unsigned easeOut = ui::ViewAnimationOptionCurveEaseOut;
    const int open = host_.openSide();
    if (open == 1) {
        if (v > kPanVelocityXAnimationThreshold)
            return host_.openDrawerSide(1, true, animationVelocity, easeOut, completion);
        if (v < -kPanVelocityXAnimationThreshold)
            return host_.closeDrawerAnimated(true, animationVelocity, easeOut, completion);
        // With a left drawer 280 wide the limit is 140: at x 139 it closes, at 140 it opens fully.
        if (x < host_.maximumLeftDrawerWidth() / 2) return host_.closeDrawerAnimated(true, ownVelocity, 0, completion);
        return host_.openDrawerSide(1, true, ownVelocity, 0, completion);
    }
    if (open == 2) {
        if (v > kPanVelocityXAnimationThreshold)
            return host_.closeDrawerAnimated(true, animationVelocity, easeOut, completion);
        if (v < -kPanVelocityXAnimationThreshold)
            return host_.openDrawerSide(2, true, animationVelocity, easeOut, completion);
        double width = cg::rectGetWidth(host_.childControllerContainerView()->bounds());
        double right = host_.maximumRightDrawerWidth();
        // The same halfway rule, measured at the centre's right edge. With a container of 320 and
        // a right drawer of 260 the limit is 60 + 130 = 190: an edge at 191 closes, one at 190
        // opens.
        if (cg::rectGetMaxX(centre->frame()) > (width - right) + right / 2)
            return host_.closeDrawerAnimated(true, ownVelocity, 0, completion);
        return host_.openDrawerSide(2, true, ownVelocity, 0, completion);
    }
    // With no side open there is nothing to animate, so the completion runs at once.
    if (completion) completion(false);
}

namespace {

// Follows the finger one to one for three quarters of the overshoot range, then approaches the full
// range without reaching it.
double stretchedOriginX(double x, double target, double maximumOvershoot) {
    double delta = std::fabs(x - target);
    // A drawer wider than the centre gives a negative range; clamped to 0, it holds the centre at
    // the target.
    double linear = std::max(0.0, maximumOvershoot) * 0.75;
    if (delta < linear) return x;
    double s = delta - linear;
    // The added term grows ever more slowly and stays below linear. With target 280 and a range of
    // 40, linear is 30: x 300 is returned as it is, while x 410 has s = 100, a term of about 19
    // and an overshoot of 49, giving 329.
    double overshoot = linear + s * linear / std::sqrt(s * s + 15000);
    return target < 0 ? target - std::round(overshoot) : target + std::round(overshoot);
}

}  // namespace

// Between -right and left the proposed origin passes unchanged. Beyond a limit it stretches if
// stretching is on and that side has a controller, and otherwise stops at the drawer's width. The
// stretch range is a tenth of the centre's width left beside the open drawer: 680 wide with a 280
// drawer gives 40.
double ZMDrawerGestures::roundedOriginXForDrawerConstriants(double x) {
    if (!std::isfinite(x)) return 0;
    const auto& centre = host_.centerContainerView();
    double width = centre ? cg::rectGetWidth(centre->bounds()) : 0;
    double right = host_.maximumRightDrawerWidth(), left = host_.maximumLeftDrawerWidth();
    const bool stretch = host_.shouldStretchDrawer();
    if (x < -right) {
        if (stretch && host_.sideDrawerViewControllerForSide(2))
            return stretchedOriginX(x, -right, (width - right) * 0.1);
        return -right;
    }
    if (x > left) {
        if (stretch && host_.sideDrawerViewControllerForSide(1)) return stretchedOriginX(x, left, (width - left) * 0.1);
        return left;
    }
    return x;
}

// The drawer's touch behaviour: the pan that drags the centre and settles it, the tap that closes an
// open drawer, the regions and masks that decide which touches the two recognizers may take, and the
// rubber band past a drawer's width.
#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewAnimation.h"
#include "widgets/drawer/ZMDrawerController.h"

// Both recognizers go on the drawer's own view and not on the centre, so a touch over an open
// drawer reaches them too; gestureRecognizerShouldReceiveTouch then sorts out which touches count.
void ZMDrawerController::setupGestureRecognizers() {
    ns::Weak<ZMDrawerController> weak = ns::refOf(this);
    // This pointer shares ownership with the drawer but points at its delegate base, so the weak
    // delegate expires exactly when the drawer does.
    ns::Weak<ui::GestureRecognizerDelegate> delegate = std::shared_ptr<ui::GestureRecognizerDelegate>(
        ns::refOf(this), static_cast<ui::GestureRecognizerDelegate*>(this));
    pan_ = std::make_shared<ui::PanGestureRecognizer>();
    // The drawer owns the recognizer and the recognizer keeps this block, so a strong capture
    // would form a cycle and neither would be freed.
    pan_->addTarget(self(), "panGestureCallback:", [weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->panGestureCallback(g);
    });
    pan_->setDelegate(delegate);
    view()->addGestureRecognizer(pan_);
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    tap_->addTarget(self(), "tapGestureCallback:", [weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->tapGestureCallback(g);
    });
    tap_->setDelegate(delegate);
    view()->addGestureRecognizer(tap_);
}

// Regions, in childControllerContainerView.

namespace {

// Without a navigation controller in the centre, or without a bar, the result is the null rect. It
// contains no point, so such touches count as content instead.
cg::Rect navigationRect(ZMDrawerController& d) {
    auto* nav = dynamic_cast<ui::NavigationController*>(d.centerViewController().get());
    if (!nav) return cg::kRectNull;
    ui::NavigationBar* bar = nav->navigationBar();
    const auto& container = d.childControllerContainerView();
    if (!bar) return cg::kRectNull;
    // Clipped to the container because an open drawer pushes part of the bar off screen.
    return cg::rectIntersection(bar->convertRectToView(bar->bounds(), container.get()), container->bounds());
}

}  // namespace

bool ZMDrawerController::isPointContainedWithinNavigationRect(cg::Point p) {
    return cg::rectContainsPoint(navigationRect(*this), p);
}

// The bar is cut out of the content, so a point is never on both. With a 320 point container and
// the centre at x 280, content is the strip from 280 to 320, less the bar.
bool ZMDrawerController::isPointContainedWithinCenterViewContentRect(cg::Point p) {
    if (!centerContainerView_) return false;
    cg::Rect content = cg::rectIntersection(centerContainerView_->frame(), childControllerContainerView()->bounds());
    return cg::rectContainsPoint(content, p) && !isPointContainedWithinNavigationRect(p);
}

// The strip is fixed to the container's edge and does not travel with the centre. Once the left
// drawer has pushed the centre past kBezelRange, no point can pass both tests.
bool ZMDrawerController::isPointContainedWithinLeftBezelRect(cg::Point p) {
    cg::Rect b = childControllerContainerView()->bounds();
    cg::Rect strip = cg::makeRect(b.origin.x, b.origin.y, kBezelRange, b.size.height);
    return cg::rectContainsPoint(strip, p) && isPointContainedWithinCenterViewContentRect(p);
}

bool ZMDrawerController::isPointContainedWithRightBezelRect(cg::Point p) {
    cg::Rect b = childControllerContainerView()->bounds();
    cg::Rect strip = cg::makeRect(cg::rectGetMaxX(b) - kBezelRange, b.origin.y, kBezelRange, b.size.height);
    return cg::rectContainsPoint(strip, p) && isPointContainedWithinCenterViewContentRect(p);
}

// Masks.

unsigned ZMDrawerController::closeGestureModesAtPoint(cg::Point p, bool isPan) {
    bool onNavigation = isPointContainedWithinNavigationRect(p);
    bool onContent = isPointContainedWithinCenterViewContentRect(p);
    unsigned bits = 0;
    if (isPan) {
        if (onNavigation) bits |= ZMCloseDrawerGestureModePanningNavigationBar;
        if (onContent) bits |= ZMCloseDrawerGestureModePanningCenterView;
        // An open left drawer leaves the centre showing at the right edge, and an open right
        // drawer at the left, hence the opposite bezel. A bezel point is also content, so this bit
        // always comes together with the centre view bit.
        if ((openSide_ == 1 && isPointContainedWithRightBezelRect(p)) ||
            (openSide_ == 2 && isPointContainedWithinLeftBezelRect(p)))
            bits |= ZMCloseDrawerGestureModeBezelPanningCenterView;
        if (!onNavigation && !onContent) bits |= ZMCloseDrawerGestureModePanningDrawerView;
    } else {
        // A tap outside the bar and the content, such as one on the open drawer, adds no bit, so
        // the drawer's own controls keep their taps unless the custom block claims them.
        if (onNavigation) bits |= ZMCloseDrawerGestureModeTapNavigationBar;
        if (onContent) bits |= ZMCloseDrawerGestureModeTapCenterView;
    }
    return bits;
}

unsigned ZMDrawerController::possibleCloseGestureModesForGestureRecognizer(ui::GestureRecognizer& g, ui::Touch& touch) {
    bool isPan = dynamic_cast<ui::PanGestureRecognizer*>(&g) != nullptr;
    bool isTap = dynamic_cast<ui::TapGestureRecognizer*>(&g) != nullptr;
    unsigned bits = 0;
    if (isPan || isTap)
        bits = closeGestureModesAtPoint(touch.locationInView(childControllerContainerView().get()), isPan);
    // The mask is tested first, so the caller's block runs only while the custom mode is switched
    // on.
    if ((closeDrawerGestureModeMask_ & ZMCloseDrawerGestureModeCustom) && gestureShouldRecognizeTouch_ &&
        gestureShouldRecognizeTouch_(*this, g, touch))
        bits |= ZMCloseDrawerGestureModeCustom;
    return bits;
}

unsigned ZMDrawerController::possibleOpenGestureModesForGestureRecognizer(ui::GestureRecognizer& g, ui::Touch& touch) {
    if ((openDrawerGestureModeMask_ & ZMOpenDrawerGestureModeCustom) && gestureShouldRecognizeTouch_ &&
        gestureShouldRecognizeTouch_(*this, g, touch))
        return ZMOpenDrawerGestureModeCustom;
    return 0;
}

// The open side picks the mask, and one bit common to the mask and the possible modes is enough to
// take the touch.
bool ZMDrawerController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& g, ui::Touch& touch) {
    if (openSide_ != 0)
        return (closeDrawerGestureModeMask_ & possibleCloseGestureModesForGestureRecognizer(g, touch)) != 0;
    return (openDrawerGestureModeMask_ & possibleOpenGestureModesForGestureRecognizer(g, touch)) != 0;
}

// Tap and pan.

void ZMDrawerController::tapGestureCallback(ui::GestureRecognizer& tap) {
    if (openSide_ == 0) return;
    ns::Weak<ZMDrawerController> weak = ns::refOf(this);
    // Holds the recognizer until the closing animation has reported back, while the drawer itself
    // is only held weakly.
    ns::Ref<ui::GestureRecognizer> g = ns::refOf(&tap);
    closeDrawerAnimated(true, [weak, g](bool) {
        auto self = weak.lock();
        if (self && self->gestureCompletion_) self->gestureCompletion_(*self, *g);
    });
}

void ZMDrawerController::panGestureCallback(ui::GestureRecognizer& g) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g);
    if (!pan) return;
    double tx = centerContainerView_ ? pan->translationInView(centerContainerView_.get()).x : 0;
    double vx = pan->velocityInView(childControllerContainerView().get()).x;
    panGestureStep(g.state(), tx, vx, &g);
}

// Began stores the centre's frame, each move is worked out from that frame plus the translation,
// and the end clears it and settles the centre. Adding the translation to the current frame
// instead would count earlier movement twice.
void ZMDrawerController::panGestureStep(ui::GestureRecognizerState state, double translationX, double velocityX,
                                        ui::GestureRecognizer* recognizer) {
    using S = ui::GestureRecognizerState;
    if (!centerContainerView_) return;
    if (state == S::Began) startingPanRect_ = centerContainerView_->frame();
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
        frame.origin.x = roundedOriginXForDrawerConstriants(startingPanRect_.origin.x + translationX);
        // Rounded before the percentage is taken, so the visual state and the position agree on
        // the same whole point.
        frame = cg::rectIntegral(frame);
        int side = 0;
        double percent = percentForOrigin(frame.origin.x, &side);
        // One move can cross from one side straight to another. The old side gets its will and did
        // disappear back to back, since a drag has no animation end to wait for, and the new side
        // is prepared before openSide_ changes.
        if (side != openSide_) {
            if (auto previous = refFor(openSide_)) {
                previous->beginAppearanceTransition(false, false);
                previous->endAppearanceTransition();
            }
            prepareToPresentDrawer(side, false);
            if (auto now = refFor(side)) now->endAppearanceTransition();
            setOpenSide(side);
        }
        updateDrawerVisualStateForDrawerSide(side, percent);
        centerContainerView_->setCenter(cg::makePoint(cg::rectGetMidX(frame), cg::rectGetMidY(frame)));
        return;
    }
    // A cancelled pan settles like a finished one, so an interrupted drag does not leave the
    // centre halfway.
    if (state != S::Ended && state != S::Cancelled) return;
    // Cleared before settling, so a late Changed without a new Began is ignored above.
    startingPanRect_ = cg::kRectNull;
    if (!std::isfinite(velocityX)) velocityX = 0;
    ns::Weak<ZMDrawerController> weak = ns::refOf(this);
    ns::Ref<ui::GestureRecognizer> g = recognizer ? ns::refOf(recognizer) : nullptr;
    finishAnimationForPanGestureWithXVelocity(velocityX, [weak, g](bool) {
        auto self = weak.lock();
        if (self && g && self->gestureCompletion_) self->gestureCompletion_(*self, *g);
    });
}

// A fling beyond the threshold decides by direction alone: rightward opens the left drawer or
// closes the right one. A slower release goes by position. With a left width of 280, x 139 closes
// and x 140 opens.
void ZMDrawerController::finishAnimationForPanGestureWithXVelocity(double v, Completion completion) {
    double x = centerContainerView_ ? centerContainerView_->frame().origin.x : 0;
    double animationVelocity = std::max(std::fabs(v), kMinimumPanAnimationVelocity);
    const unsigned easeOut = ui::ViewAnimationOptionCurveEaseOut;
    if (openSide_ == 1) {
        if (v > kPanVelocityXAnimationThreshold) return openDrawerSide(1, true, animationVelocity, easeOut, completion);
        if (v < -kPanVelocityXAnimationThreshold)
            return closeDrawerAnimated(true, animationVelocity, easeOut, completion);
        if (x < maximumLeftDrawerWidth() / 2) return closeDrawerAnimated(true, completion);
        return openDrawerSide(1, true, completion);
    }
    if (openSide_ == 2) {
        if (v > kPanVelocityXAnimationThreshold)
            return closeDrawerAnimated(true, animationVelocity, easeOut, completion);
        if (v < -kPanVelocityXAnimationThreshold)
            return openDrawerSide(2, true, animationVelocity, easeOut, completion);
        double width = cg::rectGetWidth(childControllerContainerView()->bounds());
        double right = maximumRightDrawerWidth();
        // The right drawer is judged by the centre's right edge. In a 320 point container with a
        // width of 280 the limit is 40 + 140 = 180: an edge at 181 closes, one at 180 opens.
        if (cg::rectGetMaxX(centerContainerView_->frame()) > (width - right) + right / 2)
            return closeDrawerAnimated(true, completion);
        return openDrawerSide(2, true, completion);
    }
    // With no side open there is nothing to animate, but the caller still gets its answer.
    if (completion) completion(false);
}

namespace {

// Follows the finger one to one for three quarters of the overshoot range, then approaches the full
// range without reaching it.
double stretchedOriginX(double x, double target, double maximumOvershoot) {
    double delta = std::fabs(x - target);
    // A drawer wider than the centre would make the range negative; clamped to zero, the result is
    // simply the target.
    double linear = std::max(0.0, maximumOvershoot) * 0.75;
    if (delta < linear) return x;
    double s = delta - linear;
    // The second term stays below `linear` however far the finger goes. For a target of 280 and a
    // maximum overshoot of 4, `linear` is 3: x 282 is returned as it is, while x 400 gives s 117,
    // an overshoot of about 5.07 and an origin of 285.
    double overshoot = linear + s * linear / std::sqrt(s * s + 15000);
    return target < 0 ? target - std::round(overshoot) : target + std::round(overshoot);
}

}  // namespace

// Origins from minus the right width to the left width pass unchanged. A side without a controller
// has width 0, so a drag toward it stops at 0, and a non-finite origin also falls back to 0, the
// closed position.
double ZMDrawerController::roundedOriginXForDrawerConstriants(double x) {
    if (!std::isfinite(x)) return 0;
    double width = centerContainerView_ ? cg::rectGetWidth(centerContainerView_->bounds()) : 0;
    double right = maximumRightDrawerWidth(), left = maximumLeftDrawerWidth();
    if (x < -right) {
        if (shouldStretchDrawer_ && rightDrawerViewController_)
            return stretchedOriginX(x, -right, (width - right) * 0.1);
        return -right;
    }
    if (x > left) {
        if (shouldStretchDrawer_ && leftDrawerViewController_) return stretchedOriginX(x, left, (width - left) * 0.1);
        return left;
    }
    return x;
}

/*
 * Keeps a centre view and two side views in one container and reveals a drawer by sliding the
 * centre off it. The centre container's x position is the main measure: its sign tells the side,
 * and its size over the drawer's width gives the percent handed to the looks. Open and close
 * requests work out a target and a duration and pass them to moveCenter, whose end step finishes
 * the appearance calls, records the open side, resets the look and clears animatingDrawer_. While
 * that flag is set, further open and close requests are refused. Appearance transitions are often
 * begun in a method and ended in its completion step, so the two must be changed together.
 */
#include "widgets/drawer/ZMDrawerController.h"

#include <cmath>

#include "platform/ns/Log.h"
#include "platform/ns/Number.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/StateRestoration.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"
#include "widgets/drawer/ViewControllerZMDrawerController.h"

namespace {

// Encoding and decoding share these keys; a changed key makes state saved under the former one
// unreadable.
const char* const kLeftDrawerKey = "ZMDrawerLeftDrawer";
const char* const kRightDrawerKey = "ZMDrawerRightDrawer";
const char* const kCenterKey = "ZMDrawerCenter";
const char* const kOpenSideKey = "ZMDrawerOpenSide";

constexpr unsigned kFlexibleWidthAndHeight = ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;
// The flexible margin is on the side facing the centre, so a drawer keeps its width and stays
// against its own edge when the container is resized.
constexpr unsigned kLeftDrawerMask = ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleHeight;
constexpr unsigned kRightDrawerMask = ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleHeight;

// Three decaying bumps of the bounce preview, in 128ths of its distance.
constexpr int kBounceTable[32] = {0,  32, 60, 83, 100, 114, 124, 128, 128, 124, 114, 100, 83, 60, 32, 0,
                                  24, 42, 54, 62, 64,  62,  54,  42,  24,  0,   18,  28,  32, 28, 18, 0};

// Completions are optional, so calls to them go through this check for an empty function.
void call(const ZMDrawerController::Completion& completion, bool finished) {
    if (completion) completion(finished);
}

}  // namespace

// Creation.

ns::Ref<ZMDrawerController> ZMDrawerController::initWithCenterViewController(const ns::Ref<ui::ViewController>& center,
                                                                             const ns::Ref<ui::ViewController>& left,
                                                                             const ns::Ref<ui::ViewController>& right) {
    auto drawer = ui::makeViewController<ZMDrawerController>();
    drawer->setCenterViewController(center);
    drawer->setLeftDrawerViewController(left);
    drawer->setRightDrawerViewController(right);
    return drawer;
}

void ZMDrawerController::initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) {
    ViewController::initWithNibName(nibName, bundle);
    commonSetup();
}

void ZMDrawerController::commonSetup() {
    // With these defaults a full slide takes 280 / 840, about 0.33 seconds, unless the minimum
    // duration is longer.
    maximumLeftDrawerWidth_ = 280;
    maximumRightDrawerWidth_ = 280;
    animationVelocity_ = 840;
    setShowsShadow(true);
    shouldStretchDrawer_ = true;
    gestures_.setOpenDrawerGestureModeMask(0);
    gestures_.setCloseDrawerGestureModeMask(0);
    setCenterHiddenInteractionMode(2);
}

// Views.

const ns::Ref<ui::View>& ZMDrawerController::childControllerContainerView() {
    // Made on first request, which also loads the controller's view if that has not happened yet.
    // The centre and drawer setters rely on this and can therefore run before anyone has asked for
    // the view.
    if (childControllerContainerView_) return childControllerContainerView_;
    const auto& root = view();
    // Loading the view runs viewDidLoad, which already asks for this view.
    if (childControllerContainerView_) return childControllerContainerView_;
    childControllerContainerView_ = ui::makeView<ui::View>(root->bounds());
    childControllerContainerView_->setAutoresizingMask(kFlexibleWidthAndHeight);
    childControllerContainerView_->setBackgroundColor(ui::Color::clearColor());
    root->addSubview(childControllerContainerView_);
    return childControllerContainerView_;
}

void ZMDrawerController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Replaces the clear colour the accessor gives the container, so black shows wherever neither
    // centre nor drawer covers it.
    childControllerContainerView()->setBackgroundColor(ui::Color::blackColor());
    // The pointer shares ownership with this controller but points at its delegate base. It is
    // handed on as a weak reference, so the gestures held in a member do not keep their owner
    // alive.
    ns::Weak<ui::GestureRecognizerDelegate> delegate = std::shared_ptr<ui::GestureRecognizerDelegate>(
        ns::refOf(this), static_cast<ui::GestureRecognizerDelegate*>(this));
    gestures_.install(*view(), self(), delegate);
}

// The strip of the left drawer in view is as wide as the centre's shift to the right; a centre at
// home or shifted left gives 0.
double ZMDrawerController::visibleLeftDrawerWidth() const {
    if (!centerContainerView_) return 0;
    double x = centerContainerView_->frame().origin.x;
    return x > 0 ? x : 0;
}

double ZMDrawerController::visibleRightDrawerWidth() const {
    if (!centerContainerView_ || !childControllerContainerView_) return 0;
    cg::Rect f = centerContainerView_->frame();
    if (f.origin.x >= 0) return 0;
    // In a container 320 wide, a centre of the same width at x -280 ends at 40, which leaves 320 -
    // 40 = 280 of the right drawer in view.
    return cg::rectGetWidth(childControllerContainerView_->bounds()) - cg::rectGetMaxX(f);
}

// Settings.

void ZMDrawerController::setAnimationVelocity(double v) {
    // Durations are distances divided by this value, so zero, negative and non-finite speeds are
    // turned away and the former one stays.
    if (!std::isfinite(v) || v <= 0) {
        ns::log("drawer: animation velocity " + std::to_string(v) + " refused; it stays " +
                std::to_string(animationVelocity_));
        return;
    }
    animationVelocity_ = v;
}

void ZMDrawerController::setCenterHiddenInteractionMode(int mode) {
    if (mode == centerHiddenInteractionMode_) return;
    centerHiddenInteractionMode_ = mode;
    // Before the first centre is set there is no view to tell; the stored mode is handed over when
    // setCenterViewController makes it.
    if (centerContainerView_) centerContainerView_->setCenterInteractionMode(mode);
}

// Records the side and passes it to the centre container, whose hit testing depends on it. Closing
// also hides both drawers' views. Setting the side it already has does none of this, so a view
// shown without a change of side is not hidden by a repeated 0.
void ZMDrawerController::setOpenSide(int side) {
    if (side == openSide_) return;
    openSide_ = side;
    if (centerContainerView_) centerContainerView_->setOpenSide(side);
    if (side == 0) {
        for (const auto& vc : {leftDrawerViewController_, rightDrawerViewController_})
            if (vc && vc->isViewLoaded()) vc->view()->setHidden(true);
    }
    setNeedsStatusBarAppearanceUpdateIfSupported();
}

// Side lookup.

ui::ViewController* ZMDrawerController::childViewControllerForSide(int side) const {
    switch (side) {
        case 0:
            return centerViewController_.get();
        case 1:
            return leftDrawerViewController_.get();
        case 2:
            return rightDrawerViewController_.get();
        default:
            return nullptr;
    }
}

// Filters out side 0, so the centre is not handed out as a drawer.
ui::ViewController* ZMDrawerController::sideDrawerViewControllerForSide(int side) const {
    return side == 0 ? nullptr : childViewControllerForSide(side);
}

// Returns an owning reference, so a drawer held across callbacks or an animation survives being
// taken out of its slot. Side 0 and unknown sides give null, which callers use to skip the
// drawer's part.
ns::Ref<ui::ViewController> ZMDrawerController::refFor(int side) const {
    return side == 1 ? leftDrawerViewController_ : side == 2 ? rightDrawerViewController_ : nullptr;
}

// Translates the centre's x into a side and an open fraction. With both widths at 280, x 140 gives
// side 1 and 0.5, and x -350 gives side 2 and 1.25; a fraction above 1 is an overshoot. At 0 the
// side is 0 as well.
double ZMDrawerController::percentForOrigin(double originX, int* side) const {
    *side = 0;
    if (originX > 0) {
        *side = 1;
        double w = maximumLeftDrawerWidth();
        // A width of zero yields 0 instead of a division by zero.
        return w > 0 ? originX / w : 0;
    }
    if (originX < 0) {
        *side = 2;
        double w = maximumRightDrawerWidth();
        return w > 0 ? -originX / w : 0;
    }
    return 0;
}

// At 840 points a second, 420 points take 0.5 seconds. The minimum also applies to a distance of
// 0, so the result does not drop to nothing.
double ZMDrawerController::animationDurationForAnimationDistance(double distance) const {
    return std::max(std::fabs(distance) / animationVelocity_, kMinimumAnimationDuration);
}

// Looks.

void ZMDrawerController::prepareToPresentDrawer(int side, bool animated) {
    // Readies a side's view beneath the centre: the other drawer is hidden and sent to the back,
    // this one is shown, cleaned of its last look, given its frame and put at the look for 0. It
    // begins the drawer's appearance but does not end it; whoever calls this owes the end.
    if (side != 1 && side != 2) return;
    auto container = childControllerContainerView();
    if (auto other = refFor(side == 1 ? 2 : 1)) {
        auto otherView = other->view();
        container->sendSubviewToBack(otherView.get());
        otherView->setHidden(true);
    }
    auto drawer = refFor(side);
    if (!drawer) return;
    drawer->view()->setHidden(false);
    // The reset comes before the frame, because a view's frame is not meaningful while its
    // transform is other than the identity.
    resetDrawerVisualStateForDrawerSide(side);
    drawer->view()->setFrame(zm_visibleDrawerFrame(*drawer));
    updateDrawerVisualStateForDrawerSide(side, 0);
    drawer->beginAppearanceTransition(true, animated);
}

// Applies a look for an open fraction. A look that was set takes precedence over the built-in
// stretch, and with neither the drawer's view is left alone. A non-finite fraction is stopped
// here, before it can reach a layer's transform.
void ZMDrawerController::updateDrawerVisualStateForDrawerSide(int side, double percentVisible) {
    if (!std::isfinite(percentVisible)) {
        ns::log("drawer: a look for a percent that is not a number was not applied");
        return;
    }
    if (drawerVisualState_) {
        drawerVisualState_(*this, side, percentVisible);
    } else if (shouldStretchDrawer_) {
        applyOvershootScaleTransformForDrawerSide(side, percentVisible);
    }
}

void ZMDrawerController::applyOvershootScaleTransformForDrawerSide(int side, double percentVisible) {
    // Below 1 the drawer is not pulled past its width, so there is nothing to stretch.
    if (percentVisible < 1) return;
    auto drawer = refFor(side);
    if (!drawer) return;
    double width = side == 1 ? maximumLeftDrawerWidth() : maximumRightDrawerWidth();
    // Scaling about the middle grows the view equally to both sides, and the shift puts the outer
    // edge back. Width 280 at 1.1 becomes 308, 14 more on either side; moving it 14 right keeps
    // the left drawer's left edge at 0. The right drawer moves the other way.
    double dx = (percentVisible - 1) * width / 2 * (side == 1 ? 1 : -1);
    drawer->view()->layer()->setTransform(ui::transform3DConcat(ui::transform3DMakeScale(percentVisible, 1, 1),
                                                                ui::transform3DMakeTranslation(dx, 0, 0)));
}

// Takes back what a look may have changed: anchor point, transform and alpha. The overshoot
// stretch counts on the anchor being in the middle.
void ZMDrawerController::resetDrawerVisualStateForDrawerSide(int side) {
    auto drawer = refFor(side);
    if (!drawer) return;
    const auto& v = drawer->view();
    v->layer()->setAnchorPoint(cg::makePoint(0.5, 0.5));
    v->layer()->setTransform(ui::kTransform3DIdentity);
    v->setAlpha(1);
}

// Changes the open side during a drag, without a slide of its own. The drawer being left gets its
// whole disappearance, the new one its whole appearance. Side 0 has no drawer to prepare, so then
// just the leaving part runs and setOpenSide hides the views.
void ZMDrawerController::panMovedOpenSideTo(int side) {
    if (auto previous = refFor(openSide_)) {
        previous->beginAppearanceTransition(false, false);
        previous->endAppearanceTransition();
    }
    prepareToPresentDrawer(side, false);
    if (auto now = refFor(side)) now->endAppearanceTransition();
    // Comes last, because the first step needs the former side to find the drawer being left.
    setOpenSide(side);
}

void ZMDrawerController::setNeedsStatusBarAppearanceUpdateIfSupported() { setNeedsStatusBarAppearanceUpdate(); }

// Opening and closing.

void ZMDrawerController::openDrawerSide(int side, bool animated, Completion completion) {
    openDrawerSide(side, animated, animationVelocity_, 0, std::move(completion));
}

void ZMDrawerController::closeDrawerAnimated(bool animated, Completion completion) {
    closeDrawerAnimated(animated, animationVelocity_, 0, std::move(completion));
}

namespace {

// A usable speed: the one given, or the drawer's own when it is zero or not a number.
double usableVelocity(double velocity, double fallback) {
    // A speed may carry a direction; just its size matters for a duration, so -500 counts as 500.
    double v = std::fabs(velocity);
    if (std::isfinite(v) && v > 0) return v;
    ns::log("drawer: animation velocity " + std::to_string(velocity) + " replaced by " + std::to_string(fallback));
    return fallback;
}

}  // namespace

// Slides the centre off the given side. It answers false at once, without moving anything, while
// another slide runs or when the side has no drawer. Otherwise it prepares the drawer if none of
// it shows yet and leaves the motion and the final bookkeeping to moveCenter.
void ZMDrawerController::openDrawerSide(int side, bool animated, double velocity, unsigned options,
                                        Completion completion) {
    if (animatingDrawer_) return call(completion, false);
    auto drawer = refFor(side);
    if (!drawer) {
        ns::log("drawer: no drawer controller on side " + std::to_string(side) + " to open");
        return call(completion, false);
    }
    // An unanimated open does not raise the flag. It is set before the drawer is prepared, so an
    // open or close requested from an appearance callback during an animated open is refused.
    animatingDrawer_ = animated;
    auto container = childControllerContainerView();
    cg::Rect covered = cg::rectIntersection(container->bounds(), drawer->view()->frame());
    cg::Rect centerFrame = centerContainerView_ ? centerContainerView_->frame() : container->bounds();
    // Prepares the drawer when its visible part is empty or lies wholly under the centre. With the
    // centre at x 100 the strip from 0 to 100 already shows, as after a drag, and preparing again
    // would repeat the appearance call and reset the look.
    if (cg::rectIsEmpty(covered) || cg::rectContainsRect(centerFrame, covered)) prepareToPresentDrawer(side, animated);

    cg::Rect newFrame = centerFrame;
    newFrame.origin.x = side == 1 ? maximumLeftDrawerWidth() : -maximumRightDrawerWidth();
    // The duration follows the way still to go: from x 100 to 280 there are 180 points, about 0.21
    // seconds at 840.
    double distance = std::fabs(centerFrame.origin.x - newFrame.origin.x);
    double duration =
        animated ? std::max(distance / usableVelocity(velocity, animationVelocity_), kMinimumAnimationDuration) : 0;
    moveCenter(
        newFrame, side, 1.0, side, duration, options,
        [drawer, side](ZMDrawerController& self) {
            // This runs before setOpenSide, so openSide_ is still the side from before the slide.
            // If a drag had already made this side the open one, panMovedOpenSideTo has ended the
            // appearance, and a second end would be unpaired.
            if (side != self.openSide_) drawer->endAppearanceTransition();
            // A width changed while the centre slid out: it comes to rest at the width the drawer has now,
            // not at the one the slide started for, so no gap opens between drawer and centre.
            double restX = side == 1 ? self.maximumLeftDrawerWidth() : -self.maximumRightDrawerWidth();
            if (!self.centerContainerView_) return;
            cg::Rect rest = self.centerContainerView_->frame();
            if (rest.origin.x == restX) return;
            rest.origin.x = restX;
            self.centerContainerView_->setFrame(rest);
        },
        std::move(completion));
}

// Slides the centre home from wherever it stands. The side comes from the centre's position, not
// from openSide_. With the centre already at 0 no drawer is told anything, but moveCenter still
// runs, so the side is recorded as closed and the completion is called.
void ZMDrawerController::closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion) {
    if (animatingDrawer_) return call(completion, false);
    animatingDrawer_ = animated;
    auto container = childControllerContainerView();
    cg::Rect target = container->bounds();
    double x = centerContainerView_ ? centerContainerView_->frame().origin.x : 0;
    double duration =
        animated ? std::max(std::fabs(x) / usableVelocity(velocity, animationVelocity_), kMinimumAnimationDuration) : 0;
    int side = 0;
    double percent = std::max(0.0, percentForOrigin(x, &side));
    // Brings the look in line with the current position first, so the animation to 0 starts from
    // what is on screen.
    updateDrawerVisualStateForDrawerSide(side, percent);
    auto drawer = refFor(side);
    if (drawer) drawer->beginAppearanceTransition(false, animated);
    moveCenter(
        target, side, 0, 0, duration, options,
        [drawer](ZMDrawerController&) {
            if (drawer) drawer->endAppearanceTransition();
        },
        std::move(completion));
}

// The slide shared by opening and closing. The look is changed in the same animation block as the
// centre's frame, so both move together. The caller's appearance step is passed in, since it has
// to run at a set point of the ending.
void ZMDrawerController::moveCenter(const cg::Rect& frame, int side, double percent, int openSideAtEnd, double duration,
                                    unsigned options, std::function<void(ZMDrawerController&)> appearanceAtEnd,
                                    Completion completion) {
    ns::Weak<ZMDrawerController> weak = ns::refOf(this);
    ui::ViewAnimation::animate(
        duration, 0, options,
        [&] {
            setNeedsStatusBarAppearanceUpdateIfSupported();
            if (centerContainerView_) centerContainerView_->setFrame(frame);
            updateDrawerVisualStateForDrawerSide(side, percent);
        },
        [weak, side, openSideAtEnd, appearanceAtEnd, completion](bool finished) {
            auto self = weak.lock();
            // Once the controller is gone there is no state left to settle, and the caller's
            // completion is not called either.
            if (!self) return;
            // The order matters: the appearance step compares against the former open side, so it
            // precedes setOpenSide. The flag is cleared before the completion, which lets the
            // completion start another open or close.
            appearanceAtEnd(*self);
            self->setOpenSide(openSideAtEnd);
            self->resetDrawerVisualStateForDrawerSide(side);
            self->animatingDrawer_ = false;
            call(completion, finished);
        });
}

void ZMDrawerController::toggleDrawerSide(int side, bool animated, Completion completion) {
    // With a drawer open, asking for the other side neither closes nor switches; it ends at the
    // last line with false.
    if (openSide_ == 0) return openDrawerSide(side, animated, std::move(completion));
    if (side == openSide_) return closeDrawerAnimated(animated, std::move(completion));
    call(completion, false);
}

// Hints at a drawer by bouncing the centre without opening it. It needs a drawer on that side,
// both sides closed and a centre container, and otherwise answers false. openSide_ is not touched,
// so the drawer is told to appear and then to disappear within the one preview.
void ZMDrawerController::bouncePreviewForDrawerSide(int side, double distance, Completion completion) {
    auto drawer = refFor(side);
    if (!drawer || openSide_ != 0 || !centerContainerView_) return call(completion, false);
    if (!std::isfinite(distance)) {
        ns::log("drawer: bounce preview over a distance that is not a number refused");
        return call(completion, false);
    }
    prepareToPresentDrawer(side, true);
    // Shows the drawer in its fully open look, since the bounce moves the centre alone and does
    // not run the look along with it.
    updateDrawerVisualStateForDrawerSide(side, 1.0);

    ui::Transaction::begin();
    // Set before the animation is added, so that it covers the animation. It ends the appearance
    // begun by prepareToPresentDrawer and then delivers a complete disappearance.
    ui::Transaction::setCompletionBlock([drawer, completion] {
        drawer->endAppearanceTransition();
        drawer->beginAppearanceTransition(false, false);
        drawer->endAppearanceTransition();
        call(completion, true);
    });
    auto bounce = ui::KeyframeAnimation::animationWithKeyPath("position.x");
    double mid = cg::rectGetMidX(centerContainerView_->bounds());
    double direction = side == 1 ? 1 : -1;
    // The values are absolute positions, not offsets. With the middle at 160 and a distance of 40,
    // a step of 64 gives 160 + 40 x 64 / 128 = 180 for the left drawer and 140 for the right.
    for (int step : kBounceTable)
        bounce->values.push_back(ns::Number::numberWithDouble(mid + direction * distance * step / 128));
    bounce->repeatCount = 1;
    bounce->duration = kBounceDuration;
    bounce->fillMode = ui::kFillModeForwards;
    // The animation does not change the layer's own position, so once it is removed the centre
    // stands where it was.
    bounce->removedOnCompletion = true;
    bounce->autoreverses = false;
    centerContainerView_->layer()->addAnimation(bounce, "bouncing");
    ui::Transaction::commit();
}

// Controllers.

namespace {

std::string nameOf(const ns::Ref<ui::ViewController>& vc) { return vc ? vc->className() : "nil"; }

}  // namespace

// A controller has one place in the drawer, as its view can have one superview. Null passes,
// because it is the way to empty the centre. The forms with a completion ask this first, so a
// refused controller gets no appearance calls from them.
bool ZMDrawerController::refusesAsCenter(const ns::Ref<ui::ViewController>& vc) const {
    if (vc && (vc == leftDrawerViewController_ || vc == rightDrawerViewController_)) {
        ns::log("drawer: " + nameOf(vc) + " is a drawer and cannot be the centre too; refused");
        return true;
    }
    if (vc && vc.get() == this) {
        ns::log("drawer: the drawer cannot be its own centre; refused");
        return true;
    }
    return false;
}

// Replaces the centre's child controller and view. Without animation both controllers get their
// appearance calls here. With it they get none, and the new one no didMoveToParentViewController,
// so the caller has to deliver them. Null removes the old centre and leaves the container in
// place, empty.
void ZMDrawerController::setCenterViewController(const ns::Ref<ui::ViewController>& vc, bool animated) {
    if (refusesAsCenter(vc)) return;
    if (vc && vc == centerViewController_) {
        ns::log("drawer: " + nameOf(vc) + " is the centre already; nothing swapped");
        return;
    }
    auto container = childControllerContainerView();
    // The container is made once and outlives the centres put into it, so a swap keeps its
    // position. Settings stored before it existed are handed over here.
    if (!centerContainerView_) {
        centerContainerView_ = ui::makeView<ZMDrawerCenterContainerView>(container->bounds());
        centerContainerView_->setAutoresizingMask(kFlexibleWidthAndHeight);
        centerContainerView_->setBackgroundColor(ui::Color::clearColor());
        centerContainerView_->setOpenSide(openSide_);
        centerContainerView_->setCenterInteractionMode(centerHiddenInteractionMode_);
        container->addSubview(centerContainerView_);
    }
    // The local reference keeps the old controller alive until its last callback. The
    // disappearance begins while its view is still in place and ends after the view is out.
    if (auto old = centerViewController_) {
        if (!animated) old->beginAppearanceTransition(false, false);
        old->removeFromParentViewController();
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (!animated) old->endAppearanceTransition();
    }
    centerViewController_ = vc;
    if (!vc) return;
    addChildViewController(vc);
    auto v = vc->view();
    v->setFrame(container->bounds());
    centerContainerView_->addSubview(v);
    // Drawers share this container, so the centre is brought above them again.
    container->bringSubviewToFront(centerContainerView_.get());
    v->setAutoresizingMask(kFlexibleWidthAndHeight);
    updateShadowForCenterView();
    if (!animated) {
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition();
        vc->didMoveToParentViewController(this);
    }
}

void ZMDrawerController::swapCenterTellingTheOldOne(const ns::Ref<ui::ViewController>& vc, bool animated) {
    // An animated swap leaves the appearance callbacks to its caller; these callers deliver the new
    // centre's, and the old one's here: without them it would stay "appeared" off screen and never
    // hear will-appear again when it comes back.
    auto old = centerViewController_;
    // An unanimated swap tells the old centre by itself, and passing the current centre swaps
    // nothing; telling it here in either case would add a disappearance too many.
    bool tellOld = animated && old && old != vc;
    if (tellOld) old->beginAppearanceTransition(false, false);
    setCenterViewController(vc, animated);
    if (tellOld) old->endAppearanceTransition();
}

// Swaps first and closes afterwards, so the new centre is the one seen sliding home. With no
// drawer open the new centre appears at once and the completion hears false, because nothing was
// closed.
void ZMDrawerController::setCenterViewControllerWithCloseAnimation(const ns::Ref<ui::ViewController>& vc,
                                                                   bool closeAnimated, Completion completion) {
    if (refusesAsCenter(vc)) return call(completion, false);
    swapCenterTellingTheOldOne(vc, closeAnimated);
    if (openSide_ != 0) {
        updateDrawerVisualStateForDrawerSide(openSide_, 1.0);
        if (vc) vc->beginAppearanceTransition(true, closeAnimated);
        ns::Weak<ZMDrawerController> weak = ns::refOf(this);
        // The new centre's appearance ends when the close does. A close that is refused calls this
        // at once with false, so the transition is still ended.
        closeDrawerAnimated(closeAnimated, [weak, vc, completion](bool finished) {
            auto self = weak.lock();
            if (vc) {
                vc->endAppearanceTransition();
                vc->didMoveToParentViewController(self.get());
            }
            call(completion, finished);
        });
        return;
    }
    if (vc) {
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition();
        vc->didMoveToParentViewController(this);
    }
    call(completion, false);
}

// Picks one of three ways: the two-part slide if a drawer is open and animation is wanted, a plain
// swap and close if a drawer is open without animation, and a plain swap if none is open.
void ZMDrawerController::setCenterViewControllerWithFullCloseAnimation(const ns::Ref<ui::ViewController>& vc,
                                                                       bool fullCloseAnimated, Completion completion) {
    if (refusesAsCenter(vc)) return call(completion, false);
    if (openSide_ != 0 && fullCloseAnimated && centerContainerView_) return swapCenterFullClose(vc, completion);
    swapCenterTellingTheOldOne(vc, fullCloseAnimated);
    if (openSide_ != 0) return closeDrawerAnimated(fullCloseAnimated, std::move(completion));
    // Nothing to close: the new centre appears at once and the caller hears NO, as from the close form.
    if (vc && fullCloseAnimated) {
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition();
        vc->didMoveToParentViewController(this);
    }
    call(completion, false);
}

// Moves the centre wholly out of view, swaps it there, then slides the new one home over the
// drawer. It needs an open side and an existing centre container, which its caller checks.
void ZMDrawerController::swapCenterFullClose(const ns::Ref<ui::ViewController>& vc, Completion completion) {
    int side = openSide_;
    auto drawer = refFor(side);
    auto container = childControllerContainerView();
    double width = cg::rectGetWidth(container->bounds());
    // The centre leaves in the direction it is already shifted. In a container 320 wide, a centre
    // at 280 goes on to 320, just 40 points; for the right drawer it goes from -280 to -320.
    double targetX = side == 2 ? -width : width;
    cg::Rect offFrame = centerContainerView_->frame();
    double firstDuration = animationDurationForAnimationDistance(offFrame.origin.x - targetX);
    offFrame.origin.x = targetX;
    auto old = centerViewController_;
    // Its end follows in the first slide's completion, after the swap.
    if (old) old->beginAppearanceTransition(false, true);
    // The two slides are an animation like an open or a close: a request cutting in is refused, or
    // the slides' end would close a drawer it had opened and hide its view.
    animatingDrawer_ = true;
    ns::Weak<ZMDrawerController> weak = ns::refOf(this);
    ui::ViewAnimation::animate(
        firstDuration, 0, 0,
        [&] {
            centerContainerView_->setFrame(offFrame);
            // The drawer is widened to the whole container as the centre leaves, so no bare strip
            // shows beside it.
            if (drawer) drawer->view()->setFrame(container->bounds());
        },
        [weak, side, drawer, old, vc, completion](bool) {
            auto self = weak.lock();
            if (!self) return;
            auto& centre = self->centerContainerView_;
            // The swap must not bring the centre into view early; putting the frame back makes the
            // second slide start from outside.
            cg::Rect remembered = centre->frame();
            // Passing true leaves the appearance calls of both centres to this method, which
            // spreads them over the two slides.
            self->setCenterViewController(vc, true);
            if (old) old->endAppearanceTransition();
            centre->setFrame(remembered);
            self->updateDrawerVisualStateForDrawerSide(side, 1.0);
            if (vc) vc->beginAppearanceTransition(true, true);
            if (drawer) drawer->beginAppearanceTransition(false, true);
            cg::Rect home = self->childControllerContainerView()->bounds();
            ui::ViewAnimation::animate(
                self->animationDurationForAnimationDistance(cg::rectGetWidth(home)), 0.1, 0,
                [&] {
                    centre->setFrame(home);
                    self->updateDrawerVisualStateForDrawerSide(side, 0);
                },
                [weak, side, drawer, vc, completion](bool finished) {
                    // Locked anew, since the strong reference of the enclosing block does not last
                    // until the second slide ends.
                    auto self = weak.lock();
                    if (!self) return;
                    if (vc) {
                        vc->endAppearanceTransition();
                        vc->didMoveToParentViewController(self.get());
                    }
                    if (drawer) {
                        drawer->endAppearanceTransition();
                        // The transform is cleared first, then the drawer goes from the full
                        // container back to its own width.
                        self->resetDrawerVisualStateForDrawerSide(side);
                        drawer->view()->setFrame(zm_visibleDrawerFrame(*drawer));
                    }
                    // Hides the drawers' views, which the centre now covers. The flag is lowered
                    // next, ahead of the completion, so the completion may ask for another open.
                    self->setOpenSide(0);
                    self->animatingDrawer_ = false;
                    call(completion, finished);
                });
        });
}

// Puts a controller into the left or right slot, or empties the slot when given null. One that is
// this drawer already, the centre, the other drawer or this controller itself is refused and
// nothing changes.
void ZMDrawerController::setDrawerViewController(const ns::Ref<ui::ViewController>& vc, int side) {
    if (side != 1 && side != 2) {
        ns::log("drawer: side " + std::to_string(side) + " holds no drawer; " + nameOf(vc) + " not set");
        return;
    }
    auto& slot = side == 1 ? leftDrawerViewController_ : rightDrawerViewController_;
    const auto& other = side == 1 ? rightDrawerViewController_ : leftDrawerViewController_;
    if (vc && vc == slot) {
        ns::log("drawer: " + nameOf(vc) + " is that drawer already; nothing changed");
        return;
    }
    if (vc && (vc == centerViewController_ || vc == other || vc.get() == this)) {
        ns::log("drawer: " + nameOf(vc) + " has another place in the drawer; refused as a drawer");
        return;
    }
    // The copy keeps the outgoing controller alive while the slot is overwritten.
    if (auto old = slot) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->endAppearanceTransition();
        old->removeFromParentViewController();
    }
    // The slot must be filled and the child added before the frame is asked for below:
    // zm_visibleDrawerFrame finds the drawer through the parent and recognises the side by
    // comparing with the slots.
    slot = vc;
    if (!vc) return;
    addChildViewController(vc);
    auto container = childControllerContainerView();
    // Loading the view runs the drawer's own set-up, which may reach back into this controller.
    auto v = vc->view();
    // If this side is open, the new view goes right beneath the centre and appears at once. The
    // superview check is there because the insertion needs the centre as a sibling. Otherwise the
    // view waits hidden at the back until the side is opened.
    if (openSide_ == side && centerContainerView_ && centerContainerView_->superview() == container.get()) {
        container->insertSubviewBelowSubview(v, centerContainerView_.get());
        vc->beginAppearanceTransition(true, false);
        vc->endAppearanceTransition();
    } else {
        container->addSubview(v);
        container->sendSubviewToBack(v.get());
        v->setHidden(true);
    }
    vc->didMoveToParentViewController(this);
    v->setAutoresizingMask(side == 1 ? kLeftDrawerMask : kRightDrawerMask);
    v->setFrame(zm_visibleDrawerFrame(*vc));
}

// Stores a new width and, if that side is open, moves the centre and the drawer to match. A width
// that is not finite and positive, or an unknown side, is refused with false and the stored width
// stays.
void ZMDrawerController::setMaximumDrawerWidth(double width, int side, bool animated, Completion completion) {
    if (!std::isfinite(width) || width <= 0) {
        ns::log("drawer: width " + std::to_string(width) + " refused for side " + std::to_string(side));
        return call(completion, false);
    }
    if (side != 1 && side != 2) {
        ns::log("drawer: side " + std::to_string(side) + " has no width");
        return call(completion, false);
    }
    double& stored = side == 1 ? maximumLeftDrawerWidth_ : maximumRightDrawerWidth_;
    // Taken before the new width is stored, since it needs the difference: from 280 to 320 is 40
    // points.
    double duration = animationDurationForAnimationDistance(width - stored);
    // Must precede the frame calls below, which read the width back through zm_visibleDrawerFrame.
    stored = width;
    auto drawer = refFor(side);
    // A closed side has nothing to animate, so the drawer's frame is set directly and the
    // completion hears true at once.
    if (openSide_ != side || !centerContainerView_) {
        if (drawer) drawer->view()->setFrame(zm_visibleDrawerFrame(*drawer));
        return call(completion, true);
    }
    cg::Rect frame = centerContainerView_->frame();
    frame.origin.x = side == 1 ? width : -width;
    ui::ViewAnimation::animate(
        animated ? duration : 0, 0, 0,
        [&] {
            centerContainerView_->setFrame(frame);
            if (drawer) drawer->view()->setFrame(zm_visibleDrawerFrame(*drawer));
        },
        [completion](bool finished) { call(completion, finished); });
}

// Appearance, forwarded by hand to the centre.

void ZMDrawerController::viewWillAppear(bool animated) {
    // Begins the transition that viewDidAppear ends; the disappearing pair works the same way.
    // Drawers are left out, as they hear theirs when they open, close or are replaced.
    if (centerViewController_) centerViewController_->beginAppearanceTransition(true, animated);
}

void ZMDrawerController::viewDidAppear(bool) {
    updateShadowForCenterView();
    if (centerViewController_) centerViewController_->endAppearanceTransition();
}

void ZMDrawerController::viewWillDisappear(bool animated) {
    if (centerViewController_) centerViewController_->beginAppearanceTransition(false, animated);
}

void ZMDrawerController::viewDidDisappear(bool) {
    if (centerViewController_) centerViewController_->endAppearanceTransition();
}

// Rotation.

void ZMDrawerController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ViewController::willRotateToInterfaceOrientation(to, duration);
    // A drag under way is cancelled, so that it settles for the new size instead of following a
    // finger across a turned screen.
    if (gestures_.cancelDragUnderWay()) resetDrawerVisualStateForDrawerSide(openSide_);
    // Works on a copy, so a child that adds or removes controllers while handling the rotation
    // does not disturb the loop. The two later rotation steps do the same.
    auto children = childViewControllers();
    for (const auto& c : children) c->deliverWillRotate(to, duration);
}

void ZMDrawerController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    ViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    surroundings_.animateShadowForRotation(duration);
    auto children = childViewControllers();
    for (const auto& c : children) c->deliverWillAnimateRotation(to, duration);
}

void ZMDrawerController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    auto children = childViewControllers();
    for (const auto& c : children) c->deliverDidRotate(from);
}

// State restoration.

void ZMDrawerController::encodeRestorableStateWithCoder(ui::StateCoder& coder) {
    ViewController::encodeRestorableStateWithCoder(coder);
    // Empty slots are left out, and decoding then leaves the matching slot as it is.
    if (leftDrawerViewController_) coder.encodeObject(leftDrawerViewController_, kLeftDrawerKey);
    if (rightDrawerViewController_) coder.encodeObject(rightDrawerViewController_, kRightDrawerKey);
    if (centerViewController_) coder.encodeObject(centerViewController_, kCenterKey);
    coder.encodeInteger(openSide_, kOpenSideKey);
}

// Puts the controllers back before the open side, because openDrawerSide needs the drawer in its
// slot. The ordinary setters are used, so their refusals hold for restored state too.
void ZMDrawerController::decodeRestorableStateWithCoder(ui::StateCoder& coder) {
    ViewController::decodeRestorableStateWithCoder(coder);
    auto controllerFor = [&](const char* key) -> ns::Ref<ui::ViewController> {
        ns::Id value = coder.decodeObjectForKey(key);
        if (!value) return nullptr;
        auto vc = ns::asRef<ui::ViewController>(value);
        if (!vc) ns::log(std::string("drawer: restored state holds no controller under ") + key + "; ignored");
        return vc;
    };
    if (auto vc = controllerFor(kLeftDrawerKey)) setLeftDrawerViewController(vc);
    if (auto vc = controllerFor(kRightDrawerKey)) setRightDrawerViewController(vc);
    if (auto vc = controllerFor(kCenterKey)) setCenterViewController(vc);
    long side = coder.decodeIntegerForKey(kOpenSideKey);
    // The range is checked on the long value, before the cast to int could cut it down to a valid
    // side.
    if (side < 0 || side > 2) {
        ns::log("drawer: restored open side " + std::to_string(side) + " is no side; the drawer stays closed");
        return;
    }
    // Opened without animation, so the restored screen starts with the drawer already in place.
    if (side != 0) openDrawerSide(static_cast<int>(side), false);
}

// The window's root container: one centre controller and up to two drawer controllers behind it,
// left (side 1) and right (side 2). Opening a drawer slides the centre sideways by that drawer's
// width; closing slides it back. The drawer forwards every appearance callback to its children by
// hand, in a fixed order, so a screen's will-appear work runs exactly once per showing; the closing
// callbacks come when the animation ends. A pan drags the centre and a tap closes an open drawer,
// as the gesture masks allow (the owned ZMDrawerGestures); the centre's shadow and the status bar
// background belong to the owned ZMDrawerSurroundings. Both reach the drawer only through their Host
// interfaces, which it implements. Main thread only.
#pragma once
#include <functional>
#include <optional>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "widgets/drawer/ZMDrawerCenterContainerView.h"
#include "widgets/drawer/ZMDrawerGestures.h"
#include "widgets/drawer/ZMDrawerModes.h"
#include "widgets/drawer/ZMDrawerSurroundings.h"

class ZMDrawerController;

using ZMDrawerControllerDrawerVisualStateBlock =
    std::function<void(ZMDrawerController& drawerController, int drawerSide, double percentVisible)>;

class ZMDrawerController : public ui::ViewController,
                           public ui::GestureRecognizerDelegate,
                           private ZMDrawerGestures::Host,
                           private ZMDrawerSurroundings::Host {
  public:
    /// Called with the animation's finished flag, or NO for a refused request.
    using Completion = ZMDrawerGestures::Completion;
    using GestureShouldRecognizeTouchBlock = ZMDrawerGestures::ShouldRecognizeTouchBlock;
    using GestureCompletionBlock = ZMDrawerGestures::CompletionBlock;

    std::string className() const override { return "ZMDrawerController"; }

    /// Makes the drawer, then sets the centre, the left and the right controller in that order. The
    /// drawer's view loads with the first centre, and each side controller's view loads as it is set,
    /// so a side controller's set-up may already reach the drawer through zm_drawerController.
    static ns::Ref<ZMDrawerController> initWithCenterViewController(const ns::Ref<ui::ViewController>& center,
                                                                    const ns::Ref<ui::ViewController>& left,
                                                                    const ns::Ref<ui::ViewController>& right);
    static ns::Ref<ZMDrawerController> initWithCenterViewControllerLeftDrawerViewController(
        const ns::Ref<ui::ViewController>& center, const ns::Ref<ui::ViewController>& left) {
        return initWithCenterViewController(center, left, nullptr);
    }
    static ns::Ref<ZMDrawerController> initWithCenterViewControllerRightDrawerViewController(
        const ns::Ref<ui::ViewController>& center, const ns::Ref<ui::ViewController>& right) {
        return initWithCenterViewController(center, nullptr, right);
    }
    /// Runs commonSetup after the base (the archive path reaches it too).
    void initWithNibName(const std::optional<std::string>& nibName, const ns::Id& bundle) override;

    // Controllers.
    const ns::Ref<ui::ViewController>& centerViewController() const override { return centerViewController_; }
    void setCenterViewController(const ns::Ref<ui::ViewController>& vc) { setCenterViewController(vc, false); }
    /// Swaps the centre. `animated` only says whether the caller delivers the new centre's
    /// appearance callbacks itself. The same controller again, or one that is a drawer, is refused.
    void setCenterViewController(const ns::Ref<ui::ViewController>& vc, bool animated);
    /// Swaps, then closes the open drawer; with none open the new centre appears at once and the
    /// completion gets NO.
    void setCenterViewControllerWithCloseAnimation(const ns::Ref<ui::ViewController>& vc, bool closeAnimated,
                                                   Completion completion = {});
    /// Slides the old centre fully off screen, swaps, then slides the new one in.
    void setCenterViewControllerWithFullCloseAnimation(const ns::Ref<ui::ViewController>& vc, bool fullCloseAnimated,
                                                       Completion completion = {});
    const ns::Ref<ui::ViewController>& leftDrawerViewController() const { return leftDrawerViewController_; }
    void setLeftDrawerViewController(const ns::Ref<ui::ViewController>& vc) { setDrawerViewController(vc, 1); }
    const ns::Ref<ui::ViewController>& rightDrawerViewController() const { return rightDrawerViewController_; }
    void setRightDrawerViewController(const ns::Ref<ui::ViewController>& vc) { setDrawerViewController(vc, 2); }

    // Widths: 0 for a side without a controller (the stored width is kept for when one comes).
    double maximumLeftDrawerWidth() const override { return leftDrawerViewController_ ? maximumLeftDrawerWidth_ : 0; }
    double maximumRightDrawerWidth() const override {
        return rightDrawerViewController_ ? maximumRightDrawerWidth_ : 0;
    }
    void setMaximumLeftDrawerWidth(double w) { setMaximumLeftDrawerWidth(w, false); }
    void setMaximumRightDrawerWidth(double w) { setMaximumRightDrawerWidth(w, false); }
    void setMaximumLeftDrawerWidth(double w, bool animated, Completion completion = {}) {
        setMaximumDrawerWidth(w, 1, animated, std::move(completion));
    }
    void setMaximumRightDrawerWidth(double w, bool animated, Completion completion = {}) {
        setMaximumDrawerWidth(w, 2, animated, std::move(completion));
    }
    double visibleLeftDrawerWidth() const;
    double visibleRightDrawerWidth() const;

    // Settings.
    double animationVelocity() const override { return animationVelocity_; }
    /// Points per second; zero, negative or non-finite values are refused with a log line.
    void setAnimationVelocity(double v);
    bool showsShadow() const { return surroundings_.showsShadow(); }
    void setShowsShadow(bool s) { surroundings_.setShowsShadow(s); }
    bool shouldStretchDrawer() const override { return shouldStretchDrawer_; }
    void setShouldStretchDrawer(bool s) { shouldStretchDrawer_ = s; }
    int openSide() const override { return openSide_; }
    unsigned openDrawerGestureModeMask() const { return gestures_.openDrawerGestureModeMask(); }
    void setOpenDrawerGestureModeMask(unsigned m) { gestures_.setOpenDrawerGestureModeMask(m); }
    unsigned closeDrawerGestureModeMask() const { return gestures_.closeDrawerGestureModeMask(); }
    void setCloseDrawerGestureModeMask(unsigned m) { gestures_.setCloseDrawerGestureModeMask(m); }
    int centerHiddenInteractionMode() const { return centerHiddenInteractionMode_; }
    void setCenterHiddenInteractionMode(int mode);
    bool showsStatusBarBackgroundView() const { return surroundings_.showsStatusBarBackgroundView(); }
    /// Only on system version 7 and later; earlier the flag stays NO.
    void setShowsStatusBarBackgroundView(bool s) { surroundings_.setShowsStatusBarBackgroundView(s); }
    /// Black when first read unset.
    const ns::Ref<ui::Color>& statusBarViewBackgroundColor() { return surroundings_.statusBarViewBackgroundColor(); }
    void setStatusBarViewBackgroundColor(const ns::Ref<ui::Color>& c) {
        surroundings_.setStatusBarViewBackgroundColor(c);
    }
    bool isAnimatingDrawer() const override { return animatingDrawer_; }
    cg::Rect startingPanRect() const { return gestures_.startingPanRect(); }

    // Blocks.
    const ZMDrawerControllerDrawerVisualStateBlock& drawerVisualState() const { return drawerVisualState_; }
    void setDrawerVisualStateBlock(ZMDrawerControllerDrawerVisualStateBlock b) { drawerVisualState_ = std::move(b); }
    void setGestureShouldRecognizeTouchBlock(GestureShouldRecognizeTouchBlock b) {
        gestures_.setShouldRecognizeTouchBlock(std::move(b));
    }
    void setGestureCompletionBlock(GestureCompletionBlock b) { gestures_.setCompletionBlock(std::move(b)); }

    // Views, made on first use.
    const ns::Ref<ui::View>& childControllerContainerView() override;
    const ns::Ref<ZMDrawerCenterContainerView>& centerContainerView() const override { return centerContainerView_; }
    const ns::Ref<ui::View>& dummyStatusBarView() { return surroundings_.dummyStatusBarView(); }

    // Opening and closing.
    void openDrawerSide(int side, bool animated, Completion completion = {});
    void openDrawerSide(int side, bool animated, double velocity, unsigned options, Completion completion) override;
    void closeDrawerAnimated(bool animated, Completion completion = {});
    void closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion) override;
    /// Opens the side when nothing is open, closes it when it is the open one, else only answers NO.
    void toggleDrawerSide(int side, bool animated, Completion completion = {});
    void bouncePreviewForDrawerSide(int side, Completion completion = {}) {
        bouncePreviewForDrawerSide(side, 50, std::move(completion));
    }
    /// Nudges the centre three decaying bumps toward the side's drawer; only with that drawer set and
    /// nothing open.
    void bouncePreviewForDrawerSide(int side, double distance, Completion completion);
    static constexpr double kBounceDuration = 0.8;
    static constexpr double kMinimumAnimationDuration = 0.15;

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutomaticallyForwardAppearanceMethods() override { return false; }
    bool shouldAutomaticallyForwardRotationMethods() override { return false; }
    bool automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers() override { return false; }

    // Status bar: the open side's controller decides (the centre when closed).
    ui::ViewController* childViewControllerForStatusBarStyle() override {
        return childViewControllerForSide(openSide_);
    }
    ui::ViewController* childViewControllerForStatusBarHidden() override {
        return childViewControllerForSide(openSide_);
    }

    // Rotation: the platform calls only the drawer's own callbacks; each reaches every child.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;

    // State restoration under "ZMDrawerLeftDrawer", "ZMDrawerRightDrawer", "ZMDrawerCenter", "ZMDrawerOpenSide".
    void encodeRestorableStateWithCoder(ui::StateCoder& coder) override;
    void decodeRestorableStateWithCoder(ui::StateCoder& coder) override;

    // Gestures, handed to the owned ZMDrawerGestures; the drawer is its recognizers' delegate.
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& g, ui::Touch& touch) override {
        return gestures_.shouldReceiveTouch(g, touch);
    }
    unsigned possibleCloseGestureModesForGestureRecognizer(ui::GestureRecognizer& g, ui::Touch& touch) {
        return gestures_.possibleCloseGestureModes(g, touch);
    }
    unsigned possibleOpenGestureModesForGestureRecognizer(ui::GestureRecognizer& g, ui::Touch& touch) {
        return gestures_.possibleOpenGestureModes(g, touch);
    }
    /// The close bits of a pan (or a tap) starting at `p` in childControllerContainerView, without the custom bit.
    unsigned closeGestureModesAtPoint(cg::Point p, bool isPan) { return gestures_.closeGestureModesAtPoint(p, isPan); }
    bool isPointContainedWithinNavigationRect(cg::Point p) { return gestures_.isPointContainedWithinNavigationRect(p); }
    bool isPointContainedWithinCenterViewContentRect(cg::Point p) {
        return gestures_.isPointContainedWithinCenterViewContentRect(p);
    }
    bool isPointContainedWithinLeftBezelRect(cg::Point p) { return gestures_.isPointContainedWithinLeftBezelRect(p); }
    bool isPointContainedWithRightBezelRect(cg::Point p) { return gestures_.isPointContainedWithRightBezelRect(p); }
    void tapGestureCallback(ui::GestureRecognizer& tap) { gestures_.tapGestureCallback(tap); }
    void panGestureCallback(ui::GestureRecognizer& pan) { gestures_.panGestureCallback(pan); }
    /// One step of a pan: its state, x translation in the centre container and x velocity in
    /// childControllerContainerView (panGestureCallback reads them from the recognizer).
    void panGestureStep(ui::GestureRecognizerState state, double translationX, double velocityX,
                        ui::GestureRecognizer* recognizer) {
        gestures_.panGestureStep(state, translationX, velocityX, recognizer);
    }
    void finishAnimationForPanGestureWithXVelocity(double xVelocity, Completion completion) {
        gestures_.finishAnimationForPanGestureWithXVelocity(xVelocity, std::move(completion));
    }
    /// The rubber band: where the centre goes for a proposed x origin.
    double roundedOriginXForDrawerConstriants(double originX) {
        return gestures_.roundedOriginXForDrawerConstriants(originX);
    }
    static constexpr double kBezelRange = ZMDrawerGestures::kBezelRange;
    static constexpr double kPanVelocityXAnimationThreshold = ZMDrawerGestures::kPanVelocityXAnimationThreshold;
    static constexpr double kMinimumPanAnimationVelocity = ZMDrawerGestures::kMinimumPanAnimationVelocity;
    const ns::Ref<ui::GestureRecognizer>& panGestureRecognizer() const { return gestures_.pan(); }
    const ns::Ref<ui::GestureRecognizer>& tapGestureRecognizer() const { return gestures_.tap(); }

    // Internal operations, open for the visual states and the tests.
    ui::ViewController* sideDrawerViewControllerForSide(int side) const override;
    ui::ViewController* childViewControllerForSide(int side) const;
    double animationDurationForAnimationDistance(double distance) const;
    void prepareToPresentDrawer(int side, bool animated);
    void updateDrawerVisualStateForDrawerSide(int side, double percentVisible) override;
    void applyOvershootScaleTransformForDrawerSide(int side, double percentVisible);
    void resetDrawerVisualStateForDrawerSide(int side);
    void updateShadowForCenterView() { surroundings_.updateShadowForCenterView(); }
    void setNeedsStatusBarAppearanceUpdateIfSupported();
    void setDrawerViewController(const ns::Ref<ui::ViewController>& vc, int side);
    void setMaximumDrawerWidth(double width, int side, bool animated, Completion completion);

  protected:
    void setOpenSide(int side);
    void setAnimatingDrawer(bool a) { animatingDrawer_ = a; }

  private:
    void commonSetup();
    /// A drawer (or the drawer itself) cannot also be the centre: logged and refused.
    bool refusesAsCenter(const ns::Ref<ui::ViewController>& vc) const;
    ns::Ref<ui::ViewController> refFor(int side) const;
    /// A side's percent visible for an x origin of the centre, 0 for a side of width 0.
    double percentForOrigin(double originX, int* side) const;

    // ZMDrawerGestures::Host.
    ZMDrawerController& gestureDrawer() override { return *this; }
    ns::Weak<ZMDrawerController> gestureDrawerWeak() override { return ns::refOf(this); }
    double percentVisibleForOrigin(double originX, int* side) const override { return percentForOrigin(originX, side); }
    void panMovedOpenSideTo(int side) override;
    // ZMDrawerSurroundings::Host.
    const ns::Ref<ui::View>& surroundingsRootView() override { return view(); }
    /// Animates the centre to `frame` with the side's look at `percent`; at the end the appearance
    /// step, the open side, the side's look reset, the animating flag cleared, the completion.
    void moveCenter(const cg::Rect& frame, int side, double percent, int openSideAtEnd, double duration,
                    unsigned options, std::function<void(ZMDrawerController&)> appearanceAtEnd, Completion completion);
    void swapCenterTellingTheOldOne(const ns::Ref<ui::ViewController>& vc, bool animated);
    void swapCenterFullClose(const ns::Ref<ui::ViewController>& vc, Completion completion);

    ns::Ref<ui::ViewController> centerViewController_;
    ns::Ref<ui::ViewController> leftDrawerViewController_;
    ns::Ref<ui::ViewController> rightDrawerViewController_;
    double maximumLeftDrawerWidth_ = 280;
    double maximumRightDrawerWidth_ = 280;
    double animationVelocity_ = 840;
    bool shouldStretchDrawer_ = true;
    int openSide_ = 0;
    int centerHiddenInteractionMode_ = 2;
    ZMDrawerControllerDrawerVisualStateBlock drawerVisualState_;
    ns::Ref<ui::View> childControllerContainerView_;
    ns::Ref<ZMDrawerCenterContainerView> centerContainerView_;
    bool animatingDrawer_ = false;
    ZMDrawerGestures gestures_{*this};
    ZMDrawerSurroundings surroundings_{*this};
};

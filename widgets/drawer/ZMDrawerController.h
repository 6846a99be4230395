// The window's root container: one centre controller and up to two drawer controllers behind it,
// left (side 1) and right (side 2). Opening a drawer slides the centre sideways by that drawer's
// width; closing slides it back. The drawer forwards every appearance callback to its children by
// hand, in a fixed order, so a screen's will-appear work runs exactly once per showing; the closing
// callbacks come when the animation ends. A pan drags the centre and a tap closes an open drawer,
// as the gesture masks allow (ZMDrawerControllerGestures.cpp); shadow, status bar, rotation and
// state restoration live in ZMDrawerControllerSurroundings.cpp. Main thread only.
#pragma once
#include <functional>
#include <optional>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "widgets/drawer/ZMDrawerCenterContainerView.h"

class ZMDrawerController;

// Drawer sides.
enum : int { ZMDrawerSideNone = 0, ZMDrawerSideLeft = 1, ZMDrawerSideRight = 2 };

// Gestures that may open a drawer. Of these only the custom bit is ever carried by a touch while the
// drawer is closed.
enum : unsigned {
    ZMOpenDrawerGestureModeNone = 0,
    ZMOpenDrawerGestureModePanningNavigationBar = 1 << 1,
    ZMOpenDrawerGestureModePanningCenterView = 1 << 2,
    ZMOpenDrawerGestureModeBezelPanningCenterView = 1 << 3,
    ZMOpenDrawerGestureModeCustom = 1 << 4,
};

// Gestures that may close an open drawer.
enum : unsigned {
    ZMCloseDrawerGestureModeNone = 0,
    ZMCloseDrawerGestureModePanningNavigationBar = 1 << 1,
    ZMCloseDrawerGestureModePanningCenterView = 1 << 2,
    ZMCloseDrawerGestureModeBezelPanningCenterView = 1 << 3,
    ZMCloseDrawerGestureModeTapNavigationBar = 1 << 4,
    ZMCloseDrawerGestureModeTapCenterView = 1 << 5,
    ZMCloseDrawerGestureModePanningDrawerView = 1 << 6,
    ZMCloseDrawerGestureModeCustom = 1 << 7,
};

// What the centre does with touches while a drawer is open.
enum : int {
    ZMDrawerOpenCenterInteractionModeNone = 0,
    ZMDrawerOpenCenterInteractionModeFull = 1,
    ZMDrawerOpenCenterInteractionModeNavigationBarOnly = 2
};

using ZMDrawerControllerDrawerVisualStateBlock =
    std::function<void(ZMDrawerController& drawerController, int drawerSide, double percentVisible)>;

class ZMDrawerController : public ui::ViewController, public ui::GestureRecognizerDelegate {
  public:
    /// Called with the animation's finished flag, or NO for a refused request.
    using Completion = std::function<void(bool finished)>;
    using GestureShouldRecognizeTouchBlock =
        std::function<bool(ZMDrawerController&, ui::GestureRecognizer&, ui::Touch&)>;
    using GestureCompletionBlock = std::function<void(ZMDrawerController&, ui::GestureRecognizer&)>;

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
    const ns::Ref<ui::ViewController>& centerViewController() const { return centerViewController_; }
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
    double maximumLeftDrawerWidth() const { return leftDrawerViewController_ ? maximumLeftDrawerWidth_ : 0; }
    double maximumRightDrawerWidth() const { return rightDrawerViewController_ ? maximumRightDrawerWidth_ : 0; }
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
    double animationVelocity() const { return animationVelocity_; }
    /// Points per second; zero, negative or non-finite values are refused with a log line.
    void setAnimationVelocity(double v);
    bool showsShadow() const { return showsShadow_; }
    void setShowsShadow(bool s);
    bool shouldStretchDrawer() const { return shouldStretchDrawer_; }
    void setShouldStretchDrawer(bool s) { shouldStretchDrawer_ = s; }
    int openSide() const { return openSide_; }
    unsigned openDrawerGestureModeMask() const { return openDrawerGestureModeMask_; }
    void setOpenDrawerGestureModeMask(unsigned m) { openDrawerGestureModeMask_ = m; }
    unsigned closeDrawerGestureModeMask() const { return closeDrawerGestureModeMask_; }
    void setCloseDrawerGestureModeMask(unsigned m) { closeDrawerGestureModeMask_ = m; }
    int centerHiddenInteractionMode() const { return centerHiddenInteractionMode_; }
    void setCenterHiddenInteractionMode(int mode);
    bool showsStatusBarBackgroundView() const { return showsStatusBarBackgroundView_; }
    /// Only on system version 7 and later; earlier the flag stays NO.
    void setShowsStatusBarBackgroundView(bool s);
    /// Black when first read unset.
    const ns::Ref<ui::Color>& statusBarViewBackgroundColor();
    void setStatusBarViewBackgroundColor(const ns::Ref<ui::Color>& c);
    bool isAnimatingDrawer() const { return animatingDrawer_; }
    cg::Rect startingPanRect() const { return startingPanRect_; }

    // Blocks.
    const ZMDrawerControllerDrawerVisualStateBlock& drawerVisualState() const { return drawerVisualState_; }
    void setDrawerVisualStateBlock(ZMDrawerControllerDrawerVisualStateBlock b) { drawerVisualState_ = std::move(b); }
    void setGestureShouldRecognizeTouchBlock(GestureShouldRecognizeTouchBlock b) {
        gestureShouldRecognizeTouch_ = std::move(b);
    }
    void setGestureCompletionBlock(GestureCompletionBlock b) { gestureCompletion_ = std::move(b); }

    // Views, made on first use.
    const ns::Ref<ui::View>& childControllerContainerView();
    const ns::Ref<ZMDrawerCenterContainerView>& centerContainerView() const { return centerContainerView_; }
    const ns::Ref<ui::View>& dummyStatusBarView();

    // Opening and closing.
    void openDrawerSide(int side, bool animated, Completion completion = {});
    void openDrawerSide(int side, bool animated, double velocity, unsigned options, Completion completion);
    void closeDrawerAnimated(bool animated, Completion completion = {});
    void closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion);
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

    // Gestures (ZMDrawerControllerGestures.cpp).
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& g, ui::Touch& touch) override;
    unsigned possibleCloseGestureModesForGestureRecognizer(ui::GestureRecognizer& g, ui::Touch& touch);
    unsigned possibleOpenGestureModesForGestureRecognizer(ui::GestureRecognizer& g, ui::Touch& touch);
    /// The close bits of a pan (or a tap) starting at `p` in childControllerContainerView, without the custom bit.
    unsigned closeGestureModesAtPoint(cg::Point p, bool isPan);
    bool isPointContainedWithinNavigationRect(cg::Point p);
    bool isPointContainedWithinCenterViewContentRect(cg::Point p);
    bool isPointContainedWithinLeftBezelRect(cg::Point p);
    bool isPointContainedWithRightBezelRect(cg::Point p);
    void tapGestureCallback(ui::GestureRecognizer& tap);
    void panGestureCallback(ui::GestureRecognizer& pan);
    /// One step of a pan: its state, x translation in the centre container and x velocity in
    /// childControllerContainerView (panGestureCallback reads them from the recognizer).
    void panGestureStep(ui::GestureRecognizerState state, double translationX, double velocityX,
                        ui::GestureRecognizer* recognizer);
    void finishAnimationForPanGestureWithXVelocity(double xVelocity, Completion completion);
    /// The rubber band: where the centre goes for a proposed x origin.
    double roundedOriginXForDrawerConstriants(double originX);
    static constexpr double kBezelRange = 20;
    static constexpr double kPanVelocityXAnimationThreshold = 200;
    static constexpr double kMinimumPanAnimationVelocity = 400;
    const ns::Ref<ui::GestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const ns::Ref<ui::GestureRecognizer>& tapGestureRecognizer() const { return tap_; }

    // Internal operations, open for the visual states and the tests.
    ui::ViewController* sideDrawerViewControllerForSide(int side) const;
    ui::ViewController* childViewControllerForSide(int side) const;
    double animationDurationForAnimationDistance(double distance) const;
    void prepareToPresentDrawer(int side, bool animated);
    void updateDrawerVisualStateForDrawerSide(int side, double percentVisible);
    void applyOvershootScaleTransformForDrawerSide(int side, double percentVisible);
    void resetDrawerVisualStateForDrawerSide(int side);
    void updateShadowForCenterView();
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
    void setupGestureRecognizers();
    ns::Ref<ui::ViewController> refFor(int side) const;
    /// A side's percent visible for an x origin of the centre, 0 for a side of width 0.
    double percentForOrigin(double originX, int* side) const;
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
    bool showsShadow_ = true;
    bool shouldStretchDrawer_ = true;
    int openSide_ = 0;
    unsigned openDrawerGestureModeMask_ = 0;
    unsigned closeDrawerGestureModeMask_ = 0;
    int centerHiddenInteractionMode_ = 2;
    bool showsStatusBarBackgroundView_ = false;
    ns::Ref<ui::Color> statusBarViewBackgroundColor_;
    ZMDrawerControllerDrawerVisualStateBlock drawerVisualState_;
    GestureShouldRecognizeTouchBlock gestureShouldRecognizeTouch_;
    GestureCompletionBlock gestureCompletion_;
    ns::Ref<ui::View> childControllerContainerView_;
    ns::Ref<ZMDrawerCenterContainerView> centerContainerView_;
    ns::Ref<ui::View> dummyStatusBarView_;
    cg::Rect startingPanRect_ = cg::kRectNull;
    bool animatingDrawer_ = false;
    ns::Ref<ui::GestureRecognizer> pan_;
    ns::Ref<ui::GestureRecognizer> tap_;
};

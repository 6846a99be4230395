// The drawer's touch behaviour: the pan that drags the centre and settles it, the tap that closes an
// open drawer, the regions and masks that decide which touches the two recognizers may take, and the
// rubber band past a drawer's width. It owns the recognizers, the masks, the blocks and the pan's
// starting frame, and reaches its drawer only through Host. Main thread only.
#pragma once
#include <functional>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "widgets/drawer/ZMDrawerCenterContainerView.h"
#include "widgets/drawer/ZMDrawerModes.h"

class ZMDrawerController;

class ZMDrawerGestures {
  public:
    /// Called with the animation's finished flag, or NO for a refused request.
    using Completion = std::function<void(bool finished)>;
    using ShouldRecognizeTouchBlock = std::function<bool(ZMDrawerController&, ui::GestureRecognizer&, ui::Touch&)>;
    using CompletionBlock = std::function<void(ZMDrawerController&, ui::GestureRecognizer&)>;

    static constexpr double kBezelRange = 20;
    static constexpr double kPanVelocityXAnimationThreshold = 200;
    static constexpr double kMinimumPanAnimationVelocity = 400;

    /// What the gestures need of their drawer; the drawer controller implements it.
    class Host {
      public:
        /// The drawer as the blocks name it.
        virtual ZMDrawerController& gestureDrawer() = 0;
        /// The drawer held weakly, for the recognizers' actions and the completions.
        virtual ns::Weak<ZMDrawerController> gestureDrawerWeak() = 0;
        virtual const ns::Ref<ui::ViewController>& centerViewController() const = 0;
        virtual const ns::Ref<ui::View>& childControllerContainerView() = 0;
        virtual const ns::Ref<ZMDrawerCenterContainerView>& centerContainerView() const = 0;
        virtual int openSide() const = 0;
        /// An open or close animation is running.
        virtual bool isAnimatingDrawer() const = 0;
        virtual double maximumLeftDrawerWidth() const = 0;
        virtual double maximumRightDrawerWidth() const = 0;
        virtual bool shouldStretchDrawer() const = 0;
        virtual ui::ViewController* sideDrawerViewControllerForSide(int side) const = 0;
        virtual double animationVelocity() const = 0;
        virtual void openDrawerSide(int side, bool animated, double velocity, unsigned options,
                                    Completion completion) = 0;
        virtual void closeDrawerAnimated(bool animated, double velocity, unsigned options, Completion completion) = 0;
        /// A side's percent visible for an x origin of the centre (into `side`).
        virtual double percentVisibleForOrigin(double originX, int* side) const = 0;
        virtual void updateDrawerVisualStateForDrawerSide(int side, double percentVisible) = 0;
        /// A pan carried the centre over to `side` (0: closed): the old side disappears, the new one
        /// appears and becomes the open side.
        virtual void panMovedOpenSideTo(int side) = 0;

      protected:
        ~Host() = default;
    };

    explicit ZMDrawerGestures(Host& host) : host_(host) {}
    ZMDrawerGestures(const ZMDrawerGestures&) = delete;
    ZMDrawerGestures& operator=(const ZMDrawerGestures&) = delete;

    /// Puts the pan and the tap on `view`, with `target` as their target and `delegate` as their delegate.
    void install(ui::View& view, const ns::Id& target, const ns::Weak<ui::GestureRecognizerDelegate>& delegate);
    const ns::Ref<ui::GestureRecognizer>& pan() const { return pan_; }
    const ns::Ref<ui::GestureRecognizer>& tap() const { return tap_; }
    /// A turn of the device: a drag under way is cancelled (so that it settles for the new size);
    /// whether one was.
    bool cancelDragUnderWay();

    unsigned openDrawerGestureModeMask() const { return openMask_; }
    void setOpenDrawerGestureModeMask(unsigned m) { openMask_ = m; }
    unsigned closeDrawerGestureModeMask() const { return closeMask_; }
    void setCloseDrawerGestureModeMask(unsigned m) { closeMask_ = m; }
    void setShouldRecognizeTouchBlock(ShouldRecognizeTouchBlock b) { shouldRecognizeTouch_ = std::move(b); }
    void setCompletionBlock(CompletionBlock b) { completion_ = std::move(b); }
    cg::Rect startingPanRect() const { return startingPanRect_; }

    bool shouldReceiveTouch(ui::GestureRecognizer& g, ui::Touch& touch);
    unsigned possibleCloseGestureModes(ui::GestureRecognizer& g, ui::Touch& touch);
    unsigned possibleOpenGestureModes(ui::GestureRecognizer& g, ui::Touch& touch);
    /// The close bits of a pan (or a tap) starting at `p` in childControllerContainerView, without the custom bit.
    unsigned closeGestureModesAtPoint(cg::Point p, bool isPan);
    bool isPointContainedWithinNavigationRect(cg::Point p);
    bool isPointContainedWithinCenterViewContentRect(cg::Point p);
    bool isPointContainedWithinLeftBezelRect(cg::Point p);
    bool isPointContainedWithRightBezelRect(cg::Point p);

    void tapGestureCallback(ui::GestureRecognizer& tap);
    void panGestureCallback(ui::GestureRecognizer& pan);
    /// One step of a pan: its state, x translation in the centre container and x velocity in
    /// childControllerContainerView.
    void panGestureStep(ui::GestureRecognizerState state, double translationX, double velocityX,
                        ui::GestureRecognizer* recognizer);
    void finishAnimationForPanGestureWithXVelocity(double xVelocity, Completion completion);
    /// The rubber band: where the centre goes for a proposed x origin.
    double roundedOriginXForDrawerConstriants(double originX);

  private:
    /// Runs the completion block for the recognizer once the drawer settled, if the drawer still lives.
    Completion completionFor(ui::GestureRecognizer* recognizer);

    Host& host_;
    ns::Ref<ui::GestureRecognizer> pan_;
    ns::Ref<ui::GestureRecognizer> tap_;
    unsigned openMask_ = 0;
    unsigned closeMask_ = 0;
    ShouldRecognizeTouchBlock shouldRecognizeTouch_;
    CompletionBlock completion_;
    cg::Rect startingPanRect_ = cg::kRectNull;
};

// The app-wide modal waiting overlay: a dimming backdrop in a window of its own over the whole screen,
// with the rounded box (ZMHud) showing a title, a status and a spinner, radial ring, image or image
// animation, and at the end a success or error mark. One per process (sharedHUD).
//
// Threads: everything runs on the main thread. The show root of family 1 (showWithTitle with every
// argument), dismissWithError/dismissWithSuccess with a delay, and dismiss may be called from any
// thread: off the main thread they block the caller until the main thread has run the request, so a
// worker calling them must hold nothing the main thread waits for (a lock, a synchronous dispatch onto
// the worker's queue). Every other method is for the main thread.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ns/Timer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "widgets/hud/ZMHud.h"
#include "widgets/hud/ZMProgressHUDOverlayView.h"
#include "widgets/hud/ZMProgressHUDWindow.h"

class ZMProgressHUD : public ui::View, public ZMHudDelegate {
  public:
    enum PresentationStyle { kDrop = 0, kExpand, kShrink, kSwingLeft, kSwingRight, kBalloon, kFade, kNone };
    enum ProgressStyle { kIndeterminate = 0, kRadial = 1, kLinear = 2 };
    enum DisplayStyle { kPlain = 0, kBordered = 1 };
    using Block = std::function<void()>;
    using Images = std::vector<ns::Ref<ui::Image>>;

    static constexpr const char* kShowKey = "show";
    static constexpr const char* kDismissKey = "dismiss";
    static constexpr const char* kGlowKey = "glow-animation";
    static constexpr const char* kPresentName = "zm-progress-hud-present-animation";
    static constexpr const char* kDismissName = "zm-progress-hud-dismiss-animation";
    static constexpr double kGlowCycle = 0.35;
    static constexpr double kConfirmationWindow = 8 * kGlowCycle;
    static constexpr double kDefaultMarkDelay = 0.75;
    static constexpr double kProgressCompletionDelay = 0.33;

    // Class methods: act on the shared instance.
    static ZMProgressHUD& sharedHUD();
    /// Family 1's root: progress style 0, then the show on the main thread (hopping there, waiting).
    static void showWithTitle(const std::string& title, const std::string& status,
                              const std::string& confirmationMessage, Block cancelBlock, const Images& images);
    static void showWithStatus(const std::string& status) { showWithTitle("", status); }
    static void showWithTitle(const std::string& title, const std::string& status) {
        showWithTitle(title, status, Block{}, Images{});
    }
    static void showWithTitle(const std::string& title, const std::string& status, const ns::Ref<ui::Image>& image) {
        showWithTitle(title, status, Block{}, image);
    }
    static void showWithTitle(const std::string& title, const std::string& status, const Images& images) {
        showWithTitle(title, status, Block{}, images);
    }
    static void showWithTitle(const std::string& title, const std::string& status, Block cancelBlock) {
        showWithTitle(title, status, std::move(cancelBlock), Images{});
    }
    static void showWithTitle(const std::string& title, const std::string& status, Block cancelBlock,
                              const ns::Ref<ui::Image>& image) {
        showWithTitle(title, status, std::move(cancelBlock), wrap(image));
    }
    static void showWithTitle(const std::string& title, const std::string& status, Block cancelBlock,
                              const Images& images) {
        showWithTitle(title, status, "", std::move(cancelBlock), images);
    }
    static void showWithTitle(const std::string& title, const std::string& status,
                              const std::string& confirmationMessage, Block cancelBlock) {
        showWithTitle(title, status, confirmationMessage, std::move(cancelBlock), Images{});
    }
    static void showWithTitle(const std::string& title, const std::string& status,
                              const std::string& confirmationMessage, Block cancelBlock,
                              const ns::Ref<ui::Image>& image) {
        showWithTitle(title, status, confirmationMessage, std::move(cancelBlock), wrap(image));
    }
    /// Family 2: a progress style, on the calling thread (the main thread).
    static void showProgressWithStyle(int style, const std::string& title, const std::string& status,
                                      const std::string& confirmationMessage = "", Block cancelBlock = {},
                                      const Images& images = {});
    /// Family 3: new texts over the current content; an empty title keeps the current one.
    static void updateTitle(const std::string& title, const std::string& status);
    static void updateStatus(const std::string& status) { updateTitle("", status); }
    /// Family 4: progress 0-1 (NaN as 0); non-empty texts replace the shown ones.
    static void updateProgress(double progress, const std::string& status = "", const std::string& title = "");
    /// Family 5: the mark, then the dismissal after `delay` seconds (negative as 0; infinity: never).
    static void dismissWithError(const std::string& error, const std::string& title = "",
                                 double delay = kDefaultMarkDelay);
    static void dismissWithSuccess(const std::string& success, const std::string& title = "",
                                   double delay = kDefaultMarkDelay);
    /// Family 6.
    static void dismiss();
    /// Family 7.
    static void setPresentationStyle(int style) { sharedHUD().presentationStyle_ = style; }
    static void setDisplayStyle(int style) { sharedHUD().hud()->setDisplayStyle(style); }

    /// The source of the random integers 0-999 that tilt the drop and the dismissal; tests pin it.
    static void setRandomSource(std::function<int()> source);
    /// Tears the shared overlay down (window dropped, timers stopped, state back to defaults).
    static void resetForTesting();

    // Instance.
    std::string className() const override { return "ZMProgressHUD"; }
    void initWithFrame(const cg::Rect& frame) override;
    ~ZMProgressHUD() override;

    void showWithImages(const std::string& title, const std::string& status, const std::string& confirmationMessage,
                        Block cancelBlock, const Images& images);
    void showWithProgressStyle(const std::string& title, const std::string& status,
                               const std::string& confirmationMessage, Block cancelBlock, int progressStyle);
    void show();
    void dismissHUD();
    void dismissWithCompletionState(int state, const std::string& title, const std::string& status, double delay);
    void forceCleanup();

    int presentationStyle() const { return presentationStyle_; }
    const std::string& title() { return hud()->titleText(); }
    void setTitle(const std::string& t) { hud()->setTitleText(t); }
    const std::string& status() { return hud()->messageText(); }
    void setStatus(const std::string& s) { hud()->setMessageText(s); }
    double animationLoopDuration() { return hud()->animationLoopDuration(); }
    void setAnimationLoopDuration(double d) { hud()->setAnimationLoopDuration(d); }
    int overlayMode() const { return overlayView()->overlayMode(); }
    void setOverlayMode(int m) { overlayView()->setOverlayMode(m); }
    const ns::Ref<cg::Color>& glowColor();
    void setGlowColor(const ns::Ref<cg::Color>& c) { glowColor_ = c; }
    const std::string& confirmationMessage() const { return confirmationMessage_; }
    const Block& cancelBlock() const { return cancelBlock_; }
    void setCancelBlock(Block b);
    const ns::Ref<ui::Image>& errorImage() const { return errorImage_; }
    const ns::Ref<ui::Image>& successImage() const { return successImage_; }
    const Block& progressCompletion() const { return progressCompletion_; }
    /// Runs `block` once when progress reaches 1, then clears itself.
    void setProgressCompletion(Block block);
    void setDismissAnimationCompletion(Block b) { dismissAnimationCompletion_ = std::move(b); }
    const ns::Ref<ZMHud>& hud();
    const ns::Ref<ZMProgressHUDOverlayView>& overlayView() const;
    const ns::Ref<ZMProgressHUDWindow>& window() const { return window_; }
    double progress() const { return hud_ ? hud_->progress() : 0; }
    void setProgress(double p);
    int progressStyle() const { return progressStyle_.load(); }
    void setProgressStyle(int s);
    const ns::Ref<ui::Image>& image() const { return image_; }
    const Images& animationImages() const { return animationImages_; }
    bool isVisible() const { return visible_; }
    bool isConfirmed() const { return confirmed_; }
    bool presentedAnimated() const { return presentedAnimated_; }
    bool hasDismissDelayTimer() const { return dismissDelayTimer_ && dismissDelayTimer_->isValid(); }
    bool hasQueuedShow() const { return queuedShowAnimation_ != nullptr; }
    /// Shows asked for so far (every show family and title update), so that a close deferred by a
    /// screen can tell whether later work has taken the overlay since.
    unsigned showRequests() const { return showRequests_; }
    bool hasQueuedDismiss() const { return queuedDismissAnimation_ != nullptr; }
    /// Tap recognisers on the overlay object (one, however often it is built).
    std::size_t tapRecognizerCount() const;

    /// The centre for the box's layer with anchor `anchor`, in the overlay's coordinates.
    cg::Point windowCenterForHUDAnchor(cg::Point anchor);
    static cg::Point antialiasedPositionPointForPoint(cg::Point p, cg::Point anchor, cg::Size layerSize);

    /// The tap handler of the overlay (a tap anywhere on it).
    void handleTap();

    // ZMHudDelegate
    ns::Ref<ui::Image> hudImageForCompletionState(ZMHud& hud, int state) override;
    cg::Point hudCenterPointForDisplay(ZMHud& hud) override;
    void hudDidCompleteProgress(ZMHud& hud) override;

    // Animation builders (one per style), exposed for the tests of their values.
    ns::Ref<ui::Animation> dropAnimationIn();
    ns::Ref<ui::Animation> dropAnimationOut();
    ns::Ref<ui::Animation> shrinkAnimation(bool shrink, bool animateOut);
    ns::Ref<ui::Animation> swingInAnimationFromLeft(bool fromLeft);
    ns::Ref<ui::Animation> balloonAnimationOut();
    ns::Ref<ui::Animation> fadeInAnimation();
    ns::Ref<ui::Animation> fadeOutAnimation();
    ns::Ref<ui::Animation> glowAnimation();
    /// Kept for styles to come; none uses them: a move-in transition from the right over 0.33 s, and
    /// a confetti dismissal that has no animation (nil).
    ns::Ref<ui::Animation> moveInAnimation();
    ns::Ref<ui::Animation> confettiAnimationOut();

  private:
    static Images wrap(const ns::Ref<ui::Image>& image) { return image ? Images{image} : Images{}; }
    static void onMain(const std::function<void()>& fn);
    static int nextRandom();
    ns::Ref<ZMProgressHUD> selfRef() { return std::static_pointer_cast<ZMProgressHUD>(shared_from_this()); }

    bool boxInPlace();
    void buildHUD();
    void buildHUDWindow();
    void updateHUDAnimated(bool animated, std::function<void(bool)> completion);
    void updateHUD();
    void updateMessageLabelsAnimated(bool animated);
    void executeShowAnimation(const ns::Ref<ui::Animation>& a);
    void executeDismissAnimation(const ns::Ref<ui::Animation>& a);
    void scheduleDismissTimer(double delay);
    void invalidateDismissTimer();
    void resetConfirmationTimer();
    /// Drops a confirmation in progress (timer, saved status, glow) without touching the status shown.
    void endConfirmation();
    void beginGlowAnimation();
    void endGlowAnimation();
    void tearDownWindow();

    void showWithDropAnimation();
    void showWithExpandOrShrinkAnimation(bool shrink);
    void showWithSwingInAnimationFromLeft(bool fromLeft);
    void showWithBalloonAnimation();
    void showWithFadeAnimation();
    void dismissWithDropAnimation();
    void dismissWithExpandOrShrinkAnimation(bool shrink);
    void dismissWithBalloonAnimation();
    void dismissWithFadeAnimation();
    ns::Ref<ui::Animation> dropAnimationInTo(cg::Point c);

    int presentationStyle_ = 0;
    ns::Ref<cg::Color> glowColor_;
    std::string confirmationMessage_;
    Block cancelBlock_;
    ns::Ref<ui::Image> errorImage_, successImage_;
    Block progressCompletion_;
    Block dismissAnimationCompletion_;
    ns::Ref<ZMHud> hud_;
    mutable ns::Ref<ZMProgressHUDOverlayView> overlayView_;
    ns::Ref<ZMProgressHUDWindow> window_;
    ns::Ref<ZMProgressHUDViewController> controller_;
    ns::Ref<ui::Image> image_;
    Images animationImages_;
    std::atomic<int> progressStyle_{0};
    ns::Ref<ui::Animation> queuedShowAnimation_, queuedDismissAnimation_;
    ns::Ref<ns::Timer> dismissDelayTimer_;
    std::string tempStatus_;
    ns::Ref<ns::Timer> confirmationTimer_;
    bool confirmed_ = false;
    bool presentedAnimated_ = false;
    bool visible_ = false;
    // Counts shows, so a dismissal's backdrop fade-out knows whether a show began after it.
    unsigned showGeneration_ = 0;
    unsigned showRequests_ = 0;
    // Counts cancellations of the delayed dismissal, so a mark's re-layout knows whether one came during it.
    unsigned dismissTimerCuts_ = 0;
};

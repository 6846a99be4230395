/*
 * Drives one shared progress overlay: a box over a backdrop, shown in a window that is built for a
 * show and torn down after a dismissal. The class calls fetch the shared object and pass texts,
 * images and style to it; it then either updates the box where it stands or presents it afresh.
 * Showing and dismissing are layer animations under two keys, and one asked for while the other
 * runs waits in a slot until that one stops. Timers and completions hold weak references and
 * compare counters, so a callback overtaken by a newer request does nothing. Instance code belongs
 * on the main thread.
 */
#include "widgets/hud/ZMProgressHUD.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Random.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Screen.h"
#include "widgets/hud/QuietTransaction.h"
#include "widgets/hud/ZMVectorImage.h"

namespace {
// The shared overlay: owned here, published through the atomic pointer to other threads. Made and
// dropped on the main thread only.
ns::Ref<ZMProgressHUD>& owner() {
    // Function-local, so it exists by the first call whatever the order in which static objects
    // are initialised.
    static ns::Ref<ZMProgressHUD> hud;
    return hud;
}
// Holds no ownership: the pointer is valid only as long as owner() keeps the object.
std::atomic<ZMProgressHUD*> published{nullptr};

// An empty source means the built-in generator; see nextRandom().
std::function<int()>& randomSource() {
    static std::function<int()> source;
    return source;
}

// A delay that means "never": positive infinity, or 2^64 as a float.
bool isForever(double delay) { return delay == INFINITY || delay == 18446744073709551616.0; }

}  // namespace

// Runs its callback once when the animation stops, whatever the finished flag says. The callback
// is moved to a local first, so its captures stay alive even if running it releases this delegate.
struct ZMAnimationStop : ui::AnimationDelegate {
    std::function<void()> done;
    void animationDidStop(ui::Animation&, bool) override {
        if (auto d = std::move(done)) d();
    }
};

// Class methods.

ZMProgressHUD& ZMProgressHUD::sharedHUD() {
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // fully built object behind it.
    if (auto* h = published.load(std::memory_order_acquire)) return *h;
    if (!ns::Thread::isMainThread()) {
        // The main thread builds the object while the caller waits, so the load that follows finds
        // it. If two threads race, the second block finds the pointer already published and builds
        // nothing. The main thread must not itself be waiting for the caller, or neither could go
        // on.
        dispatch::sync(dispatch::mainQueue(), [] { sharedHUD(); });
        return *published.load(std::memory_order_acquire);
    }
    owner() = ui::makeView<ZMProgressHUD>(cg::kRectZero);
    // Published only after makeView has returned, so no other thread can pick up a half-built
    // overlay.
    published.store(owner().get(), std::memory_order_release);
    return *owner();
}

void ZMProgressHUD::resetForTesting() {
    // Timers are stopped before the window goes, so none fires into the teardown. The published
    // pointer is cleared before the owner lets go, so a later sharedHUD() builds a new object
    // instead of returning a destroyed one.
    if (auto& h = owner()) {
        h->invalidateDismissTimer();
        if (h->confirmationTimer_) h->confirmationTimer_->invalidate();
        h->forceCleanup();
    }
    published.store(nullptr);
    owner().reset();
    randomSource() = nullptr;
}

void ZMProgressHUD::setRandomSource(std::function<int()> source) { randomSource() = std::move(source); }

int ZMProgressHUD::nextRandom() {
    // The result lies in 0 to 999 for either source. An injected value is clamped, not wrapped:
    // 1200 gives 999 and -5 gives 0.
    int r = randomSource() ? randomSource()() : static_cast<int>(ns::arc4random_uniform(1000));
    return std::clamp(r, 0, 999);
}

void ZMProgressHUD::onMain(const std::function<void()>& fn) {
    // Returns only after fn has run, which is why callers may capture their arguments by
    // reference. On the main thread fn runs directly, since a synchronous dispatch to the queue
    // one is already on would deadlock.
    if (ns::Thread::isMainThread())
        fn();
    else
        dispatch::sync(dispatch::mainQueue(), fn);
}

void ZMProgressHUD::showWithTitle(const std::string& title, const std::string& status,
                                  const std::string& confirmationMessage, Block cancelBlock, const Images& images) {
    auto& hud = sharedHUD();
    // Stored in the member because showWithImages takes no style argument and reads it back from
    // there.
    hud.progressStyle_.store(kIndeterminate);
    onMain([&] { hud.showWithImages(title, status, confirmationMessage, cancelBlock, images); });
}

void ZMProgressHUD::showProgressWithStyle(int style, const std::string& title, const std::string& status,
                                          const std::string& confirmationMessage, Block cancelBlock,
                                          const Images& images) {
    auto& hud = sharedHUD();
    hud.progressStyle_.store(style);
    hud.showWithImages(title, status, confirmationMessage, std::move(cancelBlock), images);
}

void ZMProgressHUD::updateTitle(const std::string& title, const std::string& status) {
    auto& hud = sharedHUD();
    auto& box = *hud.hud();
    // What the box already shows is passed in again, because showWithImages clears the images
    // first. A sequence takes precedence over a single image.
    Images images = !box.animationImages().empty() ? box.animationImages() : wrap(box.image());
    // An empty title keeps the present one, but an empty status is passed on and blanks the
    // message. The style becomes indeterminate, as with every showWithTitle call.
    showWithTitle(title.empty() ? box.titleText() : title, status, hud.confirmationMessage_, hud.cancelBlock_, images);
}

void ZMProgressHUD::updateProgress(double progress, const std::string& status, const std::string& title) {
    auto& hud = sharedHUD();
    // Without this, positive infinity would pass the test against 1.0 in the completion below and
    // count as finished.
    if (!std::isfinite(progress)) progress = 0;
    hud.setProgress(progress);
    if (!status.empty()) hud.hud()->setMessageText(status);
    if (!title.empty()) hud.hud()->setTitleText(title);
    // With no box to update, show() presents one with the values just set, and the completion
    // scheduled below is not used on this path.
    if (!hud.boxInPlace()) {
        hud.show();
        return;
    }
    ns::Weak<ZMProgressHUD> weak = hud.selfRef();
    // Once the re-layout ends, a progress of 1.0 or more schedules the completion block after
    // kProgressCompletionDelay; 0.99 stops here.
    hud.updateHUDAnimated(true, [weak, progress](bool) {
        auto self = weak.lock();
        if (!self || progress < 1.0 || !self->progressCompletion_) return;
        // Read again when it fires: the box's own completion route may have run and cleared it.
        ns::RunLoop::main()->performAfterDelay(
            [weak] {
                auto s = weak.lock();
                if (!s || !s->progressCompletion_) return;
                // Called through a copy, because the wrapper made by setProgressCompletion clears
                // the member while it is still running.
                auto fn = s->progressCompletion_;
                fn();
            },
            kProgressCompletionDelay, {ns::kRunLoopCommonModes}, ns::PerformTarget(weak));
    });
}

void ZMProgressHUD::dismissWithError(const std::string& error, const std::string& title, double delay) {
    auto& hud = sharedHUD();
    onMain([&] { hud.dismissWithCompletionState(ZMHud::kCompletionError, title, error, delay); });
}

void ZMProgressHUD::dismissWithSuccess(const std::string& success, const std::string& title, double delay) {
    auto& hud = sharedHUD();
    onMain([&] { hud.dismissWithCompletionState(ZMHud::kCompletionSuccess, title, success, delay); });
}

void ZMProgressHUD::dismiss() {
    auto& hud = sharedHUD();
    onMain([&] { hud.dismissHUD(); });
}

// Instance.

void ZMProgressHUD::initWithFrame(const cg::Rect&) {
    ui::View::initWithFrame(cg::kRectZero);
    // Made now because much of the code below uses hud_ directly instead of the lazy getter.
    hud();
    // Both marks are drawn once and kept, then handed to the box through
    // hudImageForCompletionState.
    errorImage_ = ZMVectorImage::vectorImageShapeOfType(ZMVectorImage::kXMark, {37, 37}, ui::Color::whiteColor());
    successImage_ = ZMVectorImage::vectorImageShapeOfType(ZMVectorImage::kCheckMark, {37, 37}, ui::Color::whiteColor());
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // One recogniser for the object's whole life: a build adds none, so one tap is one tap.
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    // A raw pointer, since the view holds the recogniser and the recogniser holds this closure: a
    // strong reference would close a cycle and the overlay would never be freed.
    ui::View* raw = this;
    tap->addTarget(nullptr,
                   "_handleTap:", [raw](ui::GestureRecognizer&) { static_cast<ZMProgressHUD*>(raw)->handleTap(); });
    addGestureRecognizer(tap);
}

ZMProgressHUD::~ZMProgressHUD() {
    // An overlay destroyed while shown must not leave its window on the screen.
    if (window_) window_->setHidden(true);
}

std::size_t ZMProgressHUD::tapRecognizerCount() const {
    std::size_t n = 0;
    for (auto& g : gestureRecognizers())
        if (dynamic_cast<ui::TapGestureRecognizer*>(g.get())) ++n;
    return n;
}

const ns::Ref<ZMHud>& ZMProgressHUD::hud() {
    if (!hud_) {
        hud_ = ui::makeView<ZMHud>(cg::kRectZero);
        // The aliasing constructor shares ownership with this object but points at its delegate
        // part. The box keeps only a weak_ptr of it, so overlay and box do not keep each other
        // alive.
        hud_->setDelegate(std::shared_ptr<ZMHudDelegate>(selfRef(), static_cast<ZMHudDelegate*>(this)));
    }
    return hud_;
}

const ns::Ref<ZMProgressHUDOverlayView>& ZMProgressHUD::overlayView() const {
    if (!overlayView_) {
        overlayView_ = ui::makeView<ZMProgressHUDOverlayView>(cg::kRectZero);
        // Starts transparent, so the first show can fade the backdrop in from 0 to 1.
        overlayView_->setAlpha(0);
    }
    return overlayView_;
}

const ns::Ref<cg::Color>& ZMProgressHUD::glowColor() {
    // Opaque red is the default when no colour has been set.
    if (!glowColor_) glowColor_ = cg::Color::makeRGB(1, 0, 0, 1);
    return glowColor_;
}

void ZMProgressHUD::forceCleanup() {
    // A null window means there is nothing to take down, so a repeated call does no harm. The box
    // and the backdrop view are kept for the next show; only the window and its controller are
    // dropped.
    if (!window_) return;
    window_->setHidden(true);
    window_->setRootViewController(nullptr);
    removeFromSuperview();
    overlayView()->removeFromSuperview();
    window_ = nullptr;
    controller_ = nullptr;
}

void ZMProgressHUD::setCancelBlock(Block b) {
    cancelBlock_ = std::move(b);
    // The box is announced as a button only while a tap on it can cancel. Only these two bits
    // change, the other traits stay as they were.
    auto traits = hud()->accessibilityTraits();
    const auto both = ui::AccessibilityTraitButton | ui::AccessibilityTraitAllowsDirectInteraction;
    hud_->setAccessibilityTraits(cancelBlock_ ? traits | both : traits & ~both);
}

void ZMProgressHUD::setProgressCompletion(Block block) {
    if (!block) {
        progressCompletion_ = nullptr;
        return;
    }
    ns::Weak<ZMProgressHUD> weak = selfRef();
    // Clears itself after running, because two routes lead to it: the delayed call in
    // updateProgress and hudDidCompleteProgress. The weak reference matters because the overlay
    // stores this closure itself.
    progressCompletion_ = [weak, block] {
        block();
        if (auto s = weak.lock()) s->progressCompletion_ = nullptr;
    };
}

void ZMProgressHUD::setProgress(double p) {
    if (!std::isfinite(p)) p = 0;
    hud()->setProgressAnimated(p, true);
    char value[32];
    // Truncated, not rounded: 0.456 gives 45.6 and reads "45%". The clamp keeps the product within
    // 100 million either way, which fits an int; a conversion out of range would be undefined. The
    // box itself receives the unclamped value.
    std::snprintf(value, sizeof value, "%i%%", static_cast<int>(std::trunc(std::clamp(p, -1e6, 1e6) * 100)));
    hud_->setAccessibilityValue(std::string(value));
    ui::accessibilityPostNotification(ui::AccessibilityScreenChangedNotification,
                                      hud_->accessibilityLabel().value_or("") + " " + value);
}

void ZMProgressHUD::setProgressStyle(int s) {
    // Kept twice: here for the next show to read, and in the box for its content area.
    progressStyle_.store(s);
    hud()->setProgressStyle(s);
    // The trait is for styles with a changing value; it is taken off again when the style goes
    // back to another one, since the same view serves every show.
    auto traits = accessibilityTraits();
    if (s == kRadial || s == kLinear)
        setAccessibilityTraits(traits | ui::AccessibilityTraitUpdatesFrequently);
    else
        setAccessibilityTraits(traits & ~ui::AccessibilityTraitUpdatesFrequently);
}

void ZMProgressHUD::showWithImages(const std::string& title, const std::string& status,
                                   const std::string& confirmationMessage, Block cancelBlock, const Images& images) {
    ++showRequests_;
    image_ = nullptr;
    animationImages_.clear();
    // Null entries are dropped before counting. A null and one image give a still image, two
    // images with a null between them give a sequence of two, and an empty list leaves both
    // members cleared.
    Images usable;
    for (auto& i : images)
        if (i) usable.push_back(i);
    if (usable.size() == 1) image_ = usable.front();
    if (usable.size() > 1) animationImages_ = usable;
    showWithProgressStyle(title, status, confirmationMessage, std::move(cancelBlock), progressStyle_.load());
}

void ZMProgressHUD::showWithProgressStyle(const std::string& title, const std::string& status,
                                          const std::string& confirmationMessage, Block cancelBlock,
                                          int progressStyle) {
    setProgressStyle(progressStyle);
    setCancelBlock(std::move(cancelBlock));
    hud_->setTitleText(title);
    hud_->setMessageText(status);
    confirmationMessage_ = confirmationMessage.empty() ? "Cancel?" : confirmationMessage;
    // A dismissal waiting for the presentation to end is overtaken by this show, as a running one is.
    if (boxInPlace() && !hud_->layer()->animationForKey(kDismissKey) && !queuedDismissAnimation_) {
        // A confirmation asked on the content being replaced ends here: its timer would put the old
        // status back over this one, and this show's first tap would count as its second.
        endConfirmation();
        // The box's content may have changed with the style or the images.
        hud_->setImage(image_);
        hud_->setAnimationImages(animationImages_);
        hud_->setNeedsUpdate(true);
        updateHUDAnimated(true, {});
        return;
    }
    // Reached when nothing is shown, but also while a dismissal is running or queued: show() then
    // takes over the box and the window that are still there.
    show();
}

void ZMProgressHUD::buildHUDWindow() {
    // A show that overtakes a dismissal finds the old window still up and goes on using it.
    if (window_) return;
    window_ = ui::makeView<ZMProgressHUDWindow>(cg::kRectZero);
    controller_ = ui::makeViewController<ZMProgressHUDViewController>();
    controller_->setViewFullScreen(selfRef());
    window_->setRootViewController(controller_);
    auto& overlay = *overlayView();
    overlay.setFrame(window_->bounds());
    overlay.setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // Index 0 puts the backdrop beneath the window's other subviews, so it never covers the box.
    window_->insertSubviewAtIndex(overlayView_, 0);
    window_->setHidden(false);
}

void ZMProgressHUD::buildHUD() {
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    buildHUDWindow();
    hud_->setImage(image_);
    hud_->setAnimationImages(animationImages_);
    // Reset before the layout: a view's frame is not meaningful while a transform left by an
    // animation still applies.
    hud_->layer()->setTransform(ui::Transform3D{});
    hud_->setNeedsUpdate(true);
    hud_->applyLayoutFrames();
    // The box may still be in place from a dismissal this show has overtaken.
    if (hud_->superview() != this) addSubview(hud_);
}

bool ZMProgressHUD::boxInPlace() {
    // Visible stays set after an animated dismissal, and the window outlives the box by the backdrop's
    // fade-out: only a box still on the overlay can be updated where it stands.
    return visible_ && window_ && hud()->superview() == this;
}

void ZMProgressHUD::show() {
    invalidateDismissTimer();
    // Marks the window as belonging to this show. If a dismissal noted generation 3 and this makes
    // it 4, the completion of its fade finds the numbers differ and leaves the window and images
    // alone.
    ++showGeneration_;
    // Queued behind a dismissal, this show takes over the leaving box without its clearing for reuse:
    // the last overlay's progress must not fill the new ring.
    if (hud()->layer()->animationForKey(kDismissKey)) hud_->setProgressAnimated(0, false);
    // A show starts without a mark: one asked for while nothing was shown (before the first show, after
    // a dismissal, or with a timer this show cancels) was never cleared by a dismissal of its own.
    hud()->setCompletionState(ZMHud::kCompletionNone);
    // The last call wins: a dismissal queued behind the running presentation no longer runs.
    queuedDismissAnimation_ = nullptr;
    endConfirmation();
    quietly([&] {
        buildHUD();
        presentedAnimated_ = true;
        switch (presentationStyle_) {
            case kDrop:
                showWithDropAnimation();
                break;
            case kExpand:
            case kShrink:
                showWithExpandOrShrinkAnimation(presentationStyle_ == kShrink);
                break;
            case kSwingLeft:
            case kSwingRight:
                showWithSwingInAnimationFromLeft(presentationStyle_ == kSwingLeft);
                break;
            case kBalloon:
                showWithBalloonAnimation();
                break;
            case kFade:
                showWithFadeAnimation();
                break;
            default:
                presentedAnimated_ = false;
                hud_->layer()->removeAnimationForKey(kShowKey);
                // The unanimated dismissal sets the layer's opacity to 0, so it has to be raised
                // again here.
                hud_->layer()->setOpacity(1);
                hud_->setCenter(windowCenterForHUDAnchor(hud_->layer()->anchorPoint()));
                hud_->layer()->setTransform(ui::Transform3D{});
                overlayView_->setAlpha(1);
                // Shown at once counts as shown: updates and marks then act on it in place.
                visible_ = true;
                break;
        }
    });
    ns::Weak<ZMProgressHUD> weak = selfRef();
    // Starting from the current state lets a backdrop still fading out turn round where it is
    // instead of jumping. The box's label is announced only once the fade is over.
    ui::ViewAnimation::animate(
        presentationStyle_ == kNone ? 0 : 0.25, 0,
        ui::ViewAnimationOptionCurveEaseOut | ui::ViewAnimationOptionBeginFromCurrentState,
        [this] { overlayView_->setAlpha(1); },
        [weak](bool) {
            if (auto s = weak.lock())
                ui::accessibilityPostNotification(ui::AccessibilityScreenChangedNotification,
                                                  s->hud_->accessibilityLabel().value_or(""));
        });
}

void ZMProgressHUD::tearDownWindow() { forceCleanup(); }

void ZMProgressHUD::dismissHUD() {
    if (!window_) {
        // Nothing shown: the mark that asked for this dismissal is spent all the same.
        if (hud_) hud_->setCompletionState(ZMHud::kCompletionNone);
        return;
    }
    // Done before the box leaves, so that a confirmation timer cannot fire during the exit and
    // change its text.
    endConfirmation();
    // The box's exit and the backdrop's fade run side by side: the exit's stop callback removes
    // the box, while the fade's completion takes down the window. Both swing styles leave by the
    // drop.
    switch (presentationStyle_) {
        case kDrop:
        case kSwingLeft:
        case kSwingRight:
            dismissWithDropAnimation();
            break;
        case kExpand:
        case kShrink:
            dismissWithExpandOrShrinkAnimation(presentationStyle_ == kShrink);
            break;
        case kBalloon:
            dismissWithBalloonAnimation();
            break;
        case kFade:
            dismissWithFadeAnimation();
            break;
        default:
            hud_->layer()->setOpacity(0);
            overlayView_->layer()->setOpacity(0);
            visible_ = false;
            hud_->removeFromSuperview();
            hud_->prepareForReuse();
            // The window goes at once here, so the teardown in the completion below finds none and
            // returns early.
            tearDownWindow();
            overlayView_->layer()->setOpacity(1);
            overlayView_->setAlpha(0);
            break;
    }
    unsigned generation = showGeneration_;
    ns::Weak<ZMProgressHUD> weak = selfRef();
    // The drop's fade waits 0.35 s and then takes 0.75 s, so its window stands for about 1.1 s
    // after the dismissal begins.
    ui::ViewAnimation::animate(
        presentationStyle_ == kNone ? 0 : 0.75, presentationStyle_ == kDrop ? 0.35 : 0,
        ui::ViewAnimationOptionCurveEaseIn | ui::ViewAnimationOptionBeginFromCurrentState,
        [this] { overlayView_->setAlpha(0); },
        [weak, generation](bool) {
            auto s = weak.lock();
            // A show that began after this dismissal owns the window now: leave it standing.
            if (!s || s->showGeneration_ != generation) return;
            // Cleared only after the generation check, because a newer show has already put its
            // own images in these members.
            s->image_ = nullptr;
            s->animationImages_.clear();
            s->hud_->setProgressAnimated(0, false);
            s->hud_->setCompletionState(0);
            s->tearDownWindow();
            ui::accessibilityPostNotification(ui::AccessibilityScreenChangedNotification, ns::Id{});
        });
}

void ZMProgressHUD::dismissWithCompletionState(int state, const std::string& title, const std::string& status,
                                               double delay) {
    // NaN and negative infinity become 0 here, and finite negative delays on the next line.
    // Positive infinity and 2^64 pass through and later mean that no timer is made.
    if (!std::isfinite(delay) && !isForever(delay)) delay = 0;
    if (delay < 0) delay = 0;
    // The request is over: a confirmation in progress is withdrawn (its question gives way to the status
    // it hid) and a tap during the mark's delay no longer cancels, so a success never turns into an error.
    if (confirmed_) hud()->setMessageText(tempStatus_);
    // Has to come after the status is put back, since it clears tempStatus_.
    endConfirmation();
    setCancelBlock({});
    if (!title.empty()) hud()->setTitleText(title);
    if (!status.empty()) hud()->setMessageText(status);
    hud()->setCompletionState(state);
    if (!visible_) {
        // With no visible box there is no re-layout to wait for, so the delay starts now.
        invalidateDismissTimer();
        scheduleDismissTimer(delay);
        return;
    }
    ns::Weak<ZMProgressHUD> weak = selfRef();
    // If the count is 4, cuts is 5 and updateHUDAnimated raises the count to 5, so the callback
    // goes on. A show in the meantime makes it 6, and the callback returns without a timer.
    const unsigned cuts = dismissTimerCuts_ + 1;  // the re-layout below cancels once itself
    updateHUDAnimated(true, [weak, delay, cuts](bool) {
        auto s = weak.lock();
        // A show or an update that came during the re-layout cancelled this dismissal before its timer
        // existed: scheduled now, it would take their overlay down.
        if (!s || s->dismissTimerCuts_ != cuts) return;
        s->invalidateDismissTimer();
        s->scheduleDismissTimer(delay);
    });
}

void ZMProgressHUD::invalidateDismissTimer() {
    // Counted even when no timer exists: a dismissal still waiting for its re-layout has none yet,
    // and this number is how it learns that it was cancelled.
    ++dismissTimerCuts_;
    if (dismissDelayTimer_) dismissDelayTimer_->invalidate();
    dismissDelayTimer_ = nullptr;
}

void ZMProgressHUD::scheduleDismissTimer(double delay) {
    // No timer at all: the overlay stays until another call changes or dismisses it. For other
    // delays the caller must have invalidated the previous timer, because overwriting the member
    // would not stop it.
    if (isForever(delay)) return;
    ns::Weak<ZMProgressHUD> weak = selfRef();
    dismissDelayTimer_ = ns::Timer::scheduledTimerWithTimeInterval(delay, false, [weak](ns::Timer&) {
        if (auto s = weak.lock()) {
            s->dismissDelayTimer_ = nullptr;
            s->dismissHUD();
        }
    });
}

void ZMProgressHUD::updateHUDAnimated(bool animated, std::function<void(bool)> completion) {
    // Every update withdraws a scheduled dismissal, so an overlay that is being refreshed is not
    // taken down by an older request.
    invalidateDismissTimer();
    if (!animated) {
        updateHUD();
        // Without animation the completion runs before this method returns.
        if (completion) completion(true);
        return;
    }
    ui::ViewAnimation::animate(
        0.1, 0, ui::ViewAnimationOptionCurveEaseOut | ui::ViewAnimationOptionBeginFromCurrentState,
        [this] { updateHUD(); }, std::move(completion));
}

void ZMProgressHUD::updateHUD() {
    hud_->updateLayoutFrames();
    hud_->updateAnimatedWithCompletion(true, {});
    // Comes last because the centre depends on the box's height and bounds, which the layout above
    // may have changed.
    hud_->setCenter(windowCenterForHUDAnchor(hud_->layer()->anchorPoint()));
}

void ZMProgressHUD::updateMessageLabelsAnimated(bool animated) {
    hud_->updateTitleMessageAnimated(hud_->titleText(), hud_->messageText(), animated);
}

cg::Point ZMProgressHUD::antialiasedPositionPointForPoint(cg::Point p, cg::Point anchor, cg::Size size) {
    auto axis = [](double pos, double a, double s) {
        double halfFrac = std::fmod(s / 2, 1.0), posFrac = std::fmod(pos / 2, 1.0);
        // Keeps edges on whole coordinates. With the anchor at 0.5, size 75 and position 160, the
        // half size is 37.5, so the position becomes 160.5 and the near edge falls on 123. At an
        // anchor of 0 or 1 the position is itself an edge and stays; an odd whole position is also
        // returned unchanged.
        if (a != 0 && a != 1 && halfFrac != 0 && posFrac == 0) return pos + halfFrac;
        return pos;
    };
    return {axis(p.x, anchor.x, size.width), axis(p.y, anchor.y, size.height)};
}

cg::Point ZMProgressHUD::windowCenterForHUDAnchor(cg::Point anchor) {
    double h = hud()->frame().size.height;
    // The position is where the anchor sits, not the middle of the box. With anchor y at 0 and a
    // height of 100 the offset is -50, which puts the top edge 50 above the centre and so keeps
    // the box centred.
    double d = (anchor.y - 0.5) * h;
    cg::Point wc;
    if (window_) {
        wc = window_->center();
    } else {
        auto b = ui::Screen::mainScreen()->bounds();
        wc = {b.size.width / 2, b.size.height / 2};
    }
    // In landscape the two coordinates are swapped: a window centre of (160, 240) becomes (240,
    // 160), with the offset still applied to the vertical one.
    auto o = ui::Application::sharedApplication()->statusBarOrientation();
    bool portrait = o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
    cg::Point p = portrait ? cg::Point{std::round(wc.x), std::round(wc.y + d)}
                           : cg::Point{std::round(wc.y), std::round(wc.x + d)};
    return antialiasedPositionPointForPoint(p, hud_->layer()->anchorPoint(), hud_->layer()->bounds().size);
}

void ZMProgressHUD::executeShowAnimation(const ns::Ref<ui::Animation>& a) {
    a->setValueForKey(ns::String::make(kPresentName), "name");
    // Set even if the animation has to wait below, so updates and marks already treat the box as
    // shown.
    visible_ = true;
    auto& l = *hud_->layer();
    if (l.animationForKey(kDismissKey)) {
        // Started by the stop callback of the running dismissal. A later show replaces the one
        // waiting here.
        queuedShowAnimation_ = a;
        return;
    }
    // An entrance already under way is left to finish; the new animation is dropped.
    if (l.animationForKey(kShowKey)) return;
    queuedShowAnimation_ = nullptr;
    auto stop = std::make_shared<ZMAnimationStop>();
    ns::Weak<ZMProgressHUD> weak = selfRef();
    stop->done = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->queuedShowAnimation_ = nullptr;
        // Moved to a local because executeDismissAnimation takes a reference and clears the
        // member: given the member itself, its argument would turn null before being added to the
        // layer.
        if (auto d = std::move(s->queuedDismissAnimation_)) {
            s->queuedDismissAnimation_ = nullptr;
            s->executeDismissAnimation(d);
        }
    };
    a->delegate = stop;
    l.addAnimation(a, kShowKey);
}

void ZMProgressHUD::executeDismissAnimation(const ns::Ref<ui::Animation>& a) {
    a->setValueForKey(ns::String::make(kDismissName), "name");
    auto& l = *hud_->layer();
    if (l.animationForKey(kShowKey)) {
        // The box finishes its entrance first; that animation's stop callback then starts this
        // one, unless a show has emptied the slot by then.
        queuedDismissAnimation_ = a;
        return;
    }
    // A second dismissal during the first changes nothing, so the box is not sent off twice.
    if (l.animationForKey(kDismissKey)) return;
    queuedDismissAnimation_ = nullptr;
    auto stop = std::make_shared<ZMAnimationStop>();
    ns::Weak<ZMProgressHUD> weak = selfRef();
    stop->done = [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (auto c = s->dismissAnimationCompletion_) c();
        s->queuedDismissAnimation_ = nullptr;
        // Taken into a local for the same reason as the queued dismissal above:
        // executeShowAnimation clears this member before it uses its argument.
        auto queued = std::move(s->queuedShowAnimation_);
        s->queuedShowAnimation_ = nullptr;
        if (queued) {
            // A show came while the box left: it stays in place with its new texts and comes back.
            s->executeShowAnimation(queued);
            return;
        }
        // Only without a waiting show is the box detached and emptied for reuse; boxInPlace() is
        // false from here on.
        s->hud_->removeFromSuperview();
        s->hud_->prepareForReuse();
    };
    a->delegate = stop;
    l.addAnimation(a, kDismissKey);
}

// Confirmation.

void ZMProgressHUD::handleTap() {
    // Cancelling takes two taps. The first swaps the status for the question and starts the glow;
    // a second within kConfirmationWindow runs the block, otherwise the timer restores the status.
    // Without a cancel block a tap does nothing unless a confirmation is open.
    if (cancelBlock_ && !confirmed_) {
        // Saved before the question replaces it; resetConfirmationTimer and
        // dismissWithCompletionState put it back.
        tempStatus_ = hud_->messageText();
        if (confirmationTimer_) confirmationTimer_->invalidate();
        ns::Weak<ZMProgressHUD> weak = selfRef();
        confirmationTimer_ = ns::Timer::scheduledTimerWithTimeInterval(kConfirmationWindow, false, [weak](ns::Timer&) {
            if (auto s = weak.lock()) s->resetConfirmationTimer();
        });
        hud_->updateTitleMessageAnimated(hud_->titleText(), confirmationMessage_, true);
        confirmed_ = true;
        beginGlowAnimation();
        return;
    }
    if (!confirmed_) return;
    if (confirmationTimer_) confirmationTimer_->invalidate();
    confirmationTimer_ = nullptr;
    // The glow belongs to this confirmation; the next overlay must not start glowing.
    endGlowAnimation();
    if (cancelBlock_) {
        // Copied because the block may itself dismiss the overlay with a mark, which empties
        // cancelBlock_ while the block is still running.
        auto block = cancelBlock_;
        block();
    }
    hud_->setCompletionState(ZMHud::kCompletionError);
    hud_->setNeedsUpdate(true);
    ns::Weak<ZMProgressHUD> weak = selfRef();
    // The dismissal waits for the re-layout, so the error mark is in place before the box leaves.
    hud_->updateAnimatedWithCompletion(true, [weak](bool) {
        if (auto s = weak.lock()) s->dismissHUD();
    });
    confirmed_ = false;
}

void ZMProgressHUD::endConfirmation() {
    // A confirmation belongs to the overlay it was asked on: its timer must not put that overlay's
    // status onto the next one, nor may the next one's first tap count as the second.
    if (confirmationTimer_) confirmationTimer_->invalidate();
    confirmationTimer_ = nullptr;
    // The timer is dropped in any case; the rest applies only to an open confirmation. The hidden
    // status is not restored here: a caller that wants it must read tempStatus_ first.
    if (!confirmed_) return;
    confirmed_ = false;
    tempStatus_.clear();
    endGlowAnimation();
}

void ZMProgressHUD::resetConfirmationTimer() {
    if (confirmationTimer_) confirmationTimer_->invalidate();
    confirmationTimer_ = nullptr;
    // The second tap did not come in time. The status goes back before tempStatus_ is cleared, and
    // the labels are refreshed last because that step reads the text from the box.
    hud_->setMessageText(tempStatus_);
    tempStatus_.clear();
    confirmed_ = false;
    endGlowAnimation();
    updateMessageLabelsAnimated(true);
}

// Added under a fixed key, so a repeated start replaces the glow instead of stacking another, and
// endGlowAnimation can find it.
void ZMProgressHUD::beginGlowAnimation() { hud_->layer()->addAnimation(glowAnimation(), kGlowKey); }
void ZMProgressHUD::endGlowAnimation() { hud_->layer()->removeAnimationForKey(kGlowKey); }

// Delegate of the box.

ns::Ref<ui::Image> ZMProgressHUD::hudImageForCompletionState(ZMHud&, int state) {
    if (state == ZMHud::kCompletionSuccess) return successImage_;
    if (state == ZMHud::kCompletionError) return errorImage_;
    // Null stands for "no mark", which covers kCompletionNone and unknown states.
    return nullptr;
}

cg::Point ZMProgressHUD::hudCenterPointForDisplay(ZMHud& box) {
    // The same calculation as in updateHUD, so the box's own layout and the overlay's agree on
    // where the centre is.
    return windowCenterForHUDAnchor(box.layer()->anchorPoint());
}

void ZMProgressHUD::hudDidCompleteProgress(ZMHud& box) {
    if (progressCompletion_) {
        // A copy again, since the wrapper empties the member as it finishes. The delayed call from
        // updateProgress then finds nothing left to run.
        auto fn = progressCompletion_;
        fn();
    }
    // The final percentage is dropped so that it is not read out for content that has no progress.
    box.setAccessibilityValue(std::nullopt);
}

TD_RESET_HOOK("ZMProgressHUD", &ZMProgressHUD::resetForTesting);

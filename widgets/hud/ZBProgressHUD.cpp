/*
 * Shows a box with an indicator and two labels over a view, and can run a task while it is up.
 * Setters of observed properties store under a mutex and send key-value notices, which the
 * observers carry to the main thread to update the views. Show and hide may pass through timers
 * (grace, minimum show time, delay) before the fade, and a hide not overtaken by a new show ends
 * in done, which tells the delegate, runs the completion and may remove the HUD. A finished task
 * returns to the main thread in cleanUp, which asks for the hide.
 */
#include "widgets/hud/ZBProgressHUD.h"

#include <cmath>
#include <exception>

#include "platform/cg/Gradient.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Thread.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/BezierPath.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/StringDrawing.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "widgets/hud/ZBRoundProgressView.h"

namespace {
// The getter in registerForKVO names each of these except progress, which is its fallback, so a
// key added here needs a branch there and in updateUIForKeypath.
const char* const kObservedKeys[] = {
    "mode", "customView", "labelText", "labelFont", "detailsLabelText", "detailsLabelFont", "progress"};

// Runs a task, catching what it throws: nothing may leave the task's thread.
void runGuarded(const std::function<void()>& task) {
    // A throw ends here, so the callers still go on to post cleanUp and the HUD is hidden after a
    // failed task too.
    try {
        task();
    } catch (const std::exception& e) {
        ns::log(std::string("ZBProgressHUD: the task threw: ") + e.what());
    } catch (...) {
        ns::log("ZBProgressHUD: the task threw");
    }
}
}  // namespace

// Class operations.

ns::Ref<ZBProgressHUD> ZBProgressHUD::initWithView(ui::View& view) {
    auto hud = ui::makeView<ZBProgressHUD>(view.bounds());
    if (dynamic_cast<ui::Window*>(&view)) {
        view.addSubview(hud);  // the turn reads the superview's bounds
        hud->setTransformForCurrentOrientation(false);
        // Taken out again because the caller decides when to add it; the bounds and the turn stay
        // set.
        hud->removeFromSuperview();
    }
    return hud;
}

ns::Ref<ZBProgressHUD> ZBProgressHUD::showHUDAddedTo(ui::View& view, bool animated) {
    auto hud = initWithView(view);
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

std::vector<ns::Ref<ZBProgressHUD>> ZBProgressHUD::allHUDsForView(ui::View& view) {
    std::vector<ns::Ref<ZBProgressHUD>> out;
    // Looks at direct subviews only and keeps their order, so the last one found, which HUDForView
    // returns, is the topmost.
    for (auto& v : view.subviews())
        if (auto h = std::dynamic_pointer_cast<ZBProgressHUD>(v)) out.push_back(h);
    return out;
}

ns::Ref<ZBProgressHUD> ZBProgressHUD::HUDForView(ui::View& view) {
    auto all = allHUDsForView(view);
    return all.empty() ? nullptr : all.back();
}

bool ZBProgressHUD::hideHUDForView(ui::View& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    // Forces removal whatever the HUD was set to. The result only says that a HUD was found: the
    // hide itself may still wait for the minimum show time or the fade.
    hud->removeFromSuperViewOnHide = true;
    hud->hide(animated);
    return true;
}

std::size_t ZBProgressHUD::hideAllHUDsForView(ui::View& view, bool animated) {
    // A separate list with its own references, because a hide without animation can take a HUD out
    // of the view's subviews during the loop.
    auto all = allHUDsForView(view);
    for (auto& hud : all) {
        hud->removeFromSuperViewOnHide = true;
        hud->hide(animated);
    }
    return all.size();
}

// Set-up.

void ZBProgressHUD::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    // The fonts come first because setupLabels reads them, and the labels exist before the
    // observers are registered, because updateUIForKeypath uses them unchecked.
    labelFont_ = ui::Font::boldSystemFontOfSize(16);
    detailsLabelFont_ = ui::Font::boldSystemFontOfSize(12);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                        ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(ui::Color::clearColor());
    // Invisible until a show; adding the HUD to a view does not display it.
    setAlpha(0);
    setupLabels();
    updateIndicators();
    registerForKVO();
    registerForNotifications();
}

ZBProgressHUD::~ZBProgressHUD() {
    // The timer and notification blocks hold only weak references, so they do not keep the HUD
    // alive and may still be pending here.
    if (orientationObserver_) ns::NotificationCenter::defaultCenter()->removeObserver(orientationObserver_);
    for (auto* t : {&graceTimer_, &minShowTimer_, &hideDelayTimer_})
        if (*t) (*t)->invalidate();
}

void ZBProgressHUD::setupLabels() {
    for (auto* l : {&label_, &detailsLabel_}) {
        *l = ui::makeView<ui::Label>(bounds());
        (*l)->setTextAlignment(ui::TextAlignment::Center);
        (*l)->setOpaque(false);
        (*l)->setBackgroundColor(ui::Color::clearColor());
        (*l)->setTextColor(ui::Color::whiteColor());
        addSubview(*l);
    }
    label_->setFont(labelFont());
    label_->setText(labelText());
    detailsLabel_->setFont(detailsLabelFont());
    detailsLabel_->setText(detailsLabelText());
    detailsLabel_->setNumberOfLines(0);
}

void ZBProgressHUD::updateIndicators() {
    int m = mode();
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(indicator_.get());
    auto* round = dynamic_cast<ZBRoundProgressView*>(indicator_.get());
    if (m == kIndeterminate) {
        // A spinner already in place is kept, so repeated calls neither restart it nor stack a
        // second view.
        if (spinner) return;
        if (indicator_) indicator_->removeFromSuperview();
        auto s = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::WhiteLarge);
        s->startAnimating();
        indicator_ = s;
        addSubview(indicator_);
    } else if (m == kDeterminate || m == kAnnularDeterminate) {
        if (!round) {
            if (indicator_) indicator_->removeFromSuperview();
            auto r = ZBRoundProgressView::make();
            indicator_ = r;
            addSubview(indicator_);
            round = r.get();
        }
        // Mode 1 does not clear the ring: a switch from 2 to 1 keeps it.
        if (m == kAnnularDeterminate) round->setAnnular(true);
        round->setProgress(progress());
    } else if (m == kCustomView) {
        auto custom = customView();
        // Same view, or none before and none now: nothing to swap. A null custom view otherwise
        // removes the old indicator and leaves its place empty.
        if (custom == indicator_) return;
        if (indicator_) indicator_->removeFromSuperview();
        indicator_ = custom;
        if (indicator_) addSubview(indicator_);
    } else {
        if (indicator_) indicator_->removeFromSuperview();
        indicator_ = nullptr;
    }
}

void ZBProgressHUD::registerForKVO() {
    // Weak, so that an observer block neither keeps the HUD alive nor touches it once it is gone.
    ns::Weak<ZBProgressHUD> weak = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
    auto getter = [this](const std::string& key) -> ns::Id {
        if (key == "mode") return ns::Number::numberWithInt(mode());
        if (key == "customView") return customView();
        if (key == "labelText") return ns::String::make(labelText());
        if (key == "labelFont") return labelFont();
        if (key == "detailsLabelText") return ns::String::make(detailsLabelText());
        if (key == "detailsLabelFont") return detailsLabelFont();
        return ns::Number::numberWithDouble(progress());
    };
    for (const char* key : kObservedKeys) {
        std::string k = key;
        declareObservableKey(
            k, [getter, k] { return getter(k); }, nullptr);
        addObserver(self(), k, ns::kKeyValueObservingOptionNew, [weak](const std::string& path, const auto&) {
            if (ns::Thread::isMainThread()) {
                if (auto s = weak.lock()) s->updateUIForKeypath(path);
                return;
            }
            // Only the key is carried over, not the value: updateUIForKeypath reads the property
            // when it runs, so after several quick changes the views show the latest.
            ns::performOnMainThread(
                [weak, path] {
                    if (auto s = weak.lock()) s->updateUIForKeypath(path);
                },
                false);
        });
    }
}

void ZBProgressHUD::registerForNotifications() {
    orientationObserver_ = std::make_shared<ns::Object>();
    ns::Weak<ZBProgressHUD> weak = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
    ns::NotificationCenter::defaultCenter()->addObserver(
        orientationObserver_, ui::kDeviceOrientationDidChangeNotification, nullptr, [weak](const auto&) {
            if (auto s = weak.lock()) s->deviceOrientationDidChange();
        });
}

void ZBProgressHUD::updateUIForKeypath(const std::string& keyPath) {
    if (keyPath == "mode" || keyPath == "customView") {
        updateIndicators();
    } else if (keyPath == "labelText") {
        label_->setText(labelText());
    } else if (keyPath == "labelFont") {
        label_->setFont(labelFont());
    } else if (keyPath == "detailsLabelText") {
        detailsLabel_->setText(detailsLabelText());
    } else if (keyPath == "detailsLabelFont") {
        detailsLabel_->setFont(detailsLabelFont());
    } else if (keyPath == "progress") {
        // Any indicator that shows progress takes it: the pie and ring, or a custom view built for it.
        if (auto* shows = dynamic_cast<ZBProgressIndicating*>(indicator_.get())) shows->setProgress(progress());
        // Progress changes no size or text, so the layout and redraw of the box are skipped.
        return;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// Observed properties.

template <class T>
void ZBProgressHUD::setObserved(const char* key, T& field, const T& value) {
    // Both notices are sent outside the lock. Observers may run inside them and call the getters,
    // which take the same non-recursive mutex and would then deadlock.
    willChangeValueForKey(key);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        field = value;
    }
    didChangeValueForKey(key);
}

int ZBProgressHUD::mode() const {
    // The getters return copies made under the lock, because a running task may set these
    // properties from its own thread.
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}
void ZBProgressHUD::setMode(int m) { setObserved("mode", mode_, m); }
ns::Ref<ui::View> ZBProgressHUD::customView() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return customView_;
}
void ZBProgressHUD::setCustomView(const ns::Ref<ui::View>& v) { setObserved("customView", customView_, v); }
std::string ZBProgressHUD::labelText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return labelText_;
}
void ZBProgressHUD::setLabelText(const std::string& t) { setObserved("labelText", labelText_, t); }
ns::Ref<ui::Font> ZBProgressHUD::labelFont() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return labelFont_;
}
void ZBProgressHUD::setLabelFont(const ns::Ref<ui::Font>& f) {
    // A null font is ignored, so the labels and the text measuring in layoutSubviews keep the last
    // one.
    if (f) setObserved("labelFont", labelFont_, f);
}
std::string ZBProgressHUD::detailsLabelText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detailsLabelText_;
}
void ZBProgressHUD::setDetailsLabelText(const std::string& t) { setObserved("detailsLabelText", detailsLabelText_, t); }
ns::Ref<ui::Font> ZBProgressHUD::detailsLabelFont() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return detailsLabelFont_;
}
void ZBProgressHUD::setDetailsLabelFont(const ns::Ref<ui::Font>& f) {
    if (f) setObserved("detailsLabelFont", detailsLabelFont_, f);
}
double ZBProgressHUD::progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}
// Not a number and infinity become 0; finite values are passed on unclamped.
void ZBProgressHUD::setProgress(double p) { setObserved("progress", progress_, std::isfinite(p) ? p : 0.0); }

ns::Ref<cg::Color> ZBProgressHUD::color() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return color_;
}
void ZBProgressHUD::setColor(const ns::Ref<cg::Color>& c) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        color_ = c;
    }
    setNeedsDisplay();
}

// Showing and hiding.

void ZBProgressHUD::show(bool animated) {
    useAnimation_ = animated;
    // A hide still waiting out the minimum show time is overtaken: the HUD stays up for this show, and
    // the completion of what that hide ended runs now.
    if (minShowTimer_) {
        minShowTimer_->invalidate();
        minShowTimer_ = nullptr;
        // Moved out and cleared before the call, as the completion may itself call show or hide. A
        // move need not leave its source empty, hence the explicit null.
        if (auto c = std::move(pendingHideCompletion_)) {
            pendingHideCompletion_ = nullptr;
            c();
        }
    }
    if (graceTime > 0) {
        ns::Weak<ZBProgressHUD> weak = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
        if (graceTimer_) graceTimer_->invalidate();
        // The HUD appears only if a task is still running when the timer fires. With graceTime 0.5
        // and a task of 0.3 seconds on a hidden HUD, cleanUp clears the flag and its hide stops
        // the timer, so nothing is shown.
        graceTimer_ = ns::Timer::scheduledTimerWithTimeInterval(graceTime, false, [weak](ns::Timer&) {
            auto s = weak.lock();
            if (s && s->taskInProgress) {
                s->setNeedsDisplay();
                s->showUsingAnimation(s->useAnimation_);
            }
        });
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(useAnimation_);
}

void ZBProgressHUD::showUsingAnimation(bool animated) {
    setAlpha(0);
    // The start for minShowTime. A value of 0 or more also marks the HUD as shown, and hiding sets
    // it back to -1.
    showStarted_ = ns::Clock::now();
    if (!animated) {
        setAlpha(1);
        return;
    }
    // Starts half as large again and shrinks to normal size, combined with the rotation so that a
    // turned HUD stays turned.
    if (animationType == kZoom)
        setTransform(cg::affineTransformConcat(rotationTransform_, cg::affineTransformMakeScale(1.5, 1.5)));
    ui::ViewAnimation::animate(kAnimationDuration, [this] {
        setAlpha(1);
        if (animationType == kZoom) setTransform(rotationTransform_);
    });
}

void ZBProgressHUD::hide(bool animated) {
    useAnimation_ = animated;
    double shown = showStarted_ >= 0 ? ns::Clock::now() - showStarted_ : 0;
    // With minShowTime 2 and 0.5 seconds shown, the hide waits 1.5 more. A HUD that is not up,
    // with showStarted_ at -1, is not delayed.
    if (minShowTime > 0 && showStarted_ >= 0 && shown < minShowTime) {
        ns::Weak<ZBProgressHUD> weak = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
        // A further hide while one waits replaces its timer, and the completions of both are
        // chained in the order they came.
        if (minShowTimer_) minShowTimer_->invalidate();
        // Taken now, as a hide that runs at once takes it: a task started meanwhile brings its own.
        if (auto c = std::move(completionBlock)) {
            completionBlock = nullptr;
            pendingHideCompletion_ = pendingHideCompletion_ ? [a = pendingHideCompletion_, c] {
                a();
                c();
            } : c;
        }
        minShowTimer_ = ns::Timer::scheduledTimerWithTimeInterval(minShowTime - shown, false, [weak](ns::Timer&) {
            auto s = weak.lock();
            if (!s) return;
            s->minShowTimer_ = nullptr;
            Block c = std::move(s->pendingHideCompletion_);
            s->pendingHideCompletion_ = nullptr;
            s->hideUsingAnimation(s->useAnimation_, std::move(c));
        });
        return;
    }
    Block c = std::move(completionBlock);
    completionBlock = nullptr;
    hideUsingAnimation(useAnimation_, std::move(c));
}

void ZBProgressHUD::hideAfterDelay(bool animated, double delay) {
    // Such delays count as 0, but the hide still goes through the timer and so does not run inside
    // this call.
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    ns::Weak<ZBProgressHUD> weak = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
    if (hideDelayTimer_) hideDelayTimer_->invalidate();
    hideDelayTimer_ = ns::Timer::scheduledTimerWithTimeInterval(delay, false, [weak, animated](ns::Timer&) {
        if (auto s = weak.lock()) s->hide(animated);
    });
}

void ZBProgressHUD::hideUsingAnimation(bool animated, Block completion) {
    // The grace timer must not bring back a HUD hidden before it fired.
    if (graceTimer_) graceTimer_->invalidate();
    graceTimer_ = nullptr;
    // `completion` is what this hide ends, taken from the block when the hide was asked for: a block task
    // started while the hide fades brings its own, which must wait for that task's hide.
    if (animated && showStarted_ >= 0) {
        // Held by the animation's completion, this reference keeps the HUD alive until the fade
        // has ended, even if its owner lets go.
        auto keep = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
        ui::ViewAnimation::animate(
            kAnimationDuration,
            [this] {
                if (animationType == kZoom)
                    setTransform(cg::affineTransformConcat(rotationTransform_, cg::affineTransformMakeScale(0.5, 0.5)));
                setAlpha(0.02);
            },
            [keep, completion](bool) {
                // Shown again while it faded: this hide is over for what it ended, but the HUD stays up.
                if (keep->showStarted_ >= 0) {
                    if (completion) completion();
                    return;
                }
                keep->done(completion);
            });
        // Set once the fade has begun, so that a value of 0 or more in the completion tells of a
        // new show.
        showStarted_ = -1;
        return;
    }
    setAlpha(0);
    done(completion);
    showStarted_ = -1;
}

void ZBProgressHUD::done(const Block& completion) {
    isFinished_ = true;
    setAlpha(0);
    // The delegate, the completion or the removal from the superview may drop the last outside
    // reference; this one holds until the method returns.
    auto keep = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
    if (auto d = delegate.lock()) d->hudWasHidden(*this);
    if (completion) completion();
    if (removeFromSuperViewOnHide) removeFromSuperview();
}

// Tasks.

void ZBProgressHUD::showWhileExecuting(std::function<void(const ns::Id&)> method, const ns::Id& target,
                                       const ns::Id& object, bool animated) {
    methodForExecution_ = std::move(method);
    targetForExecution_ = target;
    objectForExecution_ = object;
    // Set before show, whose grace timer checks it. The task may finish before show runs, but on
    // the main thread cleanUp is only posted and waits until this method has returned.
    taskInProgress = true;
    launchExecution();
    show(animated);
}

void ZBProgressHUD::launchExecution() {
    auto keep = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
    // Copies for the worker, which then does not read the fields that cleanUp clears or a later
    // task overwrites.
    auto method = methodForExecution_;
    auto object = objectForExecution_;
    // The worker hands its reference to the main thread, so the HUD is never released off it.
    ns::Thread::detachNewThread(
        [keep, method, object]() mutable {
            if (method) runGuarded([&] { method(object); });
            // The worker lets go of the object before cleanUp is posted, so the reference in
            // objectForExecution_, cleared there, outlasts this one unless a later task has
            // replaced it.
            object = nullptr;
            ns::performOnMainThread([keep = std::move(keep)] { keep->cleanUp(); }, false);
        },
        "ZBProgressHUD task");
}

void ZBProgressHUD::showAnimatedWhileExecutingBlock(bool animated, Block block, const dispatch::QueueRef& queue,
                                                    Block completion) {
    // Handed over through the field: hide takes it when cleanUp ends this task.
    completionBlock = std::move(completion);
    // Marked like the selector form, so a grace time can show the HUD while the block runs.
    taskInProgress = true;
    auto keep = std::static_pointer_cast<ZBProgressHUD>(shared_from_this());
    dispatch::async(queue ? queue : dispatch::globalQueue(dispatch::kQueuePriorityDefault), [keep, block]() mutable {
        if (block) runGuarded(block);
        dispatch::async(dispatch::mainQueue(), [keep = std::move(keep)] { keep->cleanUp(); });
    });
    show(animated);
}

void ZBProgressHUD::cleanUp() {
    taskInProgress = false;
    // The indicator is kept: dropped while its view stayed in the tree, a HUD shown again laid its label
    // over the orphaned spinner, progress no longer reached the pie, and a mode change added a second one.
    targetForExecution_ = nullptr;
    objectForExecution_ = nullptr;
    // Uses the animation choice of the latest show or hide, and goes through hide so that the
    // minimum show time still counts.
    hide(useAnimation_);
}

// Layout and drawing.

void ZBProgressHUD::layoutSubviews() {
    ++layoutCount_;
    // The HUD covers its whole superview, and the bounds are read only afterwards; the visible box
    // is a separate area centred within it.
    if (auto* parent = superview()) setFrame(parent->bounds());
    cg::Size b = bounds().size;
    double W = b.width, H = b.height, m = margin;
    // Two margins lie inside the box and two outside. With W 320 and margin 20 the content may be
    // 240 wide, which makes the box 280 and leaves 20 on each side.
    double maxWidth = W - 4 * m;
    cg::Size ind = indicator_ ? indicator_->bounds().size : cg::Size{};
    double width = std::min(ind.width, maxWidth), height = ind.height;

    cg::Size labelSize = ui::sizeWithFont(label_->text(), label_->font());
    labelSize.width = std::min(labelSize.width, maxWidth);
    width = std::max(width, labelSize.width);
    height += labelSize.height;
    // Padding is added only between two parts that are present, so a part of zero height leaves no
    // gap.
    if (labelSize.height > 0 && ind.height > 0) height += kPadding;

    // The details get the height left after the parts above, one padding and four margins; with H
    // 480, margin 20, padding 4 and 60 used so far that is 336. In a low view it can fall below
    // zero, so it is clamped.
    double remaining = H - height - kPadding - 4 * m;
    cg::Size details = ui::sizeWithFont(detailsLabel_->text(), detailsLabel_->font(),
                                        {maxWidth, std::max(0.0, remaining)}, label_->lineBreakMode());
    width = std::max(width, details.width);
    height += details.height;
    if (details.height > 0 && (ind.height > 0 || labelSize.height > 0)) height += kPadding;

    width += 2 * m;
    height += 2 * m;

    // The top of the centred box plus its inner margin: H 480, height 100 and margin 20 give 190 +
    // 20 = 210. Rounding drops the half point of an odd difference.
    double y = std::round((H - height) / 2) + m + yOffset;
    // Takes y by reference, so each part lands where y stands at the call. The steps between the
    // calls must match the padding rules used for height above, or the content would not fit the
    // box.
    auto place = [&](ui::View* v, cg::Size s) {
        if (!v) return;
        v->setFrame(cg::makeRect(std::round((W - s.width) / 2) + xOffset, y, s.width, s.height));
    };
    place(indicator_.get(), ind);
    y += ind.height;
    if (labelSize.height > 0 && ind.height > 0) y += kPadding;
    place(label_.get(), labelSize);
    y += labelSize.height;
    if (details.height > 0 && (ind.height > 0 || labelSize.height > 0)) y += kPadding;
    place(detailsLabel_.get(), details);

    // Each dimension grows to the longer one only where that leaves the outer margins. With W 320,
    // margin 20 and a 200 by 300 box, the width stays 200, as 300 exceeds 280. Content already
    // placed stays in the middle, because the larger box is centred too.
    if (square) {
        double side = std::max(width, height);
        if (side <= W - 2 * m) width = side;
        if (side <= H - 2 * m) height = side;
    }
    // Applied last, so a minimum size wins over the margins.
    width = std::max(width, minSize.width);
    height = std::max(height, minSize.height);
    size_ = {width, height};
}

void ZBProgressHUD::drawRect(const cg::Rect&) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    if (dimBackground) {
        // Black runs from clear at the centre to 0.75 at a radius equal to the shorter side. In a
        // 320 by 480 view the corners are about 288 from the centre and so reach about 0.68; in a
        // longer view the option fills what lies beyond the circle.
        auto gradient =
            cg::Gradient::createWithColorComponents(cg::ColorSpace::deviceRGB(), {0, 0, 0, 0, 0, 0, 0, 0.75}, {0, 1});
        cg::Point c{b.size.width / 2, b.size.height / 2};
        ctx->drawRadialGradient(gradient, c, 0, c, std::min(b.size.width, b.size.height),
                                cg::kGradientDrawsAfterEndLocation);
    }
    auto fill = color();
    ctx->setFillColor(fill ? fill : cg::Color::makeGray(0, opacity));
    // Same centring as in layoutSubviews, from the size_ it left, so a layout has to come before
    // the drawing for the box to fit the content.
    cg::Rect box = cg::makeRect(std::round((b.size.width - size_.width) / 2) + xOffset,
                                std::round((b.size.height - size_.height) / 2) + yOffset, size_.width, size_.height);
    ui::graphicsPushContext(ctx);
    ctx->beginPath();
    ctx->addPath(*ui::BezierPath::bezierPathWithRoundedRect(box, 10)->CGPath());
    ctx->fillPath();
    ui::graphicsPopContext();
}

// Orientation.

void ZBProgressHUD::deviceOrientationDidChange() {
    if (!superview()) return;
    if (dynamic_cast<ui::Window*>(superview())) {
        setTransformForCurrentOrientation(true);
        return;
    }
    // In an ordinary view only its bounds are taken over; the turn is applied just under a window.
    setBounds(cg::makeRect(0, 0, superview()->bounds().size.width, superview()->bounds().size.height));
    setNeedsDisplay();
}

void ZBProgressHUD::setTransformForCurrentOrientation(bool animated) {
    if (auto* parent = superview()) {
        cg::Size s = parent->bounds().size;
        // Sets the bounds, not the frame, since with a rotation in place the frame is the turned
        // outline.
        setBounds(cg::makeRect(0, 0, s.width, s.height));
        setNeedsDisplay();
    }
    auto o = ui::Application::sharedApplication()->statusBarOrientation();
    double angle = 0;
    bool swap = false;
    if (o == ui::InterfaceOrientation::LandscapeLeft) angle = M_PI / 2, swap = true;
    if (o == ui::InterfaceOrientation::LandscapeRight) angle = -M_PI / 2, swap = true;
    if (o == ui::InterfaceOrientation::PortraitUpsideDown) angle = M_PI;
    if (swap) {
        cg::Size s = bounds().size;
        // A quarter turn exchanges the sides: in a 320 by 480 window the bounds become 480 by 320,
        // which cover the window once turned.
        setBounds(cg::makeRect(0, 0, s.height, s.width));
    }
    // Quarter turns exactly, so that frames stay whole numbers.
    double c = std::round(std::cos(angle)), sn = std::round(std::sin(angle));
    // Kept in the field because the zoom animations build on it. For LandscapeLeft c is 0 and sn
    // is 1, giving 0, 1, -1, 0.
    rotationTransform_ = angle == 0 ? cg::kAffineTransformIdentity : cg::affineTransformMake(c, sn, -sn, c, 0, 0);
    if (animated)
        ui::ViewAnimation::animate(0.2, [this] { setTransform(rotationTransform_); });
    else
        setTransform(rotationTransform_);
}

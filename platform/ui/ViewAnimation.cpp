/*
 * Turns property changes on view layers into animations by keeping a stack of open contexts that
 * describe how to animate. A block call or beginAnimations pushes a context, and while it is on
 * top actionForLayer builds one animation per asked key from its settings. Closing the context
 * pops it and hands its tracker to finish, which arranges the completion. The tracker counts the
 * animations made under its context and outlives it, since they share ownership. Pushes and pops
 * must balance, because only the top context is consulted.
 */
#include "platform/ui/ViewAnimation.h"

#include <cmath>

#include "platform/cg/Log.h"
#include "platform/ns/Clock.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
struct Context {
    double duration = 0.2;
    double delay = 0;
    unsigned options = 0;
    ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
    double repeatCount = 0;
    bool autoreverses = false;
    bool fromCurrent = false;
    bool disabled = false;  // performWithoutAnimation and transition bodies
    // Set for contexts opened by beginAnimations, so that the setters and commitAnimations refuse
    // to touch one pushed by a block call.
    bool beginCommit = false;
    std::string animationID;
    void* context = nullptr;
    ns::Weak<ns::Object> delegate;
    bool hasDelegate = false;
    ViewAnimation::DidStop didStop;
    std::shared_ptr<AnimationTracker> tracker = std::make_shared<AnimationTracker>();
};

struct State {
    std::vector<Context> stack;
    bool enabled = true;
};
State& state() {
    static State s;
    return s;
}

ns::Ref<TimingFunction> curveFunction(ViewAnimationCurve c) {
    switch (c) {
        case ViewAnimationCurve::EaseIn:
            return TimingFunction::functionWithName(kTimingFunctionEaseIn);
        case ViewAnimationCurve::EaseOut:
            return TimingFunction::functionWithName(kTimingFunctionEaseOut);
        case ViewAnimationCurve::Linear:
            return TimingFunction::functionWithName(kTimingFunctionLinear);
        case ViewAnimationCurve::EaseInOut:
            break;
    }
    return TimingFunction::functionWithName(kTimingFunctionEaseInEaseOut);
}

// Negative, NaN and infinite times become 0. The curve sits in bits 16 and 17: options of (2 <<
// 16) | (1 << 2) give (options >> 16) & 3 = 2, EaseOut, with fromCurrent set. The transition bits
// start at 20, so the mask drops them.
Context fromOptions(double duration, double delay, unsigned options) {
    Context c;
    c.duration = std::isfinite(duration) ? std::max(0.0, duration) : 0;
    c.delay = std::isfinite(delay) ? std::max(0.0, delay) : 0;
    c.options = options;
    c.curve = static_cast<ViewAnimationCurve>((options >> 16) & 3);
    c.fromCurrent = options & ViewAnimationOptionBeginFromCurrentState;
    c.autoreverses = options & ViewAnimationOptionAutoreverse;
    if (options & ViewAnimationOptionRepeat) c.repeatCount = INFINITY;
    return c;
}

// Ends a context: its completion runs once every animation it made has stopped.
void finish(Context& c, ViewAnimation::Completion completion) {
    if (completion) c.tracker->onDone = [completion](bool finished) { completion(finished); };
    c.tracker->closed = true;
    if (c.tracker->running == 0) {
        // Nothing animated: the completion still comes, on the next tick, as finished.
        auto t = c.tracker;
        // The lambda holds its own reference because the caller's context, and perhaps the last
        // other owner of the tracker, is gone by the next tick.
        Animator::enqueue([t] { t->check(); });
    }
}
}  // namespace

bool ViewAnimation::isViewLayer(const Layer& layer) { return dynamic_cast<View*>(layer.delegate()) != nullptr; }

ns::Id ViewAnimation::actionForLayer(Layer& layer, const std::string& key) {
    auto& s = state();
    if (s.stack.empty() || !s.enabled) return nullptr;
    auto& c = s.stack.back();
    // With neither duration nor delay there is nothing to show over time, so the change gets no
    // animation. A zero duration with a delay still goes on, to hold the old value until the delay
    // has passed.
    if (c.disabled || (c.duration <= 0 && c.delay <= 0)) return nullptr;
    auto a = BasicAnimation::animationWithKeyPath(key);
    // Starts from what is on screen when asked to, else from the model value. The model must still
    // hold the old value here, or the animation would start at its own end.
    a->fromValue = c.fromCurrent ? layer.presentationLayer().valueForKeyPath(key) : layer.valueForKeyPath(key);
    a->duration = c.duration > 0 ? c.duration : 1e-6;
    if (c.delay > 0) {
        a->beginTime = ns::Clock::now() + c.delay;
        // The model already has its new value during the delay. Filling backwards shows fromValue
        // until beginTime; without it the layer would jump to the end, then back. At time 100 with
        // a delay of 0.5, the start is 100.5.
        a->fillMode = kFillModeBackwards;
    }
    a->timingFunction = curveFunction(c.curve);
    a->repeatCount = c.repeatCount;
    a->autoreverses = c.autoreverses;
    a->redrawEachFrame = (c.options & ViewAnimationOptionAllowAnimatedContent) && key == "bounds";
    // The model is drawn again at its final size rather than stretched from the old one.
    if (a->redrawEachFrame) layer.setNeedsDisplay();
    a->trackers.push_back(c.tracker);
    // Counted as the animation is made, so that finish sees a non-zero count and leaves the
    // completion to the animations' end.
    ++c.tracker->running;
    return a;
}

void ViewAnimation::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                            Completion completion) {
    state().stack.push_back(fromOptions(duration, delay, options));
    if (animations) animations();
    // Read again from the stack, not through a reference kept from the push, since nested calls in
    // the body can reallocate the vector.
    Context c = std::move(state().stack.back());
    state().stack.pop_back();
    finish(c, std::move(completion));
}

void ViewAnimation::transitionWithView(View& view, double duration, unsigned options,
                                       const std::function<void()>& animations, Completion completion) {
    Context c = fromOptions(duration, 0, options);
    // With animations off or a zero duration no transition is added, but the body still runs and
    // the completion still comes through finish.
    if (state().enabled && c.duration > 0) {
        auto t = Transition::animation();
        t->type = kTransitionFade;
        t->duration = c.duration;
        t->timingFunction = curveFunction(c.curve);
        t->trackers.push_back(c.tracker);
        ++c.tracker->running;
        view.layer()->addAnimation(t, kTransition);
    }
    // The body's own changes are shown by the transition, not animated one by one.
    c.disabled = !(options & ViewAnimationOptionAllowAnimatedContent);
    state().stack.push_back(std::move(c));
    if (animations) animations();
    Context done = std::move(state().stack.back());
    state().stack.pop_back();
    finish(done, std::move(completion));
}

void ViewAnimation::transitionFromView(View& from, const ns::Ref<View>& to, double duration, unsigned options,
                                       Completion completion) {
    View* parent = from.superview();
    if (!parent || !to) {
        cg::logLine("view animation: transition from a view without a superview (or to nil), done at once");
        if (to && parent) parent->addSubview(to);
        if (completion) Animator::enqueue([completion] { completion(true); });
        return;
    }
    // Removing the view from its parent may drop the last owner; this reference keeps it alive
    // until the call returns.
    auto keep = ns::refOf(&from);
    transitionWithView(
        *parent, duration, options,
        [&] {
            // Inserted first, because `from` must still be a subview to mark the position.
            parent->insertSubviewAboveSubview(to, &from);
            from.removeFromSuperview();
        },
        std::move(completion));
}

void ViewAnimation::beginAnimations(const std::string& animationID, void* context) {
    Context c;
    c.beginCommit = true;
    c.animationID = animationID;
    c.context = context;
    state().stack.push_back(std::move(c));
}

namespace {
// Returns the top context only if beginAnimations opened it. The pointer is good only until the
// next push or pop.
Context* openBeginCommit(const char* what) {
    auto& st = state().stack;
    if (st.empty() || !st.back().beginCommit) {
        cg::logLine(std::string("view animation: ") + what + " outside beginAnimations, ignored");
        return nullptr;
    }
    return &st.back();
}
}  // namespace

void ViewAnimation::commitAnimations() {
    if (!openBeginCommit("commitAnimations")) return;
    Context c = std::move(state().stack.back());
    state().stack.pop_back();
    Completion done;
    if (c.hasDelegate && c.didStop) {
        // Copies what it needs, since the context dies before the animations stop. The weak
        // delegate is checked at that moment, so one released meanwhile gets no call.
        done = [id = c.animationID, ctx = c.context, weak = c.delegate, fn = c.didStop](bool finished) {
            if (weak.lock()) fn(id, finished, ctx);
        };
    }
    finish(c, std::move(done));
}

// Like the other timing setters, affects only changes made after it, because actionForLayer reads
// the context at each change.
void ViewAnimation::setAnimationDuration(double seconds) {
    if (auto* c = openBeginCommit("setAnimationDuration"))
        c->duration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
}
void ViewAnimation::setAnimationDelay(double seconds) {
    if (auto* c = openBeginCommit("setAnimationDelay")) c->delay = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
}
void ViewAnimation::setAnimationCurve(ViewAnimationCurve curve) {
    if (auto* c = openBeginCommit("setAnimationCurve")) c->curve = curve;
}
void ViewAnimation::setAnimationBeginsFromCurrentState(bool b) {
    if (auto* c = openBeginCommit("setAnimationBeginsFromCurrentState")) c->fromCurrent = b;
}
void ViewAnimation::setAnimationRepeatCount(double count) {
    // Negative counts and NaN fail the comparison and become 0; infinity is kept.
    if (auto* c = openBeginCommit("setAnimationRepeatCount")) c->repeatCount = count > 0 ? count : 0;
}
void ViewAnimation::setAnimationRepeatAutoreverses(bool b) {
    if (auto* c = openBeginCommit("setAnimationRepeatAutoreverses")) c->autoreverses = b;
}
void ViewAnimation::setAnimationDelegate(const ns::Id& delegate) {
    if (auto* c = openBeginCommit("setAnimationDelegate")) {
        c->delegate = delegate;
        c->hasDelegate = delegate != nullptr;
    }
}
void ViewAnimation::setAnimationDidStopSelector(const ns::Selector&, DidStop method) {
    if (auto* c = openBeginCommit("setAnimationDidStopSelector")) c->didStop = std::move(method);
}

void ViewAnimation::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }
bool ViewAnimation::areAnimationsEnabled() { return state().enabled; }

void ViewAnimation::performWithoutAnimation(const std::function<void()>& actions) {
    // Restoring the saved value, not true, keeps animations off after a nested call or when they
    // were already disabled.
    bool was = state().enabled;
    state().enabled = false;
    if (actions) actions();
    state().enabled = was;
}

// Open contexts are dropped without finish, so their did-stop calls never run.
void ViewAnimation::resetForTesting() { state() = State{}; }

}  // namespace ui

TD_RESET_HOOK("ui::ViewAnimation", &ui::ViewAnimation::resetForTesting);

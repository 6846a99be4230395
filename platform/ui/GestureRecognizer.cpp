/*
 * Settles which of the gesture recognizers sharing touches may act. deliver() enters a recognizer
 * in the arena and feeds it touches; setState() lets a start through, parks it or fails it;
 * commit() applies the outcome, fails rivals, runs the actions and wakes those that waited. State
 * changes happen inside a GestureScope, and when the outermost one closes, settleAll() resets the
 * recognizers that are done. The arena is shared by all of them and may change during any action,
 * so loops that can run actions walk a copy.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/cg/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
using State = GestureRecognizerState;

struct Arena {
    // Recognizers that received touches since their last reset, in the order they joined.
    std::vector<ns::Ref<GestureRecognizer>> active;
    // The number of GestureScopes open now, nested ones included.
    int depth = 0;
};
Arena& arena() {
    static Arena a;
    return a;
}

// Ended counts as recognized because a gesture may go straight from Possible to Ended.
bool recognized(State s) { return s == State::Began || s == State::Changed || s == State::Ended; }
bool finished(State s) { return s == State::Ended || s == State::Cancelled || s == State::Failed; }

// Gives null when no shared pointer owns the object.
template <class T>
ns::Ref<T> strongRef(T* o) {
    return std::static_pointer_cast<T>(o->weak_from_this().lock());
}
}  // namespace

// The consent of either delegate is enough; without any, the two exclude each other.
bool recognizeSimultaneously(GestureRecognizer& a, GestureRecognizer& b) {
    if (auto* d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWith(a, b)) return true;
    if (auto* d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWith(b, a)) return true;
    return false;
}

GestureScope::GestureScope() { ++arena().depth; }
GestureScope::~GestureScope() {
    // Only the outermost scope settles. Doing so in a nested one could reset a recognizer that is
    // still partway through commit().
    if (--arena().depth == 0) GestureRecognizer::settleAll();
}

GestureRecognizer::~GestureRecognizer() { cancelTimer(); }

void GestureRecognizer::addTarget(const ns::Id& target, const ns::Selector& action, Action fn) {
    if (!fn) return;
    // Entries are not merged: the same target and action added twice run twice.
    targets_.push_back({target, target != nullptr, action, std::move(fn)});
}

void GestureRecognizer::removeTarget(const ns::Object* target, const std::optional<ns::Selector>& action) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Target& t) {
                                      if (target && (!t.hasTarget || t.target.lock().get() != target)) return false;
                                      return !action || t.action == *action;
                                  }),
                   targets_.end());
}

View* GestureRecognizer::view() const { return view_.lock().get(); }

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    // Puts off settling until touches_ is cleared below. A gesture under way is cancelled and its
    // actions hear of it; an undecided one fails without a call.
    GestureScope scope;
    if (state_ == State::Began || state_ == State::Changed)
        setState(State::Cancelled);
    else if (state_ == State::Possible && isActive())
        commit(State::Failed);
    touches_.clear();
}

void GestureRecognizer::requireGestureRecognizerToFail(const ns::Ref<GestureRecognizer>& other) {
    // A recognizer requiring itself would stay Possible and wait for its own failure without end.
    if (!other || other.get() == this) return;
    required_.push_back(other);
}

cg::Point GestureRecognizer::locationInView(const View* v) const {
    // Stands in when no touches are left. Otherwise it is the mean of the touches, so (10, 20) and
    // (30, 40) give (20, 30), in screen coordinates until converted.
    cg::Point c = lastCentroid_;
    if (!touches_.empty()) {
        c = {0, 0};
        for (auto& t : touches_) {
            c.x += t->screenLocation().x;
            c.y += t->screenLocation().y;
        }
        c = {c.x / touches_.size(), c.y / touches_.size()};
    }
    if (v) return v->convertPointFromView(c, nullptr);
    if (auto* w = view() ? view()->window() : nullptr) return w->convertPointFromView(c, nullptr);
    return c;
}

cg::Point GestureRecognizer::locationOfTouch(std::size_t index, const View* v) const {
    if (index >= touches_.size()) {
        cg::logLine("gesture: no touch at index " + std::to_string(index));
        return {0, 0};
    }
    return touches_[index]->locationInView(v);
}

bool GestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer&) const { return true; }
bool GestureRecognizer::canBePreventedByGestureRecognizer(const GestureRecognizer&) const { return true; }

void GestureRecognizer::touchesBegan(const TouchSet&, Event*) {}
void GestureRecognizer::touchesMoved(const TouchSet&, Event*) {}
void GestureRecognizer::touchesEnded(const TouchSet&, Event*) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, Event*) {}

// The dispatcher's side.

bool GestureRecognizer::isActive() const {
    auto& a = arena().active;
    return std::any_of(a.begin(), a.end(), [this](const auto& g) { return g.get() == this; });
}

bool GestureRecognizer::takesNewTouches() const {
    // One that is pending has already decided and takes no further fingers, just like a finished
    // one.
    if (!enabled_ || detached_ || !view() || pending_) return false;
    return state_ == State::Possible || state_ == State::Began || state_ == State::Changed;
}

void GestureRecognizer::deliver(TouchPhase phase, const TouchSet& touches, Event* event) {
    if (detached_ || !enabled_ || touches.empty()) return;
    // Handlers can run actions that drop the last other reference to this recognizer.
    auto keep = strongRef(this);
    if (phase == TouchPhase::Began) {
        for (auto& t : touches) touches_.push_back(t);
        if (!isActive() && keep) arena().active.push_back(keep);
        updateCentroid();
        touchesBegan(touches, event);
        return;
    }
    // Only touches still watched (not ignored, not from before a reset).
    TouchSet mine;
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) != touches_.end()) mine.push_back(t);
    if (mine.empty()) return;
    // Done before the handler and before lifted touches are removed, so the centroid still
    // includes a finger that lifts now.
    updateCentroid();
    // One that finished or waits for another to fail has decided; it only follows the lifts.
    if (!pending_ && !finished(state_)) {
        if (phase == TouchPhase::Moved) touchesMoved(mine, event);
        if (phase == TouchPhase::Ended) touchesEnded(mine, event);
        if (phase == TouchPhase::Cancelled) touchesCancelled(mine, event);
    }
    // Lifts are taken out even after the gesture is decided, since settleAll() resets a finished
    // recognizer only once touches_ is empty.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
        for (auto& t : mine) ignoreTouch(t);
}

void GestureRecognizer::updateCentroid() {
    if (touches_.empty()) return;
    cg::Point c{0, 0};
    for (auto& t : touches_) {
        c.x += t->screenLocation().x;
        c.y += t->screenLocation().y;
    }
    lastCentroid_ = {c.x / touches_.size(), c.y / touches_.size()};
}

void GestureRecognizer::ignoreTouch(const ns::Ref<Touch>& touch) {
    touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
}

void GestureRecognizer::attachToView(View* v) {
    view_ = v ? strongRef(v) : nullptr;
    detached_ = false;
}

void GestureRecognizer::detachFromView() {
    // Keeps settling out of the way until the detach is complete. detached_ is set before
    // resetAll(), so no action runs for this recognizer from here on.
    GestureScope scope;
    view_.reset();
    detached_ = true;
    resetAll();
}

// States.

bool GestureRecognizer::shouldBegin() {
    // The delegate is asked first, then each different view that was hit, except the recognizer's
    // own. One refusal is enough; this is how a control keeps its single taps.
    if (auto* d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
    std::vector<View*> asked;
    for (auto& t : touches_) {
        View* hit = t->view();
        if (!hit || hit == view() || std::find(asked.begin(), asked.end(), hit) != asked.end()) continue;
        asked.push_back(hit);
        if (!hit->gestureRecognizerShouldBegin(*this)) return false;
    }
    return true;
}

int GestureRecognizer::requirementStatus() const {
    // Returns -1 when a required recognizer has recognized, 1 when one is still undecided and 0
    // when the way is free. A success outranks a wait: Possible followed by Ended gives -1.
    int status = 0;
    for (auto& w : required_) {
        auto r = w.lock();
        if (!r || !r->isActive()) continue;  // not taking part: as good as failed
        if (recognized(r->state_)) return -1;
        if (r->state_ == State::Possible) status = 1;
    }
    return status;
}

bool GestureRecognizer::preventedByOthers() const {
    // Looks for a recognizer that got there first. Both sides have a say: the other must be able
    // to prevent and this one to be prevented.
    for (auto& other : arena().active) {
        if (other.get() == this || other->detached_ || !recognized(other->state_)) continue;
        if (recognizeSimultaneously(*other, const_cast<GestureRecognizer&>(*this))) continue;
        if (other->canPreventGestureRecognizer(*this) && canBePreventedByGestureRecognizer(*other)) return true;
    }
    return false;
}

void GestureRecognizer::setState(State s) {
    if (detached_) return;
    auto keep = strongRef(this);
    GestureScope scope;
    // Only a start out of Possible goes through the checks; later changes of a running gesture are
    // committed directly.
    const bool starting = (s == State::Began || s == State::Ended) && state_ == State::Possible;
    if (starting) {
        if (pending_) return;
        if (!shouldBegin()) return commit(State::Failed);
        int req = requirementStatus();
        if (req < 0) return commit(State::Failed);
        if (req > 0) {
            // state_ stays Possible while the start is parked, so rivals can still fail it.
            // tryPending() takes it up again.
            pending_ = s;
            return;
        }
        if (preventedByOthers()) return commit(State::Failed);
        return commit(s);
    }
    const bool going = state_ == State::Began || state_ == State::Changed;
    if (going && (s == State::Changed || s == State::Ended || s == State::Cancelled)) return commit(s);
    if (s == State::Failed && state_ == State::Possible) return commit(State::Failed);
    // A gesture that never began has nothing to cancel, so it fails and its actions do not run.
    if (s == State::Cancelled && state_ == State::Possible) return commit(State::Failed);
    cg::logLine("gesture: ignored state change " + std::to_string(int(state_)) + " -> " + std::to_string(int(s)));
}

void GestureRecognizer::commit(State s) {
    auto keep = strongRef(this);
    pending_.reset();
    const State old = state_;
    // Set before the others are dealt with, because their checks read this state.
    state_ = s;
    if (s == State::Failed || s == State::Cancelled) cancelTimer();
    if (old == State::Possible && recognized(s)) {
        // Rivals fail and the views lose the touches before the actions run, so an action finds
        // the contest decided.
        preventOthers();
        if (cancelsTouchesInView_) takeTouchesFromViews();
    }
    // Failure is silent, whereas cancellation is reported. Waiting recognizers are woken last,
    // after these actions.
    if (s != State::Failed && !detached_) sendActions();
    resolveDependents();
}

void GestureRecognizer::sendActions() {
    auto targets = targets_;  // actions may add or remove targets
    for (auto& t : targets) {
        // Checked each time round because an action may detach the recognizer; the remaining
        // actions are then dropped.
        if (detached_) return;
        ns::Id holder;
        if (t.hasTarget) {
            holder = t.target.lock();
            if (!holder) continue;
        }
        t.fn(*this);
    }
}

void GestureRecognizer::preventOthers() {
    auto others = arena().active;
    for (auto& other : others) {
        // Only undecided rivals fail, parked ones among them. A gesture already recognized goes
        // on.
        if (other.get() == this || other->detached_ || other->state_ != State::Possible) continue;
        if (recognizeSimultaneously(*this, *other)) continue;
        if (canPreventGestureRecognizer(*other) && other->canBePreventedByGestureRecognizer(*this))
            other->commit(State::Failed);
    }
}

void GestureRecognizer::takeTouchesFromViews() { TouchDispatcher::cancelTouchesForViews(touches_); }

void GestureRecognizer::resolveDependents() {
    auto others = arena().active;
    for (auto& other : others) {
        if (other.get() == this || !other->pending_) continue;
        // Wakes only recognizers that named this one as a requirement; an expired reference locks
        // to null and matches nothing.
        bool mine = std::any_of(other->required_.begin(), other->required_.end(),
                                [this](const auto& w) { return w.lock().get() == this; });
        if (mine) other->tryPending();
    }
}

void GestureRecognizer::tryPending() {
    if (!pending_ || detached_) return;
    // Suppose a single tap requires a double tap to fail. Its Ended is parked; when the double tap
    // fails, the status becomes 0 and the single tap commits Ended. Had the double tap been
    // recognized, the status would be -1 and the single tap would fail.
    int req = requirementStatus();
    if (req > 0) return;
    auto s = *pending_;
    pending_.reset();
    if (req < 0 || preventedByOthers()) return commit(State::Failed);
    commit(s);
}

void GestureRecognizer::resetAll() {
    cancelTimer();
    // The arena may hold the last reference, which the erase below drops.
    auto keep = strongRef(this);
    touches_.clear();
    pending_.reset();
    state_ = State::Possible;
    // Leaving the arena must come before the others are woken, as requirementStatus() counts an
    // inactive recognizer as failed.
    auto& a = arena().active;
    a.erase(std::remove_if(a.begin(), a.end(), [this](const auto& g) { return g.get() == this; }), a.end());
    reset();
    // Those waiting for this one no longer wait: it takes no part any more.
    auto others = a;
    for (auto& other : others)
        if (other->pending_) other->tryPending();
}

void GestureRecognizer::settleAll() {
    // Repeats until a pass resets nothing, because a reset can let a parked recognizer commit and
    // finish in turn.
    for (bool again = true; again;) {
        again = false;
        auto active = arena().active;
        for (auto& g : active) {
            // A finished recognizer waits here for its last finger to lift. An undecided one
            // without touches stays, so it can take a later touch as part of the same gesture.
            if (g->detached_ || !g->view() || (finished(g->state_) && g->touches_.empty()) ||
                (!g->enabled_ && !g->pending_)) {
                g->resetAll();
                again = true;
            }
        }
    }
}

void GestureRecognizer::resetForTesting() {
    auto active = arena().active;
    // Stops the timers before the arena lets go of its recognizers.
    for (auto& g : active) g->cancelTimer();
    arena() = Arena{};
}

void GestureRecognizer::scheduleTimer(double when, std::function<void()> fn) {
    // There is one timer for each recognizer, so scheduling again replaces the earlier wait.
    cancelTimer();
    // Held weakly, so that a waiting timer does not keep the recognizer alive.
    std::weak_ptr<GestureRecognizer> weak = strongRef(this);
    auto timer = std::make_shared<ns::Timer>(when, 0.0, false, [weak, fn = std::move(fn)](ns::Timer&) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before fn runs, so that fn can schedule a new timer without the old one being
        // invalidated or the new one lost. The scope then settles once fn is done.
        self->timer_.reset();
        GestureScope scope;
        // The token ends after the work it stands for, so that nothing reads as settled in between.
        auto work = std::move(self->timerWork_);
        fn();
    });
    ns::RunLoop::current()->addTimer(timer, ns::kRunLoopCommonModes);
    timer_ = timer;
    timerWork_ = ns::Activity::begin("gestures waiting out their time", ns::Activity::Pace::OnTheClock);
}

void GestureRecognizer::cancelTimer() {
    // The run loop was given the timer too, so it is invalidated and not merely released.
    if (auto* t = static_cast<ns::Timer*>(timer_.get())) t->invalidate();
    timer_.reset();
    timerWork_.reset();
}

}  // namespace ui

TD_RESET_HOOK("ui::GestureRecognizer", &ui::GestureRecognizer::resetForTesting);

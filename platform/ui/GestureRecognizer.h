// The base of gesture recognizers: watches the touches of the view it is attached to (and of that
// view's subviews) before the view sees them, moves through its states and sends its actions.
// Recognizers of one touch sequence take part in an arena: one that begins (or recognizes) makes the
// others it can prevent fail, unless a delegate lets both run; one that requires another to fail
// waits for that one to fail; with cancelsTouchesInView its touches are taken from the view
// (touchesCancelled). Removing a recognizer from its view, or dropping its view, during one of its
// own callbacks is safe: it stops at once and is reset. Main thread only.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "platform/cg/Geometry.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Selector.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Touch.h"

namespace ui {

class View;
class GestureRecognizer;

enum class GestureRecognizerState {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

/// What a gesture's owner may answer; every method is optional.
class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    /// Asked when the recognizer is about to leave Possible; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    /// Asked for each new touch; false keeps the touch from the recognizer.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) { return true; }
    /// True lets both run at once (either side's delegate may say so).
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

class GestureRecognizer : public ns::Object {
  public:
    using Action = std::function<void(GestureRecognizer& sender)>;
    std::string className() const override { return "UIGestureRecognizer"; }
    ~GestureRecognizer() override;

    /// Adds an action run on Began, Changed, Ended (Recognized) and Cancelled. The target is not
    /// kept: once it is gone, its action no longer runs. A nil target always runs.
    void addTarget(const ns::Id& target, const ns::Selector& action, Action fn);
    /// Removes the target's actions (only `action` when given); a nil target removes every target's.
    void removeTarget(const ns::Object* target, const std::optional<ns::Selector>& action = std::nullopt);

    GestureRecognizerState state() const { return state_; }
    View* view() const;
    bool isEnabled() const { return enabled_; }
    /// Disabling a recognizer that began cancels it (its actions see Cancelled); one still possible
    /// just stops watching.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    GestureRecognizerDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(const ns::Weak<GestureRecognizerDelegate>& d) { delegate_ = d; }

    /// This recognizer waits to begin or recognize until `other` fails (and fails when `other`
    /// recognizes). `other` is not kept.
    void requireGestureRecognizerToFail(const ns::Ref<GestureRecognizer>& other);

    /// The centroid of the watched touches (the last known one after they lifted), in `v`'s space.
    cg::Point locationInView(const View* v) const;
    std::size_t numberOfTouches() const { return touches_.size(); }
    cg::Point locationOfTouch(std::size_t index, const View* v) const;

    /// Overridable prevention rules (both default to true).
    virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const;
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const;

    // What subclasses see of the touches.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);
    /// Called when the recognizer goes back to Possible; subclasses clear their own progress.
    virtual void reset() {}

    // The dispatcher's side.
    /// Whether a new touch may be given to this recognizer at all.
    bool takesNewTouches() const;
    void deliver(TouchPhase phase, const TouchSet& touches, Event* event);
    void attachToView(View* v);
    void detachFromView();
    /// Resets recognizers that finished and hold no touches; called when a burst of input is over.
    static void settleAll();
    /// Forgets every recognizer in the arena (tests).
    static void resetForTesting();

  protected:
    /// Subclasses move the state; transitions that make no sense are ignored with a log line.
    void setState(GestureRecognizerState s);
    const TouchSet& touches() const { return touches_; }
    /// Stops watching a touch (the view still gets it).
    void ignoreTouch(const ns::Ref<Touch>& touch);
    /// Runs `fn` on the main loop at ns::Clock time `when` (in every common mode); cancelled by
    /// reset. Only one such timer per recognizer at a time.
    void scheduleTimer(double when, std::function<void()> fn);
    void cancelTimer();

  private:
    struct Target {
        ns::Weak<ns::Object> target;
        bool hasTarget;
        ns::Selector action;
        Action fn;
    };
    bool isActive() const;
    bool shouldBegin();
    // -1 a required recognizer recognized, 0 free, 1 still waiting.
    int requirementStatus() const;
    bool preventedByOthers() const;
    void commit(GestureRecognizerState s);
    void sendActions();
    void preventOthers();
    void takeTouchesFromViews();
    void resolveDependents();
    void tryPending();
    void resetAll();
    void updateCentroid();
    friend bool recognizeSimultaneously(GestureRecognizer& a, GestureRecognizer& b);

    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    std::optional<GestureRecognizerState> pending_;
    ns::Weak<View> view_;
    View* rawView_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool detached_ = false;
    ns::Weak<GestureRecognizerDelegate> delegate_;
    std::vector<Target> targets_;
    std::vector<ns::Weak<GestureRecognizer>> required_;
    TouchSet touches_;
    cg::Point lastCentroid_{0, 0};  // screen points
    ns::Ref<ns::Object> timer_;
    ns::Activity::Token timerWork_;  // while timer_ waits
};

/// Keeps recognizers from being reset while input is being handled; the outermost scope settles.
class GestureScope {
  public:
    GestureScope();
    ~GestureScope();
    GestureScope(const GestureScope&) = delete;
    GestureScope& operator=(const GestureScope&) = delete;
};

}  // namespace ui

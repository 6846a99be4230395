// The animation base: timing (begin time, duration, speed, repeats, autoreverse, fill mode), the
// delegate told when it starts and stops, arbitrary key-value tags, and the property animations
// that change one key path of a layer. Animations are added to layers (Layer::addAnimation) and run
// on ns::Clock; the model keeps its value and only the presentation changes. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Layer.h"
#include "platform/ui/TimingFunction.h"

namespace ui {

class Animation;

extern const char* const kFillModeRemoved;
extern const char* const kFillModeForwards;
extern const char* const kFillModeBackwards;
extern const char* const kFillModeBoth;

/// Told when an animation starts and stops; `finished` is false when it was removed before its end.
class AnimationDelegate {
  public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool /*finished*/) {}
};

/// Internal: something waiting for a set of animations to stop (transactions, view animations).
struct AnimationTracker {
    int running = 0;
    bool allFinished = true;
    bool closed = false;  // no more animations will join
    bool fired = false;
    std::function<void(bool finished)> onDone;
    /// Runs onDone once when closed and nothing is running.
    void check();
};

class Animation : public ns::Object, public Action {
  public:
    std::string className() const override { return "CAAnimation"; }

    // Timing. beginTime 0 starts when added; otherwise it is a clock time (ns::Clock::now() + delay).
    double beginTime = 0;
    /// Seconds of one pass; 0 means 0.25.
    double duration = 0;
    double speed = 1;
    double timeOffset = 0;
    /// Passes to run; 0 means one, INFINITY forever. Fractions stop part-way.
    double repeatCount = 0;
    /// When positive, runs for this long instead of counting passes.
    double repeatDuration = 0;
    bool autoreverses = false;
    std::string fillMode = kFillModeRemoved;
    bool removedOnCompletion = true;
    ns::Ref<TimingFunction> timingFunction;
    /// Retained, as the platform retains it.
    std::shared_ptr<AnimationDelegate> delegate;

    /// Arbitrary tags that travel with the animation (the delegate reads them back).
    void setValueForKey(const ns::Id& value, const std::string& key);
    ns::Id valueForKey(const std::string& key) const;

    /// The pass length in effect (0.25 when unset).
    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    /// Seconds from the start to the end of all passes (INFINITY for endless repeats).
    double activeDuration() const;
    /// Parent seconds from its start to its end.
    double totalDuration() const;
    /// The time within one pass (0..duration) `elapsed` parent seconds after the start, or false
    /// when the animation has no effect then (before its start or after its end without fill).
    bool passTime(double elapsed, double* t) const;

    /// Applies the animation at pass time `t` to a presentation copy of `model`.
    virtual void applyAt(double t, Layer& presentation, const Layer& model) const = 0;
    /// False (with a log line when added) for a key path this layer cannot animate.
    virtual bool appliesTo(const Layer&) const { return true; }
    /// True when the layer's content must be redrawn every frame while this runs.
    virtual bool redrawsContent(const Layer&) const { return false; }

    // Action: adding itself to the layer under the key.
    void runActionForKey(const std::string& key, Layer& layer) override;

    /// Internal: trackers told when this animation stops.
    std::vector<std::shared_ptr<AnimationTracker>> trackers;

  protected:
    /// The shown fraction at pass time t, through the timing function.
    double shownFraction(double t) const;

  private:
    std::map<std::string, ns::Id> values_;
};

/// An animation of one key path ("position", "transform.rotation.z", a custom key, ...).
class PropertyAnimation : public Animation {
  public:
    std::string className() const override { return "CAPropertyAnimation"; }
    std::string keyPath;
    /// Adds the value to the one underneath instead of replacing it.
    bool additive = false;
    bool appliesTo(const Layer& layer) const override;
    bool redrawsContent(const Layer& layer) const override;
    /// Redraws the content every frame (view animations that allow animated content).
    bool redrawEachFrame = false;
};

}  // namespace ui

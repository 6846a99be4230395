// View animations: the block form (duration, delay, options, completion with the finished flag),
// the begin/commit form (animation ID and context, did-stop selector on a delegate), and view
// transitions with cross-dissolve. Changes to views inside become animations of their layers, with
// the models set at once. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/ns/Selector.h"
#include "platform/ui/Animation.h"

namespace ui {

class View;

enum : unsigned {
    ViewAnimationOptionLayoutSubviews = 1 << 0,
    ViewAnimationOptionAllowUserInteraction = 1 << 1,
    ViewAnimationOptionBeginFromCurrentState = 1 << 2,
    ViewAnimationOptionRepeat = 1 << 3,
    ViewAnimationOptionAutoreverse = 1 << 4,
    ViewAnimationOptionAllowAnimatedContent = 1 << 7,
    ViewAnimationOptionCurveEaseInOut = 0 << 16,
    ViewAnimationOptionCurveEaseIn = 1 << 16,
    ViewAnimationOptionCurveEaseOut = 2 << 16,
    ViewAnimationOptionCurveLinear = 3 << 16,
    ViewAnimationOptionTransitionNone = 0 << 20,
    ViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};

enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

class ViewAnimation {
  public:
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        Completion completion = {});
    static void animate(double duration, const std::function<void()>& animations, Completion completion = {}) {
        animate(duration, 0, 0, animations, std::move(completion));
    }
    /// The view's changes inside `animations` appear through a transition (cross-dissolve).
    static void transitionWithView(View& view, double duration, unsigned options,
                                   const std::function<void()>& animations, Completion completion = {});
    /// Replaces `from` with `to` in from's superview through a transition.
    static void transitionFromView(View& from, const ns::Ref<View>& to, double duration, unsigned options,
                                   Completion completion = {});

    // The begin/commit form.
    static void beginAnimations(const std::string& animationID, void* context);
    /// An unmatched commit is ignored with a log line.
    static void commitAnimations();
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool b);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool b);
    /// Not retained: a delegate gone by the end is not called.
    static void setAnimationDelegate(const ns::Id& delegate);
    using DidStop = std::function<void(const std::string& animationID, bool finished, void* context)>;
    /// The selector's name and the method it stands for, called on the delegate after the stop.
    static void setAnimationDidStopSelector(const ns::Selector& selector, DidStop method);

    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const std::function<void()>& actions);

    // Internal: the layer actions of views.
    static bool isViewLayer(const Layer& layer);
    static ns::Id actionForLayer(Layer& layer, const std::string& key);
    static void resetForTesting();
};

}  // namespace ui

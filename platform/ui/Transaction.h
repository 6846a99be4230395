// Transactions group layer changes: their duration and timing function for implicit animations,
// disabled actions, a completion block run once every animation added inside has stopped, and
// arbitrary values. Nested transactions see the settings of the outer ones. Changes outside any
// begin/commit belong to an implicit transaction that ends at the next animator tick or run-loop
// turn. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/Animation.h"

namespace ui {

class Transaction {
  public:
    static void begin();
    /// Ends the innermost transaction; an unmatched commit is ignored with a log line.
    static void commit();
    /// Ends the implicit transaction now.
    static void flush();

    static bool disableActions();
    static void setDisableActions(bool disable);
    /// 0.25 unless set.
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static ns::Ref<TimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(const ns::Ref<TimingFunction>& f);
    /// Set before the changes it waits for; runs on the animator's tick after they all stop (at the
    /// next tick when nothing animated).
    static void setCompletionBlock(std::function<void()> block);
    static ns::Id valueForKey(const std::string& key);
    static void setValueForKey(const ns::Id& value, const std::string& key);

    // Internal.
    /// Lets the open transactions with completion blocks wait for the animation.
    static void adopt(const ns::Ref<Animation>& animation);
    static void endImplicit();
    static void resetForTesting();
};

}  // namespace ui

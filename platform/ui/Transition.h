// A transition of a whole layer to its new state: fade (the new state dissolves in), move-in, push
// and reveal from a side. The presentation shows the new state arriving (its opacity or its offset);
// the old state is not kept as pixels. Main thread only.
#pragma once
#include "platform/ui/Animation.h"

namespace ui {

extern const char* const kTransitionFade;
extern const char* const kTransitionMoveIn;
extern const char* const kTransitionPush;
extern const char* const kTransitionReveal;
extern const char* const kTransitionFromRight;
extern const char* const kTransitionFromLeft;
extern const char* const kTransitionFromTop;
extern const char* const kTransitionFromBottom;
/// The key transitions are added under.
extern const char* const kTransition;

class Transition : public Animation {
  public:
    static ns::Ref<Transition> animation() { return std::make_shared<Transition>(); }
    std::string className() const override { return "CATransition"; }
    std::string type = kTransitionFade;
    std::string subtype;
    /// The part of the transition to run (0..1 each).
    double startProgress = 0, endProgress = 1;
    void applyAt(double t, Layer& presentation, const Layer& model) const override;
};

}  // namespace ui

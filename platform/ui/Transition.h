// A transition of a whole layer to its new state: fade (the old state dissolves into the new one),
// move-in (the new state slides over the old), push (the new state pushes the old one out) and
// reveal (the old state slides away from over the new one), from the side the subtype names. The
// old state is kept as a picture taken when the transition is added, so changes made after adding
// it are what arrives. Main thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/cg/Image.h"
#include "platform/ui/Animation.h"

typedef struct _cairo cairo_t;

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

/// Internal: what a presentation copy shows during a transition.
struct TransitionFrame {
    ns::Ref<cg::Image> old;  // the old state over the layer's bounds; nil when there was nothing to take
    std::string type, subtype;
    double progress = 0;  // 0 old state .. 1 new state
    /// Composites the old picture and the new state (drawn by `drawNew` in the bounds space) in `cr`,
    /// whose current transform is the layer's bounds space.
    void composite(cairo_t* cr, const cg::Rect& bounds, const std::function<void(cairo_t*)>& drawNew) const;
};

class Transition : public Animation {
  public:
    static ns::Ref<Transition> animation() { return std::make_shared<Transition>(); }
    std::string className() const override { return "CATransition"; }
    /// Unknown types fade.
    std::string type = kTransitionFade;
    /// The side the new state comes from; empty or unknown means from the right.
    std::string subtype;
    /// The part of the transition to run (0..1 each).
    double startProgress = 0, endProgress = 1;
    void applyAt(double t, Layer& presentation, const Layer& model) const override;
    /// Takes the picture of the layer's current state (the layer calls it when the transition is added).
    void captureOldState(Layer& layer);

  private:
    ns::Ref<cg::Image> old_;
};

}  // namespace ui

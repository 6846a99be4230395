/*
 * Runs each applicable child on the group's time, in list order, so later children build on what
 * earlier ones set.
 */
#include "platform/ui/AnimationGroup.h"

namespace ui {

void AnimationGroup::applyAt(double t, Layer& presentation, const Layer& model) const {
    for (const auto& a : animations) {
        if (!a || !a->appliesTo(model)) continue;
        double ct;
        // At group time 1, a child beginning at 0.4 is 0.6 seconds in.
        if (a->passTime(t - a->beginTime, &ct)) a->applyAt(ct, presentation, model);
    }
}

bool AnimationGroup::redrawsContent(const Layer& layer) const {
    for (const auto& a : animations)
        if (a && a->redrawsContent(layer)) return true;
    return false;
}

}  // namespace ui

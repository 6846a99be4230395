/*
 * Computes one key path's value at a pass time and writes it to the presentation.
 */
#include "platform/ui/BasicAnimation.h"

#include "platform/ui/AnimatableValues.h"

namespace ui {

ns::Ref<BasicAnimation> BasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = std::make_shared<BasicAnimation>();
    a->keyPath = keyPath;
    return a;
}

void BasicAnimation::applyAt(double t, Layer& presentation, const Layer&) const {
    auto base = Components::of(presentation.valueForKeyPath(keyPath));
    auto from = Components::of(fromValue), to = Components::of(toValue), by = Components::of(byValue);
    bool hasFrom = fromValue != nullptr, hasTo = toValue != nullptr, hasBy = byValue != nullptr;
    if (!hasFrom && !hasTo && !hasBy) return;
    // Over a base of 10: from 2 by 5 runs 2 to 7, to 20 by 5 runs 15 to 20, by 5 alone runs 10 to
    // 15, and from 2 alone runs 2 to 10. With both ends given, byValue is ignored.
    if (hasFrom && !hasTo) to = hasBy ? add(from, by) : base;
    if (!hasFrom && hasTo) from = hasBy ? subtract(to, by) : base;
    if (!hasFrom && !hasTo) from = base, to = add(base, by);
    auto v = mix(from, to, shownFraction(t));
    if (additive) v = add(base, v);
    presentation.setValueForKeyPath(v.box(), keyPath);
}

}  // namespace ui

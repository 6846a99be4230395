// Animations run together on one timeline: each child's begin time counts from the group's start,
// and children are cut off at the group's end. Main thread only.
#pragma once
#include "platform/ui/Animation.h"

namespace ui {

class AnimationGroup : public Animation {
  public:
    static ns::Ref<AnimationGroup> animation() { return std::make_shared<AnimationGroup>(); }
    std::string className() const override { return "CAAnimationGroup"; }
    std::vector<ns::Ref<Animation>> animations;
    void applyAt(double t, Layer& presentation, const Layer& model) const override;
    bool redrawsContent(const Layer& layer) const override;
};

}  // namespace ui

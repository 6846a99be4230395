// A property animation between two values: from and to, or by a change. A missing end takes the
// value underneath (the model with earlier animations applied). Main thread only.
#pragma once
#include "platform/ui/Animation.h"

namespace ui {

class BasicAnimation : public PropertyAnimation {
  public:
    static ns::Ref<BasicAnimation> animationWithKeyPath(const std::string& keyPath);
    std::string className() const override { return "CABasicAnimation"; }
    ns::Id fromValue, toValue, byValue;
    void applyAt(double t, Layer& presentation, const Layer& model) const override;
};

}  // namespace ui

// A property animation through a list of values or along a path, with key times, per-segment
// timing functions, calculation modes (linear, discrete, paced, cubic, cubic paced) and, for paths,
// rotation that follows the tangent. Main thread only.
#pragma once
#include "platform/cg/Path.h"
#include "platform/ui/Animation.h"

namespace ui {

extern const char* const kAnimationLinear;
extern const char* const kAnimationDiscrete;
extern const char* const kAnimationPaced;
extern const char* const kAnimationCubic;
extern const char* const kAnimationCubicPaced;
extern const char* const kAnimationRotateAuto;
extern const char* const kAnimationRotateAutoReverse;

class KeyframeAnimation : public PropertyAnimation {
  public:
    static ns::Ref<KeyframeAnimation> animationWithKeyPath(const std::string& keyPath);
    std::string className() const override { return "CAKeyframeAnimation"; }
    std::vector<ns::Id> values;
    /// For point key paths, takes precedence over values.
    ns::Ref<cg::Path> path;
    /// Fractions 0..1, one per value, non-decreasing; ignored (evenly spread) when they do not fit.
    std::vector<double> keyTimes;
    /// One per segment (values - 1); each segment then runs on its own curve.
    std::vector<ns::Ref<TimingFunction>> timingFunctions;
    std::string calculationMode = kAnimationLinear;
    /// Empty, or kAnimationRotateAuto / kAnimationRotateAutoReverse to turn along the path.
    std::string rotationMode;
    void applyAt(double t, Layer& presentation, const Layer& model) const override;
};

}  // namespace ui

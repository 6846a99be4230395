// Timing functions: cubic Bézier curves from (0, 0) to (1, 1) that map an animation's elapsed
// fraction to the fraction of the change shown. Immutable values; any thread.
#pragma once
#include <string>

#include "platform/ns/Object.h"

namespace ui {

extern const char* const kTimingFunctionLinear;
extern const char* const kTimingFunctionEaseIn;
extern const char* const kTimingFunctionEaseOut;
extern const char* const kTimingFunctionEaseInEaseOut;
extern const char* const kTimingFunctionDefault;

class TimingFunction : public ns::Object {
  public:
    /// One of the standard names; an unknown name gives the linear curve with a log line.
    static ns::Ref<TimingFunction> functionWithName(const std::string& name);
    /// Control points are clamped to 0..1 in x (so that the curve is a function of time).
    static ns::Ref<TimingFunction> functionWithControlPoints(double x1, double y1, double x2, double y2);
    TimingFunction(double x1, double y1, double x2, double y2);
    std::string className() const override { return "CAMediaTimingFunction"; }

    /// The shown fraction at elapsed fraction `t` (clamped to 0..1).
    double valueAt(double t) const;
    /// Control point 0..3 as (x, y).
    void getControlPoint(int index, double* x, double* y) const;

  private:
    double x1_, y1_, x2_, y2_;
};

}  // namespace ui

/*
 * Evaluates cubic easing curves. A curve is built by name or from four control values; valueAt
 * then solves the x polynomial for the curve parameter at the given time and reads the y
 * polynomial there. Nothing is written after construction, so calls keep no state between them.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"

namespace ui {

const char* const kTimingFunctionLinear = "linear";
const char* const kTimingFunctionEaseIn = "easeIn";
const char* const kTimingFunctionEaseOut = "easeOut";
const char* const kTimingFunctionEaseInEaseOut = "easeInEaseOut";
const char* const kTimingFunctionDefault = "default";

ns::Ref<TimingFunction> TimingFunction::functionWithName(const std::string& name) {
    if (name == kTimingFunctionLinear) return functionWithControlPoints(0, 0, 1, 1);
    if (name == kTimingFunctionEaseIn) return functionWithControlPoints(0.42, 0, 1, 1);
    if (name == kTimingFunctionEaseOut) return functionWithControlPoints(0, 0, 0.58, 1);
    if (name == kTimingFunctionEaseInEaseOut) return functionWithControlPoints(0.42, 0, 0.58, 1);
    if (name == kTimingFunctionDefault) return functionWithControlPoints(0.25, 0.1, 0.25, 1);
    cg::logLine("animation: unknown timing function '" + name + "', using linear");
    return functionWithControlPoints(0, 0, 1, 1);
}

ns::Ref<TimingFunction> TimingFunction::functionWithControlPoints(double x1, double y1, double x2, double y2) {
    return std::make_shared<TimingFunction>(x1, y1, x2, y2);
}

namespace {
double finiteOr(double v, double d) { return std::isfinite(v) ? v : d; }
}  // namespace

// Holding x to 0..1 keeps x(s) from ever turning back, so each time has one answer; y stays free,
// so a curve can overshoot. A non-finite value becomes the linear curve's coordinate, and this has
// to happen before the clamp, which lets NaN through.
TimingFunction::TimingFunction(double x1, double y1, double x2, double y2)
    : x1_(std::clamp(finiteOr(x1, 0), 0.0, 1.0)),
      y1_(finiteOr(y1, 0)),
      x2_(std::clamp(finiteOr(x2, 1), 0.0, 1.0)),
      y2_(finiteOr(y2, 1)) {}

namespace {
// One coordinate of the Bézier with end points 0 and 1 at parameter s.
double bezier(double s, double p1, double p2) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}
double bezierSlope(double s, double p1, double p2) {
    double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}
}  // namespace

double TimingFunction::valueAt(double t) const {
    // Negated so that NaN also gives 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // Solve x(s) = t: Newton's method, then bisection when the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        double err = bezier(s, x1_, x2_) - t;
        if (std::fabs(err) < 1e-9) return bezier(s, y1_, y2_);
        double d = bezierSlope(s, x1_, x2_);
        // A nearly flat slope would throw the next Newton step far away; bisection needs no slope.
        if (std::fabs(d) < 1e-7) break;
        s -= err / d;
    }
    // As x(s) never decreases, lo and hi keep the solution between them while the gap halves.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        double x = bezier(s, x1_, x2_);
        if (std::fabs(x - t) < 1e-10) break;
        if (x < t)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return bezier(s, y1_, y2_);
}

void TimingFunction::getControlPoint(int index, double* x, double* y) const {
    double xs[4] = {0, x1_, x2_, 1}, ys[4] = {0, y1_, y2_, 1};
    // An index of -1 gives the start point and 7 the end point.
    int i = std::clamp(index, 0, 3);
    if (x) *x = xs[i];
    if (y) *y = ys[i];
}

}  // namespace ui

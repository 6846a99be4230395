/*
 * Works out an animated property's value at a time t and writes it into a presentation layer. A
 * non-empty path is flattened into a polyline and sampled by length; otherwise the values become
 * Components, get key times, and the two around the current fraction are blended. Both branches
 * box the result and set it through the key path, first adding the layer's present value when the
 * animation is additive. Nothing is kept between calls, so each applyAt reads the fields as they
 * stand.
 */
#include "platform/ui/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/AnimatableValues.h"
#include "platform/ui/Value.h"

namespace ui {

const char* const kAnimationLinear = "linear";
const char* const kAnimationDiscrete = "discrete";
const char* const kAnimationPaced = "paced";
const char* const kAnimationCubic = "cubic";
const char* const kAnimationCubicPaced = "cubicPaced";
const char* const kAnimationRotateAuto = "auto";
const char* const kAnimationRotateAutoReverse = "autoReverse";

ns::Ref<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = std::make_shared<KeyframeAnimation>();
    a->keyPath = keyPath;
    return a;
}

namespace {
// A path flattened into points with their direction of travel.
struct Polyline {
    // Runs parallel to along: push adds one entry to both, so an index is valid in either.
    std::vector<cg::Point> pts;
    std::vector<double> along;  // distance from the start
};

Polyline flatten(const cg::Path& path) {
    Polyline pl;
    cg::Point cur{}, start{};
    auto push = [&](cg::Point p) {
        // Points (0,0), (3,4), (3,10) get the distances 0, 5 and 11, so the list never decreases.
        double d = pl.pts.empty() ? 0 : pl.along.back() + std::hypot(p.x - pl.pts.back().x, p.y - pl.pts.back().y);
        pl.pts.push_back(p);
        pl.along.push_back(d);
    };
    const int steps = 16;
    for (const auto& e : path.elements()) {
        switch (e.type) {
            case cg::PathElementType::MoveToPoint:
                cur = start = e.points[0];
                if (pl.pts.empty()) push(cur);
                break;
            case cg::PathElementType::AddLineToPoint:
                cur = e.points[0];
                push(cur);
                break;
            case cg::PathElementType::AddQuadCurveToPoint:
                // Starts at 1 because s = 0 would repeat the point where the curve begins. cur
                // must stay put until the loop ends, since each sample is computed from it.
                for (int i = 1; i <= steps; ++i) {
                    double s = double(i) / steps, u = 1 - s;
                    push({u * u * cur.x + 2 * u * s * e.points[0].x + s * s * e.points[1].x,
                          u * u * cur.y + 2 * u * s * e.points[0].y + s * s * e.points[1].y});
                }
                cur = e.points[1];
                break;
            case cg::PathElementType::AddCurveToPoint:
                for (int i = 1; i <= steps; ++i) {
                    double s = double(i) / steps, u = 1 - s;
                    double a = u * u * u, b = 3 * u * u * s, c = 3 * u * s * s, d = s * s * s;
                    push({a * cur.x + b * e.points[0].x + c * e.points[1].x + d * e.points[2].x,
                          a * cur.y + b * e.points[0].y + c * e.points[1].y + d * e.points[2].y});
                }
                cur = e.points[2];
                break;
            case cg::PathElementType::CloseSubpath:
                cur = start;
                push(cur);
                break;
        }
    }
    return pl;
}

// The point and direction at fraction f of the length (paths move at an even pace).
void alongPath(const Polyline& pl, double f, cg::Point* at, double* angle) {
    *angle = 0;
    if (pl.pts.empty()) return void(*at = {});
    double total = pl.along.back();
    // A single point or a path without length has no direction, so the angle stays 0.
    if (pl.pts.size() == 1 || total <= 0) return void(*at = pl.pts.front());
    // With distances 0, 5, 11 and f = 0.5, d is 5.5, i stops at 2 and s is 0.5 / 6, giving the
    // point (3, 4.5).
    double d = std::clamp(f, 0.0, 1.0) * total;
    std::size_t i = 1;
    while (i + 1 < pl.pts.size() && pl.along[i] < d) ++i;
    // Skip zero-length steps for the direction.
    std::size_t j = i;
    while (j + 1 < pl.pts.size() && pl.along[j] == pl.along[j - 1]) ++j;
    double seg = pl.along[i] - pl.along[i - 1];
    double s = seg > 0 ? (d - pl.along[i - 1]) / seg : 1;
    *at = {pl.pts[i - 1].x + (pl.pts[i].x - pl.pts[i - 1].x) * s,
           pl.pts[i - 1].y + (pl.pts[i].y - pl.pts[i - 1].y) * s};
    *angle = std::atan2(pl.pts[j].y - pl.pts[j - 1].y, pl.pts[j].x - pl.pts[j - 1].x);
}
}  // namespace

void KeyframeAnimation::applyAt(double t, Layer& p, const Layer&) const {
    double f = t / effectiveDuration();
    if (path && !path->isEmpty()) {
        auto pl = flatten(*path);
        // The curve eases the whole trip; key times and calculation mode take no part on a path.
        // alongPath clamps the result, so an overshooting curve stops at the path's ends.
        if (timingFunction) f = timingFunction->valueAt(f);
        cg::Point at;
        double angle;
        alongPath(pl, f, &at, &angle);
        auto base = Components::of(p.valueForKeyPath(keyPath));
        Components v = Components::of(Value::valueWithPoint(at));
        if (additive) v = add(base, v);
        p.setValueForKeyPath(v.box(), keyPath);
        if (!rotationMode.empty()) {
            if (rotationMode == kAnimationRotateAutoReverse) angle += M_PI;
            // The rotation comes first in the concatenation, so the layer turns about its own
            // anchor before its existing transform applies.
            p.setTransform(transform3DConcat(transform3DMakeRotation(angle, 0, 0, 1), p.transform()));
        }
        return;
    }
    if (values.empty()) return;
    std::vector<Components> vs;
    for (const auto& v : values) vs.push_back(Components::of(v));
    std::size_t n = vs.size();
    Components out;
    if (n == 1) {
        out = vs[0];
    } else {
        bool paced = calculationMode == kAnimationPaced || calculationMode == kAnimationCubicPaced;
        bool discrete = calculationMode == kAnimationDiscrete;
        // Key times: given, paced by distance, or evenly spread.
        std::vector<double> kt;
        // Discrete values each hold for an interval, so n values need n + 1 boundaries. A list of
        // n times is accepted too and closed with a 1.
        std::size_t want = discrete ? n + 1 : n;
        if (paced) {
            std::vector<double> acc{0};
            // Values 0, 10, 40 accumulate to 0, 10, 40 and become key times 0, 0.25, 1, which
            // makes the speed even.
            for (std::size_t i = 1; i < n; ++i) acc.push_back(acc.back() + distance(vs[i - 1], vs[i]));
            for (double a : acc) kt.push_back(acc.back() > 0 ? a / acc.back() : 0);
        } else if (keyTimes.size() == want || (discrete && keyTimes.size() == n)) {
            kt = keyTimes;
            if (discrete && kt.size() == n) kt.push_back(1);
        }
        // Times of the wrong count or out of order give way to even ones: three values get 0, 0.5,
        // 1, or four boundaries at thirds when discrete.
        if (kt.empty() || !std::is_sorted(kt.begin(), kt.end())) {
            kt.clear();
            std::size_t segs = discrete ? n : n - 1;
            for (std::size_t i = 0; i <= segs; ++i) kt.push_back(double(i) / double(segs));
        }
        // Skipped when segments have their own curves, so progress is not eased twice.
        if (!paced && timingFunctions.empty() && timingFunction) f = timingFunction->valueAt(f);
        std::size_t seg = 0;
        while (seg + 2 < kt.size() && f >= kt[seg + 1]) ++seg;
        if (discrete) {
            out = vs[std::min(seg, n - 1)];
            if (f >= 1) out = vs[n - 1];
        } else {
            double span = kt[seg + 1] - kt[seg];
            // Clamping holds the end values outside the key times; a zero-length segment jumps
            // straight to its end instead of dividing by zero.
            double local = span > 0 ? std::clamp((f - kt[seg]) / span, 0.0, 1.0) : 1;
            if (!paced && seg < timingFunctions.size() && timingFunctions[seg])
                local = timingFunctions[seg]->valueAt(local);
            if (calculationMode == kAnimationCubic || calculationMode == kAnimationCubicPaced) {
                // At the ends the missing neighbour is replaced by the end value itself: segment 0
                // uses vs[0] twice.
                const auto& p0 = vs[seg > 0 ? seg - 1 : 0];
                const auto& p3 = vs[std::min(seg + 2, n - 1)];
                out = cubic(p0, vs[seg], vs[seg + 1], p3, local);
            } else {
                out = mix(vs[seg], vs[seg + 1], local);
            }
        }
    }
    if (additive) out = add(Components::of(p.valueForKeyPath(keyPath)), out);
    p.setValueForKeyPath(out.box(), keyPath);
}

}  // namespace ui

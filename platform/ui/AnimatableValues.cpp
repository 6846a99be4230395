/*
 * Takes animatable values apart into flat lists of doubles, does arithmetic on the lists and packs
 * the results up again. Components::of unpacks a boxed number, geometry value, colour or path;
 * mix, add, subtract, cubic and distance combine such lists; box makes a value of the original
 * kind. Most kinds are worked element by element, but mix, add and subtract treat a transform as a
 * whole matrix. Two values that do not match are no error: the combining functions fall back to
 * one of their inputs, and distance to 0.
 */
#include "platform/ui/AnimatableValues.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Color.h"
#include "platform/ns/Number.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Value.h"

namespace ui {

using Kind = Components::Kind;

Components Components::of(const ns::Id& value) {
    Components c;
    if (auto* n = ns::as<ns::Number>(value)) {
        c.kind = Kind::Number;
        c.v = {n->doubleValue()};
    } else if (auto* val = ns::as<Value>(value)) {
        const auto& s = val->storage();
        if (auto* p = std::get_if<cg::Point>(&s)) c.kind = Kind::Point, c.v = {p->x, p->y};
        if (auto* p = std::get_if<cg::Size>(&s)) c.kind = Kind::Size, c.v = {p->width, p->height};
        if (auto* p = std::get_if<cg::Rect>(&s))
            c.kind = Kind::Rect, c.v = {p->origin.x, p->origin.y, p->size.width, p->size.height};
        if (auto* p = std::get_if<Transform3D>(&s)) {
            c.kind = Kind::Transform;
            // Reads the matrix as 16 doubles in a row starting at m11, so the transform's fields
            // must stay contiguous and in order; box and the functions below rely on the same
            // layout.
            const double* m = &p->m11;
            c.v.assign(m, m + 16);
        }
    } else if (auto* col = ns::as<cg::Color>(value)) {
        // A pattern has no four numbers to blend, so such a colour is not given the colour kind.
        if (!col->patternImage()) {
            double r, g, b, a;
            col->getRGBA(&r, &g, &b, &a);
            c.kind = Kind::Color;
            c.v = {r, g, b, a};
        }
    } else if (auto path = ns::asRef<cg::Path>(value)) {
        c.kind = Kind::Path;
        c.path = path;
        // Three points are stored for an element whatever its type, so element n starts at 6n. A
        // move, a line and a close make 18 numbers.
        for (const auto& e : path->elements())
            for (int i = 0; i < 3; ++i) c.v.push_back(e.points[i].x), c.v.push_back(e.points[i].y);
    }
    return c;
}

ns::Id Components::box() const {
    switch (kind) {
        case Kind::Number:
            return ns::Number::numberWithDouble(v[0]);
        case Kind::Point:
            return Value::valueWithPoint({v[0], v[1]});
        case Kind::Size:
            return Value::valueWithSize({v[0], v[1]});
        case Kind::Rect:
            // Arithmetic can take a size below zero: a width going from 10 to 0 reaches -2 at f =
            // 1.2 and is boxed as 0.
            return Value::valueWithRect({v[0], v[1], std::max(0.0, v[2]), std::max(0.0, v[3])});
        case Kind::Transform: {
            Transform3D t;
            double* m = &t.m11;
            for (int i = 0; i < 16; ++i) m[i] = v[static_cast<std::size_t>(i)];
            return Value::valueWithTransform3D(t);
        }
        case Kind::Color: {
            // Clamped only here, so sums in between may pass 1 without losing the excess.
            auto cl = [](double x) { return std::min(1.0, std::max(0.0, x)); };
            return cg::Color::makeRGB(cl(v[0]), cl(v[1]), cl(v[2]), cl(v[3]));
        }
        case Kind::Path: {
            auto p = cg::Path::create();
            std::size_t i = 0;
            // The path supplies only the element types; the coordinates come from v, since after a
            // mix the path's own points are still those of the first input.
            for (const auto& e : path->elements()) {
                const double* q = &v[i];
                switch (e.type) {
                    case cg::PathElementType::MoveToPoint:
                        p->moveToPoint(q[0], q[1]);
                        break;
                    case cg::PathElementType::AddLineToPoint:
                        p->addLineToPoint(q[0], q[1]);
                        break;
                    case cg::PathElementType::AddQuadCurveToPoint:
                        p->addQuadCurveToPoint(q[0], q[1], q[2], q[3]);
                        break;
                    case cg::PathElementType::AddCurveToPoint:
                        p->addCurveToPoint(q[0], q[1], q[2], q[3], q[4], q[5]);
                        break;
                    case cg::PathElementType::CloseSubpath:
                        p->closeSubpath();
                        break;
                }
                // Steps over all six numbers, even for a line that used two or a close that used
                // none.
                i += 6;
            }
            return p;
        }
        case Kind::None:
            break;
    }
    return nullptr;
}

namespace {
bool samePathLayout(const Components& a, const Components& b) {
    if (a.kind != Kind::Path) return true;
    const auto& ea = a.path->elements();
    const auto& eb = b.path->elements();
    if (ea.size() != eb.size()) return false;
    // Equal counts are not enough: a line and a curve use their numbers differently, so blending
    // them would give a meaningless shape.
    for (std::size_t i = 0; i < ea.size(); ++i)
        if (ea[i].type != eb[i].type) return false;
    return true;
}
// The order matters: b's path is read only once compatible has accepted the pair.
bool mixable(const Components& a, const Components& b) { return a.compatible(b) && samePathLayout(a, b); }
}  // namespace

Components mix(const Components& a, const Components& b, double f) {
    // Values that cannot be blended jump: a holds until f reaches 1, then b takes over.
    if (!mixable(a, b)) return f >= 1 ? b : a;
    Components r = a;
    if (a.kind == Kind::Transform) {
        // Blended part by part: a turn passes through its middle angle instead of a squashed matrix.
        Transform3D ta, tb;
        std::copy(a.v.begin(), a.v.end(), &ta.m11);
        std::copy(b.v.begin(), b.v.end(), &tb.m11);
        auto t = transform3DInterpolate(ta, tb, f);
        r.v.assign(&t.m11, &t.m11 + 16);
        return r;
    }
    // f is not clamped, so an overshooting curve carries on past the end: from 10 to 20 at 1.1
    // gives 21.
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * f;
    return r;
}

Components add(const Components& a, const Components& b) {
    // Paths have no sum, so a comes back unchanged, as it does for a mismatched pair.
    if (!mixable(a, b) || a.kind == Kind::Path) return a;
    Components r = a;
    if (a.kind == Kind::Transform) {
        Transform3D ta, tb;
        std::copy(a.v.begin(), a.v.end(), &ta.m11);
        std::copy(b.v.begin(), b.v.end(), &tb.m11);
        // Adding transforms means applying one after the other, and swapping the two would change
        // the result.
        auto t = transform3DConcat(ta, tb);
        r.v.assign(&t.m11, &t.m11 + 16);
        return r;
    }
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] += b.v[i];
    return r;
}

Components subtract(const Components& a, const Components& b) {
    if (!mixable(a, b) || a.kind == Kind::Path) return a;
    Components r = a;
    if (a.kind == Kind::Transform) {
        Transform3D ta, tb;
        std::copy(a.v.begin(), a.v.end(), &ta.m11);
        std::copy(b.v.begin(), b.v.end(), &tb.m11);
        // Undoes add: adding b to this result gives a again, as long as b can be inverted.
        auto t = transform3DConcat(ta, transform3DInvert(tb));
        r.v.assign(&t.m11, &t.m11 + 16);
        return r;
    }
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] -= b.v[i];
    return r;
}

Components cubic(const Components& p0, const Components& p1, const Components& p2, const Components& p3, double f) {
    // All four values must line up; otherwise the neighbours are ignored and the step is a plain
    // mix of the middle two.
    if (!mixable(p1, p2) || !mixable(p0, p1) || !mixable(p2, p3)) return mix(p1, p2, f);
    Components r = p1;
    double f2 = f * f, f3 = f2 * f;
    for (std::size_t i = 0; i < r.v.size(); ++i) {
        double a = p0.v[i], b = p1.v[i], c = p2.v[i], d = p3.v[i];
        // A Catmull-Rom curve: it is p1 at f = 0 and p2 at f = 1, while p0 and p3 only bend it.
        // For 0, 0, 10, 10 at 0.25 it gives about 2.03, where a straight mix gives 2.5.
        r.v[i] = 0.5 * ((2 * b) + (-a + c) * f + (2 * a - 5 * b + 4 * c - d) * f2 + (-a + 3 * b - 3 * c + d) * f3);
    }
    return r;
}

double distance(const Components& a, const Components& b) {
    // Zero stands for a mismatch as well as for equal values, so a caller that divides by a
    // distance must allow for it.
    if (!mixable(a, b)) return 0;
    double s = 0;
    // Squares are summed over the whole list, so points (0, 0) and (3, 4) are 5 apart, and for
    // rects the sizes count as well as the origins.
    for (std::size_t i = 0; i < a.v.size(); ++i) s += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
    return std::sqrt(s);
}

}  // namespace ui

/*
 * Records path calls as a list of elements and later replays that list into cairo for drawing or
 * hit testing. Shapes, arcs and copies are all reduced to the move, line, quad, curve and close
 * methods, which alone append elements. Points are stored after the optional transform, so
 * current_ and start_ are in the path's own space, not the caller's. These two and hasCurrent_
 * must be kept in step with the list, because the next call builds on them.
 */
#include "platform/cg/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"

namespace cg {

namespace {
// Stops at the first bad value, so a call with several gives one log line. Callers test before
// they change anything, which keeps a refused call from leaving half an element.
bool finite(std::initializer_list<double> vs) {
    for (double v : vs) {
        if (!std::isfinite(v)) {
            logLine("path: coordinate is not finite; ignored");
            return false;
        }
    }
    return true;
}
}  // namespace

Point Path::map(double x, double y, const AffineTransform* m) const {
    return m ? pointApplyAffineTransform({x, y}, *m) : Point{x, y};
}

ns::Ref<Path> Path::withRect(const Rect& r) {
    auto p = create();
    p->addRect(r);
    return p;
}
ns::Ref<Path> Path::withEllipseInRect(const Rect& r) {
    auto p = create();
    p->addEllipseInRect(r);
    return p;
}
ns::Ref<Path> Path::withRoundedRect(const Rect& r, double cw, double ch) {
    auto p = create();
    p->addRoundedRect(r, cw, ch);
    return p;
}

void Path::moveToPoint(double x, double y, const AffineTransform* m) {
    if (!finite({x, y})) return;
    Point p = map(x, y, m);
    elements_.push_back({PathElementType::MoveToPoint, {p}});
    // start_ is where closeSubpath returns to, so it changes only when a subpath begins.
    current_ = start_ = p;
    hasCurrent_ = true;
}

void Path::addLineToPoint(double x, double y, const AffineTransform* m) {
    if (!finite({x, y})) return;
    Point p = map(x, y, m);
    if (!hasCurrent_) {
        // p is already mapped; passing m here would apply the transform twice.
        moveToPoint(p.x, p.y);
        return;
    }
    elements_.push_back({PathElementType::AddLineToPoint, {p}});
    current_ = p;
}

void Path::addQuadCurveToPoint(double cpx, double cpy, double x, double y, const AffineTransform* m) {
    if (!finite({cpx, cpy, x, y})) return;
    Point c = map(cpx, cpy, m), p = map(x, y, m);
    // Without a current point the curve starts at its own first control point, again already
    // mapped.
    if (!hasCurrent_) moveToPoint(c.x, c.y);
    elements_.push_back({PathElementType::AddQuadCurveToPoint, {c, p}});
    current_ = p;
}

void Path::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y,
                           const AffineTransform* m) {
    if (!finite({c1x, c1y, c2x, c2y, x, y})) return;
    Point c1 = map(c1x, c1y, m), c2 = map(c2x, c2y, m), p = map(x, y, m);
    if (!hasCurrent_) moveToPoint(c1.x, c1.y);
    elements_.push_back({PathElementType::AddCurveToPoint, {c1, c2, p}});
    current_ = p;
}

void Path::closeSubpath() {
    if (!hasCurrent_) return;
    elements_.push_back({PathElementType::CloseSubpath, {}});
    // hasCurrent_ stays true, so a line added next continues from the closed subpath's start
    // without a new move.
    current_ = start_;
}

void Path::addRect(const Rect& r0, const AffineTransform* m) {
    if (!isFinite(r0)) {
        logLine("path: rectangle is not finite; ignored");
        return;
    }
    Rect r = r0;
    moveToPoint(r.origin.x, r.origin.y, m);
    addLineToPoint(r.origin.x + r.size.width, r.origin.y, m);
    addLineToPoint(r.origin.x + r.size.width, r.origin.y + r.size.height, m);
    addLineToPoint(r.origin.x, r.origin.y + r.size.height, m);
    closeSubpath();
}

void Path::addEllipseInRect(const Rect& r0, const AffineTransform* m) {
    if (!isFinite(r0)) {
        logLine("path: ellipse rectangle is not finite; ignored");
        return;
    }
    // Makes both radii non-negative, so the start really is the right-most point. For origin (0,
    // 0) and size 20 by 10 the arcs run from (20, 5) through (10, 10), (0, 5) and (10, 0).
    Rect r = rectStandardize(r0);
    double cx = rectGetMidX(r), cy = rectGetMidY(r), rx = r.size.width / 2, ry = r.size.height / 2;
    // Four quarter arcs, starting at the right-most point and turning toward +y.
    constexpr double k = 0.5522847498307936;
    moveToPoint(cx + rx, cy, m);
    addCurveToPoint(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry, m);
    addCurveToPoint(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy, m);
    addCurveToPoint(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry, m);
    addCurveToPoint(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy, m);
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r0, double cw, double ch, const AffineTransform* m) {
    if (!isFinite(r0) || !finite({cw, ch})) return;
    // std::clamp needs its upper bound to be at least the lower one, so the sides must be
    // non-negative before they are halved.
    Rect r = rectStandardize(r0);
    // With a width of 10, a corner width of 8 becomes 5 and the straight top edge shrinks to
    // nothing.
    cw = std::clamp(cw, 0.0, r.size.width / 2);
    ch = std::clamp(ch, 0.0, r.size.height / 2);
    if (cw == 0 || ch == 0) {
        addRect(r, m);
        return;
    }
    constexpr double k = 0.5522847498307936;
    double x0 = r.origin.x, y0 = r.origin.y, x1 = rectGetMaxX(r), y1 = rectGetMaxY(r);
    // Runs along y0 toward +x and then down the x1 side toward +y, the same winding as addRect,
    // which matters under the non-zero rule.
    moveToPoint(x0 + cw, y0, m);
    addLineToPoint(x1 - cw, y0, m);
    addCurveToPoint(x1 - cw + k * cw, y0, x1, y0 + ch - k * ch, x1, y0 + ch, m);
    addLineToPoint(x1, y1 - ch, m);
    addCurveToPoint(x1, y1 - ch + k * ch, x1 - cw + k * cw, y1, x1 - cw, y1, m);
    addLineToPoint(x0 + cw, y1, m);
    addCurveToPoint(x0 + cw - k * cw, y1, x0, y1 - ch + k * ch, x0, y1 - ch, m);
    addLineToPoint(x0, y0 + ch, m);
    addCurveToPoint(x0, y0 + ch - k * ch, x0 + cw - k * cw, y0, x0 + cw, y0, m);
    closeSubpath();
}

void Path::addArc(double x, double y, double radius, double a0, double a1, bool clockwise, const AffineTransform* m) {
    if (!finite({x, y, radius, a0, a1})) return;
    radius = std::fabs(radius);
    constexpr double kTwoPi = 2 * M_PI;
    double sweep;
    if (!clockwise) {
        sweep = a1 - a0;
        // An end angle below the start is reached by going on round: from 0 to -π/2 the sweep is
        // -π/2 + 2π = 3π/2. The clockwise branch mirrors this with negative sweeps.
        if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        // More than one turn is cut to exactly one.
        if (a1 - a0 >= kTwoPi) sweep = kTwoPi;
    } else {
        sweep = a1 - a0;
        if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
        if (a0 - a1 >= kTwoPi) sweep = -kTwoPi;
    }
    Point start{x + radius * std::cos(a0), y + radius * std::sin(a0)};
    if (hasCurrent_) {
        addLineToPoint(start.x, start.y, m);
    } else {
        moveToPoint(start.x, start.y, m);
    }
    // One curve for each quarter turn or part of it, so 3π/2 gives three. The small subtraction
    // keeps rounding from adding a segment to an exact multiple, and the minimum of one avoids
    // dividing by zero for an empty sweep.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / segments;
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        // Handle length for a unit arc, about 0.5523 for a quarter turn. It is negative for a
        // clockwise step, which turns the handles the other way.
        double k = 4.0 / 3.0 * std::tan((b - a) / 4);
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        addCurveToPoint(x + radius * (ca - k * sa), y + radius * (sa + k * ca), x + radius * (cb + k * sb),
                        y + radius * (sb - k * cb), x + radius * cb, y + radius * sb, m);
        a = b;
    }
}

void Path::addArcToPoint(double x1, double y1, double x2, double y2, double radius, const AffineTransform* m) {
    if (!finite({x1, y1, x2, y2, radius})) return;
    if (!hasCurrent_) {
        moveToPoint(x1, y1, m);
        return;
    }
    // The current point is already transformed; work back in the caller's space.
    Point p0 = current_;
    // The given points are untransformed, and addArc applies m again to the result, so the current
    // point has to come back through the inverse.
    if (m) p0 = pointApplyAffineTransform(p0, affineTransformInvert(*m));
    double dx0 = p0.x - x1, dy0 = p0.y - y1, dx2 = x2 - x1, dy2 = y2 - y1;
    double l0 = std::hypot(dx0, dy0), l2 = std::hypot(dx2, dy2);
    double cross = dx0 * dy2 - dy0 * dx2;
    // No arc fits when a leg has no length or the legs lie on one line, so the path just goes to
    // the corner.
    if (radius <= 0 || l0 == 0 || l2 == 0 || std::fabs(cross) < 1e-12) {
        addLineToPoint(x1, y1, m);
        return;
    }
    double ux0 = dx0 / l0, uy0 = dy0 / l0, ux2 = dx2 / l2, uy2 = dy2 / l2;
    double cosTheta = std::clamp(ux0 * ux2 + uy0 * uy2, -1.0, 1.0);
    double theta = std::acos(cosTheta);
    // Distance from the corner to both tangent points. For current point (0, 0), corner (10, 0),
    // second point (10, 10) and radius 5, theta is π/2 and the distance 5, giving tangent points
    // (5, 0) and (10, 5).
    double dist = radius / std::tan(theta / 2);
    Point t0{x1 + ux0 * dist, y1 + uy0 * dist}, t2{x1 + ux2 * dist, y1 + uy2 * dist};
    double bx = ux0 + ux2, by = uy0 + uy2, bl = std::hypot(bx, by);
    double cd = radius / std::sin(theta / 2);
    // The centre lies on the bisector of the two legs; in the same example it is (5, 5).
    Point c{x1 + bx / bl * cd, y1 + by / bl * cd};
    double a0 = std::atan2(t0.y - c.y, t0.x - c.x), a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // The sign of cross picks the short way round. In the example it is -100, so the angle
    // increases from -π/2 to 0. addArc also draws the line from the current point to the first
    // tangent point.
    addArc(c.x, c.y, radius, a0, a1, cross > 0, m);
}

void Path::addPath(const Path& other, const AffineTransform* m) {
    // Replaying through the public methods applies m and keeps the current point and subpath start
    // right for whatever is added next.
    for (const auto& e : other.elements_) {
        const Point* p = e.points;
        switch (e.type) {
            case PathElementType::MoveToPoint:
                moveToPoint(p[0].x, p[0].y, m);
                break;
            case PathElementType::AddLineToPoint:
                addLineToPoint(p[0].x, p[0].y, m);
                break;
            case PathElementType::AddQuadCurveToPoint:
                addQuadCurveToPoint(p[0].x, p[0].y, p[1].x, p[1].y, m);
                break;
            case PathElementType::AddCurveToPoint:
                addCurveToPoint(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, m);
                break;
            case PathElementType::CloseSubpath:
                closeSubpath();
                break;
        }
    }
}

Rect Path::boundingBox() const {
    if (elements_.empty()) return kRectNull;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& e : elements_) {
        // A close holds no point of its own, and its unused slots must not pull the box toward
        // zero. A non-empty path begins with a move, so at least one point is counted.
        int n = e.type == PathElementType::AddCurveToPoint       ? 3
                : e.type == PathElementType::AddQuadCurveToPoint ? 2
                : e.type == PathElementType::CloseSubpath        ? 0
                                                                 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.points[i].x), x1 = std::max(x1, e.points[i].x);
            y0 = std::min(y0, e.points[i].y), y1 = std::max(y1, e.points[i].y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void Path::appendTo(cairo_t* cr, bool continueSubpath) const {
    Point cur{};
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const auto& e = elements_[i];
        const Point* p = e.points;
        switch (e.type) {
            case PathElementType::MoveToPoint:
                // Only the very first element can be left out; later moves still begin new
                // subpaths.
                if (i > 0 || !continueSubpath) cairo_move_to(cr, p[0].x, p[0].y);
                cur = p[0];
                break;
            case PathElementType::AddLineToPoint:
                cairo_line_to(cr, p[0].x, p[0].y);
                cur = p[0];
                break;
            case PathElementType::AddQuadCurveToPoint: {
                // cairo has no quadratic curves, so each is raised to an equal cubic with handles
                // two thirds of the way to the control point. From (0, 0) by (3, 3) to (6, 0) the
                // handles are (2, 2) and (4, 2).
                double c1x = cur.x + 2.0 / 3 * (p[0].x - cur.x), c1y = cur.y + 2.0 / 3 * (p[0].y - cur.y);
                double c2x = p[1].x + 2.0 / 3 * (p[0].x - p[1].x), c2y = p[1].y + 2.0 / 3 * (p[0].y - p[1].y);
                cairo_curve_to(cr, c1x, c1y, c2x, c2y, p[1].x, p[1].y);
                cur = p[1];
                break;
            }
            case PathElementType::AddCurveToPoint:
                cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                cur = p[2];
                break;
            case PathElementType::CloseSubpath: {
                cairo_close_path(cr);
                double x, y;
                // Asked of cairo because, with continueSubpath, the subpath may have begun in the
                // context before this path's first element.
                cairo_get_current_point(cr, &x, &y);
                cur = {x, y};
                break;
            }
        }
    }
}

bool Path::containsPoint(Point p, bool evenOdd, const AffineTransform* m) const {
    if (!isFinite(p)) return false;
    // Moves the point back into the path's space instead of transforming every element.
    if (m) p = pointApplyAffineTransform(p, affineTransformInvert(*m));
    // One pixel is enough: cairo_in_fill works on the path's geometry and ignores the surface's
    // size.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    appendTo(cr);
    bool in = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return in;
}

ns::Ref<Path> Path::copyPath(const AffineTransform* m) const {
    auto p = create();
    p->addPath(*this, m);
    return p;
}

}  // namespace cg

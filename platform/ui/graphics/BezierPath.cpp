/*
 * Wraps a cg::Path with line style and a fill rule, and draws it in the current graphics context.
 * The factories start from an empty path and add a shape, and the point methods extend it in
 * place. Style is kept here and reaches the context when stroking, while colours come from the
 * context itself. Filling, stroking and clipping do nothing when there is no current context.
 */
#include "platform/ui/graphics/BezierPath.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

ns::Ref<BezierPath> BezierPath::bezierPath() { return std::make_shared<BezierPath>(); }

ns::Ref<BezierPath> BezierPath::bezierPathWithRect(const cg::Rect& r) {
    auto p = bezierPath();
    p->path_->addRect(r);
    return p;
}

ns::Ref<BezierPath> BezierPath::bezierPathWithOvalInRect(const cg::Rect& r) {
    auto p = bezierPath();
    p->path_->addEllipseInRect(r);
    return p;
}

ns::Ref<BezierPath> BezierPath::bezierPathWithRoundedRect(const cg::Rect& r, double radius) {
    return bezierPathWithRoundedRect(r, kRectCornerAllCorners, {radius, radius});
}

// One radius serves all the chosen corners: the larger of the two given, limited to half the
// shorter side. For a 100 x 40 rectangle with radii {30, 10} that is 20. Input that is not finite
// is logged and gives an empty path.
ns::Ref<BezierPath> BezierPath::bezierPathWithRoundedRect(const cg::Rect& r0, unsigned corners, cg::Size radii) {
    auto p = bezierPath();
    if (!cg::isFinite(r0) || !cg::isFinite(radii)) {
        cg::logLine("bezier path: rectangle or radii not finite");
        return p;
    }
    // Standardizing makes width and height non-negative, which also keeps the upper limit of the
    // clamp from falling below its lower limit of 0.
    cg::Rect r = cg::rectStandardize(r0);
    double rad = std::clamp(std::max(radii.width, radii.height), 0.0, std::min(r.size.width, r.size.height) / 2);
    double x0 = r.origin.x, y0 = r.origin.y, x1 = cg::rectGetMaxX(r), y1 = cg::rectGetMaxY(r);
    // A corner not asked for gets radius 0, so the two edges meet in its point and its arc is
    // skipped.
    auto radius = [&](unsigned corner) { return (corners & corner) ? rad : 0.0; };
    double tl = radius(kRectCornerTopLeft), tr = radius(kRectCornerTopRight), br = radius(kRectCornerBottomRight),
           bl = radius(kRectCornerBottomLeft);
    // Clockwise on screen from the top-left corner's end.
    p->moveToPoint({x0 + tl, y0});
    p->addLineToPoint({x1 - tr, y0});
    // Starts where the edge before it ended: on a y-down screen -pi/2 points up and 0 points
    // right. The other corners continue by a quarter turn in the same way.
    if (tr > 0) p->addArcWithCenter({x1 - tr, y0 + tr}, tr, -M_PI_2, 0, true);
    p->addLineToPoint({x1, y1 - br});
    if (br > 0) p->addArcWithCenter({x1 - br, y1 - br}, br, 0, M_PI_2, true);
    p->addLineToPoint({x0 + bl, y1});
    if (bl > 0) p->addArcWithCenter({x0 + bl, y1 - bl}, bl, M_PI_2, M_PI, true);
    p->addLineToPoint({x0, y0 + tl});
    if (tl > 0) p->addArcWithCenter({x0 + tl, y0 + tl}, tl, M_PI, 3 * M_PI_2, true);
    p->closePath();
    return p;
}

ns::Ref<BezierPath> BezierPath::bezierPathWithArcCenter(cg::Point c, double radius, double a0, double a1,
                                                        bool clockwise) {
    auto p = bezierPath();
    p->addArcWithCenter(c, radius, a0, a1, clockwise);
    return p;
}

ns::Ref<BezierPath> BezierPath::bezierPathWithCGPath(const ns::Ref<cg::Path>& path) {
    auto p = bezierPath();
    // The shape is added to a path of its own, so extending the result leaves the source
    // unchanged; a null source gives an empty path.
    if (path) p->path_->addPath(*path);
    return p;
}

void BezierPath::moveToPoint(cg::Point p) { path_->moveToPoint(p.x, p.y); }
void BezierPath::addLineToPoint(cg::Point p) { path_->addLineToPoint(p.x, p.y); }
void BezierPath::addCurveToPoint(cg::Point end, cg::Point cp1, cg::Point cp2) {
    // The argument order differs: here the end point comes first, in cg::Path the control points
    // do.
    path_->addCurveToPoint(cp1.x, cp1.y, cp2.x, cp2.y, end.x, end.y);
}
void BezierPath::addQuadCurveToPoint(cg::Point end, cg::Point cp) {
    path_->addQuadCurveToPoint(cp.x, cp.y, end.x, end.y);
}
void BezierPath::addArcWithCenter(cg::Point c, double radius, double a0, double a1, bool clockwise) {
    // Clockwise on a y-down screen is increasing angles.
    path_->addArc(c.x, c.y, radius, a0, a1, !clockwise);
}
void BezierPath::closePath() { path_->closeSubpath(); }
// Installs a new cg::Path instead of emptying the old one, so a reference copied earlier from
// CGPath() keeps its points. Line style, dash and fill rule stay.
void BezierPath::removeAllPoints() { path_ = cg::Path::create(); }
void BezierPath::appendPath(const BezierPath& other) { path_->addPath(*other.path_); }
// Also replaces the path object, unlike the add methods, whose changes show through a CGPath()
// reference taken before.
void BezierPath::applyTransform(const cg::AffineTransform& t) { path_ = path_->copyPath(&t); }

void BezierPath::setLineDash(const double* pattern, std::size_t count, double phase) {
    // The pattern is copied, so the caller's array may go afterwards. A null pattern ignores the
    // count and empties the dash, which means a solid line.
    dash_.assign(pattern, pattern ? pattern + count : pattern);
    dashPhase_ = phase;
}

// Overwrites the context's line settings without saving them; stroke() brackets the call with
// saveGState and restoreGState.
void BezierPath::applyStyle(cg::Context& ctx) const {
    ctx.setLineWidth(lineWidth);
    ctx.setLineCap(lineCapStyle);
    ctx.setLineJoin(lineJoinStyle);
    ctx.setMiterLimit(miterLimit);
    ctx.setLineDash(dashPhase_, dash_.data(), dash_.size());
}

void BezierPath::fill() const {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    // Drops any path left unfinished in the context, which would otherwise be filled along with
    // this one.
    ctx->beginPath();
    ctx->addPath(*path_);
    ctx->drawPath(usesEvenOddFillRule ? cg::PathDrawingMode::EOFill : cg::PathDrawingMode::Fill);
    ctx->restoreGState();
}

void BezierPath::stroke() const {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    applyStyle(*ctx);
    ctx->beginPath();
    ctx->addPath(*path_);
    ctx->strokePath();
    ctx->restoreGState();
}

// Does not save the graphics state, since restoring it would undo the clip. A caller who wants the
// old clip back must save before and restore after.
void BezierPath::addClip() const {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return;
    ctx->beginPath();
    ctx->addPath(*path_);
    if (usesEvenOddFillRule) {
        ctx->eoClip();
    } else {
        ctx->clip();
    }
}

}  // namespace ui

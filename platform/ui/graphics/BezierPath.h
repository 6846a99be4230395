// The UI's path object: a cg::Path with its own line style and fill rule, filled, stroked or used
// as a clip in the current context. Angles turn clockwise on screen (y-down) when `clockwise` is
// true. A path belongs to one thread.
#pragma once

#include <vector>

#include "platform/cg/Context.h"

namespace ui {

enum RectCorner : unsigned {
    kRectCornerTopLeft = 1,
    kRectCornerTopRight = 2,
    kRectCornerBottomLeft = 4,
    kRectCornerBottomRight = 8,
    kRectCornerAllCorners = 15,
};

class BezierPath final : public ns::Object {
  public:
    static ns::Ref<BezierPath> bezierPath();
    static ns::Ref<BezierPath> bezierPathWithRect(const cg::Rect& r);
    static ns::Ref<BezierPath> bezierPathWithOvalInRect(const cg::Rect& r);
    /// Radius clamped to half the shorter side.
    static ns::Ref<BezierPath> bezierPathWithRoundedRect(const cg::Rect& r, double cornerRadius);
    static ns::Ref<BezierPath> bezierPathWithRoundedRect(const cg::Rect& r, unsigned corners, cg::Size radii);
    static ns::Ref<BezierPath> bezierPathWithArcCenter(cg::Point center, double radius, double startAngle,
                                                       double endAngle, bool clockwise);
    static ns::Ref<BezierPath> bezierPathWithCGPath(const ns::Ref<cg::Path>& path);

    void moveToPoint(cg::Point p);
    void addLineToPoint(cg::Point p);
    void addCurveToPoint(cg::Point end, cg::Point cp1, cg::Point cp2);
    void addQuadCurveToPoint(cg::Point end, cg::Point cp);
    void addArcWithCenter(cg::Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath();
    void removeAllPoints();
    void appendPath(const BezierPath& other);
    void applyTransform(const cg::AffineTransform& t);

    bool isEmpty() const { return path_->isEmpty(); }
    cg::Rect bounds() const { return path_->boundingBox(); }
    cg::Point currentPoint() const { return path_->currentPoint(); }
    bool containsPoint(cg::Point p) const { return path_->containsPoint(p, usesEvenOddFillRule); }
    const ns::Ref<cg::Path>& CGPath() const { return path_; }

    double lineWidth = 1.0;
    cg::LineCap lineCapStyle = cg::LineCap::Butt;
    cg::LineJoin lineJoinStyle = cg::LineJoin::Miter;
    double miterLimit = 10.0;
    bool usesEvenOddFillRule = false;
    void setLineDash(const double* pattern, std::size_t count, double phase);

    /// Draw in the current context with its fill or stroke colour (nothing without a context).
    void fill() const;
    void stroke() const;
    /// Intersects the current context's clip with the path.
    void addClip() const;

    BezierPath() : path_(cg::Path::create()) {}

  private:
    void applyStyle(cg::Context& ctx) const;
    ns::Ref<cg::Path> path_;
    std::vector<double> dash_;
    double dashPhase_ = 0;
};

}  // namespace ui

// A path object: subpaths of lines and curves in their own coordinates, replayed into a context
// (or tested for containment) later. Arcs, ellipses and rounded rectangles are kept as cubic curves.
// A mutable path belongs to one thread.
#pragma once

#include <vector>

#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"

typedef struct _cairo cairo_t;

namespace cg {

enum class PathElementType {
    MoveToPoint = 0,
    AddLineToPoint = 1,
    AddQuadCurveToPoint = 2,
    AddCurveToPoint = 3,
    CloseSubpath = 4
};

struct PathElement {
    PathElementType type;
    Point points[3];
};

class Path : public ns::Object {
  public:
    static ns::Ref<Path> create() { return std::make_shared<Path>(); }
    static ns::Ref<Path> withRect(const Rect& r);
    static ns::Ref<Path> withEllipseInRect(const Rect& r);
    static ns::Ref<Path> withRoundedRect(const Rect& r, double cornerWidth, double cornerHeight);

    // Each call takes an optional transform applied to its points, as the platform's path calls do.
    // Non-finite coordinates are refused with a log line and leave the path unchanged.
    void moveToPoint(double x, double y, const AffineTransform* m = nullptr);
    void addLineToPoint(double x, double y, const AffineTransform* m = nullptr);
    void addQuadCurveToPoint(double cpx, double cpy, double x, double y, const AffineTransform* m = nullptr);
    void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y,
                         const AffineTransform* m = nullptr);
    void addRect(const Rect& r, const AffineTransform* m = nullptr);
    void addEllipseInRect(const Rect& r, const AffineTransform* m = nullptr);
    /// Corner sizes are clamped to half the rectangle's sides.
    void addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight, const AffineTransform* m = nullptr);
    /// `clockwise` true draws with decreasing angles (clockwise in a y-up space); a line joins the
    /// current point to the arc's start.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise,
                const AffineTransform* m = nullptr);
    /// An arc of `radius` tangent to the lines current point → (x1, y1) and (x1, y1) → (x2, y2).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius, const AffineTransform* m = nullptr);
    void addPath(const Path& other, const AffineTransform* m = nullptr);
    void closeSubpath();

    bool isEmpty() const { return elements_.empty(); }
    /// The current point (zero when the path is empty).
    Point currentPoint() const { return current_; }
    const std::vector<PathElement>& elements() const { return elements_; }
    /// The bounding box of the points, control points included; null for an empty path.
    Rect boundingBox() const;
    /// Whether p is inside the filled path with the non-zero (or even-odd) rule.
    bool containsPoint(Point p, bool evenOdd = false, const AffineTransform* m = nullptr) const;
    ns::Ref<Path> copyPath(const AffineTransform* m = nullptr) const;

    /// Appends the path to a cairo context's current path in its user space. With `continueSubpath`
    /// a leading move (to the context's current point) is left out, so that the context's sub-path
    /// goes on instead of a new one beginning.
    void appendTo(cairo_t* cr, bool continueSubpath = false) const;

  private:
    Point map(double x, double y, const AffineTransform* m) const;

    std::vector<PathElement> elements_;
    Point current_{}, start_{};
    bool hasCurrent_ = false;
};

}  // namespace cg

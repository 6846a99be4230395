// Points, sizes, rectangles and affine transforms with the platform's rules: a rectangle with a
// negative size is standardised first, the null rectangle (infinite origin) absorbs in unions and
// results from disjoint intersections. Plain values; any thread.
#pragma once

#include <string>

namespace cg {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;
};

inline Point makePoint(double x, double y) { return {x, y}; }
inline Size makeSize(double w, double h) { return {w, h}; }
inline Rect makeRect(double x, double y, double w, double h) { return {x, y, w, h}; }

extern const Point kPointZero;
extern const Size kSizeZero;
extern const Rect kRectZero;
/// The rectangle of nothing: the result of intersecting disjoint rectangles.
extern const Rect kRectNull;
extern const Rect kRectInfinite;

/// Positive width and height, same area.
Rect rectStandardize(const Rect& r);
bool rectIsNull(const Rect& r);
bool rectIsInfinite(const Rect& r);
/// Null, or zero width or height.
bool rectIsEmpty(const Rect& r);
double rectGetMinX(const Rect& r);
double rectGetMidX(const Rect& r);
double rectGetMaxX(const Rect& r);
double rectGetMinY(const Rect& r);
double rectGetMidY(const Rect& r);
double rectGetMaxY(const Rect& r);
double rectGetWidth(const Rect& r);
double rectGetHeight(const Rect& r);
/// Null when the rectangles do not overlap (touching edges overlap in an empty rectangle).
Rect rectIntersection(const Rect& a, const Rect& b);
bool rectIntersectsRect(const Rect& a, const Rect& b);
Rect rectUnion(const Rect& a, const Rect& b);
/// Null when the inset leaves a negative width or height.
Rect rectInset(const Rect& r, double dx, double dy);
Rect rectOffset(const Rect& r, double dx, double dy);
/// The smallest rectangle with whole-number edges that holds r.
Rect rectIntegral(const Rect& r);
/// Half-open: the maximum edges are outside.
bool rectContainsPoint(const Rect& r, Point p);
bool rectContainsRect(const Rect& outer, const Rect& inner);
bool rectEqualToRect(const Rect& a, const Rect& b);
bool sizeEqualToSize(Size a, Size b);
bool pointEqualToPoint(Point a, Point b);
/// Slices `amount` off the edge (0 min x, 1 min y, 2 max x, 3 max y).
void rectDivide(const Rect& r, Rect* slice, Rect* remainder, double amount, int edge);

/// True when every value is finite (no NaN or infinity).
bool isFinite(const Rect& r);
bool isFinite(Size s);
bool isFinite(Point p);

std::string stringFromRect(const Rect& r);
std::string stringFromSize(Size s);
std::string stringFromPoint(Point p);

/// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;
};

extern const AffineTransform kAffineTransformIdentity;

AffineTransform affineTransformMake(double a, double b, double c, double d, double tx, double ty);
AffineTransform affineTransformMakeTranslation(double tx, double ty);
AffineTransform affineTransformMakeScale(double sx, double sy);
AffineTransform affineTransformMakeRotation(double angle);
bool affineTransformIsIdentity(const AffineTransform& t);
/// t then the translation (the translation applies first to points, as the platform composes).
AffineTransform affineTransformTranslate(const AffineTransform& t, double tx, double ty);
AffineTransform affineTransformScale(const AffineTransform& t, double sx, double sy);
AffineTransform affineTransformRotate(const AffineTransform& t, double angle);
/// t1 followed by t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
/// The inverse, or t unchanged when it cannot be inverted.
AffineTransform affineTransformInvert(const AffineTransform& t);
Point pointApplyAffineTransform(Point p, const AffineTransform& t);
Size sizeApplyAffineTransform(Size s, const AffineTransform& t);
/// The bounding box of the transformed corners.
Rect rectApplyAffineTransform(const Rect& r, const AffineTransform& t);

}  // namespace cg

/*
 * Computes on rectangles, points, sizes and affine transforms without keeping any changing state,
 * and prints geometric values as text. Rectangle functions mostly follow one path: a null
 * rectangle is answered first, because arithmetic between infinite edges can give NaN, and other
 * input goes through rectStandardize so that later steps can take the origin as the minimum corner
 * and the sizes as non-negative. Relative transforms are built as small matrices and composed
 * through affineTransformConcat, whose argument order decides which step meets a point first.
 */
#include "platform/cg/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace cg {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxFinite = std::numeric_limits<double>::max();

std::string num(double v) {
    // Shortest round-trip form, as the platform prints geometry.
    char buf[32];
    // Tries more and more significant digits until the text reads back as the same double.
    // Seventeen digits are enough for any finite value; NaN never compares equal, so it runs the
    // loop out and keeps the last text.
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}
}  // namespace

const Point kPointZero{};
const Size kSizeZero{};
const Rect kRectZero{};
const Rect kRectNull{kInf, kInf, 0, 0};
// Built from finite numbers, so rectIsNull is false for it and its maximum edge does not overflow:
// -max/2 + max = max/2. rectIsInfinite matches exactly these values.
const Rect kRectInfinite{-kMaxFinite / 2, -kMaxFinite / 2, kMaxFinite, kMaxFinite};
const AffineTransform kAffineTransformIdentity{};

Rect rectStandardize(const Rect& r) {
    if (rectIsNull(r)) return r;
    Rect s = r;
    if (s.size.width < 0) {
        // The origin has to move while the width is still negative: x 10 with width -4 becomes x 6
        // with width 4.
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

// One infinite coordinate of either sign is enough; the size plays no part.
bool rectIsNull(const Rect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
bool rectIsInfinite(const Rect& r) { return r == kRectInfinite; }
// A negative width or height is not empty, since it still covers an area once standardised.
bool rectIsEmpty(const Rect& r) { return rectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

double rectGetMinX(const Rect& r) { return rectStandardize(r).origin.x; }
double rectGetMinY(const Rect& r) { return rectStandardize(r).origin.y; }
double rectGetMaxX(const Rect& r) {
    Rect s = rectStandardize(r);
    return s.origin.x + s.size.width;
}
double rectGetMaxY(const Rect& r) {
    Rect s = rectStandardize(r);
    return s.origin.y + s.size.height;
}
double rectGetMidX(const Rect& r) {
    Rect s = rectStandardize(r);
    return s.origin.x + s.size.width / 2;
}
double rectGetMidY(const Rect& r) {
    Rect s = rectStandardize(r);
    return s.origin.y + s.size.height / 2;
}
// The absolute value equals the standardised width, so the origin need not be worked out.
double rectGetWidth(const Rect& r) { return std::fabs(r.size.width); }
double rectGetHeight(const Rect& r) { return std::fabs(r.size.height); }

Rect rectIntersection(const Rect& a0, const Rect& b0) {
    if (rectIsNull(a0) || rectIsNull(b0)) return kRectNull;
    Rect a = rectStandardize(a0), b = rectStandardize(b0);
    double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    double x1 = std::min(rectGetMaxX(a), rectGetMaxX(b)), y1 = std::min(rectGetMaxY(a), rectGetMaxY(b));
    // The comparison is strict so that touching edges survive: {0, 0, 10, 10} with {10, 0, 5, 5}
    // gives x0 = x1 = 10 and a zero-width result, while a second x of 11 gives x1 < x0 and null.
    if (x1 < x0 || y1 < y0) return kRectNull;
    return {x0, y0, x1 - x0, y1 - y0};
}

bool rectIntersectsRect(const Rect& a, const Rect& b) {
    Rect i = rectIntersection(a, b);
    // Rectangles that merely touch give a non-null but empty intersection, which must not count as
    // intersecting.
    return !rectIsNull(i) && !rectIsEmpty(i);
}

Rect rectUnion(const Rect& a0, const Rect& b0) {
    if (rectIsNull(a0)) return rectStandardize(b0);
    if (rectIsNull(b0)) return rectStandardize(a0);
    // An empty rectangle that is not null still stretches the union: {0, 0, 0, 0} with {5, 5, 1,
    // 1} gives {0, 0, 6, 6}.
    Rect a = rectStandardize(a0), b = rectStandardize(b0);
    double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    double x1 = std::max(rectGetMaxX(a), rectGetMaxX(b)), y1 = std::max(rectGetMaxY(a), rectGetMaxY(b));
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect rectInset(const Rect& r, double dx, double dy) {
    if (rectIsNull(r)) return r;
    Rect s = rectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    // The inset comes off both sides, hence twice. A 10 by 10 rectangle inset by 5 keeps zero size
    // and is not null; inset by 6 it reaches -2 and becomes null. Negative insets grow it.
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    if (s.size.width < 0 || s.size.height < 0) return kRectNull;
    return s;
}

Rect rectOffset(const Rect& r, double dx, double dy) {
    if (rectIsNull(r)) return r;
    Rect s = rectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect rectIntegral(const Rect& r) {
    if (rectIsNull(r)) return r;
    Rect s = rectStandardize(r);
    if (rectIsEmpty(s)) {
        // An empty rectangle keeps its (floored) origin and no area.
        return {std::floor(s.origin.x), std::floor(s.origin.y), 0, 0};
    }
    // Rounds the edges outwards, not the size: {0.5, 0.5, 1, 1} spans 0.5 to 1.5 and becomes {0,
    // 0, 2, 2}. Rounding the width alone would give 1 and cut off the far part.
    double x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    double x1 = std::ceil(rectGetMaxX(s)), y1 = std::ceil(rectGetMaxY(s));
    return {x0, y0, x1 - x0, y1 - y0};
}

bool rectContainsPoint(const Rect& r, Point p) {
    if (rectIsNull(r)) return false;
    Rect s = rectStandardize(r);
    return p.x >= s.origin.x && p.x < rectGetMaxX(s) && p.y >= s.origin.y && p.y < rectGetMaxY(s);
}

bool rectContainsRect(const Rect& outer, const Rect& inner) {
    if (rectIsNull(outer) || rectIsNull(inner)) return false;
    Rect o = rectStandardize(outer), i = rectStandardize(inner);
    // Maximum edges are inclusive here, unlike in rectContainsPoint, so a non-null rectangle with
    // ordinary values contains itself.
    return i.origin.x >= o.origin.x && i.origin.y >= o.origin.y && rectGetMaxX(i) <= rectGetMaxX(o) &&
           rectGetMaxY(i) <= rectGetMaxY(o);
}

bool rectEqualToRect(const Rect& a, const Rect& b) {
    // Any two null rectangles are equal, whatever their sizes or which coordinate is infinite.
    if (rectIsNull(a) || rectIsNull(b)) return rectIsNull(a) && rectIsNull(b);
    return rectStandardize(a) == rectStandardize(b);
}
bool sizeEqualToSize(Size a, Size b) { return a == b; }
bool pointEqualToPoint(Point a, Point b) { return a == b; }

// The amount is clamped to the rectangle, so slice and remainder always share out its whole
// extent. Cutting 3 off edge 2 of {0, 0, 10, 4} gives slice {7, 0, 3, 4} and remainder {0, 0, 7,
// 4}. Either output may be null, and because r0 is copied first, an output may point at the input.
// An edge outside 0 to 2 is handled as the maximum y edge.
void rectDivide(const Rect& r0, Rect* slice, Rect* remainder, double amount, int edge) {
    Rect r = rectStandardize(r0);
    Rect s = r, rem = r;
    if (rectIsNull(r)) {
        s = rem = kRectNull;
    } else if (edge == 0 || edge == 2) {
        amount = std::clamp(amount, 0.0, r.size.width);
        s.size.width = amount;
        rem.size.width = r.size.width - amount;
        if (edge == 0) {
            rem.origin.x += amount;
        } else {
            s.origin.x = rectGetMaxX(r) - amount;
        }
    } else {
        amount = std::clamp(amount, 0.0, r.size.height);
        s.size.height = amount;
        rem.size.height = r.size.height - amount;
        if (edge == 1) {
            rem.origin.y += amount;
        } else {
            s.origin.y = rectGetMaxY(r) - amount;
        }
    }
    if (slice) *slice = s;
    if (remainder) *remainder = rem;
}

// False for the null rectangle, but true for kRectInfinite, whose values are large yet finite.
bool isFinite(const Rect& r) { return isFinite(r.origin) && isFinite(r.size); }
bool isFinite(Size s) { return std::isfinite(s.width) && std::isfinite(s.height); }
bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::string stringFromPoint(Point p) { return "{" + num(p.x) + ", " + num(p.y) + "}"; }
std::string stringFromSize(Size s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }
std::string stringFromRect(const Rect& r) {
    return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}

AffineTransform affineTransformMake(double a, double b, double c, double d, double tx, double ty) {
    return {a, b, c, d, tx, ty};
}
AffineTransform affineTransformMakeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
AffineTransform affineTransformMakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform affineTransformMakeRotation(double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}
bool affineTransformIsIdentity(const AffineTransform& t) { return t == kAffineTransformIdentity; }

// Points are row vectors, so t1 acts first and its translation is carried through t2. Scaling by 2
// and then translating by 10 takes x = 3 to 16.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
AffineTransform affineTransformTranslate(const AffineTransform& t, double tx, double ty) {
    // The new step goes in front of t, so it is measured in t's own units: translating a scale of
    // 2 by 10 gives tx = 20, and x = 3 maps to (3 + 10) * 2 = 26.
    return affineTransformConcat(affineTransformMakeTranslation(tx, ty), t);
}
AffineTransform affineTransformScale(const AffineTransform& t, double sx, double sy) {
    return affineTransformConcat(affineTransformMakeScale(sx, sy), t);
}
AffineTransform affineTransformRotate(const AffineTransform& t, double angle) {
    return affineTransformConcat(affineTransformMakeRotation(angle), t);
}

AffineTransform affineTransformInvert(const AffineTransform& t) {
    double det = t.a * t.d - t.b * t.c;
    // A caller can't tell this case from the result, so it has to check the determinant itself if
    // that matters.
    if (det == 0 || !std::isfinite(det)) return t;
    double ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
    // The translation is undone through the inverted matrix. For a scale of 2 with tx = 10, ia is
    // 0.5 and the new tx is -5, so 16 maps back to 3.
    return {ia, ib, ic, id, -(t.tx * ia + t.ty * ic), -(t.tx * ib + t.ty * id)};
}

Point pointApplyAffineTransform(Point p, const AffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// A size is a displacement, so tx and ty are left out. Components may come out negative, for
// example under a flip.
Size sizeApplyAffineTransform(Size s, const AffineTransform& t) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
Rect rectApplyAffineTransform(const Rect& r0, const AffineTransform& t) {
    if (rectIsNull(r0)) return r0;
    Rect r = rectStandardize(r0);
    // All four corners are needed because rotation or skew can make any of them the extreme. With
    // {0, 1, -1, 0, 0, 0}, the rectangle {0, 0, 2, 1} becomes {-1, 0, 1, 2}.
    Point p[4] = {pointApplyAffineTransform(r.origin, t), pointApplyAffineTransform({rectGetMaxX(r), r.origin.y}, t),
                  pointApplyAffineTransform({r.origin.x, rectGetMaxY(r)}, t),
                  pointApplyAffineTransform({rectGetMaxX(r), rectGetMaxY(r)}, t)};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace cg

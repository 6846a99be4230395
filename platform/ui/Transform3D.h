// 4 x 4 transforms of layers: row vectors times the matrix (a point is [x y z 1]), so concat(a, b)
// applies a first. Perspective lives in m34 (usually -1 / eye distance). Plain values; any thread.
#pragma once
#include "platform/cg/Geometry.h"

namespace ui {

struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const Transform3D&) const = default;
};

extern const Transform3D kTransform3DIdentity;

bool transform3DIsIdentity(const Transform3D& t);
Transform3D transform3DMakeTranslation(double tx, double ty, double tz);
Transform3D transform3DMakeScale(double sx, double sy, double sz);
/// Rotation by `angle` radians about the axis (x, y, z); a zero axis gives the identity.
Transform3D transform3DMakeRotation(double angle, double x, double y, double z);
Transform3D transform3DTranslate(const Transform3D& t, double tx, double ty, double tz);
Transform3D transform3DScale(const Transform3D& t, double sx, double sy, double sz);
Transform3D transform3DRotate(const Transform3D& t, double angle, double x, double y, double z);
/// a followed by b.
Transform3D transform3DConcat(const Transform3D& a, const Transform3D& b);
/// The inverse, or t unchanged when it cannot be inverted.
Transform3D transform3DInvert(const Transform3D& t);
/// True when the transform maps the z = 0 plane without perspective (cairo can draw it directly).
bool transform3DIsAffine(const Transform3D& t);
Transform3D transform3DMakeAffineTransform(const cg::AffineTransform& t);
/// The part acting on the z = 0 plane in x and y (perspective dropped).
cg::AffineTransform transform3DGetAffineTransform(const Transform3D& t);

/// The plane projection of a 4 x 4 transform: a 3 x 3 matrix on column vectors [x y 1].
struct Projective2D {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static Projective2D fromTransform3D(const Transform3D& t);
    static Projective2D fromAffine(const cg::AffineTransform& t);
    /// this after `other` (other applies first).
    Projective2D after(const Projective2D& other) const;
    /// False when singular.
    bool invert(Projective2D* out) const;
    /// False when the point maps behind the eye (w <= 0) or to infinity.
    bool apply(cg::Point p, cg::Point* out) const;
};

/// A transform taken apart so that two transforms can be blended part by part: perspective, then
/// translation, rotation (a unit quaternion x, y, z, w), skew (xy, xz, yz) and scale. Recomposed as
/// scale, skew, rotation, translation, perspective (row vectors: scale applies first).
struct DecomposedTransform3D {
    double perspective[4] = {0, 0, 0, 1};
    double translate[3] = {0, 0, 0};
    double quaternion[4] = {0, 0, 0, 1};
    double skew[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
};

/// False when the transform cannot be taken apart (singular, or m44 = 0).
bool transform3DDecompose(const Transform3D& t, DecomposedTransform3D* out);
Transform3D transform3DRecompose(const DecomposedTransform3D& d);
/// The transform a fraction f of the way from a to b, blended part by part (rotation along the
/// shorter arc), so a turn about y passes through its middle angle instead of squashing the layer.
/// Element by element when either cannot be decomposed.
Transform3D transform3DInterpolate(const Transform3D& a, const Transform3D& b, double f);

/// Rotation angles about x, y and z (radians) of a transform's rotation part, applied x first, then
/// y, then z; all zero when it cannot be decomposed.
void transform3DEulerAngles(const Transform3D& t, double* x, double* y, double* z);
/// The transform with its rotation part replaced by rotations of x, y and z (in that order), the
/// other parts kept; t unchanged when it cannot be decomposed.
Transform3D transform3DWithEulerAngles(const Transform3D& t, double x, double y, double z);

}  // namespace ui

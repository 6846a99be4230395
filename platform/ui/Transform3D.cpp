/*
 * Builds, combines, inverts and interpolates 4 x 4 transforms and their flat 3 x 3 projective
 * form. The 4 x 4 matrices act on row vectors, so the left factor of a product applies first and
 * translation sits in the fourth row; Projective2D acts on column vectors, so entries are
 * transposed on the way in. Interpolation takes both ends apart, blends the parts and puts them
 * together again. Code that walks a matrix from &t.m11 relies on the sixteen doubles lying row by
 * row without gaps.
 */
#include "platform/ui/Transform3D.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The makers below set only the entries that differ, so a default Transform3D has to be the
// identity.
const Transform3D kTransform3DIdentity{};

bool transform3DIsIdentity(const Transform3D& t) { return t == kTransform3DIdentity; }

Transform3D transform3DMakeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D transform3DMakeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// The axis may have any length, as it is normalized first. A quarter turn about z gives m11 = 0,
// m12 = 1 and m21 = -1, which takes (1, 0) to (0, 1).
Transform3D transform3DMakeRotation(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction to turn about, so it gives the identity, as do non-finite
    // inputs.
    if (len == 0 || !std::isfinite(len) || !std::isfinite(angle)) return kTransform3DIdentity;
    x /= len;
    y /= len;
    z /= len;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    Transform3D t;
    t.m11 = c + k * x * x;
    t.m12 = k * x * y + s * z;
    t.m13 = k * x * z - s * y;
    t.m21 = k * x * y - s * z;
    t.m22 = c + k * y * y;
    t.m23 = k * y * z + s * x;
    t.m31 = k * x * z + s * y;
    t.m32 = k * y * z - s * x;
    t.m33 = c + k * z * z;
    return t;
}

// Applies a, then b. Scaling by 2 and then translating by 10 takes x = 1 to 12; with the arguments
// swapped it goes to 22.
Transform3D transform3DConcat(const Transform3D& a, const Transform3D& b) {
    const double A[4][4] = {{a.m11, a.m12, a.m13, a.m14},
                            {a.m21, a.m22, a.m23, a.m24},
                            {a.m31, a.m32, a.m33, a.m34},
                            {a.m41, a.m42, a.m43, a.m44}};
    const double B[4][4] = {{b.m11, b.m12, b.m13, b.m14},
                            {b.m21, b.m22, b.m23, b.m24},
                            {b.m31, b.m32, b.m33, b.m34},
                            {b.m41, b.m42, b.m43, b.m44}};
    double R[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            R[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j] + A[i][3] * B[3][j];
    return {R[0][0], R[0][1], R[0][2], R[0][3], R[1][0], R[1][1], R[1][2], R[1][3],
            R[2][0], R[2][1], R[2][2], R[2][3], R[3][0], R[3][1], R[3][2], R[3][3]};
}

// The new step is the left factor, so it acts before t, in t's own coordinates: translating a
// transform that scales by 2 by 10 moves the result by 20. Scale and rotate below work the same
// way.
Transform3D transform3DTranslate(const Transform3D& t, double tx, double ty, double tz) {
    return transform3DConcat(transform3DMakeTranslation(tx, ty, tz), t);
}
Transform3D transform3DScale(const Transform3D& t, double sx, double sy, double sz) {
    return transform3DConcat(transform3DMakeScale(sx, sy, sz), t);
}
Transform3D transform3DRotate(const Transform3D& t, double angle, double x, double y, double z) {
    return transform3DConcat(transform3DMakeRotation(angle, x, y, z), t);
}

// Gauss-Jordan elimination on t with the identity beside it: once the left half has become the
// identity, the right half is the inverse. A matrix with no usable pivot comes back as given, so
// the result alone doesn't tell the caller that inversion failed.
Transform3D transform3DInvert(const Transform3D& t) {
    double m[4][8] = {{t.m11, t.m12, t.m13, t.m14, 1, 0, 0, 0},
                      {t.m21, t.m22, t.m23, t.m24, 0, 1, 0, 0},
                      {t.m31, t.m32, t.m33, t.m34, 0, 0, 1, 0},
                      {t.m41, t.m42, t.m43, t.m44, 0, 0, 0, 1}};
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Taking the largest entry avoids dividing by zero or by rounding noise. A quarter turn
        // about z is invertible yet has almost nothing in m11, so its rows must be swapped.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-12) return t;
        if (pivot != col)
            for (int k = 0; k < 8; ++k) std::swap(m[pivot][k], m[col][k]);
        // Copied first, because the loop overwrites m[col][col] while the other columns still need
        // the divisor; f below is copied for the same reason.
        double d = m[col][col];
        for (int k = 0; k < 8; ++k) m[col][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = m[r][col];
            for (int k = 0; k < 8; ++k) m[r][k] -= f * m[col][k];
        }
    }
    return {m[0][4], m[0][5], m[0][6], m[0][7], m[1][4], m[1][5], m[1][6], m[1][7],
            m[2][4], m[2][5], m[2][6], m[2][7], m[3][4], m[3][5], m[3][6], m[3][7]};
}

// Tests only what a point with z = 0 meets: its w is x * m14 + y * m24 + m44, so this asks whether
// w is 1 everywhere on the plane. Entries that involve z aren't looked at.
bool transform3DIsAffine(const Transform3D& t) { return t.m14 == 0 && t.m24 == 0 && t.m44 == 1; }

Transform3D transform3DMakeAffineTransform(const cg::AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// Drops the z and perspective entries, so the result matches t on the z = 0 plane only when
// transform3DIsAffine holds.
cg::AffineTransform transform3DGetAffineTransform(const Transform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

Projective2D Projective2D::fromTransform3D(const Transform3D& t) {
    // z = 0 on the way in; the z the point gains does not change where it lands on the screen.
    Projective2D p;
    // The rows give the output x, y and w, the columns the factors of the input x, y and 1. The 4
    // x 4 matrix's third row and column drop out and the rest is transposed.
    p.m[0][0] = t.m11, p.m[0][1] = t.m21, p.m[0][2] = t.m41;
    p.m[1][0] = t.m12, p.m[1][1] = t.m22, p.m[1][2] = t.m42;
    p.m[2][0] = t.m14, p.m[2][1] = t.m24, p.m[2][2] = t.m44;
    return p;
}

Projective2D Projective2D::fromAffine(const cg::AffineTransform& a) {
    Projective2D p;
    p.m[0][0] = a.a, p.m[0][1] = a.c, p.m[0][2] = a.tx;
    p.m[1][0] = a.b, p.m[1][1] = a.d, p.m[1][2] = a.ty;
    return p;
}

// Applies o first, then this one, the reverse of the argument order in transform3DConcat.
Projective2D Projective2D::after(const Projective2D& o) const {
    Projective2D r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

// Divides the adjugate by the determinant; the first row's cofactors serve both the determinant
// and the first column of the result. On failure out is untouched, and since the result is built
// in r, out may be this same object.
bool Projective2D::invert(Projective2D* out) const {
    const auto& a = m;
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The finite test is needed as well, because NaN passes the first comparison.
    if (std::fabs(det) < 1e-15 || !std::isfinite(det)) return false;
    Projective2D r;
    r.m[0][0] = c00 / det;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r.m[1][0] = c01 / det;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r.m[2][0] = c02 / det;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    *out = r;
    return true;
}

// With a bottom row of (-0.001, 0, 1) over an identity, x = 500 has w = 0.5 and lands at 1000. A w
// that is zero, negative or NaN has no place on the screen and fails before out is written; a
// non-finite quotient fails after, so out counts only when the result is true.
bool Projective2D::apply(cg::Point p, cg::Point* out) const {
    double w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
    if (!(w > 1e-12)) return false;
    out->x = (m[0][0] * p.x + m[0][1] * p.y + m[0][2]) / w;
    out->y = (m[1][0] * p.x + m[1][1] * p.y + m[1][2]) / w;
    return std::isfinite(out->x) && std::isfinite(out->y);
}

// Decomposition: the rows of the upper 3 x 3 part are the images of the axes; Gram-Schmidt on them
// gives scale and skew, what is left is a rotation.

namespace {
using Mat3 = double[3][3];

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double det3(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Rotation rows (row vectors) to a unit quaternion x, y, z, w.
void quaternionFromRows(const Mat3& r, double* q) {
    // Each branch first finds a component that can't be near zero, because the others are divided
    // by it. A half turn about x has the diagonal 1, -1, -1 and trace -1, so the second branch
    // takes s = 4 and gives (1, 0, 0, 0).
    double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        double s = 0.5 / std::sqrt(trace + 1);
        q[3] = 0.25 / s, q[0] = (r[1][2] - r[2][1]) * s, q[1] = (r[2][0] - r[0][2]) * s, q[2] = (r[0][1] - r[1][0]) * s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        double s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
        q[3] = (r[1][2] - r[2][1]) / s, q[0] = 0.25 * s, q[1] = (r[0][1] + r[1][0]) / s, q[2] = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        double s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
        q[3] = (r[2][0] - r[0][2]) / s, q[0] = (r[0][1] + r[1][0]) / s, q[1] = 0.25 * s, q[2] = (r[1][2] + r[2][1]) / s;
    } else {
        double s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
        q[3] = (r[0][1] - r[1][0]) / s, q[0] = (r[0][2] + r[2][0]) / s, q[1] = (r[1][2] + r[2][1]) / s, q[2] = 0.25 * s;
    }
    // Removes the rounding error left in the rows, since rowsFromQuaternion expects unit length.
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) q[i] /= n;
}

void rowsFromQuaternion(const double* q, Mat3& r) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    r[0][0] = 1 - 2 * (y * y + z * z), r[0][1] = 2 * (x * y + z * w), r[0][2] = 2 * (x * z - y * w);
    r[1][0] = 2 * (x * y - z * w), r[1][1] = 1 - 2 * (x * x + z * z), r[1][2] = 2 * (y * z + x * w);
    r[2][0] = 2 * (x * z + y * w), r[2][1] = 2 * (y * z - x * w), r[2][2] = 1 - 2 * (x * x + y * y);
}

// Blends two unit quaternions at constant angular speed.
void slerp(const double* a, const double* b0, double f, double* out) {
    double b[4] = {b0[0], b0[1], b0[2], b0[3]};
    double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so flipping one sign picks the shorter way round.
    if (d < 0) {
        for (double& v : b) v = -v;
        d = -d;
    }
    double wa = 1 - f, wb = f;
    // Closer than about 1.8 degrees, sin(theta) gets too small to divide by; the plain weights do,
    // and the normalization below corrects the length.
    if (d < 0.9995) {
        double theta = std::acos(std::min(1.0, d)), s = std::sin(theta);
        wa = std::sin((1 - f) * theta) / s, wb = std::sin(f * theta) / s;
    }
    double n = 0;
    for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * b[i], n += out[i] * out[i];
    n = std::sqrt(n);
    if (n > 0)
        for (int i = 0; i < 4; ++i) out[i] /= n;
}

bool finiteTransform(const Transform3D& t) {
    const double* p = &t.m11;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}
}  // namespace

// Takes t apart so that transform3DRecompose can rebuild it up to an overall factor. It fails on
// non-finite entries, an m44 near zero or a singular upper part, and writes out only on success.
bool transform3DDecompose(const Transform3D& t, DecomposedTransform3D* out) {
    if (!finiteTransform(t) || std::fabs(t.m44) < 1e-12) return false;
    const double* src = &t.m11;
    double m[4][4];
    // Dividing by m44 doesn't change where points land, as a common factor cancels in the divide
    // by w.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = src[i] / t.m44;
    Mat3 l = {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
    double det = det3(l);
    // Also refuses NaN. A determinant away from zero means the rows are independent, so the
    // lengths divided by below aren't zero.
    if (!(std::fabs(det) > 1e-12)) return false;
    DecomposedTransform3D d;
    for (int i = 0; i < 3; ++i) d.translate[i] = m[3][i];
    // The last column is L * p: solve for p by Cramer's rule.
    double col[3] = {m[0][3], m[1][3], m[2][3]};
    if (col[0] != 0 || col[1] != 0 || col[2] != 0) {
        for (int k = 0; k < 3; ++k) {
            Mat3 a;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) a[i][j] = j == k ? col[i] : l[i][j];
            d.perspective[k] = det3(a) / det;
        }
    }
    // Picked so that transform3DRecompose, which adds the same dot product back, ends with m44 =
    // 1.
    d.perspective[3] = m[3][3] - dot3(d.translate, d.perspective);

    double r[3][3];
    std::copy(&l[0][0], &l[0][0] + 9, &r[0][0]);
    d.scale[0] = std::sqrt(dot3(r[0], r[0]));
    for (double& v : r[0]) v /= d.scale[0];
    // For the rows (2, 0, 0) and (3, 4, 0), the first scale is 2 and this is 3; taking that part
    // away leaves (0, 4, 0), so the second scale is 4 and the skew becomes 3 / 4. Rebuilding gives
    // 4 * ((0, 1, 0) + 0.75 * (1, 0, 0)) = (3, 4, 0).
    d.skew[0] = dot3(r[0], r[1]);
    for (int j = 0; j < 3; ++j) r[1][j] -= d.skew[0] * r[0][j];
    d.scale[1] = std::sqrt(dot3(r[1], r[1]));
    for (double& v : r[1]) v /= d.scale[1];
    // Stored relative to the row's scale, because recomposing multiplies the whole row by it.
    d.skew[0] /= d.scale[1];
    d.skew[1] = dot3(r[0], r[2]);
    for (int j = 0; j < 3; ++j) r[2][j] -= d.skew[1] * r[0][j];
    // Needs the second row already perpendicular to the first and of unit length.
    d.skew[2] = dot3(r[1], r[2]);
    for (int j = 0; j < 3; ++j) r[2][j] -= d.skew[2] * r[1][j];
    d.scale[2] = std::sqrt(dot3(r[2], r[2]));
    for (double& v : r[2]) v /= d.scale[2];
    d.skew[1] /= d.scale[2];
    d.skew[2] /= d.scale[2];
    // A mirror image: negate everything so that what remains is a proper rotation.
    if (det3(r) < 0)
        for (int i = 0; i < 3; ++i) {
            // The skews stay, as both rows they link change sign. Mirroring x alone comes out as
            // scale (-1, -1, -1) with a half turn about x.
            d.scale[i] = -d.scale[i];
            for (double& v : r[i]) v = -v;
        }
    quaternionFromRows(r, d.quaternion);
    for (double v : d.quaternion)
        if (!std::isfinite(v)) return false;
    *out = d;
    return true;
}

// Reverses the decomposition: skews are added to the unit rows before each row is scaled, and the
// last column is the upper part times the perspective vector.
Transform3D transform3DRecompose(const DecomposedTransform3D& d) {
    Mat3 r, l;
    rowsFromQuaternion(d.quaternion, r);
    for (int j = 0; j < 3; ++j) {
        l[0][j] = d.scale[0] * r[0][j];
        l[1][j] = d.scale[1] * (r[1][j] + d.skew[0] * r[0][j]);
        l[2][j] = d.scale[2] * (r[2][j] + d.skew[2] * r[1][j] + d.skew[1] * r[0][j]);
    }
    Transform3D t;
    double* m = &t.m11;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i * 4 + j] = l[i][j];
        m[i * 4 + 3] = dot3(l[i], d.perspective);
        m[12 + i] = d.translate[i];
    }
    t.m44 = dot3(d.translate, d.perspective) + d.perspective[3];
    return t;
}

// Blending parts keeps shapes whole: halfway to a half turn about z this gives a quarter turn at
// full size, where blending entries would shrink x and y to nothing. f isn't clamped, so a curve
// that overshoots carries the result past either end.
Transform3D transform3DInterpolate(const Transform3D& a, const Transform3D& b, double f) {
    DecomposedTransform3D da, db;
    // Reached, for instance, when one end is scaled to zero, which has no rotation to find; the
    // entries are then blended one by one.
    if (!transform3DDecompose(a, &da) || !transform3DDecompose(b, &db)) {
        Transform3D r;
        const double *pa = &a.m11, *pb = &b.m11;
        double* pr = &r.m11;
        for (int i = 0; i < 16; ++i) pr[i] = pa[i] + (pb[i] - pa[i]) * f;
        return r;
    }
    DecomposedTransform3D d;
    auto lerp = [f](const double* x, const double* y, double* o, int n) {
        for (int i = 0; i < n; ++i) o[i] = x[i] + (y[i] - x[i]) * f;
    };
    lerp(da.perspective, db.perspective, d.perspective, 4);
    lerp(da.translate, db.translate, d.translate, 3);
    lerp(da.skew, db.skew, d.skew, 3);
    lerp(da.scale, db.scale, d.scale, 3);
    slerp(da.quaternion, db.quaternion, f, d.quaternion);
    return transform3DRecompose(d);
}

// All three pointers must be valid. They are zeroed first, so a transform that can't be decomposed
// reads as no rotation.
void transform3DEulerAngles(const Transform3D& t, double* x, double* y, double* z) {
    *x = *y = *z = 0;
    DecomposedTransform3D d;
    if (!transform3DDecompose(t, &d)) return;
    Mat3 r;
    rowsFromQuaternion(d.quaternion, r);
    // Rows of Rx * Ry * Rz: r[0][2] = -sin y, r[0][0..1] = cos y (cos z, sin z), r[1..2][2] = cos y (sin x, cos x).
    *y = std::asin(std::clamp(-r[0][2], -1.0, 1.0));
    // This length is the size of cos y; near zero, both arguments of each atan2 vanish and x and z
    // can't be told apart.
    if (std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1]) > 1e-9) {
        *z = std::atan2(r[0][1], r[0][0]);
        *x = std::atan2(r[1][2], r[2][2]);
    } else {
        *x = std::atan2(-r[2][1], r[1][1]);  // y at a quarter turn: z folds into x
    }
}

// Replaces only the rotation and keeps translation, scale, skew and perspective; a t that can't be
// decomposed comes back unchanged.
Transform3D transform3DWithEulerAngles(const Transform3D& t, double x, double y, double z) {
    DecomposedTransform3D d;
    if (!transform3DDecompose(t, &d)) return t;
    // The order x, y, z has to match the one transform3DEulerAngles reads, or angles set here
    // would read back differently.
    auto rot =
        transform3DConcat(transform3DConcat(transform3DMakeRotation(x, 1, 0, 0), transform3DMakeRotation(y, 0, 1, 0)),
                          transform3DMakeRotation(z, 0, 0, 1));
    Mat3 r = {{rot.m11, rot.m12, rot.m13}, {rot.m21, rot.m22, rot.m23}, {rot.m31, rot.m32, rot.m33}};
    quaternionFromRows(r, d.quaternion);
    return transform3DRecompose(d);
}

}  // namespace ui

#include "platform/ui/Transform3D.h"

#include <cmath>

namespace ui {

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

Transform3D transform3DMakeRotation(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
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

Transform3D transform3DTranslate(const Transform3D& t, double tx, double ty, double tz) {
    return transform3DConcat(transform3DMakeTranslation(tx, ty, tz), t);
}
Transform3D transform3DScale(const Transform3D& t, double sx, double sy, double sz) {
    return transform3DConcat(transform3DMakeScale(sx, sy, sz), t);
}
Transform3D transform3DRotate(const Transform3D& t, double angle, double x, double y, double z) {
    return transform3DConcat(transform3DMakeRotation(angle, x, y, z), t);
}

Transform3D transform3DInvert(const Transform3D& t) {
    double m[4][8] = {{t.m11, t.m12, t.m13, t.m14, 1, 0, 0, 0},
                      {t.m21, t.m22, t.m23, t.m24, 0, 1, 0, 0},
                      {t.m31, t.m32, t.m33, t.m34, 0, 0, 1, 0},
                      {t.m41, t.m42, t.m43, t.m44, 0, 0, 0, 1}};
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-12) return t;
        if (pivot != col)
            for (int k = 0; k < 8; ++k) std::swap(m[pivot][k], m[col][k]);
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

cg::AffineTransform transform3DGetAffineTransform(const Transform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

Projective2D Projective2D::fromTransform3D(const Transform3D& t) {
    // z = 0 on the way in; the z the point gains does not change where it lands on the screen.
    Projective2D p;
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

Projective2D Projective2D::after(const Projective2D& o) const {
    Projective2D r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
}

bool Projective2D::invert(Projective2D* out) const {
    const auto& a = m;
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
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

bool Projective2D::apply(cg::Point p, cg::Point* out) const {
    double w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
    if (!(w > 1e-12)) return false;
    out->x = (m[0][0] * p.x + m[0][1] * p.y + m[0][2]) / w;
    out->y = (m[1][0] * p.x + m[1][1] * p.y + m[1][2]) / w;
    return std::isfinite(out->x) && std::isfinite(out->y);
}

}  // namespace ui

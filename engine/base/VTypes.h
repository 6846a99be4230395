// The engine's integer values for screen and map coordinates: points, sizes, rectangles and the bounding
// rectangle of geometry. Plain values, no allocation, no normalisation.
#pragma once

#include <cstdint>

namespace zazengine {

struct _VPoint {
    int32_t x;
    int32_t y;
};

struct CVSize {
    int32_t cx = 0;
    int32_t cy = 0;
    CVSize() = default;
    CVSize(int32_t w, int32_t h) : cx(w), cy(h) {}
    CVSize operator+(const CVSize& o) const { return CVSize(cx + o.cx, cy + o.cy); }
};

struct CVPoint : _VPoint {
    CVPoint() : _VPoint{0, 0} {}
    CVPoint(int32_t px, int32_t py) : _VPoint{px, py} {}
    CVPoint(const _VPoint& p) : _VPoint(p) {}
    /// Packed word: x is the low half, y the high half, both signed.
    explicit CVPoint(uint32_t packed)
        : _VPoint{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)} {}

    void SetPoint(int32_t px, int32_t py) { x = px, y = py; }
    int operator==(const CVPoint& o) const { return x == o.x && y == o.y; }
    CVPoint& operator-=(const CVSize& s) {
        x -= s.cx, y -= s.cy;
        return *this;
    }
    CVPoint operator+(const CVSize& s) const { return CVPoint(x + s.cx, y + s.cy); }
    CVPoint operator+(const CVPoint& p) const { return CVPoint(x + p.x, y + p.y); }
    CVPoint operator-(const CVSize& s) const { return CVPoint(x - s.cx, y - s.cy); }
    CVSize operator-(const CVPoint& p) const { return CVSize(x - p.x, y - p.y); }
};

struct _VRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct CVRect : _VRect {
    CVRect() : _VRect{0, 0, 0, 0} {}
    CVRect(int32_t l, int32_t t, int32_t r, int32_t b) : _VRect{l, t, r, b} {}
    CVRect(const _VRect& r) : _VRect(r) {}
    CVRect(const CVPoint& tl, const CVPoint& br) : _VRect{tl.x, tl.y, br.x, br.y} {}

    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l, top = t, right = r, bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    CVSize Size() const { return CVSize(Width(), Height()); }
    CVPoint TopLeft() const { return CVPoint(left, top); }
    CVPoint BottomRight() const { return CVPoint(right, bottom); }
    // Sums in 64 bits so that far-apart edges do not overflow; division truncates toward zero.
    CVPoint CenterPoint() const {
        return CVPoint(static_cast<int32_t>((int64_t(left) + right) / 2),
                       static_cast<int32_t>((int64_t(top) + bottom) / 2));
    }
};

/// Bounding rectangle of geometry; its owner initialises it before the first grow_up.
struct tagMBR {
    int32_t minx;
    int32_t miny;
    int32_t maxx;
    int32_t maxy;

    void grow_up(const _VPoint& p) {
        if (p.x < minx) minx = p.x;
        if (p.x > maxx) maxx = p.x;
        if (p.y < miny) miny = p.y;
        if (p.y > maxy) maxy = p.y;
    }
};

}  // namespace zazengine

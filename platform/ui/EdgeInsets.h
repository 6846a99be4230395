// Insets from each edge of a rectangle (points; negative values grow it).
#pragma once
#include "platform/cg/Geometry.h"

namespace ui {

// Describes distances from the four edges of a rectangle, applies them to it and compares them
// exactly.
struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
};

inline EdgeInsets edgeInsetsMake(double top, double left, double bottom, double right) {
    return {top, left, bottom, right};
}

inline cg::Rect edgeInsetsInsetRect(const cg::Rect& r, const EdgeInsets& i) {
    // Left 10 and right 20 turn x 0, width 100 into x 10, width 70. Nothing is clamped here, so
    // insets wider than the rectangle give a negative width.
    return cg::makeRect(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                        r.size.height - i.top - i.bottom);
}

inline bool edgeInsetsEqual(const EdgeInsets& a, const EdgeInsets& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

inline bool operator==(const EdgeInsets& a, const EdgeInsets& b) { return edgeInsetsEqual(a, b); }

}  // namespace ui

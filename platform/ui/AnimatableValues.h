// Internal to the animations: animated values as component vectors (numbers, points, sizes,
// rectangles, transforms, colours, paths) so that one set of arithmetic interpolates them all.
#pragma once
#include <string>
#include <vector>

#include "platform/cg/Path.h"
#include "platform/ns/Object.h"

namespace ui {

class Layer;

struct Components {
    enum class Kind { None, Number, Point, Size, Rect, Transform, Color, Path };
    Kind kind = Kind::None;
    std::vector<double> v;
    ns::Ref<cg::Path> path;  // the element layout of a path value

    static Components of(const ns::Id& value);
    ns::Id box() const;
    bool compatible(const Components& o) const {
        return kind == o.kind && v.size() == o.v.size() && kind != Kind::None;
    }
};

/// a + (b - a) * f; b when the values cannot be mixed and f >= 1, else a.
Components mix(const Components& a, const Components& b, double f);
/// a + b (transforms concatenate, b after a); a when incompatible.
Components add(const Components& a, const Components& b);
/// a - b for numbers and geometry; a when incompatible.
Components subtract(const Components& a, const Components& b);
/// Catmull-Rom between p1 and p2 through p0 and p3.
Components cubic(const Components& p0, const Components& p1, const Components& p2, const Components& p3, double f);
/// Distance between two values (paced keyframes).
double distance(const Components& a, const Components& b);

/// True for the key paths animations know on this layer (including custom keys of subclasses).
bool isAnimatableKeyPath(const Layer& layer, const std::string& keyPath);

}  // namespace ui

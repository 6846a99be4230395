// A boxed geometry value (point, size, rectangle, 3D transform) for animation values and key-value
// access to layers, next to ns::Number for plain numbers. Immutable; any thread.
#pragma once
#include <string>
#include <variant>

#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"
#include "platform/ui/EdgeInsets.h"
#include "platform/ui/Transform3D.h"

namespace ui {

class Value : public ns::Object {
  public:
    using Storage = std::variant<cg::Point, cg::Size, cg::Rect, Transform3D, EdgeInsets>;
    explicit Value(Storage s) : s_(s) {}
    static ns::Ref<Value> valueWithPoint(cg::Point p) { return std::make_shared<Value>(p); }
    static ns::Ref<Value> valueWithSize(cg::Size s) { return std::make_shared<Value>(s); }
    static ns::Ref<Value> valueWithRect(const cg::Rect& r) { return std::make_shared<Value>(r); }
    static ns::Ref<Value> valueWithTransform3D(const Transform3D& t) { return std::make_shared<Value>(t); }
    static ns::Ref<Value> valueWithEdgeInsets(const EdgeInsets& i) { return std::make_shared<Value>(i); }
    std::string className() const override { return "NSValue"; }
    std::string description() const override;
    bool isEqual(const ns::Object& other) const override;

    const Storage& storage() const { return s_; }
    /// Zero (identity) when the value holds another kind.
    cg::Point pointValue() const;
    cg::Size sizeValue() const;
    cg::Rect rectValue() const;
    Transform3D transform3DValue() const;
    EdgeInsets edgeInsetsValue() const;

  private:
    Storage s_;
};

}  // namespace ui

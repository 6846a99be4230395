/*
 * Reads a boxed geometry value back out of its variant, as text, for comparison or as one concrete
 * kind. The getters do not convert between kinds: asking for another kind than the stored one
 * gives a default value.
 */
#include "platform/ui/Value.h"

namespace ui {

std::string Value::description() const {
    if (auto* p = std::get_if<cg::Point>(&s_)) return "NSPoint: " + cg::stringFromPoint(*p);
    if (auto* p = std::get_if<cg::Size>(&s_)) return "NSSize: " + cg::stringFromSize(*p);
    if (auto* p = std::get_if<cg::Rect>(&s_)) return "NSRect: " + cg::stringFromRect(*p);
    if (auto* p = std::get_if<EdgeInsets>(&s_))
        return "UIEdgeInsets: {" + std::to_string(p->top) + ", " + std::to_string(p->left) + ", " +
               std::to_string(p->bottom) + ", " + std::to_string(p->right) + "}";
    // The transform is the one kind left here; its elements are not printed.
    return "CATransform3D";
}

bool Value::isEqual(const ns::Object& other) const {
    auto* v = dynamic_cast<const Value*>(&other);
    // The variants compare the held kind first, so a zero point and a zero size differ.
    return v && v->s_ == s_;
}

cg::Point Value::pointValue() const {
    auto* p = std::get_if<cg::Point>(&s_);
    return p ? *p : cg::Point{};
}
cg::Size Value::sizeValue() const {
    auto* p = std::get_if<cg::Size>(&s_);
    return p ? *p : cg::Size{};
}
cg::Rect Value::rectValue() const {
    auto* p = std::get_if<cg::Rect>(&s_);
    return p ? *p : cg::Rect{};
}
Transform3D Value::transform3DValue() const {
    auto* p = std::get_if<Transform3D>(&s_);
    return p ? *p : Transform3D{};
}

EdgeInsets Value::edgeInsetsValue() const {
    auto* p = std::get_if<EdgeInsets>(&s_);
    return p ? *p : EdgeInsets{};
}

}  // namespace ui

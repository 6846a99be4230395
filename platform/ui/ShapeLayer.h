// A layer that fills and strokes a path in its bounds space; its path, colours and line width animate.
// Main thread only, like every layer.
#pragma once

#include <string>

#include "platform/cg/Color.h"
#include "platform/cg/Path.h"
#include "platform/ui/Layer.h"

namespace ui {

/// A layer that fills and strokes a path (in its bounds space).
class ShapeLayer : public Layer {
  public:
    static ns::Ref<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }
    std::string className() const override { return "CAShapeLayer"; }
    ns::Ref<Layer> makePresentationCopy() const override { return ns::Ref<Layer>(new ShapeLayer(*this)); }
    const ns::Ref<cg::Path>& path() const { return path_; }
    void setPath(const ns::Ref<cg::Path>& p);
    /// Opaque black by default; nil fills nothing.
    const ns::Ref<cg::Color>& fillColor() const { return fill_; }
    void setFillColor(const ns::Ref<cg::Color>& c);
    const ns::Ref<cg::Color>& strokeColor() const { return stroke_; }
    void setStrokeColor(const ns::Ref<cg::Color>& c);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    const std::string& fillRule() const { return fillRule_; }
    void setFillRule(const std::string& r);
    void renderContent(struct _cairo* cr) override;

  private:
    ns::Ref<cg::Path> path_;
    ns::Ref<cg::Color> fill_ = cg::Color::makeRGB(0, 0, 0, 1);
    ns::Ref<cg::Color> stroke_;
    double lineWidth_ = 1;
    std::string fillRule_ = kFillRuleNonZero;
};

}  // namespace ui

// A layer filled with an axial gradient between two points in unit space. Main thread only, like every
// layer.
#pragma once

#include <vector>

#include "platform/cg/Color.h"
#include "platform/ui/Layer.h"

namespace ui {

/// A layer filled with an axial gradient between start and end points in unit space (0..1 of bounds).
class GradientLayer : public Layer {
  public:
    static ns::Ref<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }
    std::string className() const override { return "CAGradientLayer"; }
    ns::Ref<Layer> makePresentationCopy() const override { return ns::Ref<Layer>(new GradientLayer(*this)); }
    const std::vector<ns::Ref<cg::Color>>& colors() const { return colors_; }
    void setColors(const std::vector<ns::Ref<cg::Color>>& c);
    /// Empty: evenly spread.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(const std::vector<double>& l);
    cg::Point startPoint() const { return start_; }
    void setStartPoint(cg::Point p);
    cg::Point endPoint() const { return end_; }
    void setEndPoint(cg::Point p);
    void renderContent(struct _cairo* cr) override;

  private:
    std::vector<ns::Ref<cg::Color>> colors_;
    std::vector<double> locations_;
    cg::Point start_{0.5, 0};
    cg::Point end_{0.5, 1};
};

}  // namespace ui

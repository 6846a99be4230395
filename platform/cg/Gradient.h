// A gradient: colours at locations 0..1 in one colour space, drawn by a context along a line or
// between two circles. Never changes after it is made; any thread.
#pragma once

#include <vector>

#include "platform/cg/Color.h"

namespace cg {

class Gradient final : public ns::Object {
  public:
    /// `components` holds (number of colour components + 1) values per location; empty locations
    /// spread the stops evenly. Nil (and a log line) when the counts do not match or fewer than one stop.
    static ns::Ref<Gradient> createWithColorComponents(const ns::Ref<ColorSpace>& space,
                                                       const std::vector<double>& components,
                                                       const std::vector<double>& locations);
    /// Colours may be RGB or grey, each converted to `space` (nil: kept as they are); pattern colours are
    /// refused.
    static ns::Ref<Gradient> createWithColors(const ns::Ref<ColorSpace>& space,
                                              const std::vector<ns::Ref<Color>>& colors,
                                              const std::vector<double>& locations);

    struct Stop {
        double location;
        double r, g, b, a;
    };
    const std::vector<Stop>& stops() const { return stops_; }

  private:
    std::vector<Stop> stops_;
};

enum GradientDrawingOptions : unsigned { kGradientDrawsBeforeStartLocation = 1, kGradientDrawsAfterEndLocation = 2 };

}  // namespace cg

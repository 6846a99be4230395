// What the merchant map does with a route search's answer: it keeps the plans for the route lists and
// draws the first plan on the map, with marks for the start, the end and each boarding and alighting
// stop (transit) or each step (driving, walking), and one polyline through all of the route's points.
// The marks are RouteAnnotations whose views come from here too, with icons from the map SDK's bundle;
// a step's arrow is turned to the step's direction. Results are read defensively: a plan with fewer walks
// than its rides need, missing lines, tips or steps, or points that are not finite draws what exists.
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOverlayView.h"
#include "mapsdk/ZAZSearchResults.h"
#include "mapsdk/ZAZShape.h"
#include "platform/ui/graphics/Image.h"

/// A mark of a drawn route: its kind and, for a step, the direction of its arrow.
class RouteAnnotation : public ZAZPointAnnotation {
  public:
    enum : int32_t { kStart = 0, kEnd = 1, kBusStop = 2, kRailStop = 3, kStep = 4 };

    std::string className() const override { return "RouteAnnotation"; }
    /// 0 start, 1 end, 2 bus stop, 3 rail stop, 4 step of a driving or walking route.
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    /// Degrees the step's arrow is turned by (steps only).
    int32_t degree() const { return m_degree; }
    void setDegree(int32_t degree) { m_degree = degree; }

  private:
    int32_t m_type = 0;
    int32_t m_degree = 0;
};

namespace routedrawing {

/// The toast of a transit search that found no route (error 100).
inline constexpr const char* kNoRouteToast = "抱歉暂未查到路线";
inline constexpr int kTransitNoRouteError = 100;

/// The path of a file in the map SDK's bundle ("zazmap.bundle" among the app's resources), e.g.
/// "images/icon_nav_start.png"; nullopt when the bundle or the name is missing.
std::optional<std::string> getMyBundlePath1(const std::string& name);

/// Set by the map screen on a 640 x 960 screen (never cleared there): rotated route icons are then made
/// at twice their size. Process-wide.
void setDoubleSizeRouteIcons(bool on);
bool doubleSizeRouteIcons();

/// A transit search's answer: on success (error 0) with plans, draws the first plan on the map (start,
/// end, then boarding and alighting per ride; one polyline of walk 0, ride 0, walk 1, ..., the last walk)
/// and returns a copy of the plans. Nil on an error or without plans, and nothing drawn; error 100 also
/// posts the toast kNoRouteToast.
ZAZList onTransitRouteResult(ZAZMapView& map, const ns::Ref<ZAZPlanResult>& result, int error);

/// A driving or walking search's answer: on success with plans, draws the first route of the first plan
/// (start, a mark per step with its arrow at the step's degree x 30, end; one polyline of its points)
/// and returns a copy of the plans. Nil on an error or without plans (no toast), and nothing drawn.
ZAZList onDrivingOrWalkingRouteResult(ZAZMapView& map, const ns::Ref<ZAZPlanResult>& result, int error);

/// The view of a route mark, by its type, taken from the map's reuse queue when one is there ("start_node",
/// "end_node", "bus_node", "rail_node", "route_node"); nil for a nil mark or another type.
ns::Ref<ZAZAnnotationView> getRouteAnnotationView(ZAZMapView& map, const ns::Ref<RouteAnnotation>& annotation);

/// The view of a drawn route's polyline (cyan fill, blue stroke at 0.7, 3 points wide); nil for any other
/// overlay.
ns::Ref<ZAZOverlayView> viewForOverlay(const ns::Id& overlay);

/// The image turned clockwise by `degrees` about its centre, on a canvas of the image's size (twice that
/// with doubleSizeRouteIcons), at scale 1. Nil for a nil or empty image.
ns::Ref<ui::Image> imageRotatedByDegrees(const ns::Ref<ui::Image>& image, float degrees);

}  // namespace routedrawing

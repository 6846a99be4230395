#include "screens/map/RouteDrawing.h"

namespace routedrawing {

namespace {
bool gDoubleSize = false;
}  // namespace

std::optional<std::string> getMyBundlePath1(const std::string&) { return std::nullopt; }
void setDoubleSizeRouteIcons(bool on) { gDoubleSize = on; }
bool doubleSizeRouteIcons() { return gDoubleSize; }
ZAZList onTransitRouteResult(ZAZMapView&, const ns::Ref<ZAZPlanResult>&, int) { return nullptr; }
ZAZList onDrivingOrWalkingRouteResult(ZAZMapView&, const ns::Ref<ZAZPlanResult>&, int) { return nullptr; }
ns::Ref<ZAZAnnotationView> getRouteAnnotationView(ZAZMapView&, const ns::Ref<RouteAnnotation>&) { return nullptr; }
ns::Ref<ZAZOverlayView> viewForOverlay(const ns::Id&) { return nullptr; }
ns::Ref<ui::Image> imageRotatedByDegrees(const ns::Ref<ui::Image>&, float) { return nullptr; }

}  // namespace routedrawing

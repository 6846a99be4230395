#include "screens/map/RouteDrawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "mapsdk/BundleImages.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/ScreenScale.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace routedrawing {

namespace {

std::atomic<bool> gDoubleSizeRouteIcons{false};

constexpr const char* kStartTitle = "起点";
constexpr const char* kEndTitle = "终点";

std::optional<std::string> textOf(const ZAZText& text) {
    if (!text) return std::nullopt;
    return text->str();
}

template <class T>
ns::Ref<T> elementOf(const ZAZList& list, std::size_t index) {
    return list ? ns::asRef<T>(list->objectAtIndexOrNil(index)) : nullptr;
}

// The marks of one route, added to the map together: each addition to the map makes a whole frame,
// so a route of hundreds of steps is one frame, not one per mark.
using Marks = std::vector<ns::Id>;

void addMark(Marks& marks, const ZAZCoordinate& coordinate, const std::optional<std::string>& title, int32_t type,
             int32_t degree = 0) {
    auto mark = std::make_shared<RouteAnnotation>();
    mark->setCoordinate(coordinate);
    mark->setTitle(title);
    mark->setType(type);
    mark->setDegree(degree);
    marks.push_back(std::move(mark));
}

// One run of points of a route's shape; the same walk counts the points and then copies them, so the
// array is filled exactly to the length it was made with.
using PartVisitor = std::function<void(const ZAZFlatPoint* points, std::size_t count)>;

void visitRoute(const ZAZRoute* route, const PartVisitor& visit) {
    if (!route) return;
    for (int j = 0; j < route->pointsCount(); ++j) {
        const int count = route->getPointsNum(j);
        const ZAZFlatPoint* points = route->getPoints(j);
        if (count > 0 && points) visit(points, std::size_t(count));
    }
}

void visitLine(const ZAZLine* line, const PartVisitor& visit) {
    if (line && line->pointsCount() > 0 && line->points()) visit(line->points(), std::size_t(line->pointsCount()));
}

// Walk 0, ride 0, walk 1, ..., ride L-1, walk L; without rides nothing (a walk-only plan has no shape).
void visitTransitPlan(const ZAZTransitRoutePlan& plan, const PartVisitor& visit) {
    const std::size_t lines = plan.lines() ? plan.lines()->count() : 0;
    for (std::size_t i = 0; i < lines; ++i) {
        visitRoute(elementOf<ZAZRoute>(plan.routes(), i).get(), visit);
        visitLine(elementOf<ZAZLine>(plan.lines(), i).get(), visit);
        if (i + 1 == lines) visitRoute(elementOf<ZAZRoute>(plan.routes(), lines).get(), visit);
    }
}

/// Counts the points the walk visits, copies them into one array of that length and adds the polyline
/// made from it (the polyline keeps its own copy; the array goes with this call).
void addPolyline(ZAZMapView& map, const std::function<void(const PartVisitor&)>& walk) {
    std::size_t total = 0;
    walk([&](const ZAZFlatPoint*, std::size_t count) { total += count; });
    std::unique_ptr<ZAZFlatPoint[]> points(total ? new ZAZFlatPoint[total] : nullptr);
    std::size_t filled = 0;
    walk([&](const ZAZFlatPoint* part, std::size_t count) {
        const std::size_t n = std::min(count, total - filled);
        std::copy_n(part, n, points.get() + filled);
        filled += n;
    });
    map.addOverlay(ZAZPolyline::polylineWithPoints(points.get(), filled));
}

/// The plans to keep: a copy of the result's, or nil when there are none.
ZAZList keptPlans(const ns::Ref<ZAZPlanResult>& result) {
    if (!result || !result->plans() || result->plans()->empty()) return nullptr;
    return ns::asRef<ns::Array>(result->plans()->copy());
}

int32_t arrowDegrees(int stepDegree) {
    const int64_t degrees = int64_t(stepDegree) * 30;
    return int32_t(
        std::clamp<int64_t>(degrees, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The marks' pictures, read once per file and screen scale: a route of hundreds of steps would read and
// decode the same few files once per mark. Main thread.
ns::Ref<ui::Image> bundleImage(const char* name) {
    auto path = getMyBundlePath1(name);
    if (!path) return nullptr;
    static std::map<std::pair<std::string, double>, ns::Ref<ui::Image>> read;
    const auto key = std::make_pair(*path, ui::mainScreenScale());
    if (auto it = read.find(key); it != read.end()) return it->second;
    auto image = ui::Image::imageWithContentsOfFile(*path);
    if (image) read.emplace(key, image);
    return image;
}

struct MarkLook {
    const char* reuseIdentifier;
    const char* image;
    bool footOnPoint;  // the picture stands on the point instead of centring on it
};

constexpr MarkLook kStopLooks[] = {
    {"start_node", "images/icon_nav_start.png", true},
    {"end_node", "images/icon_nav_end.png", true},
    {"bus_node", "images/icon_nav_bus.png", false},
    {"rail_node", "images/icon_nav_rail.png", false},
};
constexpr const char* kStepReuseIdentifier = "route_node";
constexpr const char* kStepImage = "images/icon_direction.png";

// The step arrow turned to a step's direction, turned once per direction and size: the steps of a route
// point a few ways, and turning draws the picture with its shadow. Directions come from the server, so
// the kept arrows are bounded. Main thread.
ns::Ref<ui::Image> stepArrow(float degrees) {
    auto arrow = bundleImage(kStepImage);
    if (!arrow) return nullptr;
    static std::map<std::tuple<const ui::Image*, bool, float>, ns::Ref<ui::Image>> turned;
    const auto key = std::make_tuple(arrow.get(), doubleSizeRouteIcons(), degrees);
    if (auto it = turned.find(key); it != turned.end()) return it->second;
    auto image = imageRotatedByDegrees(arrow, degrees);
    if (turned.size() >= 64) turned.clear();
    if (image) turned.emplace(key, image);
    return image;
}

}  // namespace

std::optional<std::string> getMyBundlePath1(const std::string& name) { return BundleFilePath(name); }

void setDoubleSizeRouteIcons(bool on) { gDoubleSizeRouteIcons = on; }
bool doubleSizeRouteIcons() { return gDoubleSizeRouteIcons; }

ZAZList onTransitRouteResult(ZAZMapView& map, const ns::Ref<ZAZPlanResult>& result, int error) {
    if (error != 0) {
        if (error == kTransitNoRouteError) ZTAlertCenter::defaultCenter()->postAlertWithMessage(kNoRouteToast);
        return nullptr;
    }
    ZAZList plans = keptPlans(result);
    if (!plans) return nullptr;
    auto plan = ns::asRef<ZAZTransitRoutePlan>(plans->firstObject());
    if (!plan) return plans;

    Marks marks;
    addMark(marks, plan->startPt(), kStartTitle, RouteAnnotation::kStart);
    addMark(marks, plan->endPt(), kEndTitle, RouteAnnotation::kEnd);
    const std::size_t lines = plan->lines() ? plan->lines()->count() : 0;
    for (std::size_t i = 0; i < lines; ++i) {
        auto line = elementOf<ZAZLine>(plan->lines(), i);
        if (!line) continue;
        const int32_t type = line->type() != 0 ? RouteAnnotation::kRailStop : RouteAnnotation::kBusStop;
        if (auto on = line->getOnStopPoiInfo()) addMark(marks, on->pt(), textOf(line->tip()), type);
        // The alighting stop is named by the walk that leaves it.
        auto nextWalk = elementOf<ZAZRoute>(plan->routes(), i + 1);
        if (auto off = line->getOffStopPoiInfo())
            addMark(marks, off->pt(), nextWalk ? textOf(nextWalk->tip()) : std::nullopt, type);
    }
    map.addAnnotations(marks);
    addPolyline(map, [&](const PartVisitor& visit) { visitTransitPlan(*plan, visit); });
    return plans;
}

ZAZList onDrivingOrWalkingRouteResult(ZAZMapView& map, const ns::Ref<ZAZPlanResult>& result, int error) {
    if (error != 0) return nullptr;
    ZAZList plans = keptPlans(result);
    if (!plans) return nullptr;
    auto plan = ns::asRef<ZAZRoutePlan>(plans->firstObject());
    auto route = plan ? elementOf<ZAZRoute>(plan->routes(), 0) : nullptr;

    Marks marks;
    if (auto start = result->startNode()) addMark(marks, start->pt(), kStartTitle, RouteAnnotation::kStart);
    if (route && route->steps()) {
        for (const ns::Id& item : *route->steps()) {
            if (auto step = ns::asRef<ZAZStep>(item))
                addMark(marks, step->pt(), textOf(step->content()), RouteAnnotation::kStep,
                        arrowDegrees(step->degree()));
        }
    }
    if (auto end = result->endNode()) addMark(marks, end->pt(), kEndTitle, RouteAnnotation::kEnd);
    map.addAnnotations(marks);
    addPolyline(map, [&](const PartVisitor& visit) { visitRoute(route.get(), visit); });
    return plans;
}

ns::Ref<ZAZAnnotationView> getRouteAnnotationView(ZAZMapView& map, const ns::Ref<RouteAnnotation>& annotation) {
    if (!annotation) return nullptr;
    const int32_t type = annotation->type();
    ns::Ref<ZAZAnnotationView> view;
    if (type >= RouteAnnotation::kStart && type <= RouteAnnotation::kRailStop) {
        const MarkLook& look = kStopLooks[type];
        view = map.dequeueReusableAnnotationViewWithIdentifier(std::string(look.reuseIdentifier));
        if (!view) {
            view = ZAZAnnotationView::create(annotation, std::string(look.reuseIdentifier));
            view->setImage(bundleImage(look.image));
            if (look.footOnPoint) view->setCenterOffset({0, -view->frame().size.height / 2});
            view->setCanShowCallout(true);
        }
    } else if (type == RouteAnnotation::kStep) {
        view = map.dequeueReusableAnnotationViewWithIdentifier(std::string(kStepReuseIdentifier));
        if (view) {
            view->setNeedsDisplay();
        } else {
            view = ZAZAnnotationView::create(annotation, std::string(kStepReuseIdentifier));
            view->setCanShowCallout(true);
        }
        // A reused arrow may point another way: it is turned anew for this step.
        view->setImage(stepArrow(float(annotation->degree())));
    } else {
        return nullptr;
    }
    view->setAnnotation(annotation);
    return view;
}

ns::Ref<ZAZOverlayView> viewForOverlay(const ns::Id& overlay) {
    auto view = ZAZPolylineView::viewWithOverlay(overlay);
    if (!view) return nullptr;
    view->setFillColor(ui::Color::cyanColor()->colorWithAlphaComponent(1.0));
    view->setStrokeColor(ui::Color::blueColor()->colorWithAlphaComponent(0.7));
    view->setLineWidth(3.0f);
    return view;
}

ns::Ref<ui::Image> imageRotatedByDegrees(const ns::Ref<ui::Image>& image, float degrees) {
    if (!image || !image->cgImage()) return nullptr;
    cg::Size size = image->size();
    if (doubleSizeRouteIcons()) size = {size.width * 2, size.height * 2};
    const double w = size.width, h = size.height;
    if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)) return nullptr;

    // A size the image context refuses pushes nothing: the caller's context must not be taken and ended.
    const ns::Ref<cg::Context> before = ui::graphicsGetCurrentContext();
    ui::graphicsBeginImageContext(size);
    const ns::Ref<cg::Context> ctx = ui::graphicsGetCurrentContext();
    if (!ctx || ctx == before) return nullptr;
    ctx->translateCTM(w / 2, h / 2);
    ctx->rotateCTM(float(double(degrees) * M_PI / 180.0));
    // The bitmap is drawn y-up into this y-down space: the half turn and the mirror set it upright again.
    ctx->rotateCTM(M_PI);
    ctx->scaleCTM(-1.0, 1.0);
    ctx->drawImage(cg::makeRect(-w / 2, -h / 2, w, h), image->cgImage());
    ns::Ref<ui::Image> rotated = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return rotated;
}

}  // namespace routedrawing

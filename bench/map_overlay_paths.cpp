// A 2,000-point polyline drawn by its overlay view as the map pans, against the same path stroked with cg
// directly, in the same run, on the relay's generated map at 640 x 960 pixels (a 320 x 480 window at
// scale 2). 1,000 pans of 40 points around a square (nine a side). After each pan the map view places its
// overlay views for the new frame and the polyline's view redraws: the view's part is that placement and
// the redraw of its layer (the path made again through the map view's conversions, clipped and stroked
// into the backing store). The reference strokes the same 2,000 points, converted to view points before
// the clock starts, with the same line settings into a reused bitmap of the same pixel size: the least
// any overlay view must do per frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "MapViewBench.h"
#include "engine/map/CMapApp.h"
#include "engine/map/CMapControl.h"
#include "engine/map/MapEntry.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/VSystemInfo.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "platform/cg/Context.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Window.h"

using namespace zazengine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPans = 1000;
constexpr int kPoints = 2000;
constexpr double kLineWidth = 4;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using mapbench::figures;
using mapbench::Figures;
using mapbench::print;

// A winding road over about a screen and a half around the centre, in map points.
std::vector<ZAZFlatPoint> road(const ZAZFlatRect& visible) {
    std::vector<ZAZFlatPoint> points;
    const double cx = visible.origin.x + visible.size.width / 2, cy = visible.origin.y + visible.size.height / 2;
    for (int i = 0; i < kPoints; ++i) {
        const double t = double(i) / (kPoints - 1);
        points.push_back({cx + visible.size.width * (1.5 * t - 0.75) + visible.size.width * 0.05 * std::sin(t * 60),
                          cy + visible.size.height * 0.5 * std::sin(t * 7)});
    }
    return points;
}

struct RoadDelegate : ZAZMapViewDelegate, ns::Object {
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        auto view = ZAZPolylineView::viewWithOverlay(overlay);
        if (view) {
            view->setStrokeColor(ui::Color::colorWithRed(0.1, 0.4, 0.9, 0.8));
            view->setLineWidth(kLineWidth);
        }
        return view;
    }
};

// The pan before state i: 40 points right, down, left or up, nine each.
cg::Point panStep(int i) {
    static const cg::Point kDirections[4] = {{40, 0}, {0, 40}, {-40, 0}, {0, -40}};
    return kDirections[(i / 9) % 4];
}

bool complete() {
    CAppMapControl* control = mapview::MapControl();
    if (!control) return false;
    CMapControl& m = control->ControllerForTests();
    return m.m_pStreetReq->IsComplete() && !m.GetStreetLoader().GetClient().IsBusy();
}

}  // namespace

int main() {
    mapbench::MapViewBench bench("map-overlay-paths");
    if (!bench.ok) return 1;
    auto& view = bench.view;
    auto delegate = std::make_shared<RoadDelegate>();
    view->setDelegate(delegate);
    const _VPoint start{13375593, 3538689};  // the first demo merchant
    CMapControl& map = mapview::MapControl()->ControllerForTests();
    map.SetMapCenter(start.x, start.y, 0, 1, 1);
    view->setZoomLevel(15);
    ns::RunLoop::main()->runUntil(complete, 10);
    view->updateMap();

    const std::vector<ZAZFlatPoint> points = road(view->visibleMapRect());
    auto line = ZAZPolyline::polylineWithPoints(points.data(), points.size());
    view->addOverlay(line);
    auto overlayView = ns::asRef<ZAZPolylineView>(view->viewForOverlay(line));
    if (!overlayView) {
        std::fprintf(stderr, "map_overlay_paths: the polyline got no view\n");
        return 1;
    }
    ZAZMapViewInternal& internal = *view->internal();
    const int32_t u = GetUnitsPerPixel(GetMapLevel());

    // The states of the pans, and the reference's input for each: the points in view points, the layer's
    // pixel size and scale.
    struct State {
        _VPoint centre;
        std::vector<cg::Point> viewPoints;
        cg::Rect bounds;
        double scale;
    };
    std::vector<State> states;
    std::vector<double> ours;
    _VPoint centre = start;
    size_t placedFrames = 0;
    for (int i = 0; i < kPans; ++i) {
        const cg::Point step = panStep(i);
        centre.x -= int32_t(step.x * 2 * u), centre.y += int32_t(step.y * 2 * u);
        map.SetMapCenter(centre.x, centre.y, 0, 1, 0);
        const auto t0 = Clock::now();
        internal.overlayPlacement().checkOverlayViews();
        overlayView->layer()->displayIfNeeded();
        ours.push_back(ms(Clock::now() - t0));
        if (overlayView->superview()) ++placedFrames;
        State s{centre, {}, overlayView->bounds(), overlayView->layer()->contentsScale()};
        for (const ZAZFlatPoint& p : points) s.viewPoints.push_back(overlayView->pointForMapPoint(p));
        states.push_back(std::move(s));
    }

    // The reference: the same strokes into one reused bitmap per size.
    std::vector<double> bare;
    ns::Ref<cg::Context> target;
    for (const State& s : states) {
        const auto w = size_t(std::ceil(s.bounds.size.width * s.scale)),
                   h = size_t(std::ceil(s.bounds.size.height * s.scale));
        const auto t0 = Clock::now();
        if (!target || target->width() != w || target->height() != h)
            target = cg::Context::createBitmap(
                nullptr, std::max<size_t>(w, 1), std::max<size_t>(h, 1), 8, 0, cg::ColorSpace::deviceRGB(),
                uint32_t(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little);
        target->clearRect(cg::makeRect(0, 0, double(w), double(h)));
        target->saveGState();
        target->scaleCTM(s.scale, s.scale);
        target->translateCTM(-s.bounds.origin.x, -s.bounds.origin.y);
        target->setStrokeColor(cg::Color::makeRGB(0.1, 0.4, 0.9, 0.8));
        target->setLineWidth(kLineWidth);
        target->setLineCap(cg::LineCap::Round);
        target->setLineJoin(cg::LineJoin::Round);
        target->clipToRect(s.bounds);
        target->beginPath();
        target->moveToPoint(s.viewPoints[0].x, s.viewPoints[0].y);
        for (size_t i = 1; i < s.viewPoints.size(); ++i) target->addLineToPoint(s.viewPoints[i].x, s.viewPoints[i].y);
        target->strokePath();
        target->restoreGState();
        target->data();
        bare.push_back(ms(Clock::now() - t0));
    }

    const Figures viewFigures = figures(ours), bareFigures = figures(bare);
    std::printf("cores: %u; %d pans of 40 points at 640 x 960, a %d-point polyline (on the map in %zu frames)\n",
                std::thread::hardware_concurrency(), kPans, kPoints, placedFrames);
    print("overlay view: placement + redraw", viewFigures, ours.size());
    print("cg stroke of precomputed points", bareFigures, bare.size());
    std::printf("ratio view / cg: %.2f by frames per second, %.2f by medians (target at least 0.5)\n",
                bareFigures.fps > 0 ? viewFigures.fps / bareFigures.fps : 0.0,
                viewFigures.medianMs > 0 ? bareFigures.medianMs / viewFigures.medianMs : 0.0);

    return 0;
}

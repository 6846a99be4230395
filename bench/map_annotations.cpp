// The map view's frames with annotations against plain views moved to the same frames, in the same run,
// at 640 x 960 pixels (a 320 x 480 window at scale 2). 500 annotations, 200 of them in the screen area at
// the start, the rest around it; the delegate reuses views through the queue. 1,000 pan gestures of 40
// points around a square (ten a side): every input frame moves the views with the image during the drag,
// and the frame that ends a gesture places them again after the engine's repaint. The reference replays
// every frame bare: the same number of plain views (with the pin picture) set to the frames the
// annotation views had, over the same map picture, and the same render of the window; where a gesture
// ended, the engine's bare repaint of the same centre and one copy of its back buffer (the least any
// view must do, as in the map view's benchmark). Also the views created: none may be made after the
// first full loop of the square.
// Route marks: a driving route's answer of 100 and of 800 steps drawn on the merchant map (its route
// drawing, with the merchant map's delegate and its double-size arrows at 640 x 960), every step in the
// screen area, timed on the main thread from the answer until the window has rendered the marks; the
// median of five drawings each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "MapViewBench.h"
#include "engine/map/CMapApp.h"
#include "engine/map/CMapControl.h"
#include "engine/map/MapEntry.h"
#include "engine/map/MapStatus.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZShape.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Window.h"
#include "screens/map/RouteDrawing.h"

using namespace zazengine;
using namespace mapbench;
using Clock = std::chrono::steady_clock;

namespace {
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
}  // namespace

namespace {

constexpr int kGestures = 1000, kLoop = 40;
constexpr int kAnnotations = 500, kInArea = 200;
constexpr double kFrame = ui::SyntheticInput::kFrameInterval;

struct Pins : ZAZMapViewDelegate, ns::Object {
    int created = 0;
    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override {
        auto view = map.dequeueReusableAnnotationViewWithIdentifier(std::string("pin"));
        if (view) {
            view->setAnnotation(annotation);
            return view;
        }
        ++created;
        auto pin = ZAZPinAnnotationView::create(annotation, std::string("pin"));
        pin->setPinColor(created % 3);
        return pin;
    }
};

// What one frame showed: the scroll view's offset and scale and the annotation views' frames.
struct Shown {
    cg::Point offset;
    double scale;
    std::vector<cg::Rect> frames;
    bool painted = false;  // the engine moved and repainted in this frame
    _VPoint centre{};
};

void startGesture(int i) {
    static const cg::Point kDirections[4] = {{40, 0}, {0, 40}, {-40, 0}, {0, -40}};
    const cg::Point d = kDirections[(i / 10) % 4];
    ui::SyntheticInput::drag({160 - d.x / 2, 240 - d.y / 2}, {160 + d.x / 2, 240 + d.y / 2}, 0.2);
}

Shown record(ZAZMapView& view) {
    const ZAZMapViewInternal& in = *view.internal();
    Shown s{in.scrollView()->contentOffset(), in.scrollView()->zoomScale(), {}};
    for (const auto& v : in.scrollView()->subviews())
        if (dynamic_cast<ZAZAnnotationView*>(v.get())) s.frames.push_back(v->frame());
    return s;
}

struct Pass {
    std::vector<double> frames;
    std::vector<Shown> shown;
    std::vector<int> createdAfterLoop;  // views made by the end of each loop of the square
};

Pass run(ZAZMapView& view, const Pins& pins, bool keep) {
    Pass pass;
    for (int i = 0; i < kGestures; ++i) {
        startGesture(i);
        for (int frame = 0; frame < 60; ++frame) {
            _VPoint before{};
            GetMapCenter(&before);
            const auto t0 = Clock::now();
            ui::SyntheticInput::advance(kFrame);
            ui::Renderer::renderScreen(kScreen, 2);
            pass.frames.push_back(ms(Clock::now() - t0));
            if (keep) {
                Shown s = record(view);
                GetMapCenter(&s.centre);
                s.painted = s.centre.x != before.x || s.centre.y != before.y;
                pass.shown.push_back(std::move(s));
            }
            if (!ui::SyntheticInput::isBusy() && !view.internal()->isGestureRunning() && !view.internal()->isFrozen())
                break;
        }
        ui::SyntheticInput::advance(0.5);  // no tap count carries over
        if (i % kLoop == kLoop - 1) pass.createdAfterLoop.push_back(pins.created);
    }
    return pass;
}

// The same frames with plain views: a scroll-like container over the same map picture.
std::vector<double> reference(const std::vector<Shown>& shown, const ns::Ref<ui::Image>& pin,
                              const ns::Ref<cg::Image>& map) {
    auto window = ui::makeView<ui::Window>(cg::makeRect(0, 0, kScreen.width, kScreen.height));
    window->makeKeyAndVisible();
    auto picture = ui::makeView<ui::ImageView>(window->bounds());
    picture->setImage(ui::Image::imageWithCGImage(map, 2));
    window->addSubview(picture);
    auto content = ui::makeView<ui::View>(window->bounds());
    content->setClipsToBounds(true);
    window->addSubview(content);
    size_t most = 0;
    for (const Shown& s : shown) most = std::max(most, s.frames.size());
    std::vector<ns::Ref<ui::ImageView>> views;
    for (size_t i = 0; i < most; ++i) {
        views.push_back(ui::ImageView::withImage(pin));
        content->addSubview(views.back());
    }
    CMapApp* app = GetMapApp();
    CMapControl& engine = app->m_pMapControl->ControllerForTests();
    CVDC* screen = app->GetScreenDC();
    std::vector<uint8_t> backBuffer(640 * 960 * 4);
    std::vector<double> frames;
    for (const Shown& s : shown) {
        const auto t0 = Clock::now();
        if (s.painted) {
            engine.SetMapCenter(s.centre.x, s.centre.y, 0, 1, 0);
            engine.Paint(screen);
            const CVBitmap* b = mapview::FrameBitmap();
            std::memcpy(backBuffer.data(), b->GetBits(), backBuffer.size());
        }
        content->setBounds(cg::makeRect(s.offset.x, s.offset.y, kScreen.width, kScreen.height));
        for (size_t i = 0; i < views.size(); ++i) {
            views[i]->setHidden(i >= s.frames.size());
            if (i < s.frames.size()) views[i]->setFrame(s.frames[i]);
        }
        ui::Renderer::renderScreen(kScreen, 2);
        frames.push_back(ms(Clock::now() - t0));
    }
    return frames;
}

// The merchant map's delegate for route marks and the route's polyline.
struct RouteMarks : ZAZMapViewDelegate, ns::Object {
    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override {
        return routedrawing::getRouteAnnotationView(map, ns::asRef<RouteAnnotation>(annotation));
    }
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        return routedrawing::viewForOverlay(overlay);
    }
};

// A driving answer whose first route has `steps` steps zig-zagging over the screen area (arrows in all
// twelve directions) and a polyline through them.
ns::Ref<ZAZPlanResult> drivingRoute(ZAZMapView& view, int steps) {
    std::vector<ns::Id> list;
    auto points = std::make_unique<ZAZFlatPoint[]>(std::size_t(steps));
    for (int i = 0; i < steps; ++i) {
        const int row = i / 20, column = row % 2 ? 19 - i % 20 : i % 20;
        const cg::Point p{10 + column * 15.0, 10 + (row % 40) * 11.5};
        auto step = std::make_shared<ZAZStep>();
        step->setPt(view.convertPointToCoordinateFromView(p, &view));
        step->setContent(ns::str("step " + std::to_string(i)));
        step->setDegree(i % 12);
        points[std::size_t(i)] = {p.x, p.y};
        list.push_back(step);
    }
    auto route = std::make_shared<ZAZRoute>();
    route->setSteps(ns::Array::withVector(std::move(list)));
    route->setPointsCount(1);
    route->setPointsNum(steps, 0);
    route->setPoints(std::move(points), 0);
    auto plan = std::make_shared<ZAZRoutePlan>();
    plan->setRoutes(ns::Array::withVector({route}));
    auto result = std::make_shared<ZAZPlanResult>();
    result->setPlans(ns::Array::withVector({plan}));
    auto start = std::make_shared<ZAZPlanNode>(), end = std::make_shared<ZAZPlanNode>();
    start->setPt(view.convertPointToCoordinateFromView({5, 5}, &view));
    end->setPt(view.convertPointToCoordinateFromView({315, 475}, &view));
    result->setStartNode(start);
    result->setEndNode(end);
    return result;
}

// Median milliseconds from the answer to the rendered window, and how many mark views the map showed.
std::pair<double, size_t> markRoute(ZAZMapView& view, int steps) {
    const auto result = drivingRoute(view, steps);
    std::vector<double> times;
    size_t shown = 0;
    for (int run = 0; run < 5; ++run) {
        view.removeAnnotations(view.annotations());
        view.removeOverlays(view.overlays());
        ui::Renderer::renderScreen(kScreen, 2);
        const auto t0 = Clock::now();
        routedrawing::onDrivingOrWalkingRouteResult(view, result, 0);
        ns::RunLoop::main()->runUntil([] { return false; }, 0);
        ui::Renderer::renderScreen(kScreen, 2);
        times.push_back(ms(Clock::now() - t0));
        shown = 0;
        for (const auto& v : view.internal()->scrollView()->subviews())
            if (dynamic_cast<ZAZAnnotationView*>(v.get())) ++shown;
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], shown};
}

}  // namespace

int main(int argc, char** argv) {
    // "--route-marks" times the route marks alone.
    const bool routeMarksOnly = argc > 1 && std::strcmp(argv[1], "--route-marks") == 0;
    MapViewBench map("map-annotations");
    if (!map.ok) return 1;
    const ns::Ref<ZAZMapView>& view = map.view;
    auto pins = std::make_shared<Pins>();
    view->setDelegate(pins);
    const _VPoint start{13375593, 3538689};  // the first demo merchant
    mapview::MapControl()->ControllerForTests().SetMapCenter(start.x, start.y, 0, 1, 1);
    view->setZoomLevel(15);
    view->updateMap();

    // 200 annotations in the screen area (five screens each way about the middle), 300 in the ring of
    // screens around it; a fixed pseudo-random spread.
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) / 65536 % 32768 / 32768.0; };
    std::vector<ns::Id> annotations;
    for (int i = 0; i < kAnnotations; ++i) {
        double x, y;
        if (i < kInArea) {
            x = (next() * 5 - 2.5) * kScreen.width + 160;
            y = (next() * 5 - 2.5) * kScreen.height + 240;
        } else {
            do {
                x = (next() * 9 - 4.5) * kScreen.width + 160;
                y = (next() * 9 - 4.5) * kScreen.height + 240;
            } while (std::abs(x - 160) < 2.5 * kScreen.width && std::abs(y - 240) < 2.5 * kScreen.height);
        }
        auto a = std::make_shared<ZAZPointAnnotation>();
        a->setCoordinate(view->convertPointToCoordinateFromView({x, y}, view.get()));
        annotations.push_back(a);
    }
    if (!routeMarksOnly) view->addAnnotations(annotations);
    const int atStart = pins->created;

    const Pass timed = routeMarksOnly ? Pass{} : run(*view, *pins, true);
    const std::vector<double> bare =
        routeMarksOnly ? std::vector<double>{}
                       : reference(timed.shown, BundleImage("pin_red"), view->internal()->mapView()->getMapImage());

    if (!routeMarksOnly) {
        const Figures viewFigures = figures(timed.frames), bareFigures = figures(bare);
        std::printf("cores: %u; %d pan gestures at 640 x 960, %d annotations (%d in the screen area)\n",
                    std::thread::hardware_concurrency(), kGestures, kAnnotations, kInArea);
        print("map view with annotations", viewFigures, timed.frames.size());
        print("plain views at the same frames", bareFigures, bare.size());
        const int afterFirstLoop = timed.createdAfterLoop.empty() ? pins->created : timed.createdAfterLoop.front();
        std::printf("views created: %d at the start, %d by the end of the first loop, %d after it\n", atStart,
                    afterFirstLoop, pins->created - afterFirstLoop);
        std::printf("ratio view / plain: %.2f (target at least 0.5)\n",
                    bareFigures.fps > 0 ? viewFigures.fps / bareFigures.fps : 0.0);
    }

    // Route marks on the merchant map, without the pins.
    view->removeAnnotations(view->annotations());
    auto routeMarks = std::make_shared<RouteMarks>();
    view->setDelegate(routeMarks);
    routedrawing::setDoubleSizeRouteIcons(true);
    const auto [hundred, hundredShown] = markRoute(*view, 100);
    const auto [eight, eightShown] = markRoute(*view, 800);
    std::printf("100 route marks: %.1f ms (%zu mark views shown)\n", hundred, hundredShown);
    std::printf("800 route marks: %.1f ms (target <= 50; %zu mark views shown; %.2f x the time of 100)\n", eight,
                eightShown, hundred > 0 ? eight / hundred : 0.0);

    return 0;
}

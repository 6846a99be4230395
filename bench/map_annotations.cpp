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
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "MapViewBench.h"
#include "engine/map/CMapApp.h"
#include "engine/map/MapEntry.h"
#include "engine/map/MapStatus.h"
#include "mapsdk/ZAZShape.h"
#include "mapsdk/MapViewEngine.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Window.h"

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
    CMapControl& engine = app->m_pMapControl->m_mapControl;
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

}  // namespace

int main() {
    MapViewBench map("map-annotations");
    if (!map.ok) return 1;
    const ns::Ref<ZAZMapView>& view = map.view;
    auto pins = std::make_shared<Pins>();
    view->setDelegate(pins);
    const _VPoint start{13375593, 3538689};  // the first demo merchant
    mapview::MapControl()->m_mapControl.SetMapCenter(start.x, start.y, 0, 1, 1);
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
    view->addAnnotations(annotations);
    const int atStart = pins->created;

    const Pass timed = run(*view, *pins, true);
    const std::vector<double> bare =
        reference(timed.shown, BundleImage("pin_red"), view->internal()->mapView()->getMapImage());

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

    return 0;
}

// The vector overlays over a 640 x 960 view at level 15: a driving route of 2,000 points with 60 turn
// points and 50 place markers (and one result point), in the same run: (a) pan frames — the centre moves
// by 7 pixels, then Update and Draw of the three vector layers — against drawing the same lines, circles
// and icons at screen points computed beforehand, straight with the drawing context; (b) level changes
// (16 and 15 in turn: the route simplified again), Update and Draw. Each benchmark iteration is a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "RatioReporter.h"
#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/CDataDisp.h"
#include "engine/map/CVectorLayer.h"
#include "engine/map/MapStatus.h"
#include "engine/services/CSearchControl.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;

namespace {

constexpr int kWidth = 640, kHeight = 960, kLevel = 15;
constexpr _VPoint kCentre{13375585, 3538000};

// Everything the timed functions need is built once in the constructor and then shared by them.
// The order there matters: the global manager, styles and drawing context come first, then the
// view, the search records and the layers, and last one update whose results feed the reference.
// The layers are given the addresses of search and display, which are declared before them and so
// are destroyed after them.
struct Fixture {
    CVMainGlobalMan man;
    CIconStore icons;
    CDataDisp display;
    CSearchControl search;
    tag_CarRouteRst route;
    tag_PoiSearchRst places;
    CVectorLayer layers[3];
    CVBitmap bitmap;
    CVDC dc;
    // The reference's picture: the same figures at screen points worked out once.
    std::vector<std::vector<_VPoint>> lines;
    std::vector<std::pair<_VPoint, int>> keyPoints;  // point, angle
    // Pins and markers are kept apart because reference() draws them with different icons and
    // anchors.
    std::vector<_VPoint> pins;
    std::vector<_VPoint> markers;
    // Counts pan frames and is never reset; panFrame() takes the offset from it modulo 40.
    int pan = 0;
    int zoomed = 0;

    Fixture() {
        man.Init(nullptr);
        man.m_pCMMap->Load();
        icons.SetFolder(CVString((td::sourceDir() + "/resources/mapicons/").c_str()));
        AddDefaultMapIcons(icons);
        man.m_pIconStore = &icons;
        VSetGlobalMan(&man);
        LoadDefaultMapStyles(display);
        bitmap.CreateBitmap(CVSize(kWidth, kHeight));
        dc.CreateDC();
        // SelectBitmap hands back the bitmap the context held before. It is deleted here because
        // the context draws into the fixture's own bitmap from now on.
        if (tagVBitmap* old = dc.SelectBitmap(bitmap.GetHandle())) DeleteBitmap(old);
        status(kCentre, kLevel);

        // A route winding east over 2,000 points in 61 links, a turn point at each link's end.
        route.total = 1;
        // 2000 / 61 is 32, plus one makes 33. Sixty links then take 1,980 points and the last link
        // the remaining 20, which is why both loops also stop at 2,000.
        const int perLink = 2000 / 61 + 1;
        int made = 0;
        for (int l = 0; l < 61 && made < 2000; ++l) {
            tag_Link link;
            link.line.SetType(CComplexPt::kPolyline);
            CVPointArray part;
            for (int i = 0; i < perLink && made < 2000; ++i, ++made) {
                const double t = made / 2000.0;
                // Stored coordinates are map units times 100, while the view's centre is in plain
                // map units. The largest x, about 13,377,985 * 100, still fits a signed 32-bit
                // integer.
                part.SetAtGrow(part.GetSize(), _VPoint{int32_t((kCentre.x - 2400 + 4800 * t) * 100),
                                                       int32_t((kCentre.y + 1500 * std::sin(t * 12)) * 100)});
            }
            link.line.AddPart(&part);
            route.route.links.SetAtGrow(l, link);
            // The last link gets no turn point, so 61 links give 60 of them, each at the last
            // point of its link.
            if (l < 60) {
                tag_CarRouteKeyPt key;
                key.angle = l % 12;
                key.point = CComplexPt(part[part.GetSize() - 1].x, part[part.GetSize() - 1].y);
                route.route.keyPoints.SetAtGrow(l, key);
            }
        }
        search.SetResult(&route, 20);
        places.pageCount = 1;
        // A page of ten numbered pins and forty markers of the second list.
        for (int i = 0; i < 50; ++i) {
            tag_PoiInfo poi;
            // A grid of ten columns 240 units apart and five rows 700 apart. For i = 23 the column
            // is 3 and the row 2, so the place lies 480 units below the centre in x and 400 below
            // it in y.
            poi.point =
                CComplexPt((kCentre.x - 1200 + (i % 10) * 240) * 100, (kCentre.y - 1800 + (i / 10) * 700) * 100);
            // The second list is indexed from zero, so place 10 becomes its element 0.
            if (i < 10)
                places.pois.SetAtGrow(i, poi);
            else
                places.centrePois.SetAtGrow(i - 10, poi);
        }
        search.SetResult(&places, 11);
        const int kinds[3] = {kOverlayTransit, kOverlayPoiMarkers, kOverlayResultPoint};
        for (int i = 0; i < 3; ++i) {
            layers[i].SetRequest(VNew<CVectorReq>(1), &search);
            auto* drawer = VNew<CVectorDraw>(1);
            drawer->SetDisplay(&display);
            layers[i].SetDrawer(drawer);
            layers[i].SetKind(kinds[i]);
        }
        // Replaces the transit kind the loop gave layer 0, before the first update, so that the
        // layer shows the driving route.
        layers[0].SetKind(kOverlayDriving);
        layers[0].GetRequest()->SetStep(0, 5);
        // Has to run before the cache is read below: the reference takes the route as the layer
        // simplified it for this view, not the 2,000 points put in.
        update();

        // The reference: the route's simplified points and the markers at their screen points.
        const MapStatus& s = GetMapStatus();
        const tagVectorData& cache = layers[0].GetRequest()->GetCache();
        // Lines and turn points share one element list and are told apart by kind, and turn points
        // also by style 20. Only part 0 of each geometry is read. The screen points hold for the
        // starting view alone, so reference() draws the same picture each time whatever the pans
        // do to the status.
        for (int i = 0; i < cache.elements.GetSize(); ++i) {
            const CGeoElement& e = cache.elements[i];
            std::vector<_VPoint> pts;
            for (int k = 0; k < e.geometry.GetPartPointCount(0); ++k)
                pts.push_back(MapToScreen(s, e.geometry.GetPoint(0, k)));
            if (e.attr.kind == kElemLine) lines.push_back(pts);
            if (e.attr.kind == kElemPoint && e.attr.style == 20 && !pts.empty())
                keyPoints.push_back({pts[0], e.attr.angle});
        }
        for (int i = 0; i < places.pois.GetSize(); ++i)
            pins.push_back(MapToScreen(s, places.pois[i].point.GetPoint(0, 0)));
        for (int i = 0; i < places.centrePois.GetSize(); ++i)
            markers.push_back(MapToScreen(s, places.centrePois[i].point.GetPoint(0, 0)));
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // manager still exists.
    ~Fixture() { VSetGlobalMan(nullptr); }

    // Puts a whole new view into the global map status. Update and Draw are passed no view, so
    // this comes before them in every frame. The status is reset first so that nothing from the
    // last frame remains, and the units per pixel are set before UpdateMapStatus is called. For
    // 640 x 960 the two counts passed to it are 4 and 5.
    static void status(_VPoint centre, int level) {
        MapStatus& s = GetMapStatus();
        s = MapStatus{};
        s.centre = centre;
        s.level = level;
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
        s.windowRect = {0, 0, kWidth, kHeight};
        s.unitsPerPixel = GetUnitsPerPixel(level);
        UpdateMapStatus(s, kWidth / 256 + 2, kHeight / 256 + 2);
        s.UpdatePixelOffset();
    }
    void update() {
        for (auto& l : layers) l.Update();
    }
    // The fill wipes the last frame, and reference() starts with the same fill so that both sides
    // pay for it. Layers drawn later lie over earlier ones.
    void draw() {
        dc.FillSolidRect(CVRect(0, 0, kWidth, kHeight), 0xFFF5F3F0);
        for (auto& l : layers) l.Draw(&dc);
    }
    void panFrame() {
        ++pan;
        // The offset runs from -140 to +133 pixels in steps of 7, turned into map units by the
        // level's scale. The first frame has pan = 1 and so (1 - 20) * 7 = -133 pixels. At every
        // 40th frame it jumps back from +133 to -140.
        status({kCentre.x + (pan % 40 - 20) * 7 * GetUnitsPerPixel(kLevel), kCentre.y}, kLevel);
        update();
        draw();
    }
    void zoomFrame() {
        ++zoomed;
        // Odd frames use level 16 and even ones 15, so each frame's level differs from that of the
        // frame before it.
        status(kCentre, zoomed % 2 ? kLevel + 1 : kLevel);
        update();
        draw();
    }
    void reference() {
        dc.FillSolidRect(CVRect(0, 0, kWidth, kHeight), 0xFFF5F3F0);
        const tagLineStyle& link = *display.param.GetLineStyle(63);
        CVPen pen;
        pen.CreatePen(0, link.width, link.color);
        tagVPen* old = dc.SelectPen(pen.GetHandle());
        for (const auto& l : lines) dc.Polyline(l.data(), int(l.size()), int(link.opacity * 255));
        // The pen is local to this function, so the old one is selected again before it goes out
        // of scope.
        dc.SelectPen(old);
        old = dc.SelectPen(display.pen.GetHandle());
        tagVBrush* oldBrush = dc.SelectBrush(display.brush.GetHandle());
        // The style's width serves as the circle's radius. The arrow's corners lie at 0.6 of that,
        // cut to a whole pixel, and so inside the circle.
        const int r = display.param.GetPointStyle(20)->width, d = int(0.6 * r);
        for (const auto& [p, a] : keyPoints) {
            dc.Ellipse(p.x - r, p.y - r, p.x + r, p.y + r, 255);
            // A point d pixels from the centre, with the angle clockwise from straight up, because
            // screen y grows downwards: 0 degrees gives (0, -d) and 90 gives (d, 0).
            auto v = [&](double deg) {
                return _VPoint{int(p.x + d * std::sin(deg * M_PI / 180)), int(p.y - d * std::cos(deg * M_PI / 180))};
            };
            // An open line of two strokes with its tip at angle a. For a = 0 and d = 10 it runs
            // from about (-8.7, 5) through (0, -10) to (8.7, 5), relative to the centre.
            const _VPoint mark[3] = {v(a + 240), v(a), v(a + 120)};
            dc.Polyline(mark, 3, 255);
        }
        dc.SelectPen(old);
        dc.SelectBrush(oldBrush);
        int w = 0, h = 0;
        for (size_t i = 0; i < pins.size(); ++i) {
            // Pins use icons 1 to 10 in list order and stand with the middle of their bottom edge
            // on the point. The markers below are centred on theirs.
            CVBitmap* icon = icons.GetIcon(uint16_t(i + 1), &w, &h, nullptr);
            dc.BitBlt(pins[i].x - w / 2, pins[i].y - h, w, h, icon->GetHandle(), 0, 0, SRCCOPY);
        }
        CVBitmap* marker = icons.GetIcon(12, &w, &h, nullptr);
        for (const _VPoint& p : markers) dc.BitBlt(p.x - w / 2, p.y - h / 2, w, h, marker->GetHandle(), 0, 0, SRCCOPY);
    }
};

// Benchmark functions receive only their state, so they reach the fixture through this pointer.
// main sets it before running them.
Fixture* g_fixture = nullptr;

void BM_Reference(benchmark::State& state) {
    for (auto _ : state) g_fixture->reference();
}
void BM_PanFrame(benchmark::State& state) {
    for (auto _ : state) g_fixture->panFrame();
}
void BM_LevelChange(benchmark::State& state) {
    for (auto _ : state) g_fixture->zoomFrame();
}

// The fixed iteration counts become part of the benchmark names. main looks the results up by
// those names, so a changed count must be changed there too.
BENCHMARK(BM_Reference)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrame)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelChange)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Fixture fixture;
    g_fixture = &fixture;
    std::printf(
        "view: %d x %d at level %d; route of 2000 points in %d links (%zu drawn after simplification), %d "
        "turn points, %d place markers\n",
        kWidth, kHeight, kLevel, fixture.route.route.links.GetSize(),
        [&] {
            size_t n = 0;
            for (auto& l : fixture.lines) n += l.size();
            return n;
        }(),
        fixture.route.route.keyPoints.GetSize(), fixture.places.pois.GetSize() + fixture.places.centrePois.GetSize());
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    const double ref = reporter.times["BM_Reference/iterations:300"];
    const double pan = reporter.times["BM_PanFrame/iterations:300"];
    const double zoom = reporter.times["BM_LevelChange/iterations:100"];
    const double refCpu = reporter.cpu["BM_Reference/iterations:300"];
    const double panCpu = reporter.cpu["BM_PanFrame/iterations:300"];
    const double zoomCpu = reporter.cpu["BM_LevelChange/iterations:100"];
    // Every value is used as a divisor or in a ratio, so nothing is printed unless all six are
    // positive.
    if (ref > 0 && pan > 0 && zoom > 0 && refCpu > 0 && panCpu > 0 && zoomCpu > 0) {
        std::printf("reference (the same figures drawn at precomputed points): %.0f frames/s\n", 1e3 / ref);
        // Ratios are reference time over frame time, so higher is better: 2 ms against 4 ms gives
        // 0.50 x, at 250 frames/s.
        std::printf(
            "(a) pan frames, Update + Draw of the three layers: %.0f frames/s, %.2f x the reference (CPU time: "
            "%.2f x; target 0.5)\n",
            1e3 / pan, ref / pan, refCpu / panCpu);
        std::printf(
            "(b) level changes (simplified again), Update + Draw: %.0f frames/s, %.2f x the reference (CPU "
            "time: %.2f x)\n",
            1e3 / zoom, ref / zoom, refCpu / zoomCpu);
    }
    return 0;
}

// The map controller: its layers and their set-up, painting, showing layers, tile replies through the
// relay, failures, moves, flings, path moves and zooms.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/CMapApp.h"
#include "engine/map/CMapControl.h"
#include "engine/map/CVectorLayer.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/VTick.h"
#include "engine/services/CSearchControl.h"
#include "engine/services/CUrlTranslater.h"
#include "fakes/maprelay/TileBatch.h"
#include "fakes/maprelay/TileGenerator.h"
#include "tests/engine/map/TileNetFixture.h"
#include "tests/support/Sanitized.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

// Paints its whole buffer in one colour and counts its destruction.
class SolidDraw : public CDrawBase {
  public:
    void Draw(CVDC* dc) override {
        ++draws;
        if (dc) dc->FillSolidRect(CVRect(rect.left, rect.top, rect.right, rect.bottom), colour);
    }
    ~SolidDraw() override {
        if (destroyed) ++*destroyed;
    }
    uint32_t colour = 0;
    _VRect rect{0, 0, 0, 0};
    int draws = 0;
    int* destroyed = nullptr;
};

SolidDraw* solid(uint32_t colour, _VRect rect, int* destroyed = nullptr) {
    auto* d = VNew<SolidDraw>(1);
    d->colour = colour, d->rect = rect, d->destroyed = destroyed;
    return d;
}

class CountingReq : public CReqBase {
  public:
    void Update() override { ++updates; }
    ~CountingReq() override {
        if (destroyed) ++*destroyed;
    }
    int updates = 0;
    int* destroyed = nullptr;
};

// A screen picture of its own for the zoom animation.
class TestControl : public CMapControl {
  public:
    CVDC* GetScreenDC() override { return screen.IsValid() ? &screen : nullptr; }
    CVDC screen;
    CVBitmap screenBits;
    void makeScreen(int w, int h) {
        screenBits.CreateBitmap(CVSize(w, h));
        screen.CreateDC();
        if (tagVBitmap* old = screen.SelectBitmap(screenBits.GetHandle())) DeleteBitmap(old);
    }
};

class RecordingSearch : public CSearchControl {
  public:
    int RequestCurrentCity(const CVRect& square, int level) override {
        asked.push_back({square, level});
        return 1;
    }
    std::vector<std::pair<CVRect, int>> asked;
};

uint32_t pixel(CVBitmap* b, int x, int y) {
    auto* p = static_cast<const uint32_t*>(b->GetBits());
    int w = b->GetBitmapSize().cx, h = b->GetBitmapSize().cy;
    return y < h ? p[size_t(y) * w + x] : 0;
}

// Where the map draws a point now, against where it belongs: the screen centre plus its distance from the
// status centre in pixels. The picture follows the centre only when these agree (within the rounding).
int drawnOffBy(const CVPoint& p) {
    const MapStatus& s = GetMapStatus();
    const _VPoint drawn = MapToScreenInt(s, _VPoint{p.x, p.y});
    const int64_t u = s.unitsPerPixel;
    const int64_t wantX = s.windowRect.left + s.screenWidth / 2 + (int64_t(p.x) - s.centre.x) / u;
    const int64_t wantY = s.windowRect.top + s.screenHeight / 2 - (int64_t(p.y) - s.centre.y) / u;
    return int(std::max(std::abs(drawn.x - wantX), std::abs(drawn.y - wantY)));
}

// Counts the updates of a vector layer's request.
class CountingVectorReq : public CVectorReq {
  public:
    void Update() override {
        ++updates;
        CVectorReq::Update();
    }
    int updates = 0;
};

class MapControls : public TileNet {
  protected:
    void SetUp() override {
        TileNet::SetUp();
        tiles = std::make_shared<fakes::TileService>();
        relay.route("maps.relay.test", "/tiles/*", [this](const fakes::RelayRequest& r) {
            if (stall) {
                fakes::RelayAnswer a;
                a.stall = true;
                return a;
            }
            if (!answerMissing) return tiles->answer(r);
            // Every item of the batch missing.
            size_t n = 1;
            for (char ch : r.params.count("c") ? r.params.at("c") : std::string()) n += ch == ',';
            fakes::RelayAnswer a;
            a.body = fakes::BuildTileBatch(std::vector<std::string>(n), std::vector<bool>(n, true));
            return a;
        });
        s_control = &control;
        s_onUi = nullptr;
        msgMan.InstallHandlersForTesting(&MapControls::route, &MapControls::ui);
        control.UseNetwork(&sockets, &urls, "127.0.0.1", relayPort);
        GetMapStatus() = MapStatus{};
        VSetTickSource([this] { return now.load(); });
    }
    void TearDown() override {
        control.RemoveAllLayers();
        control.GetStreetLoader().GetClient().UnInit();
        control.GetSatelliteLoader().GetClient().UnInit();
        s_control = nullptr;
        s_onUi = nullptr;
        VSetTickSource(nullptr);
        TileNet::TearDown();
    }

    // Tile events of clients 1 and 12 go to the controller, as the bridge routes them.
    static int route(void* p, uint32_t msg, uint32_t w, int32_t l) {
        EngineNet::onData(p, msg, w, l);
        if (s_control && (w == 1 || w == 12) && msg >= 1002 && msg <= 1006) s_control->OnMessage(msg, w, l);
        return 1;
    }
    static int ui(void* p, uint32_t msg, uint32_t w, int32_t l) {
        EngineNet::onUi(p, msg, w, l);
        if (s_onUi) s_onUi(msg);
        return 1;
    }

    // The first merchant, in the tiles' own units.
    static CVPoint merchant() {
        double mx, my;
        fakes::TileMapUnits(120.155, 30.273, mx, my);
        return CVPoint(int32_t(mx), int32_t(my));
    }
    void init(int w = 320, int h = 480, int level = 15, CVPoint centre = merchant()) {
        ASSERT_EQ(control.Init(centre, CVRect(0, 0, w, h), level), 1);
    }
    /// UI messages (all, or only those of `only`) with their wParam.
    std::vector<std::pair<int, uint32_t>> uiMessages(std::vector<uint32_t> only = {}) {
        std::vector<std::pair<int, uint32_t>> out;
        for (const EngineMsg& m : log())
            if (m.ring == 2 && (only.empty() || std::find(only.begin(), only.end(), m.msg) != only.end()))
                out.push_back({int(m.msg), m.wParam});
        return out;
    }
    int uiCount(uint32_t msg) {
        int n = 0;
        for (auto& m : uiMessages()) n += uint32_t(m.first) == msg;
        return n;
    }
    // Dispatches until the street request is complete (or the time passes).
    bool streetCompletes(int ms = 60000) {
        return waitFor([&](const std::vector<EngineMsg>&) { return control.m_pStreetReq->IsComplete(); }, ms);
    }
    int tileRequests(const std::string& type) {
        int n = 0;
        for (const fakes::RelayRequest& r : relay.requests())
            n += r.params.count("type") && r.params.at("type") == type && (!r.range || r.range->first == 0);
        return n;
    }

    std::shared_ptr<fakes::TileService> tiles;
    TestControl control;
    std::atomic<uint32_t> now{1000};  // the timer thread reads the clock too
    std::atomic<bool> answerMissing{false};
    std::atomic<bool> stall{false};
    static inline CMapControl* s_control = nullptr;
    static inline std::function<void(uint32_t)> s_onUi;
};

}  // namespace

// ---- set-up and layers ----

TEST_F(MapControls, InitBuildsTheLayersInDrawingOrder) {
    init(320, 480);
    EXPECT_EQ(control.GetColumns(), 3);
    EXPECT_EQ(control.GetRows(), 3);
    ASSERT_EQ(control.GetLayerCount(), 8);
    const std::vector<std::pair<CMapLayer*, int>> table = {
        {control.m_pStreetLayer, 1}, {control.m_pSatLayer, 0}, {control.m_pTrafficLayer, 0}, {control.m_pBkgLayer, 0},
        {control.m_pVector5, 0},     {control.m_pVector1, 0},  {control.m_pVector7, 0},      {control.m_pLocLayer, 1},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(control.GetLayer(i), table[i].first) << i;
        ASSERT_NE(table[i].first, nullptr) << i;
        EXPECT_EQ(table[i].first->IsShown(), table[i].second) << i;
    }
    EXPECT_EQ(control.m_pVector5->GetType(), 5);
    EXPECT_EQ(control.m_pVector7->GetType(), 7);
    EXPECT_EQ(control.m_pStreetLayer->GetKeepResources(), 1);
    EXPECT_EQ(control.m_pTrafficLayer->GetKeepResources(), 0);
    EXPECT_EQ(control.m_pTrafficReq->GetTileBufferSize(), GridReq::kTileBytes + GridReq::kAlphaBytes);
    EXPECT_EQ(control.m_pStreetReq->GetCache().GetCapacity(), 9);
    EXPECT_EQ(GetMapStatus().unitsPerPixel, 8);
}

TEST_F(MapControls, HiddenLayersNeitherDrawNorUpdate) {
    int destroyed = 0;
    auto* layer = VNew<CGridLayer>(1);
    SolidDraw* draw = solid(0xFF0000FF, {0, 0, 4, 4}, &destroyed);
    auto* req = VNew<CountingReq>(1);
    req->destroyed = &destroyed;
    layer->SetDrawer(draw);
    layer->SetRequest(req);
    layer->Show(0);
    layer->Update();
    layer->Draw(&control.GetBackBuffer());
    EXPECT_EQ(req->updates, 0);
    EXPECT_EQ(draw->draws, 0);
    layer->Show(1);
    layer->Update();
    EXPECT_EQ(req->updates, 1);
    // Replacing the drawer or the request destroys the old one.
    layer->SetDrawer(solid(0, {0, 0, 0, 0}));
    EXPECT_EQ(destroyed, 1);
    layer->SetRequest(VNew<CountingReq>(1));
    EXPECT_EQ(destroyed, 2);
    VDelete(layer);
}

TEST_F(MapControls, KeepResourcesDecidesWhatHidingReleases) {
    init();
    GridReq* traffic = control.m_pTrafficReq;
    GridReq* street = control.m_pStreetReq;
    EXPECT_EQ(traffic->GetPoolSize(), 0) << "hidden traffic holds no pool";
    control.ShowLayer(kLayerTraffic, 1);
    ASSERT_EQ(traffic->GetPoolSize(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_NE(traffic->GetPoolBuffer(i), nullptr);
    control.ShowLayer(kLayerTraffic, 1);
    EXPECT_EQ(traffic->GetPoolSize(), 9) << "showing a shown layer keeps its pool";
    control.ShowLayer(kLayerTraffic, 0);
    EXPECT_EQ(traffic->GetPoolSize(), 0) << "hidden traffic gives its pool back";
    control.ShowLayer(kLayerTraffic, 1);
    EXPECT_EQ(traffic->GetPoolSize(), 9);
    control.ShowLayer(kLayerSatellite, 1);
    EXPECT_EQ(street->GetPoolSize(), 9) << "the street layer keeps its tiles when hidden";
    EXPECT_EQ(control.m_pStreetLayer->IsShown(), 0);
}

TEST_F(MapControls, ShowLayerByKind) {
    init();
    control.ShowLayer(kLayerStreet, 1);
    EXPECT_EQ(control.m_pStreetLayer->IsShown(), 1);
    EXPECT_EQ(control.m_pSatLayer->IsShown(), 0);
    control.ShowLayer(kLayerSatellite, 1);
    EXPECT_EQ(control.m_pStreetLayer->IsShown(), 0);
    EXPECT_EQ(control.m_pSatLayer->IsShown(), 1);
    control.ShowLayer(kLayerStreet, 1);
    EXPECT_EQ(control.m_pStreetLayer->IsShown(), 1);
    EXPECT_EQ(control.m_pSatLayer->IsShown(), 0);

    const std::vector<std::pair<int, CMapLayer*>> simple = {
        {4, control.m_pVector1},  {5, control.m_pVector1},  {6, control.m_pVector5},
        {7, control.m_pLocLayer}, {8, control.m_pBkgLayer}, {9, control.m_pVector7},
    };
    for (auto [kind, layer] : simple) {
        control.ShowLayer(kind, 1);
        EXPECT_EQ(layer->IsShown(), 1) << kind;
        control.ShowLayer(kind, 0);
        EXPECT_EQ(layer->IsShown(), 0) << kind;
    }
    std::vector<int> before;
    for (int i = 0; i < control.GetLayerCount(); ++i) before.push_back(control.GetLayer(i)->IsShown());
    control.ShowLayer(10, 1);
    control.ShowLayer(0, 1);
    for (int i = 0; i < control.GetLayerCount(); ++i) EXPECT_EQ(control.GetLayer(i)->IsShown(), before[i]) << i;
}

TEST_F(MapControls, SetWindowRectSendsRepaintThenWindowSetAndRefusesBadRectangles) {
    init();
    clearLog();
    ASSERT_EQ(control.SetWindowRect(CVRect(0, 0, 640, 960)), 1);
    EXPECT_EQ(uiMessages({9, 8020}), (std::vector<std::pair<int, uint32_t>>{{9, 0}, {8020, 0}}));
    EXPECT_EQ(control.GetColumns(), 4);
    EXPECT_EQ(control.GetRows(), 5);
    EXPECT_EQ(control.m_pStreetReq->GetPoolSize(), 20);
    CVBitmap* kept = control.GetBackBitmap();
    clearLog();
    for (CVRect bad :
         {CVRect(0, 0, 0, 480), CVRect(10, 10, 5, 400), CVRect(0, 0, 320, -1), CVRect(0, 0, kMaxWindowSide + 1, 100)}) {
        EXPECT_EQ(control.SetWindowRect(bad), 0);
        EXPECT_EQ(control.GetBackBitmap(), kept);
        EXPECT_EQ(GetMapStatus().screenWidth, 640);
    }
    // Only the window's own messages: the tiles asked for by the good rectangle may still be answered.
    EXPECT_TRUE(uiMessages({9, 8020}).empty());
}

// ---- painting ----

TEST_F(MapControls, PaintFillsDrawsTheGridAndCopiesAtTheWindowOrigin) {
    struct Case {
        int w, h, offX, offY;
    };
    for (const Case& c : std::vector<Case>{{100, 60, 0, 0}, {100, 60, 7, 3}, {100, 60, -4, 13}, {8, 30, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " +" + std::to_string(c.offX) + "," +
                     std::to_string(c.offY));
        init(c.w, c.h);
        control.m_pStreetLayer->Show(0);
        control.m_pLocLayer->Show(0);
        GetMapStatus().pixelOffset = {c.offX, c.offY};
        ASSERT_EQ(control.Paint(nullptr), 1);
        CVBitmap* b = control.GetBackBitmap();
        const int s = std::min(c.w, c.h) < 10 ? 1 : std::min(c.w, c.h) / 10;
        auto onGrid = [&](int v, int off) { return ((v + off) % s + s) % s == 0; };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t p = pixel(b, x, y);
                if (!onGrid(x, c.offX) && !onGrid(y, c.offY)) {
                    ASSERT_EQ(p, CMapControl::kBackground) << x << "," << y;
                } else {
                    ASSERT_TRUE(p == CMapControl::kBackground || p == CMapControl::kGridColour) << x << "," << y;
                }
            }
        // Each grid line shows its colour somewhere.
        for (int x = 0; x < c.w; ++x) {
            if (!onGrid(x, c.offX)) continue;
            bool seen = false;
            for (int y = 0; y < c.h; ++y) seen = seen || pixel(b, x, y) == CMapControl::kGridColour;
            EXPECT_TRUE(seen) << "column " << x;
        }
    }
}

TEST_F(MapControls, LaterLayersPaintOverEarlierOnesAndTheCopyLandsAtTheWindowOrigin) {
    ASSERT_EQ(control.Init(merchant(), CVRect(20, 30, 120, 110), 15), 1);
    control.m_pStreetLayer->SetDrawer(solid(0xFFFF0000, {0, 0, 60, 80}));
    control.m_pTrafficLayer->SetDrawer(solid(0xFF00FF00, {40, 0, 100, 80}));
    control.m_pTrafficLayer->Show(1);
    control.m_pSatLayer->SetDrawer(solid(0xFF0000FF, {0, 0, 100, 80}));  // hidden: draws nothing
    control.makeScreen(200, 200);
    control.screen.FillSolidRect(CVRect(0, 0, 200, 200), 0xFF000000);
    ASSERT_EQ(control.Paint(&control.screen), 1);
    CVBitmap* b = control.GetBackBitmap();
    EXPECT_EQ(pixel(b, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(pixel(b, 50, 10), 0xFF00FF00u) << "traffic over street";
    EXPECT_EQ(pixel(b, 99, 79), 0xFF00FF00u);
    EXPECT_EQ(pixel(&control.screenBits, 19, 29), 0xFF000000u);
    EXPECT_EQ(pixel(&control.screenBits, 20, 30), 0xFFFF0000u);
    EXPECT_EQ(pixel(&control.screenBits, 119, 109), 0xFF00FF00u);
    EXPECT_EQ(pixel(&control.screenBits, 120, 110), 0xFF000000u);

    control.BlockRedraw();
    control.screen.FillSolidRect(CVRect(0, 0, 200, 200), 0xFF000000);
    EXPECT_EQ(control.Paint(&control.screen), 0) << "not ready: nothing painted";
    EXPECT_EQ(pixel(&control.screenBits, 50, 50), 0xFF000000u);
}

// ---- traffic ----

TEST_F(MapControls, TrafficRequestsKindsSerialsAndLevels) {
    class Recording : public CGridDataLoader {
      public:
        int RequestGrids(int kind, int level, int day, int time, const CVArray<CVString>&, int serial, int) override {
            calls.push_back({kind, level, day, time, serial});
            return accept;
        }
        std::vector<std::vector<int>> calls;
        int accept = 1;
    } loader;
    CVArray<tagGirdData> wanted;
    CVArray<tagGirdDataForShow> show;
    CTrafficReq req;
    req.Init(&wanted, &show);
    req.SetLoader(&loader);
    req.SetScreenGrids(3, 3, 0, CVString("Data.Index"), CVString("Traf.ca"), 1, 1);
    MapStatus& s = GetMapStatus();
    auto view = [&](int level) {
        s.level = level, s.unitsPerPixel = GetUnitsPerPixel(level);
        s.screenWidth = 320, s.screenHeight = 480, s.windowRect = {0, 0, 320, 480};
        s.centre = merchant();
        UpdateMapStatus(s, 3, 3);
        s.UpdatePixelOffset();
    };
    view(5);
    req.Update();
    EXPECT_TRUE(loader.calls.empty());
    EXPECT_EQ(wanted.GetSize(), 0) << "level 5 leaves the lists alone";

    view(6);
    req.Update();
    ASSERT_EQ(loader.calls.size(), 1u);
    EXPECT_EQ(loader.calls[0], (std::vector<int>{1, 6, 0, 0, 1000001}));
    req.SetHistory(3, 0);
    req.ClearAll();
    req.Update();
    ASSERT_EQ(loader.calls.size(), 2u);
    EXPECT_EQ(loader.calls[1], (std::vector<int>{2, 6, 3, 0, 1000002}));
    req.SetSerial(2000000);
    req.ClearAll();
    req.Update();
    EXPECT_EQ(loader.calls.back()[4], 1000001) << "the serial wraps";

    clearLog();
    loader.accept = 0;
    req.ClearAll();
    req.Update();
    EXPECT_EQ(req.GetSerial(), 1000001) << "a refused request keeps the serial";
    EXPECT_EQ(uiMessages({8011}), (std::vector<std::pair<int, uint32_t>>{{8011, 1}}));
}

// ---- moves ----

TEST_F(MapControls, AnimatedMovesStepInFifthsAndLand) {
    init(320, 480, 18);  // one unit a pixel
    const CVPoint c = merchant();
    clearLog();
    control.SetMapCenter(c.x + 4, c.y + 4, 1, 1, 1);
    EXPECT_EQ(GetMapStatus().centre.x, c.x + 4) << "4 pixels: at once";
    EXPECT_EQ(uiCount(8015), 0);

    init(320, 480, 18);
    clearLog();
    control.SetMapCenter(c.x + 100, c.y + 3, 1, 1, 1);
    EXPECT_EQ(GetMapStatus().centre.y, c.y + 3) << "y snaps";
    std::vector<int> steps = {GetMapStatus().centre.x - c.x};
    EXPECT_LE(drawnOffBy(c), 1) << "the first step moves the picture";
    for (int guard = 0; guard < 20 && uiCount(8018) == 0; ++guard) {
        const int before = GetMapStatus().centre.x;
        clearLog();
        control.MoveSmoothStep();
        steps.push_back(GetMapStatus().centre.x - before);
        // Every step moves the picture with the centre; the old start stays where the map has it.
        EXPECT_LE(drawnOffBy(c), 1) << "step " << steps.size();
    }
    // A fifth of what remains each step, until 5 pixels or fewer remain.
    ASSERT_GE(steps.size(), 7u);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 6), (std::vector<int>{20, 16, 12, 10, 8, 6}));
    int remaining = 100;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i], remaining / 5) << i;
        remaining -= steps[i];
    }
    EXPECT_LE(steps.back(), 5) << "the landing";
    EXPECT_EQ(GetMapStatus().centre.x, c.x + 100);
    auto ui = uiMessages({9, 8015, 8018});
    ASSERT_GE(ui.size(), 2u);
    EXPECT_EQ(ui[ui.size() - 2].first, 9);
    EXPECT_EQ(ui.back().first, 8018);
    clearLog();
    control.MoveSmoothStep();  // late
    EXPECT_TRUE(uiMessages({9, 8015, 8018}).empty());

    // A new target during the move replaces the target only.
    init(320, 480, 18);
    control.SetMapCenter(c.x + 100, c.y, 1, 1, 1);
    control.SetMapCenter(c.x - 200, c.y, 1, 1, 1);
    EXPECT_EQ(GetMapStatus().centre.x, c.x + 20);
    for (int guard = 0; guard < 40 && GetMapStatus().centre.x != c.x - 200; ++guard) control.MoveSmoothStep();
    EXPECT_EQ(GetMapStatus().centre.x, c.x - 200);
}

// However an animated move ends, it ends with one landing message: cut short by a direct move, by an
// animated one to a point a few pixels away, or by a move to a screen point.
TEST_F(MapControls, AMoveCutShortStillEndsWithOneLanding) {
    const CVPoint c = merchant();
    // Each cut gives the centre it leaves.
    struct Case {
        const char* what;
        std::function<_VPoint()> cut;
    } cases[] = {
        {"a direct centre",
         [&] {
             return control.SetMapCenter(c.x - 50, c.y, 0, 1, 1), _VPoint{c.x - 50, c.y};
         }},
        {"a direct centre without repaint",
         [&] {
             return control.SetMapCenter(c.x - 50, c.y, 0, 0, 0), _VPoint{c.x - 50, c.y};
         }},
        {"an animated centre a few pixels away",
         [&] {
             return control.SetMapCenter(c.x + 22, c.y, 1, 1, 1), _VPoint{c.x + 22, c.y};
         }},
        {"a screen point",
         [&] {
             const _VPoint p = ScreenToMap(GetMapStatus(), 190, 240);
             control.MoveToScreenPoint(190, 240, 0);
             return p;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        init(320, 480, 18);  // one unit a pixel
        control.SetMapCenter(c.x + 100, c.y, 1, 1, 1);
        ASSERT_EQ(GetMapStatus().centre.x, c.x + 20);
        ASSERT_EQ(control.IsMoving(), 1);
        clearLog();
        const _VPoint at = k.cut();
        EXPECT_EQ(uiCount(8018), 1);
        EXPECT_EQ(control.IsMoving(), 0);
        EXPECT_EQ(GetMapStatus().centre.x, at.x);
        EXPECT_EQ(GetMapStatus().centre.y, at.y);
        clearLog();
        control.MoveSmoothStep();  // the step already scheduled comes late
        EXPECT_TRUE(uiMessages({9, 8015, 8018}).empty());
        // A direct move with no animation under way lands nothing.
        control.SetMapCenter(c.x, c.y, 0, 1, 1);
        EXPECT_EQ(uiCount(8018), 0);
    }
}

TEST_F(MapControls, FlingsDecayAndStop) {
    init(320, 480, 18);
    clearLog();
    control.StartFling(CVPoint(100, 100), CVPoint(71, 129));
    EXPECT_EQ(uiCount(8008), 0) << "(29, -29) does not fling";
    EXPECT_EQ(uiCount(8020), 1);
    control.FlingStep();
    EXPECT_EQ(control.GetFlingSpeed().x, 29) << "a step without a fling is ignored";

    // A finger drawn to the left (previous 140, released at 100) pulled the centre to the right: the glide
    // goes on that way, and the picture moves at every step.
    clearLog();
    const CVPoint start(GetMapStatus().centre.x, GetMapStatus().centre.y);
    control.StartFling(CVPoint(140, 100), CVPoint(100, 100));
    EXPECT_EQ(uiCount(8008), 1);
    std::vector<int> steps;
    for (int guard = 0; guard < 40; ++guard) {
        const int before = GetMapStatus().centre.x;
        clearLog();
        control.FlingStep();
        steps.push_back(GetMapStatus().centre.x - before);
        EXPECT_LE(drawnOffBy(start), 1) << "step " << steps.size();
        if (uiCount(8008) == 0) break;
    }
    EXPECT_EQ(steps, (std::vector<int>{17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5}));
    EXPECT_EQ(GetMapStatus().centre.x - start.x, 143);
    const CVPoint centre(GetMapStatus().centre.x, GetMapStatus().centre.y);
    EXPECT_EQ(MapToScreenInt(GetMapStatus(), _VPoint{centre.x, centre.y}).x, 160)
        << "the centre is drawn in the middle";
    // Upward and downward alike.
    control.StartFling(CVPoint(100, 100), CVPoint(100, 140));
    const int y0 = GetMapStatus().centre.y;
    control.FlingStep();
    EXPECT_EQ(GetMapStatus().centre.y - y0, 17) << "a finger drawn down pulls the centre north";
    const int x = GetMapStatus().centre.x;
    control.FlingStep();  // late
    EXPECT_EQ(GetMapStatus().centre.x, x);
}

// A move that leaves the grid asks for the new tiles and brings route lines and markers along with them,
// before it lands.
TEST_F(MapControls, MovesLeavingTheGridUpdateTheVectorLayersToo) {
    init(320, 480, 18);
    std::vector<CountingVectorReq*> reqs;
    for (CVectorLayer* v : {control.m_pVector1, control.m_pVector5, control.m_pVector7}) {
        auto* r = VNew<CountingVectorReq>(1);
        v->SetRequest(r, nullptr);
        v->Show(1);
        reqs.push_back(r);
    }
    const CVPoint c = merchant();
    control.SetMapCenter(c.x + 2000, c.y, 1, 1, 1);  // far past the 3 x 3 tiles around the start
    int newGrids = 0;
    for (int guard = 0; guard < 60 && uiCount(8018) == 0; ++guard) {
        const MapStatus before = GetMapStatus();
        for (CountingVectorReq* r : reqs) r->updates = 0;
        clearLog();
        control.MoveSmoothStep();
        if (uiCount(8018) != 0) break;  // the landing updates everything anyway
        const bool newGrid = GetMapStatus().gridBound.left != before.gridBound.left;
        newGrids += newGrid;
        for (size_t i = 0; i < reqs.size(); ++i)
            EXPECT_EQ(reqs[i]->updates, newGrid ? 1 : 0) << "layer " << i << " at step " << guard;
    }
    EXPECT_GE(newGrids, 2) << "the grid follows the move on its way";
    EXPECT_EQ(GetMapStatus().centre.x, c.x + 2000);
}

TEST_F(MapControls, PathMovesJumpShortArraysAdvanceAndFreeTheList) {
    init(320, 480, 18);
    auto pts = [](std::vector<int> xs) {
        std::vector<_VPoint> v;
        for (int x : xs) v.push_back({x * 100, 500});
        return v;
    };
    control.SetPath({pts({1, 2}), pts({10, 11, 12, 13, 14, 15, 16, 17, 18, 19})});
    std::vector<int> centres;
    uint32_t packed = 0;
    for (int guard = 0; guard < 20 && control.IsPathActive(); ++guard) {
        clearLog();
        control.PathMoveStep(packed, 1);
        centres.push_back(GetMapStatus().centre.x);
        packed = 0xFFFFFFFF;
        for (const EngineMsg& m : log())
            if (m.ring == 2 && m.msg == 8016) packed = m.wParam;
        if (packed == 0xFFFFFFFF) break;
    }
    // The short array in one jump to its last point; then every third point (1 + 10 / 5) and the last.
    EXPECT_EQ(centres, (std::vector<int>{2, 10, 13, 16, 19, 19}));
    EXPECT_FALSE(control.IsPathActive());
    control.PathMoveStep(1 << 16, 1);  // late: nothing to touch

    // The mirror: flag 0 walks the last array backwards first.
    control.SetPath({pts({1, 2}), pts({10, 11, 12, 13, 14})});
    control.PathMoveStep(0, 0);
    EXPECT_EQ(GetMapStatus().centre.x, 14);
    control.PathMoveStep(5 << 16, 0);
    EXPECT_FALSE(control.IsPathActive()) << "an index past the list frees it";
}

TEST_F(MapControls, LevelsClampAndSpansChooseTheLevel) {
    init(320, 480, 15);
    control.SetLevel(25);
    EXPECT_EQ(GetMapStatus().level, 18);
    control.SetLevel(0);
    EXPECT_EQ(GetMapStatus().level, 3);
    EXPECT_EQ(GetMapStatus().unitsPerPixel, 1 << 15);
    control.SetLevelForSpan(1000, 1000, 1000 + 4 * 320, 1000 + 400);
    EXPECT_EQ(GetMapStatus().level, 16);
    control.SetLevelForSpan(0, 0, 0, 5000);
    EXPECT_EQ(GetMapStatus().level, 16) << "degenerate at the origin: nothing";
}

TEST_F(MapControls, ZoomFramesScaleThePictureAndASlowFrameEndsTheAnimation) {
    init(80, 40, 15);
    control.makeScreen(80, 40);
    // A picture whose pixels say where they are.
    auto paintPattern = [&] {
        auto* p = static_cast<uint32_t*>(control.GetBackBitmap()->GetBits());
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) p[size_t(y) * 80 + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
    };
    std::vector<std::pair<uint32_t, uint32_t>> frames;  // top-left and centre pixel of each frame
    s_onUi = [&](uint32_t msg) {
        if (msg != 9 || control.IsReady()) return;
        frames.push_back({pixel(control.GetBackBitmap(), 0, 0), pixel(control.GetBackBitmap(), 40, 20)});
        now += 80;  // 80 ms a frame: still fast enough
    };
    paintPattern();
    control.SetLevel(16, 1, 1, 1);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0].first, 0xFF000000u | 2u << 8 | 1u) << "frame 1 in: inset by w/40, h/40";
    EXPECT_EQ(frames[9].first, 0xFF000000u | 20u << 8 | 10u) << "frame 10 in: inset by a quarter";
    EXPECT_EQ(GetMapStatus().level, 16);
    EXPECT_EQ(control.IsZoomAnimationEnabled(), 1);

    frames.clear();
    paintPattern();
    control.SetLevel(15, 1, 1, 1);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0].first, CMapControl::kZoomOutFill) << "zooming out leaves a grey border";
    EXPECT_EQ(frames[9].first, CMapControl::kZoomOutFill);
    const uint32_t inner = pixel(control.GetBackBitmap(), 20, 10);
    EXPECT_NE(inner, CMapControl::kZoomOutFill);

    // One 81 ms frame ends the animation for good.
    frames.clear();
    s_onUi = [&](uint32_t msg) {
        if (msg != 9 || control.IsReady()) return;
        frames.push_back({0, 0});
        now += 81;
    };
    control.SetLevel(17, 1, 1, 1);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(control.IsZoomAnimationEnabled(), 0);
    EXPECT_EQ(GetMapStatus().level, 17);
    frames.clear();
    control.SetLevel(16, 1, 1, 1);
    EXPECT_TRUE(frames.empty());
}

TEST_F(MapControls, TheCityIsCheckedBeyond15000UnitsOrOnALevelChange) {
    RecordingSearch search;
    control.m_pSearchControl = &search;
    init(320, 480, 10);
    const CVPoint c = merchant();
    control.CheckCurrentCity();  // the first stores only
    EXPECT_TRUE(search.asked.empty());
    control.SetMapCenter(c.x + 15000, c.y);
    EXPECT_TRUE(search.asked.empty()) << "exactly 15,000: no check";
    control.SetMapCenter(c.x + 15001, c.y);
    ASSERT_EQ(search.asked.size(), 1u);
    EXPECT_EQ(search.asked[0].first.left, c.x + 15001 - 500);
    EXPECT_EQ(search.asked[0].second, 10);
    control.SetLevel(11);
    EXPECT_EQ(search.asked.size(), 2u);
    control.m_pSearchControl = nullptr;
}

// ---- pointer ----

TEST_F(MapControls, PressesOnFeaturesAndReleasesWithoutAPreviousPoint) {
    auto* app = VNew<CAppMapControl>(1);
    app->ControllerForTests().UseNetwork(&sockets, &urls, "127.0.0.1", relayPort);
    ASSERT_EQ(app->ControllerForTests().Init(merchant(), CVRect(0, 0, 320, 480), 18), 1);
    app->ControllerForTests().ShowLayer(kLayerVector1, 1);
    // A centred marker under (15, 15).
    CGeoElement marker;
    marker.attr.kind = kElemPoint;
    marker.attr.style = 12;
    const _VPoint at = ScreenToMap(GetMapStatus(), 15, 15);
    marker.geometry = CComplexPt(at.x * 100, at.y * 100);
    app->ControllerForTests().m_pVector1->GetBuilt().Append(marker);
    EXPECT_EQ(app->OnPointerDown(CVPoint(15, 15)), 0) << "the feature takes the press";
    EXPECT_EQ(app->OnPointerUp(CVPoint(15, 15)), 0) << "no press";

    EXPECT_EQ(app->OnPointerDown(CVPoint(100, 100)), 1);
    EXPECT_EQ(app->ControllerForTests().IsReady(), 0);
    app->m_lastPoint = CVPoint(0, 0);
    clearLog();
    EXPECT_EQ(app->OnPointerUp(CVPoint(130, 90)), 1);
    EXPECT_EQ(GetMapStatus().centre.x, merchant().x - 30);
    EXPECT_EQ(GetMapStatus().centre.y, merchant().y - 10);
    EXPECT_EQ(uiCount(8008), 0) << "centred without a fling";
    EXPECT_EQ(app->ControllerForTests().IsReady(), 1);
    app->RemoveAllLayers();
    app->ControllerForTests().GetStreetLoader().GetClient().UnInit();
    app->ControllerForTests().GetSatelliteLoader().GetClient().UnInit();
    VDelete(app);
}

// The map view makes the map control before the location control, and a search makes the search control
// later still: each, once made, reaches the layers that read it.
TEST_F(MapControls, ControlsMadeAfterTheMapReachItsLayers) {
    auto* app = VNew<CAppMapControl>(1);
    CMapControl& map = app->ControllerForTests();
    map.UseNetwork(&sockets, &urls, "127.0.0.1", relayPort);
    ASSERT_EQ(map.Init(merchant(), CVRect(0, 0, 320, 480), 15), 1);
    auto* location = VNew<CAppLocationControl>(1);
    CSearchControl search;
    map.m_pBkgLayer->Show(1);
    map.m_pBkgLayer->SetKeyword(CVString("bank"));
    map.UpdateLayers();
    ASSERT_EQ(map.m_pLocLayer->GetLocation().status, 0) << "no location control yet";
    ASSERT_EQ(map.m_pBkgLayer->GetRequest()->GetMissing().GetSize(), 0) << "no search control: nothing looked up";

    app->SetLocationControl(location);
    app->SetSearchControl(&search);
    map.UpdateLayers();
    EXPECT_EQ(map.m_pLocLayer->GetLocation().status, 1) << "the location layer copies the fix (mode 1: off)";
    EXPECT_GT(map.m_pBkgLayer->GetRequest()->GetMissing().GetSize(), 0) << "the background grids are looked up";

    app->RemoveAllLayers();
    map.GetStreetLoader().GetClient().UnInit();
    map.GetSatelliteLoader().GetClient().UnInit();
    VDelete(app);
    VDelete(location);
}

// ---- tile replies ----

TEST_F(MapControls, TheStreetViewCompletesThroughTheRelayAndTrafficFollows) {
    init(320, 480, 15);
    control.ShowLayer(kLayerTraffic, 1);
    control.UpdateLayers();
    EXPECT_EQ(tileRequests("tra"), 0) << "no traffic before the street view is complete";
    ASSERT_TRUE(streetCompletes());
    // The traffic batch follows the street view and ends.
    ASSERT_TRUE(waitFor([&](const std::vector<EngineMsg>& log) {
        for (const EngineMsg& m : log)
            if (m.ring == 1 && m.msg == 1003 && m.lParam >= CTrafficReq::kFirstSerial) return true;
        return false;
    }));
    relay.waitForRequests(1, std::chrono::milliseconds(100));
    EXPECT_GE(tileRequests("tra"), 1);
    int shown = 0;
    for (int i = 0; i < control.m_pStreetLayer->GetGridData().GetSize(); ++i)
        shown += control.m_pStreetLayer->GetGridData()[i].data != nullptr;
    const _VRect& r = GetMapStatus().visibleGrids;
    EXPECT_EQ(shown, (r.right - r.left + 1) * (r.top - r.bottom + 1));
    EXPECT_EQ(shown, control.m_pStreetLayer->GetGridData().GetSize());
    EXPECT_GE(uiCount(8011), 1);
    EXPECT_GE(uiCount(9), 1);

    // Level 5: no traffic is asked for.
    relay.clearRequests();
    control.SetLevel(5);
    ASSERT_TRUE(streetCompletes());
    log();
    EXPECT_EQ(tileRequests("tra"), 0);
}

TEST_F(MapControls, TileRepliesAreRoutedByPendingFlagSerialMessageAndItems) {
    // The replies reach the controller only through the calls below, each on a fresh controller whose
    // request's whole reply is already in its downloader.
    s_control = nullptr;
    enum class Target { Street, Traffic, Satellite, OtherSerial };
    enum class Items { Complete, SecondMissing, AllMissing };
    struct Row {
        const char* what;
        int pending;
        Target target;
        uint32_t msg;
        Items items;
        bool trafficShown;
        // Expected: 8011 with wParam 0 (replies ended) and 1 (traffic shown, or a request sent), 9, whether the
        // same source asked again, the street downloader's pending flag after (it clears the flag itself once
        // every item is in, an item of offset -1 counted complete), package task advances.
        int tiles0, tiles1, repaints;
        bool askedAgain;
        int pendingAfter, advances;
    };
    const Row rows[] = {
        {"street done", 1, Target::Street, 1003, Items::Complete, false, 1, 0, 1, false, 0, 1},
        {"street done, traffic shown", 1, Target::Street, 1003, Items::Complete, true, 1, 2, 1, true, 1, 1},
        {"street arriving", 1, Target::Street, 1002, Items::Complete, false, 0, 0, 1, false, 0, 0},
        {"street done, second item -1", 1, Target::Street, 1003, Items::SecondMissing, false, 1, 1, 1, true, 1, 1},
        {"street arriving, second item -1", 1, Target::Street, 1002, Items::SecondMissing, false, 0, 0, 1, false, 0, 0},
        {"street done, all missing", 1, Target::Street, 1003, Items::AllMissing, false, 1, 1, 0, true, 1, 1},
        // The downloader clears its pending flag itself once every item is in: the end still counts.
        {"street done, pending already cleared", 0, Target::Street, 1003, Items::Complete, false, 1, 0, 1, false, 0, 1},
        {"another serial", 1, Target::OtherSerial, 1003, Items::Complete, false, 0, 0, 0, false, 1, 0},
        {"traffic done", 1, Target::Traffic, 1003, Items::Complete, true, 1, 0, 1, false, 0, 1},
        {"traffic done, second item -1", 1, Target::Traffic, 1003, Items::SecondMissing, true, 1, 1, 1, true, 1, 1},
        {"satellite done", 1, Target::Satellite, 1003, Items::Complete, false, 1, 0, 1, false, 1, 0},
        {"satellite done, all missing", 1, Target::Satellite, 1003, Items::AllMissing, false, 1, 1, 0, true, 1, 0},
        {"satellite done, street loader idle", 0, Target::Satellite, 1003, Items::Complete, false, 1, 0, 1, false, 0,
         0},
    };
    int shift = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The faults are in place before anything is asked: showing a layer may already send its request, and
        // the relay may answer before this thread runs on.
        fakes::TileFaults faults;
        if (row.items == Items::SecondMissing) faults.missingItem = 1;
        const auto applyFaults = [&] {
            tiles->setFaults(faults);
            if (row.items == Items::AllMissing) answerMissing = true;
        };
        tiles->setFaults({});
        if (row.target != Target::Traffic) applyFaults();
        TestControl c;
        c.UseNetwork(&sockets, &urls, "127.0.0.1", relayPort);
        // Each row on grids of its own, so that none is in a cache yet.
        ++shift;
        ASSERT_EQ(c.Init(CVPoint(merchant().x + shift * 4 * 320 * 8, merchant().y), CVRect(0, 0, 320, 480), 15), 1);
        if (row.target == Target::Satellite) c.ShowLayer(kLayerSatellite, 1);
        if (row.trafficShown) c.ShowLayer(kLayerTraffic, 1);
        clearLog();
        c.UpdateLayers();
        const bool satellite = row.target == Target::Satellite;
        CGridDataLoader& loader = satellite ? c.GetSatelliteLoader() : c.GetStreetLoader();
        const int client = satellite ? 12 : 1;
        if (row.target == Target::Traffic) {
            // The street view first, answered in full; its completion asks for the traffic over it.
            ASSERT_EQ(finalMessage(1, 30000, loader.GetSerial()), 1003u);
            c.OnTileData(1003, loader.GetSerial());
            ASSERT_GE(loader.GetSerial(), CTrafficReq::kFirstSerial);
            applyFaults();
            // The traffic batch asked above was answered before the faults: ask again under them.
            loader.Cancel();
            c.m_pTrafficReq->Update();
        }
        const int32_t serial = loader.GetSerial();
        ASSERT_EQ(finalMessage(client, 30000, serial), 1003u);
        answerMissing = false;
        clearLog();
        const int advances = c.GetPackageTask().m_nAdvances;
        c.GetStreetLoader().SetRequestPending(row.pending);
        c.OnTileData(row.msg, row.target == Target::OtherSerial ? serial + 1 : serial);
        int tiles0 = 0, tiles1 = 0, repaints = 0;
        for (auto& m : uiMessages({kMsgTilesRequested, 9})) {
            if (m.first == 9)
                ++repaints;
            else
                ++(m.second == 0 ? tiles0 : tiles1);
        }
        EXPECT_EQ(tiles0, row.tiles0);
        EXPECT_EQ(tiles1, row.tiles1);
        EXPECT_EQ(repaints, row.repaints);
        EXPECT_EQ(loader.GetSerial() != serial, row.askedAgain);
        EXPECT_EQ(c.GetStreetLoader().IsRequestPending(), row.pendingAfter);
        EXPECT_EQ(c.GetPackageTask().m_nAdvances - advances, row.advances);
        EXPECT_EQ(c.IsReady(), row.repaints > 0 ? 1 : c.IsReady());
        c.RemoveAllLayers();
        c.GetStreetLoader().GetClient().UnInit();
        c.GetSatelliteLoader().GetClient().UnInit();
    }
}

TEST_F(MapControls, RepliesForOtherSerialsOrHiddenLayersAreIgnored) {
    init(320, 480, 15);
    control.UpdateLayers();
    ASSERT_TRUE(streetCompletes());
    clearLog();
    for (int32_t serial : {0, 777, control.m_pStreetReq->GetSerial() + 1, control.m_pTrafficReq->GetSerial()}) {
        control.OnMessage(1002, 1, serial);
        control.OnMessage(1003, 1, serial);
    }
    control.ShowLayer(kLayerSatellite, 1);
    control.OnMessage(1003, 12, control.m_pSatReq->GetSerial() + 5);
    EXPECT_EQ(uiCount(9), 0);
}

TEST_F(MapControls, MissingRepliesAreAskedForAtMostFourTimesUntilTheViewMoves) {
    auto finals = [&](const std::vector<EngineMsg>& log) {
        int n = 0;
        for (const EngineMsg& m : log) n += m.ring == 1 && m.wParam == 1 && m.msg >= 1003 && m.msg <= 1006;
        return n;
    };
    answerMissing = true;
    init(320, 480, 15);
    clearLog();
    control.UpdateLayers();
    ASSERT_TRUE(waitFor([&](const std::vector<EngineMsg>& log) { return finals(log) >= 4; }));
    log();
    EXPECT_FALSE(control.GetStreetLoader().GetClient().IsBusy()) << "no fifth request";
    EXPECT_EQ(finals(log()), 4);
    EXPECT_EQ(relay.requestCount(), 4u);
    EXPECT_EQ(control.GetStreetLoader().IsRequestPending(), 0);

    // A pan asks again.
    const _VPoint centre = GetMapStatus().centre;
    control.SetMapCenter(centre.x + 300 * 8, centre.y);
    EXPECT_TRUE(waitFor([&](const std::vector<EngineMsg>& log) { return finals(log) >= 5; }));
}

TEST_F(MapControls, FailuresCancelAndAreRepeatedAtMostThreeTimesUntilTheViewMoves) {
    stall = true;
    init(320, 480, 15);
    auto sent = [&] {
        int n = 0;
        for (auto& m : uiMessages({kMsgTilesRequested})) n += m.second == 1;
        return n;
    };
    clearLog();
    control.UpdateLayers();
    ASSERT_EQ(sent(), 1);
    // Each failure cancels and asks again: a result error and a failure status (404, 500) as a lost
    // connection does.
    int expected = 1;
    for (uint32_t failure : {1008u, 1007u, 1004u}) {
        ASSERT_EQ(control.GetStreetLoader().IsRequestPending(), 1);
        control.OnMessage(failure, 1, control.m_pStreetReq->GetSerial());
        EXPECT_EQ(sent(), ++expected) << failure;
    }
    EXPECT_EQ(sent(), 4);
    control.OnMessage(1005, 1, control.m_pStreetReq->GetSerial());
    EXPECT_EQ(control.GetStreetLoader().IsRequestPending(), 0) << "cancelled, pending cleared";
    EXPECT_EQ(sent(), 4) << "no fifth request while the view stands still";
    control.OnNetworkChange();
    EXPECT_EQ(sent(), 5) << "a network change asks again";
}

TEST_F(MapControls, TrafficTilesWithoutAlphaAreNotDrawn) {
    fakes::TileFaults faults;
    faults.payload = fakes::TileFaults::Payload::TrafficWithoutAlpha;
    init(320, 480, 15);
    control.UpdateLayers();
    ASSERT_TRUE(streetCompletes());
    tiles->setFaults(faults);
    control.ShowLayer(kLayerTraffic, 1);
    ASSERT_TRUE(waitFor([&](const std::vector<EngineMsg>& log) {
        for (const EngineMsg& m : log)
            if (m.ring == 1 && m.msg == 1003 && m.lParam >= CTrafficReq::kFirstSerial) return true;
        return false;
    }));
    log();
    CVArray<tagGirdData>& traffic = control.m_pTrafficLayer->GetGridData();
    ASSERT_GT(traffic.GetSize(), 0);
    for (int i = 0; i < traffic.GetSize(); ++i) EXPECT_EQ(traffic[i].data, nullptr) << i;
}

TEST_F(MapControls, LateMessagesAndFarCentresAreHarmless) {
    init(320, 480, 15);
    control.SetPath({{{100, 100}, {200, 200}, {300, 300}, {400, 400}}});
    control.StartFling(CVPoint(100, 100), CVPoint(0, 0));
    control.SetMapCenter(merchant().x + 100 * 8, merchant().y, 1, 1, 1);
    control.RemoveAllLayers();
    // Every step and reply after the layers went: nothing to touch.
    control.FlingStep();
    control.MoveSmoothStep();
    control.PathMoveStep(0, 1);
    for (uint32_t msg : {1002u, 1003u, 1004u, 1120u, 8008u}) control.OnMessage(msg, 1, 1);
    control.UpdateLayers();
    control.ShowLayer(kLayerTraffic, 1);
    control.Paint(nullptr);

    // Centres at the ends of the 32-bit range, at both ends of the levels.
    for (int level : {3, 18}) {
        init(320, 480, level);
        for (CVPoint c :
             {CVPoint(INT32_MAX, INT32_MAX), CVPoint(INT32_MIN, INT32_MIN), CVPoint(INT32_MIN, INT32_MAX)}) {
            control.SetMapCenter(c.x, c.y, 1, 1, 1);
            control.MoveSmoothStep();
            control.StartFling(CVPoint(0, 0), CVPoint(60, -60));
            control.FlingStep();
            control.SetLevel(level == 3 ? 18 : 3);
            control.SetLevel(level);
            EXPECT_EQ(control.Paint(nullptr), 1);
        }
        control.RemoveAllLayers();
    }
}

namespace {

using testsupport::kSanitized;

// Every grid request holds exactly one pool buffer per grid of its block, all distinct, and every grid
// shown points into that pool.
void expectPoolAccountedFor(GridReq& request, CVArray<tagGirdData>& shown, int grids, const char* name) {
    ASSERT_EQ(request.GetPoolSize(), grids) << name;
    std::vector<void*> buffers;
    for (int i = 0; i < request.GetPoolSize(); ++i) {
        ASSERT_NE(request.GetPoolBuffer(i), nullptr) << name << " " << i;
        buffers.push_back(request.GetPoolBuffer(i));
    }
    std::sort(buffers.begin(), buffers.end());
    EXPECT_EQ(std::adjacent_find(buffers.begin(), buffers.end()), buffers.end()) << name << ": a buffer twice";
    for (int i = 0; i < shown.GetSize(); ++i)
        if (shown[i].data) {
            EXPECT_TRUE(std::binary_search(buffers.begin(), buffers.end(), static_cast<void*>(shown[i].data)))
                << name << " grid " << i << " points outside the pool";
        }
}

}  // namespace

TEST_F(MapControls, SoakOfRandomPansFlingsAndZoomsKeepsEveryPoolBuffer) {
    // Under the sanitizers the soak does not end in ten minutes, even at a hundred steps.
    if (kSanitized) GTEST_SKIP() << "the soak runs in the default build only";
    // Plain square tiles: the soak is about the controller, not about drawing the city.
    fakes::TileFaults plain;
    plain.payload = fakes::TileFaults::Payload::TrafficWithoutAlpha;
    tiles->setFaults(plain);
    init(640, 960, 15);
    control.ShowLayer(kLayerTraffic, 1);
    control.UpdateLayers();
    std::mt19937 random(20261213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // The same view, complete, with the network quiet.
    auto settleAtMerchant = [&] {
        control.ShowLayer(kLayerStreet, 1);
        control.SetLevel(15);
        control.SetMapCenter(merchant().x, merchant().y);
        EXPECT_TRUE(streetCompletes());
        waitFor([&](const std::vector<EngineMsg>&) { return !control.GetStreetLoader().GetClient().IsBusy(); });
        clearLog();
    };
    // The memory measured is the heap in use (every malloc arena, large mappings included), read when the
    // view is complete and the relay has finished what it was drawing. Read at any other moment it also
    // holds the relay's work in flight: the relay runs in this process with a thread per connection, often
    // dozens at once still drawing batches for connections the engine has dropped. Not the resident size
    // either: each of those threads gets one of the allocator's arenas (up to eight per core), and what it
    // frees stays resident there (40-55 MiB resident for 22 MiB in use).
    auto heapInUse = [] {
        const struct mallinfo2 m = ::mallinfo2();
        return long(m.uordblks + m.hblkhd);
    };
    auto quietHeapInUse = [&] {
        // On a busy machine the relay's threads can stand still long enough to look quiet while they
        // still hold batches: wait until none is answering.
        for (int i = 0; i < 3000 && relay.requestsInProgress() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        long last = heapInUse();
        int steady = 0;
        for (int i = 0; i < 400 && steady < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const long now = heapInUse();
            steady = std::abs(now - last) < last / 1000 ? steady + 1 : 0;
            last = now;
        }
        return last;
    };
    std::vector<long> heapAfter;  // after 1000, 2000, ... steps
    for (int op = 0; op < 10000; ++op) {
        const MapStatus& s = GetMapStatus();
        const int u = std::max(1, s.unitsPerPixel);
        switch (pick(0, 9)) {
            case 0:
            case 1: {
                // A fling, stepped to its end (and once more: a late step is ignored).
                control.StartFling(CVPoint(0, 0), CVPoint(pick(-90, 90), pick(-90, 90)));
                for (int i = 0; i < 20; ++i) control.FlingStep();
                break;
            }
            case 2:
                control.SetLevel(pick(12, 17));
                break;
            case 3:
                // Switch between street and satellite now and then.
                control.ShowLayer(pick(0, 1) ? kLayerStreet : kLayerSatellite, 1);
                break;
            default:
                control.SetMapCenter(s.centre.x + pick(-400, 400) * u, s.centre.y + pick(-400, 400) * u);
                break;
        }
        // Stay around the demo region.
        if (std::abs(GetMapStatus().centre.x - merchant().x) > 60000 ||
            std::abs(GetMapStatus().centre.y - merchant().y) > 60000)
            control.SetMapCenter(merchant().x, merchant().y);
        control.Paint(nullptr);
        clearLog();
        relay.clearRequests();  // the relay's record of every request would grow with the soak
        if ((op + 1) % 1000 == 0) {
            settleAtMerchant();
            heapAfter.push_back(quietHeapInUse());
        }
    }
    // What leaks stays: the least heap in use of the last three readings against the least of the first
    // three. A single reading can still catch the relay or the engine mid-work on a busy machine, which
    // only ever adds to it.
    ASSERT_EQ(heapAfter.size(), 10u);
    const long first = *std::min_element(heapAfter.begin(), heapAfter.begin() + 3);
    const long last = *std::min_element(heapAfter.end() - 3, heapAfter.end());
    std::string readings;
    for (long h : heapAfter) readings += " " + std::to_string(h);
    EXPECT_LE(last - first, first / 20) << "heap in use after each 1000 steps:" << readings;
    settleAtMerchant();
    const int grids = control.GetColumns() * control.GetRows();
    expectPoolAccountedFor(*control.m_pStreetReq, control.m_pStreetLayer->GetGridData(), grids, "street");
    expectPoolAccountedFor(*control.m_pSatReq, control.m_pSatLayer->GetGridData(), grids, "satellite");
    expectPoolAccountedFor(*control.m_pTrafficReq, control.m_pTrafficLayer->GetGridData(), grids, "traffic");
}

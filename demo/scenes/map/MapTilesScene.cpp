// "map-tiles": a 640 x 960 back buffer filled by a tile request and its drawer through the grid data loader
// and the relay, shown in the map view, with buttons that zoom in and out. Each view is fetched whole
// before it is shown (at most a few seconds), so the tour's picture is always the complete map.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "demo/scenes/map/MapScenes.h"
#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/map/CGridDataLoader.h"
#include "engine/map/GridReq.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/services/CUrlTranslater.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/VazadMapView.h"
#include "platform/cg/Color.h"
#include "platform/cg/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"

using namespace zazengine;

namespace mapscenes {

namespace {

constexpr int kWidth = 640, kHeight = 960;

// The engine pieces the scene drives: its own when no map engine runs.
struct TilesEngine {
    CVMainGlobalMan ownMan;
    CVSocketMan sockets;
    CUrlTranslater urls;
    CGridDataLoader loader;
    GridReqEx request;
    GridDrawEx drawer;
    CVArray<tagGirdData> wanted;
    CVArray<tagGirdDataForShow> show;
    CVBitmap bitmap;
    CVDC dc;
    int level = 15;
    bool ready = false;

    TilesEngine() {
        if (!VGetGlobalMan() && ownMan.Init(nullptr)) {
            ownMan.m_pCMMap->Load();
            VSetGlobalMan(&ownMan);
        }
        VInitEnginePaths();
        sockets.SetMaxSocketNum(8);
        sockets.StartThread();
        std::string host, image;
        int port = 80;
        GetMapEngineConfiguration(host, port, image);
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString(image.c_str()));
        urls.SetMapDomain(domains, 3, 5);
        loader.SetUrlTranslater(&urls);
        loader.GetClient().SetRelay(host.c_str(), port);
        ready = !image.empty() && loader.Init(&sockets);
        request.Init(&wanted, &show);
        request.SetLoader(&loader);
        drawer.SetSource(&wanted, &show);
        request.SetScreenGrids(kWidth / 256 + 2, kHeight / 256 + 2, 0, CVString("SceneTiles.Index"),
                               CVString("SceneTiles.ca"), 0, 1);
        bitmap.CreateBitmap(CVSize(kWidth, kHeight));
        dc.CreateDC();
        if (tagVBitmap* previous = dc.SelectBitmap(bitmap.GetHandle())) DeleteBitmap(previous);
    }
    ~TilesEngine() {
        loader.GetClient().UnInit();
        sockets.UnInit();
        if (VGetGlobalMan() == &ownMan) VSetGlobalMan(nullptr);
    }

    void centreOnMerchant() {
        MapStatus& s = GetMapStatus();
        s = MapStatus{};
        s.level = level;
        s.unitsPerPixel = GetUnitsPerPixel(level);
        s.screenWidth = kWidth, s.screenHeight = kHeight;
        s.windowRect = {0, 0, kWidth, kHeight};
        // Spherical Mercator in map units, the tiles' own projection.
        s.centre = FirstMerchantMapUnits();
        UpdateMapStatus(s, kWidth / 256 + 2, kHeight / 256 + 2);
        s.UpdatePixelOffset();
    }

    /// Passes until the view is complete or thirty seconds have gone (a loaded machine's loopback can crawl);
    /// then draws. The number of tiles shown.
    int load() {
        centreOnMerchant();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        request.Update();
        while (ready && !request.IsComplete() && std::chrono::steady_clock::now() < deadline) {
            // Take what has come; once the reply has ended, the next pass asks for what is still missing.
            bool missing = false, complete = false;
            if (DeliverReceivedGrids(loader, request, 0, missing, complete) < 0 || !loader.GetClient().IsBusy()) {
                DeliverReceivedGrids(loader, request, 0, missing, complete);
                request.Update();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        dc.FillSolidRect(CVRect(0, 0, kWidth, kHeight), 0xFFE8E4DC);
        drawer.Draw(&dc);
        int shown = 0;
        for (int i = 0; i < wanted.GetSize(); ++i) shown += wanted[i].data != nullptr;
        return shown;
    }

    ns::Ref<cg::Image> image() const {
        return cg::Image::create(kWidth, kHeight, 8, 32, kWidth * 4, cg::ColorSpace::deviceRGB(),
                                 uint32_t(cg::AlphaInfo::NoneSkipFirst) | cg::kBitmapByteOrder32Little,
                                 static_cast<const uint8_t*>(bitmap.GetBits()), size_t(kWidth) * kHeight * 4);
    }
};

void buildMapTiles(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    auto engine = std::make_shared<TilesEngine>();
    auto map = ui::makeView<VazadMapView>(bounds);
    window.addSubview(map);
    auto status = AddMapSceneStatusLine(window);
    ns::Weak<VazadMapView> weakMap = map;
    ns::Weak<ui::Label> weakStatus = status;
    auto show = [engine, weakMap, weakStatus] {
        int shown = engine->load();
        if (auto m = weakMap.lock()) m->setMapImage(engine->image());
        if (auto l = weakStatus.lock())
            l->setText(std::to_string(engine->level) + " 级 · " + std::to_string(shown) + "/" +
                       std::to_string(engine->wanted.GetSize()) + " 块");
    };
    auto plus = MapSceneButton("+", cg::makeRect(bounds.size.width - 54, 30, 44, 44), 22);
    auto minus = MapSceneButton("−", cg::makeRect(bounds.size.width - 54, 80, 44, 44), 22);
    plus->addTarget(nullptr, ns::Selector("zoomIn"), ui::ControlEventTouchUpInside,
                    [engine, show](ui::Control&, ui::Event*) {
                        if (engine->level < 18) ++engine->level, show();
                    });
    minus->addTarget(nullptr, ns::Selector("zoomOut"), ui::ControlEventTouchUpInside,
                     [engine, show](ui::Control&, ui::Event*) {
                         if (engine->level > 3) --engine->level, show();
                     });
    window.addSubview(plus);
    window.addSubview(minus);
    show();
}

}  // namespace

zazengine::_VPoint FirstMerchantMapUnits() { return DemoMapUnits(120.155, 30.273); }

ZAZCoordinate DemoCoordinate(zazengine::_VPoint units) {
    // Halfway between the unit's two edges: the map view's projection, which cuts to whole units, lands on
    // the unit itself rather than the one before it.
    const ZAZCoordinate a = CoordinateForMapPoint(EnginePointToMapPoint(units));
    const ZAZCoordinate b = CoordinateForMapPoint(EnginePointToMapPoint({units.x + 1, units.y + 1}));
    return {(a.latitude + b.latitude) / 2, (a.longitude + b.longitude) / 2};
}

ZAZCoordinate FirstMerchantCoordinate() { return DemoCoordinate(FirstMerchantMapUnits()); }

zazengine::_VPoint DemoMapUnits(double longitude, double latitude) {
    constexpr double kPi = 3.14159265358979323846;
    return {int32_t(longitude * kPi / 180 * 6378137.0),
            int32_t(std::log(std::tan(kPi / 4 + latitude * kPi / 360)) * 6378137.0)};
}

std::string EngineTextUtf8(const zazengine::CVString& text) {
    using namespace zazengine;
    int n = VWideCharToMultiByte(kCodePageUtf8, text.GetData(), text.GetLength(), nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) VWideCharToMultiByte(kCodePageUtf8, text.GetData(), text.GetLength(), out.data());
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

ns::Ref<ui::Button> MapSceneButton(const std::string& title, const cg::Rect& frame, double fontSize) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    b->setFrame(frame);
    b->setTitle(title, ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(fontSize));
    return b;
}

ns::Ref<ui::Label> AddMapSceneStatusLine(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    auto status = ui::makeView<ui::Label>(cg::makeRect(10, bounds.size.height - 34, bounds.size.width - 20, 24));
    status->setTextColor(ui::Color::darkGrayColor());
    status->setFont(ui::Font::systemFontOfSize(13));
    window.addSubview(status);
    return status;
}

void registerMapScenes() {
    ui::SceneRegistry::add("map-tiles",
                           "the generated map of the demo region from the relay's tiles, level 15 on the first "
                           "merchant; + and − zoom",
                           buildMapTiles,
                           "shot map-tiles-15\ntap \"+\"\nshot map-tiles-16\ntap \"−\"\ntap \"−\"\n"
                           "shot map-tiles-14\n");
    registerMapEngineScene();
    registerMapSearchScene();
    registerMapViewScene();
    registerMapOverlaysScene();
    registerMapAnnotationsScene();
}

}  // namespace mapscenes

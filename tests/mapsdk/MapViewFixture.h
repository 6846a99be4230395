// A map view test: the engine built and started (no relay: tiles stay missing, which no test here
// needs), the screen metrics of a 640 x 960 screen, a shown 320 x 480 window on the manual clock, and a
// delegate that logs the region and location calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/map/MapEntry.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/VSystemInfo.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ns/Clock.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "tests/mapsdk/MapSdkFixture.h"

struct RegionLog : ZAZMapViewDelegate, ns::Object {
    std::vector<std::string> calls;
    void regionWillChangeAnimated(ZAZMapView&, bool animated) override {
        calls.push_back(std::string("will(") + (animated ? "1" : "0") + ")");
    }
    void regionDidChangeAnimated(ZAZMapView&, bool animated) override {
        calls.push_back(std::string("did(") + (animated ? "1" : "0") + ")");
    }
    void mapViewWillStartLocatingUser(ZAZMapView&) override { calls.push_back("start"); }
    void mapViewDidStopLocatingUser(ZAZMapView&) override { calls.push_back("stop"); }
    std::string joined() const {
        std::string out;
        for (const auto& c : calls) out += (out.empty() ? "" : ",") + c;
        return out;
    }
};

class MapViewTest : public MapSdk {
  protected:
    void SetUp() override {
        MapSdk::SetUp();
        ns::Clock::useManual(1000);
        buildAndStart();
        setMetricsWidth(640);
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        window.reset();
        ui::Window::resetForTesting();
        MapSdk::TearDown();
        ns::Clock::useMonotonic();
    }

    static void setMetricsWidth(int width) { zazengine::VSetScreenMetrics({width, width * 3 / 2, 326, 326, 326}); }

    /// A full-window map view in the window, with the logging delegate.
    ns::Ref<ZAZMapView> shownMapView() {
        auto view = ZAZMapView::create(window->bounds());
        EXPECT_TRUE(view);
        if (!view) return nullptr;
        window->addSubview(view);
        view->setDelegate(log);
        return view;
    }
    static zazengine::_VPoint centre() {
        zazengine::_VPoint c{};
        zazengine::GetMapCenter(&c);
        return c;
    }
    static void advance(double seconds) { ui::SyntheticInput::advance(seconds); }

    ns::Ref<ui::Window> window;
    std::shared_ptr<RegionLog> log = std::make_shared<RegionLog>();
};

// The merchant map screen in a navigation controller in the shown window on the manual clock, with the
// map engine started against the fake relay (its tiles, searches and reverse geocoding on loopback), the
// demo device's position as the position source's configured fix, the network on over Wi-Fi, and the
// relay's search requests to read back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/base/ZMNavigationController.h"
#include "app/core/AppConfiguration.h"
#include "engine/platform/IphoneGPSMan.h"
#include "engine/platform/VSystemInfo.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/SearchService.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/MapEngineCallbacks.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/ZAZMapManager.h"
#include "platform/cl/PositionSource.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/sc/NetworkReachability.h"
#include "platform/ui/system/SystemFacts.h"
#include "screens/map/MapViewController.h"
#include "screens/map/RouteDrawing.h"
#include "tests/screens/ScreensFixture.h"

namespace mapscreentest {

/// Where the demo device stands (a few hundred metres from the merchants used here).
inline constexpr double kDeviceLatitude = 30.2727, kDeviceLongitude = 120.1551;

class MapScreenTest : public screenstest::ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        writeConfiguration();
        sc::setNetworkMode(sc::NetworkMode::WiFi);
        zazengine::IphoneGPSMan::destroyInstance();
        cl::PositionSource::shared().resetForTesting();
        cl::PositionFix fix;
        fix.coordinate = {kDeviceLatitude, kDeviceLongitude};
        cl::PositionSource::shared().setConfiguredFix(fix);

        ASSERT_GT(relay.start(), 0);
        fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        search = fakes::InstallSearchService(
            relay, {"http://maps.relay.test/", "http://maps.relay.test/api/", "http://maps.relay.test/web"});
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(relay.port()), "http://maps.relay.test/tiles/");
        SetMapServiceHosts(
            {"http://maps.relay.test/", "", "http://maps.relay.test/web", "http://maps.relay.test/api/", "", ""});
        zazengine::VSetScreenMetrics({640, 960, 326, 326, 326});
        manager = ZAZMapManager::create();
        ASSERT_TRUE(manager->start("key", nullptr));

        navigation = ui::makeViewController<ZMNavigationController>();
        navigation->setViewControllers({ui::makeViewController<ui::ViewController>()}, false);
        window->setRootViewController(navigation);
        pump();
    }
    void TearDown() override {
        if (screen && screen->mapView()) screen->mapView()->setShowsUserLocation(false);
        screen.reset();
        navigation.reset();
        window->setRootViewController(nullptr);
        pump();
        manager.reset();
        ResetEngineTargets();
        zazengine::IphoneGPSMan::destroyInstance();
        cl::PositionSource::shared().resetForTesting();
        ScreensTest::TearDown();
        SetMapEngineConfiguration("", "");
        SetMapServiceHosts({});
        relay.stop();
        sc::setNetworkMode(sc::NetworkMode::Machine);
        setConfigurationPath(std::nullopt);
        AppConfiguration::resetForTesting();
        if (savedFacts) {
            ui::resetSystemFactsForTesting();
            ui::setSystemFacts(*savedFacts);
        }
    }

    /// The screen made and pushed as the merchant detail does it ("x" into LatitudeKey, "y" into
    /// LongitudeKey), then shown.
    ns::Ref<MapViewController> open(std::optional<std::string> x = "120.165", std::optional<std::string> y = "30.279",
                                    std::optional<std::string> address = "浙江杭州市西湖区文三路3号") {
        screen = ui::makeViewController<MapViewController>();
        screen->setLatitudeKey(std::move(x));
        screen->setLongitudeKey(std::move(y));
        screen->setAddress(std::move(address));
        navigation->pushViewController(screen, false);
        advance(0.5);
        return screen;
    }

    /// The merchant's pin and its view (selected by the map when `select`).
    ns::Id pin() const {
        for (const auto& a : screen->mapView()->annotations())
            if (!ns::asRef<RouteAnnotation>(a)) return a;
        return nullptr;
    }

    /// Spins the main loop (the app's clock still) until `done`, at most `seconds` of real time.
    static bool waitFor(const std::function<bool()>& done, double seconds = 30) {
        return ns::RunLoop::main()->runUntil(done, seconds);
    }

    /// The relay's requests of a search route ("bse", "nav", "walk", "rgc"), their parameters.
    std::vector<std::map<std::string, std::string>> searches(const std::string& qt) const {
        std::vector<std::map<std::string, std::string>> found;
        for (const auto& r : relay.requests()) {
            auto it = r.params.find("qt");
            if (it != r.params.end() && it->second == qt) found.push_back(r.params);
        }
        return found;
    }

    /// The device's screen: 640 x 1136 pixels when tall, 640 x 960 otherwise (at scale 2); before open().
    void useScreen(bool tall, double scale = 2) {
        auto facts = ui::systemFacts();
        if (!savedFacts) savedFacts = facts;
        facts.tallScreen = tall;
        facts.scale = scale;
        ui::resetSystemFactsForTesting();
        ui::setSystemFacts(facts);
    }

    fakes::MapRelay relay;
    std::shared_ptr<fakes::SearchService> search;
    ns::Ref<ZAZMapManager> manager;
    ns::Ref<ZMNavigationController> navigation;
    ns::Ref<MapViewController> screen;
    std::optional<ui::SystemFacts> savedFacts;

  private:
    void writeConfiguration() {
        auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string bundle = ns::homeDirectory() + "/Bundle-" + test->test_suite_name() + "." + test->name();
        std::filesystem::create_directories(bundle);
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str("reach.example.test"), "Reachability Host");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, bundle + "/Configuration.plist", true));
        setConfigurationPath(bundle + "/Configuration.plist");
        AppConfiguration::resetForTesting();
    }
};

}  // namespace mapscreentest

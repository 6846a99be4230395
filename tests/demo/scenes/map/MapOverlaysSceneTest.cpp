// The "map-overlays" scene through the fake relay and the demo's configured device position: the route with
// its step marked, the place pins and the device's position match their frozen pictures; a tap on a pin names
// it (the map view's selection) and the step moves on.
#include <gtest/gtest.h>

#include <memory>

#include "demo/desktop/ScriptRunner.h"
#include "engine/platform/IphoneGPSMan.h"
#include "platform/cl/PositionSource.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

class MapOverlaysScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        cl::PositionFix fix;
        fix.coordinate = {30.4301, 120.1585};  // the demo's "Device Position", inside this view (accuracy 65 m)
        cl::PositionSource::shared().setConfiguredFix(fix);
    }
    void TearDown() override {
        MapSceneTest::TearDown();
        cl::PositionSource::shared().resetForTesting();
        zazengine::IphoneGPSMan::destroyInstance();
    }
};

TEST_F(MapOverlaysScene, GoldenRouteStepPinsAndPosition) {
    open("map-overlays");
    const ui::Scene* scene = ui::SceneRegistry::find("map-overlays");
    ASSERT_NE(scene, nullptr);
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"route", "next-step"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string("map-overlays-") + name + ".png")).string()),
                                    std::string("mapsdk/map-overlays-") + name + ".png");
    }
}

TEST_F(MapOverlaysScene, ATapOnAPinNamesIt) {
    open("map-overlays");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"第3步 · 地点 6 · 完整\" 30\nidle 10\ntap 107 207\nwait-for \"选中 杭州竹制品公司2 · 完整\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
}

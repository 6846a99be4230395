// The "map-user-location" scene through the fake relay's generated tiles: the demo device's configured
// position centres the map at level 18 with the centre point inside its accuracy circle, as frozen.
#include <gtest/gtest.h>

#include "app/desktop/ScriptRunner.h"
#include "engine/map/MapEntry.h"
#include "engine/platform/IphoneGPSMan.h"
#include "mapsdk/LocationView.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/cl/PositionSource.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/mapsdk/scenes/MapSceneFixture.h"
#include "tests/ui/Golden.h"

class MapUserLocationScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        cl::PositionFix fix;
        fix.coordinate = {30.2727, 120.1551};  // the demo configuration's device position
        cl::PositionSource::shared().setConfiguredFix(fix);
    }
    void TearDown() override {
        MapSceneTest::TearDown();
        cl::PositionSource::shared().resetForTesting();
        zazengine::IphoneGPSMan::destroyInstance();
    }
};

TEST_F(MapUserLocationScene, TheTourStopMatchesItsPicture) {
    open("map-user-location");
    const ui::Scene* scene = ui::SceneRegistry::find("map-user-location");
    ASSERT_NE(scene, nullptr);
    desktop::RunOptions o = options();
    o.busy.push_back({"map tiles loading", [] { return mapscenes::MapViewSceneLoading(); }});
    auto result = desktop::ScriptRunner(o).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(zazengine::GetMapLevel(), 18);
    uitest::expectMatchesGolden(ui::readPNG((out / "map-user-location-18.png").string()),
                                "mapsdk/map-user-location-18.png");
}

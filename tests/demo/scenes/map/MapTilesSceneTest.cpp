// The "map-tiles" scene through the fake relay's generated tiles in the SDK's map view: its tour's complete
// views at level 15 on the first merchant and one level in match their frozen pictures in
// tests/golden/mapsdk/, and the view comes back out to level 14.
#include <gtest/gtest.h>

#include <memory>

#include "demo/desktop/ScriptRunner.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using MapTilesScene = MapSceneTest;

TEST_F(MapTilesScene, GoldenLevel15OnTheFirstMerchantAndOneLevelIn) {
    open("map-tiles");
    const ui::Scene* scene = ui::SceneRegistry::find("map-tiles");
    ASSERT_NE(scene, nullptr);
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_GT(tiles->answered(), 0);
    for (const char* level : {"15", "16"}) {
        SCOPED_TRACE(level);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string("map-tiles-") + level + ".png")).string()),
                                    std::string("mapsdk/map-tiles-level-") + level + ".png");
    }
}

// The "map-tiles" scene through the fake relay's generated tiles: the complete view at level 15 on the
// first merchant and one level in, each matching its frozen picture in tests/golden/mapsdk/.
#include <gtest/gtest.h>

#include <memory>

#include "demo/desktop/ScriptRunner.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using MapTilesScene = MapSceneTest;

TEST_F(MapTilesScene, GoldenLevel15OnTheFirstMerchantAndOneLevelIn) {
    open("map-tiles");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"15 级 · 16/16 块\" 60\nshot level-15\n"
        "tap \"+\"\nwait-for \"16 级 · 20/20 块\" 60\n"
        "shot level-16\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_GT(tiles->answered(), 0);
    for (const char* name : {"level-15", "level-16"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/map-tiles-") + name + ".png");
    }
}

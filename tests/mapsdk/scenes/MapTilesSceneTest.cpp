// The "map-tiles" scene through the fake relay's generated tiles: the complete view at level 15 on the
// first merchant and one level in, each matching its frozen picture in tests/golden/mapsdk/.
#include <gtest/gtest.h>

#include <memory>

#include "app/desktop/PinnedTime.h"
#include "app/desktop/ScriptRunner.h"
#include "fakes/maprelay/MapRelay.h"
#include "fakes/maprelay/TileBatch.h"
#include "mapsdk/MapEngineStart.h"
#include "mapsdk/scenes/MapScenes.h"
#include "tests/app/desktop/DesktopFixture.h"
#include "tests/ui/Golden.h"

namespace {

class MapTilesScene : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        desktoptest::SceneTest::SetUp();
        desktop::pinTime(desktop::defaultPinnedTime());
        int port = relay.start();
        ASSERT_GT(port, 0);
        tiles = fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        SetMapEngineConfiguration("127.0.0.1:" + std::to_string(port), "http://maps.relay.test/tiles/");
        mapscenes::registerMapScenes();
    }
    void TearDown() override {
        desktoptest::SceneTest::TearDown();
        SetMapEngineConfiguration("", "");
        relay.stop();
    }

    fakes::MapRelay relay;
    std::shared_ptr<fakes::TileService> tiles;
};

}  // namespace

TEST_F(MapTilesScene, GoldenLevel15OnTheFirstMerchantAndOneLevelIn) {
    open("map-tiles");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"15 级 · 16/16 块\" 1\nshot level-15\n"
        "tap \"+\"\nwait-for \"16 级 · 20/20 块\" 1\n"
        "shot level-16\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_GT(tiles->answered(), 0);
    for (const char* name : {"level-15", "level-16"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/map-tiles-") + name + ".png");
    }
}

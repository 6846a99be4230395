// The "map-engine" scene (the map SDK's view) through the fake relay's generated tiles: its four tour stops
// (street at level 15, one level in, satellite, traffic over the street map) match their frozen pictures,
// and a drag, a fling and the zoom buttons move the map.
#include <gtest/gtest.h>

#include <memory>

#include "demo/desktop/ScriptRunner.h"
#include "engine/map/MapStatus.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using MapEngineScene = MapSceneTest;

TEST_F(MapEngineScene, GoldenStreetZoomSatelliteAndTraffic) {
    open("map-engine");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"街道 15 级 · 完整\" 20\nshot street-15\n"
        "tap \"+\"\nwait-for \"街道 16 级 · 完整\" 20\nshot street-16\n"
        "tap \"卫星\"\nwait-for \"卫星 16 级 · 完整\" 20\nshot satellite-16\n"
        "tap \"街道\"\ntap \"路况\"\nwait-for \"街道+路况 16 级 · 完整\" 20\nshot traffic-16\n");
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"street-15", "street-16", "satellite-16", "traffic-16"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/map-engine-") + name + ".png");
    }
}

TEST_F(MapEngineScene, ADragFlingsAndTheButtonsZoom) {
    open("map-engine");
    auto result = desktop::ScriptRunner(options()).runText("wait-for \"街道 15 级 · 完整\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
    const zazengine::_VPoint before = zazengine::GetMapStatus().centre;
    result = desktop::ScriptRunner(options()).runText(
        "drag 160 240 60 240 0.1\nidle 10\nwait-for \"街道 15 级 · 完整\" 20\n"
        // The map view animates each zoom and takes the next once it has ended.
        "tap \"+\"\nwait-for \"街道 16 级 · 完整\" 20\ntap \"+\"\nwait-for \"街道 17 级 · 完整\" 20\n"
        "tap \"−\"\nwait-for \"街道 16 级 · 完整\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
    const zazengine::_VPoint after = zazengine::GetMapStatus().centre;
    // Dragged left by 100 points (200 buffer pixels) and flung on: the centre lies further east.
    EXPECT_GT(after.x - before.x, 200 * zazengine::GetUnitsPerPixel(15) / 2);
    EXPECT_EQ(zazengine::GetMapStatus().level, 16);
}

// The "map-overlays" scene through the fake relay: the route with its step, the place pins, the background
// places and the fix from the location service match their frozen pictures; a tap on a pin names it (the
// map's hit test) and the step moves on.
#include <gtest/gtest.h>

#include <memory>

#include "demo/desktop/ScriptRunner.h"
#include "fakes/maprelay/LocationService.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

class MapOverlaysScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        fakes::location::InstallLocationService(relay);
    }
};

TEST_F(MapOverlaysScene, GoldenRouteMarkersBackgroundAndFix) {
    open("map-overlays");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"第3步 · 地点 6 · 背景 3 · 完整\" 10\nshot route\n"
        "tap \"下一步\"\nwait-for \"第4步 · 地点 6 · 背景 3 · 完整\" 20\nshot next-step\n");
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"route", "next-step"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/map-overlays-") + name + ".png");
    }
}

TEST_F(MapOverlaysScene, ATapOnAPinNamesIt) {
    open("map-overlays");
    auto result = desktop::ScriptRunner(options()).runText(
        "wait-for \"第3步 · 地点 6 · 背景 3 · 完整\" 10\ntap 107 207\nwait-for \"选中 杭州竹制品公司2 · 完整\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
}

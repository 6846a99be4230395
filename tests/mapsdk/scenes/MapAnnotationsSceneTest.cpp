// The "map-annotations" scene through the fake relay's generated tiles: its tour stops (the pins dropped,
// a selected pin with its callout, the purple pin dragged) match their frozen pictures, and a tap on the
// callout reaches the scene's delegate.
#include <gtest/gtest.h>

#include "app/desktop/ScriptRunner.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/mapsdk/scenes/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using MapAnnotationsScene = MapSceneTest;

TEST_F(MapAnnotationsScene, TheTourStopsMatchTheirPictures) {
    open("map-annotations");
    const ui::Scene* scene = ui::SceneRegistry::find("map-annotations");
    ASSERT_NE(scene, nullptr);
    auto result = desktop::ScriptRunner(mapOptions()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"map-annotations-pins", "map-annotations-selected", "map-annotations-dragged"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/") + name + ".png");
    }
}

TEST_F(MapAnnotationsScene, ATapOnTheCalloutReachesTheDelegate) {
    open("map-annotations");
    auto result = desktop::ScriptRunner(mapOptions())
                      .runText("idle 3\ntap 160 176\nwait-for \"详情\" 3\ntap 160 130\n"
                               "wait-for \"点了气泡 商户 0 · 五金 · 华东五金机电城第三区批发门市部 · "
                               "电动工具紧固件焊接材料总汇\" 3\n");
    EXPECT_TRUE(result.ok) << result.message;
}

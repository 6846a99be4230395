// The "map-view" scene through the fake relay's generated tiles: its tour stops (street at level 15, after
// a drag, after a pinch out to level 13, satellite, traffic) and the scripted gestures of
// tests/app/scripts/map-view.txt (a fling, a double tap, a two-finger tap, a pinch in) match their frozen
// pictures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "demo/desktop/ScriptRunner.h"
#include "engine/map/MapEntry.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

class MapViewScene : public MapSceneTest {
  protected:
    void expectShots(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            uitest::expectMatchesGolden(ui::readPNG((out / (name + ".png")).string()), "mapsdk/" + name + ".png");
        }
    }
};

TEST_F(MapViewScene, TheTourStopsMatchTheirPictures) {
    open("map-view");
    const ui::Scene* scene = ui::SceneRegistry::find("map-view");
    ASSERT_NE(scene, nullptr);
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(zazengine::GetMapLevel(), 13);
    expectShots({"map-view-street-15", "map-view-dragged", "map-view-pinched-13", "map-view-satellite-13",
                 "map-view-traffic-13"});
}

TEST_F(MapViewScene, TheScriptedGesturesMatchTheirPictures) {
    open("map-view");
    std::ifstream file(td::sourceDir() + "/tests/app/scripts/map-view.txt");
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    auto result = desktop::ScriptRunner(options()).runText(text.str());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(zazengine::GetMapLevel(), 16);
    expectShots({"map-view-script-start", "map-view-script-flung", "map-view-script-double-tap",
                 "map-view-script-two-finger-tap", "map-view-script-pinched-16"});
}

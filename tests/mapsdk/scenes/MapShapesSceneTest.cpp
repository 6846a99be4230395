// The "map-shapes" scene through the fake relay's generated tiles: the route, the district with its
// courtyard and the dashed circle over the map view, before and after a drag, match their frozen pictures.
#include <gtest/gtest.h>

#include "app/desktop/ScriptRunner.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/mapsdk/scenes/MapSceneFixture.h"
#include "tests/ui/Golden.h"

class MapShapesScene : public MapSceneTest {};

TEST_F(MapShapesScene, TheTourStopsMatchTheirPictures) {
    open("map-shapes");
    const ui::Scene* scene = ui::SceneRegistry::find("map-shapes");
    ASSERT_NE(scene, nullptr);
    desktop::RunOptions o = options();
    o.busy.push_back({"map tiles loading", [] { return mapscenes::MapViewSceneLoading(); }});
    auto result = desktop::ScriptRunner(o).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"map-shapes-overlays", "map-shapes-dragged"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/") + name + ".png");
    }
}

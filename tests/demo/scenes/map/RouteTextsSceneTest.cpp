// The route-texts scene as the tour takes it, its route results from the fake relay's search service: the
// top of the table (the transit plan's texts) and, after a drag, its end (driving and walking), each
// compared with its golden picture.
#include <string>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/map/RouteTextsScene.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

namespace {

class RouteTextsSceneTest : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        mapscenes::registerRouteTextsScene();
    }
};

TEST_F(RouteTextsSceneTest, TourShotsMatchTheirGoldens) {
    open("route-texts");
    const ui::Scene* scene = ui::SceneRegistry::find("route-texts");
    ASSERT_TRUE(scene);
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* shot : {"route-texts-top", "route-texts-bottom"})
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(shot) + ".png")).string()),
                                    std::string("mapsdk/") + shot + ".png");
}

// A relay that answers the transit search with an error: the section says so and the other two still come.
TEST_F(RouteTextsSceneTest, AFailedSearchLeavesItsSectionSayingSo) {
    search->setVariant("bse", fakes::SearchVariant::withBody("{\"result\":"));
    search->setVariant("bt", fakes::SearchVariant::withBody("{\"result\":"));
    open("route-texts");
    auto result =
        desktop::ScriptRunner(options()).runText("wait-for \"路线步骤\" 30\nwait-for \"（没有可用的方案）\" 1\n");
    ASSERT_TRUE(result.ok) << result.message;
}

}  // namespace

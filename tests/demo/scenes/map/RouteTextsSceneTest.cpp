// The route-texts scene as the tour takes it: the top of the table (the transit plan's texts) and, after a
// drag, its end (driving and walking), each compared with its golden picture.
#include <string>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/map/RouteTextsScene.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/ui/Golden.h"

namespace {

class RouteTextsSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        desktoptest::SceneTest::SetUp();
        mapscenes::registerRouteTextsScene([](const std::string& kind) {
            return kind == "transit" ? fakes::search::AnswerBody("transit", "three_plans")
                                     : fakes::search::AnswerBody("car_routes", kind);
        });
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

}  // namespace

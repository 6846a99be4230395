// The "sdk-search" scene against the fake relay's search answers: its tour taps every search and waits for
// each delegate answer; the picture after the last one matches its golden.
#include <memory>
#include <string>

#include "app/desktop/ScriptRunner.h"
#include "mapsdk/scenes/SdkSearchScene.h"
#include "tests/mapsdk/scenes/MapSceneFixture.h"
#include "tests/ui/Golden.h"

namespace {

class SdkSearchScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        mapscenes::registerSdkSearchScene();
    }
};

TEST_F(SdkSearchScene, EverySearchAnswersAndTheTourShotMatchesItsGolden) {
    open("sdk-search");
    const ui::Scene* scene = ui::SceneRegistry::find("sdk-search");
    ASSERT_TRUE(scene);
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    uitest::expectMatchesGolden(ui::readPNG((out / "sdk-search.png").string()), "mapsdk/sdk-search.png");
}

TEST_F(SdkSearchScene, AFailedSearchShowsItsCode) {
    search->setVariant("con", fakes::SearchVariant::withBody("{\"result\":"));
    open("sdk-search");
    auto result = desktop::ScriptRunner(options()).runText(
        "tap \"地点\"\nwait-for \"地点已应答\" 10\n"
        "wait-for \"错误码 3 · 类型 0 · 0 组\" 20\n");
    ASSERT_TRUE(result.ok) << result.message;
}

}  // namespace

// The "sdk-search" scene against the fake relay's search answers: its tour taps every search and waits for
// each delegate answer; the picture after the last one matches its golden. It still sends after another map
// scene came and went in the same process.
#include <memory>
#include <string>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/map/RouteTextsScene.h"
#include "demo/scenes/map/SdkSearchScene.h"
#include "engine/base/CVGlobalMan.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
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

// In one process the tour opens the other map scenes first, each with engine pieces of its own. A scene that
// outlived its window (its poll holding the engine) left its bare manager as the process's, and the SDK
// then took it for a started engine: no search control, every search refused.
TEST_F(SdkSearchScene, SendsAfterAnotherMapSceneCameAndWent) {
    mapscenes::registerRouteTextsScene();
    for (const char* before : {"map-engine", "map-overlays", "map-search", "map-tiles", "map-view", "route-texts"}) {
        SCOPED_TRACE(before);
        open(before);
        auto shown = desktop::ScriptRunner(options()).runText("wait 1\n");
        ASSERT_TRUE(shown.ok) << shown.message;
        window->setHidden(true);
        window.reset();
        EXPECT_EQ(zazengine::VGetGlobalMan(), nullptr) << "the scene's engine pieces outlived it";

        open("sdk-search");
        auto result = desktop::ScriptRunner(options()).runText(
            "tap \"地点\"\nwait-for \"地点已应答\" 10\nwait-for \"错误码 0 · 类型 11 · 1 组 · 2/2 条 · 杭州丝绸公司1\" "
            "1\n");
        EXPECT_TRUE(result.ok) << result.message;
        window->setHidden(true);
        window.reset();
    }
}

}  // namespace

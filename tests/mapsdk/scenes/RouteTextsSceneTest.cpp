// The route-texts scene as the tour takes it: the top of the table (the transit plan's texts) and, after a
// drag, its end (driving and walking), each compared with its golden picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/desktop/ScriptRunner.h"
#include "app/desktop/Tour.h"
#include "fakes/maprelay/SearchAnswers.h"
#include "mapsdk/scenes/RouteTextsScene.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Animator.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "tests/ui/Golden.h"

namespace {

class RouteTextsSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mapscenes::registerRouteTextsScene([](const std::string& kind) {
            return kind == "transit" ? fakes::search::AnswerBody("transit", "three_plans")
                                     : fakes::search::AnswerBody("car_routes", kind);
        });
        std::string tmpl = (std::filesystem::temp_directory_path() / "td-route-texts-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        out = tmpl;
        ns::Clock::useManual(1000);
    }
    void TearDown() override {
        window.reset();
        ui::SyntheticInput::resetForTesting();
        ui::TouchDispatcher::resetForTesting();
        ui::Animator::resetForTesting();
        ui::Window::resetForTesting();
        ui::Application::resetForTesting();
        ui::SceneRegistry::resetForTesting();
        ns::Clock::useMonotonic();
        std::error_code ec;
        std::filesystem::remove_all(out, ec);
    }

    std::filesystem::path out;
    ns::Ref<ui::Window> window;
};

TEST_F(RouteTextsSceneTest, TourShotsMatchTheirGoldens) {
    std::string error;
    window = desktop::openScene("route-texts", &error);
    ASSERT_TRUE(window) << error;
    const ui::Scene* scene = ui::SceneRegistry::find("route-texts");
    ASSERT_TRUE(scene);
    desktop::RunOptions o;
    o.outDir = out.string();
    o.scriptName = "route-texts";
    auto result = desktop::ScriptRunner(o).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* shot : {"route-texts-top", "route-texts-bottom"})
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(shot) + ".png")).string()),
                                    std::string("mapsdk/") + shot + ".png");
}

}  // namespace

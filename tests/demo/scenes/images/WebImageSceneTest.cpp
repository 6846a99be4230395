// A scripted run over the "web-images" scene against the demo tenant: `idle` waits for the pictures,
// the broken and missing ones stay on their placeholder, and the shots at the top and at the end of
// the list match their frozen pictures in tests/golden/images/.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/images/WebImageScene.h"
#include "images/ZWWebImageManager.h"
#include "platform/ui/Renderer.h"
#include "tests/demo/scenes/images/TenantSceneFixture.h"
#include "tests/ui/Golden.h"

namespace {

class WebImageSceneTest : public TenantSceneTest {
  protected:
    void SetUp() override {
        TenantSceneTest::SetUp();
        registerWebImageScenes();
    }
    void TearDown() override {
        // The environment's image cache went with it, once its disk work had run.
        TenantSceneTest::TearDown();
        ZWWebImageManager::resetForTesting();
    }
    desktop::RunOptions imageOptions() const { return options(); }
};

TEST_F(WebImageSceneTest, TheListAtItsTopAndItsEndMatchesTheGoldenPictures) {
    open("web-images");
    std::string script = "idle 10\nshot top\n";
    for (int i = 0; i < 6; ++i) script += "drag 160 440 160 80 0.1\nidle 10\n";
    script += "shot end\n";
    auto result = desktop::ScriptRunner(imageOptions()).runText(script);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"top", "end"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("images/web-images-") + name + ".png");
    }
}

}  // namespace

// The "photo-viewer" scene's tour against the demo tenant: bars shown, bars hidden, zoomed, the
// missing picture with its error placeholder and the bars back, and the phone turned; each shot
// matches its frozen picture in tests/golden/images/.
#include <gtest/gtest.h>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/images/PhotoViewerScene.h"
#include "images/ZOCache.h"
#include "images/ZOImageLoader.h"
#include "images/ZOPhotoImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/system/Application.h"
#include "tests/demo/scenes/images/TenantSceneFixture.h"
#include "tests/ui/Golden.h"

namespace {

class PhotoViewerSceneTest : public TenantSceneTest {
  protected:
    void SetUp() override {
        TenantSceneTest::SetUp();
        registerPhotoViewerScenes();
    }
    void TearDown() override {
        TenantSceneTest::TearDown();
        ZOImageLoader::resetForTesting();
        ZOCache::resetForTesting();
        ui::Application::resetForTesting();
    }
};

TEST_F(PhotoViewerSceneTest, TheTourStopsMatchTheGoldenPictures) {
    const auto* scene = ui::SceneRegistry::find("photo-viewer");
    ASSERT_TRUE(scene);
    open("photo-viewer");
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"bars", "no-bars", "zoomed", "failed", "landscape"}) {
        SCOPED_TRACE(name);
        std::string file = std::string("photo-viewer-") + name + ".png";
        uitest::expectMatchesGolden(ui::readPNG((out / file).string()), "images/" + file);
    }
}

}  // namespace

// The "photo-viewer" scene's tour against the demo tenant: bars shown, bars hidden, zoomed, the
// missing picture with its error placeholder and the bars back, and the phone turned; each shot
// matches its frozen picture in tests/golden/images/.
#include <gtest/gtest.h>

#include "app/core/AppConfiguration.h"
#include "app/desktop/ScriptRunner.h"
#include "fakes/tenant/TenantServer.h"
#include "images/PhotoViewerScene.h"
#include "images/ZOCache.h"
#include "images/ZOImageLoader.h"
#include "images/ZOPhotoImageView.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/system/Application.h"
#include "tests/app/desktop/DesktopFixture.h"
#include "tests/ui/Golden.h"

namespace {

// Each test has its own tenant server, and the app finds it through a Configuration.plist that
// SetUp writes into the home directory.
class PhotoViewerSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The server must be running first, because its base URL goes into the plist below.
        tenant.start();
        std::string path = ns::homeDirectory() + "/Configuration.plist";
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, path, true));
        setConfigurationPath(path);
        // Resetting after the path is set keeps settings read earlier from hiding the tenant's
        // URL.
        AppConfiguration::resetForTesting();
        registerPhotoViewerScenes();
    }
    void TearDown() override {
        SceneTest::TearDown();
        // The loader, cache and application are shared across the process, so without these resets
        // pictures and state would leak into the next test.
        ZOImageLoader::resetForTesting();
        ZOCache::resetForTesting();
        ui::Application::resetForTesting();
        setConfigurationPath(std::nullopt);
        AppConfiguration::resetForTesting();
        tenant.stop();
    }

    fakes::TenantServer tenant;
};

TEST_F(PhotoViewerSceneTest, TheTourStopsMatchTheGoldenPictures) {
    const auto* scene = ui::SceneRegistry::find("photo-viewer");
    ASSERT_TRUE(scene);
    open("photo-viewer");
    auto o = options();
    // Loading and reading from files are separate kinds of work, and either one keeps the runner
    // waiting; a shot taken during one of them could miss a picture.
    o.busy.push_back({"photo viewer pictures loading", [] {
                          return ZOImageLoader::sharedImageLoader()->isBusy() || ZOPhotoImageView::isReadingFiles();
                      }});
    auto result = desktop::ScriptRunner(o).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    // These names must agree with the shots in the scene's tour: "bars" is read from
    // photo-viewer-bars.png in the output directory and compared with
    // images/photo-viewer-bars.png.
    for (const char* name : {"bars", "no-bars", "zoomed", "failed", "landscape"}) {
        SCOPED_TRACE(name);
        std::string file = std::string("photo-viewer-") + name + ".png";
        uitest::expectMatchesGolden(ui::readPNG((out / file).string()), "images/" + file);
    }
}

}  // namespace

// A scripted run over the "web-images" scene against the demo tenant: `idle` waits for the pictures,
// the broken and missing ones stay on their placeholder, and the shots at the top and at the end of
// the list match their frozen pictures in tests/golden/images/.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/AppConfiguration.h"
#include "app/desktop/ScriptRunner.h"
#include "fakes/tenant/TenantServer.h"
#include "images/WebImageScene.h"
#include "images/ZWImageCache.h"
#include "images/ZWWebImageManager.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/ui/Renderer.h"
#include "tests/app/desktop/DesktopFixture.h"
#include "tests/ui/Golden.h"

namespace {

class WebImageSceneTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        tenant.start();
        std::string path = ns::homeDirectory() + "/Configuration.plist";
        auto c = ns::MutableDictionary::dictionary();
        c->setObject(ns::str(tenant.baseURL()), "Default Server URL");
        ASSERT_TRUE(ns::PropertyList::writeToFile(c, path, true));
        setConfigurationPath(path);
        AppConfiguration::resetForTesting();
        registerWebImageScenes();
    }
    void TearDown() override {
        SceneTest::TearDown();
        ZWWebImageManager::resetForTesting();
        ZWImageCache::resetForTesting();
        setConfigurationPath(std::nullopt);
        AppConfiguration::resetForTesting();
        tenant.stop();
    }
    desktop::RunOptions imageOptions() const {
        auto o = options();
        o.busy.push_back({"web images loading", [] { return ZWWebImageManager::sharedManager()->isBusy(); }});
        return o;
    }

    fakes::TenantServer tenant;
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

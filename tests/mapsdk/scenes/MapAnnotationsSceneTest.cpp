// The "map-annotations" scene through the fake relay's generated tiles: its tour stops (the pins dropped,
// a selected pin with its callout, the purple pin dragged) match their frozen pictures, and a tap on the
// callout reaches the scene's delegate.
#include <gtest/gtest.h>

#include "app/desktop/ScriptRunner.h"
#include "engine/platform/IphoneGPSMan.h"
#include "mapsdk/LocationView.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "platform/cl/PositionSource.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/mapsdk/scenes/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using MapAnnotationsScene = MapSceneTest;

namespace {

ui::View* findByClass(ui::View& root, const std::string& name) {
    if (root.className() == name) return &root;
    for (const auto& child : root.subviews())
        if (ui::View* found = findByClass(*child, name)) return found;
    return nullptr;
}

}  // namespace

TEST_F(MapAnnotationsScene, TheTourStopsMatchTheirPictures) {
    open("map-annotations");
    const ui::Scene* scene = ui::SceneRegistry::find("map-annotations");
    ASSERT_NE(scene, nullptr);
    auto result = desktop::ScriptRunner(mapOptions()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"map-annotations-pins", "map-annotations-selected", "map-annotations-dragged"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/") + name + ".png");
    }
}

TEST_F(MapAnnotationsScene, ATapOnTheCalloutReachesTheDelegate) {
    open("map-annotations");
    auto result = desktop::ScriptRunner(mapOptions())
                      .runText("idle 10\ntap 160 176\nwait-for \"详情\" 10\ntap 160 130\n"
                               "wait-for \"点了气泡 商户 0 · 五金 · 华东五金机电城第三区批发门市部 · "
                               "电动工具紧固件焊接材料总汇\" 10\n");
    EXPECT_TRUE(result.ok) << result.message;
}

TEST_F(MapAnnotationsScene, TheDevicesPositionShowsAmongThePins) {
    cl::PositionFix fix;
    fix.coordinate = {30.2727, 120.1551};  // the demo configuration's device position
    fix.horizontalAccuracy = 300;
    cl::PositionSource::shared().setConfiguredFix(fix);
    open("map-annotations");
    auto result = desktop::ScriptRunner(mapOptions()).runText("idle 10\n");
    ASSERT_TRUE(result.ok) << result.message;
    auto* view = dynamic_cast<ZAZMapView*>(findByClass(*window, "ZAZMapView"));
    ASSERT_NE(view, nullptr);
    // The demo position lies south of the pins, beyond the screen area: panned to, it shows.
    EXPECT_FALSE(view->internal()->locationView());
    view->setCenterCoordinate(view->userLocation()->coordinate());
    result = desktop::ScriptRunner(mapOptions()).runText("idle 10\n");
    ASSERT_TRUE(result.ok) << result.message;
    auto location = std::dynamic_pointer_cast<LocationView>(view->internal()->locationView());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->superview(), view->internal()->m_scrollView.get());
    // 300 m at level 15: a circle of 75 points around the icon.
    EXPECT_EQ(location->frame().size, (cg::Size{75, 75}));
    EXPECT_TRUE(location->path());
    window.reset();
    cl::PositionSource::shared().resetForTesting();
    zazengine::IphoneGPSMan::destroyInstance();
}

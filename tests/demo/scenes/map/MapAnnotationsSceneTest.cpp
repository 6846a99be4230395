// The "map-annotations" scene through the fake relay's generated tiles, with the demo device's configured
// position: its tour stops (the pins dropped, a selected pin with its callout, the purple pin dragged, the
// overlays after a pan, the device's position at level 18 with its accuracy circle) match their frozen
// pictures; a tap on the callout reaches the scene's delegate; and the scripted run of
// tests/app/scripts/map-annotations.txt (a pin and its callout tapped, a pin dragged, pans there and back)
// ends up reusing the pins' views instead of making new ones.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "demo/desktop/ScriptRunner.h"
#include "demo/desktop/UprightScreen.h"
#include "engine/map/MapEntry.h"
#include "engine/platform/IphoneGPSMan.h"
#include "mapsdk/LocationView.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZMapViewInternal.h"
#include "platform/cl/PositionSource.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/support/SourceDir.h"
#include "tests/ui/Golden.h"

namespace {

ui::View* findByClass(ui::View& root, const std::string& name) {
    if (root.className() == name) return &root;
    for (const auto& child : root.subviews())
        if (ui::View* found = findByClass(*child, name)) return found;
    return nullptr;
}

const char* const kFirstPinTitle = "商户 0 · 五金 · 华东五金机电城第三区批发门市部 · 电动工具紧固件焊接材料总汇";

}  // namespace

class MapAnnotationsScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        cl::PositionFix fix;
        fix.coordinate = {30.2727, 120.1551};  // the demo configuration's device position (accuracy 65 m)
        cl::PositionSource::shared().setConfiguredFix(fix);
    }
    void TearDown() override {
        MapSceneTest::TearDown();
        cl::PositionSource::shared().resetForTesting();
        zazengine::IphoneGPSMan::destroyInstance();
    }
    ZAZMapView* mapView() { return dynamic_cast<ZAZMapView*>(findByClass(*window, "ZAZMapView")); }
};

TEST_F(MapAnnotationsScene, TheTourStopsMatchTheirPictures) {
    open("map-annotations");
    const ui::Scene* scene = ui::SceneRegistry::find("map-annotations");
    ASSERT_NE(scene, nullptr);
    auto result = desktop::ScriptRunner(options()).runText(scene->tour);
    ASSERT_TRUE(result.ok) << result.message;
    for (const char* name : {"map-annotations-pins", "map-annotations-selected", "map-annotations-dragged",
                             "map-annotations-overlays", "map-annotations-user-location-18"}) {
        SCOPED_TRACE(name);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(name) + ".png")).string()),
                                    std::string("mapsdk/") + name + ".png");
    }
    // The last stop: level 18 on the device's position, 65 m of accuracy making a 130-point circle.
    EXPECT_EQ(zazengine::GetMapLevel(), 18);
    ZAZMapView* view = mapView();
    ASSERT_NE(view, nullptr);
    auto location = std::dynamic_pointer_cast<LocationView>(view->internal()->locationView());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->superview(), view->internal()->scrollView().get());
    EXPECT_EQ(location->frame().size, (cg::Size{130, 130}));
    EXPECT_TRUE(location->path());
}

TEST_F(MapAnnotationsScene, ATapOnTheCalloutReachesTheDelegate) {
    open("map-annotations");
    auto result = desktop::ScriptRunner(options()).runText(
        "idle 10\ntap 160 176\nwait-for \"详情\" 20\ntap 160 130\n"
        "wait-for \"点了气泡 " +
        std::string(kFirstPinTitle) + "\" 20\n");
    EXPECT_TRUE(result.ok) << result.message;
}

TEST_F(MapAnnotationsScene, TheDevicesPositionShowsAmongThePins) {
    cl::PositionFix fix;
    fix.coordinate = {30.2727, 120.1551};
    fix.horizontalAccuracy = 300;
    cl::PositionSource::shared().setConfiguredFix(fix);
    open("map-annotations");
    auto result = desktop::ScriptRunner(options()).runText("idle 10\n");
    ASSERT_TRUE(result.ok) << result.message;
    ZAZMapView* view = mapView();
    ASSERT_NE(view, nullptr);
    // The demo position lies south of the pins, beyond the screen area: panned to, it shows.
    EXPECT_FALSE(view->internal()->locationView());
    view->setCenterCoordinate(view->userLocation()->coordinate());
    result = desktop::ScriptRunner(options()).runText("idle 10\n");
    ASSERT_TRUE(result.ok) << result.message;
    auto location = std::dynamic_pointer_cast<LocationView>(view->internal()->locationView());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->superview(), view->internal()->scrollView().get());
    // 300 m at level 15: a circle of 75 points around the icon.
    EXPECT_EQ(location->frame().size, (cg::Size{75, 75}));
    EXPECT_TRUE(location->path());
}

TEST_F(MapAnnotationsScene, PanningThereAndBackReusesThePinsViews) {
    open("map-annotations");
    ZAZMapView* view = mapView();
    ASSERT_NE(view, nullptr);
    std::ifstream file(td::sourceDir() + "/tests/app/scripts/map-annotations.txt");
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());

    // At each shot: the views the scene made, those the queue handed back, the status line.
    struct Counts {
        int made = 0;
        size_t dequeued = 0;
        std::string status;
    };
    std::vector<Counts> shots;
    desktop::RunOptions o = options();
    o.capture = [&] {
        Counts c{mapscenes::MapAnnotationsSceneViewsMade(), view->internal()->dequeuedCount(), ""};
        for (const auto& child : window->subviews())  // the status line: the window's one label
            if (auto* status = dynamic_cast<ui::Label*>(child.get())) c.status = status->text();
        shots.push_back(c);
        return desktop::renderUprightScreen(1);
    };
    auto result = desktop::ScriptRunner(o).runText(text.str());
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(shots.size(), 4u);
    const Counts &selected = shots[0], &dragged = shots[1], &once = shots[2], &twice = shots[3];
    EXPECT_EQ(selected.status, std::string("已选 ") + kFirstPinTitle);
    EXPECT_EQ(dragged.status.rfind("拖到 ", 0), 0u) << dragged.status;
    // Before any pan every view is new. Pins coming in take the views of those that left: the first round
    // trip already reuses views, the second mostly so (a pin placed before the one leaving in the same
    // pass needs a new view), and the views made stay well below one per pin.
    EXPECT_EQ(dragged.dequeued, 0u);
    EXPECT_GT(once.dequeued, 0u);
    EXPECT_GT(twice.dequeued, once.dequeued);
    EXPECT_LT(twice.made - once.made, int(twice.dequeued - once.dequeued));
    EXPECT_LT(twice.made, 50);
}

// The "offline-maps" scene on a built engine: the list read from the offline map (name, status, ratio,
// size), its buttons going through the hooks and the offline map, and the delegate's messages as the
// engine posts them.
#include <string>
#include <vector>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/map/OfflineMapsScene.h"
#include "engine/map/CMapApp.h"
#include "fakes/maprelay/DemoPackagePlacement.h"
#include "fakes/maprelay/OfflineAnswers.h"
#include "platform/ui/SceneRegistry.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using namespace zazengine;

namespace {

// Drives the offline city list by script, at two depths. The first fixture replaces package
// placing with a hook that only records the folder, and feeds cities and messages straight into
// the engine, so the list's texts can be checked against chosen numbers. The second,
// OfflineMapsDemoFlow, places a built package and lets a scan install it against the relay's
// answers. Both register the scene with their hooks before opening it, since the engine objects
// the tests use must exist by then.
class OfflineMapsScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        mapscenes::registerOfflineMapsScene([this] {
            return mapscenes::OfflineMapsSceneHooks{[this](const std::string& folder) {
                placedIn.push_back(folder);
                return std::string("已放置");
            }};
        });
        open("offline-maps");
        // A fatal failure in SetUp keeps the test body from running, so merge and the tests can
        // use both pointers without checking them.
        ASSERT_NE(GetMapApp(), nullptr);
        ASSERT_NE(GetMapApp()->m_pOLDataManager, nullptr);
    }

    // Puts one city into the offline map without a scan or download. The local and server sides
    // get the same values, so the two never disagree. The name is fixed whatever the id, which is
    // why the scripts wait for the same city name.
    static void merge(int id, int status, int ratio, int size) {
        COLUpdateRecord r;
        for (COLUpdateElement* e : {&r.local, &r.server}) {
            e->cityId = id;
            e->name = CVString(u"杭州");
            e->status = status;
            e->ratio = ratio;
            e->size = size;
            e->files.SetAtGrow(0, CVString("1234_567"));
        }
        // The record lives on the stack and is passed by address, so it is valid only until this
        // call returns.
        GetMapApp()->m_pOLDataManager->Command(COLDataManager::kMerge, &r);
    }

    desktop::RunResult run(const std::string& script) { return desktop::ScriptRunner(options()).runText(script); }

    std::vector<std::string> placedIn;
};

TEST_F(OfflineMapsScene, ButtonsGoThroughTheHooksAndTheOfflineMap) {
    // With no city in the list, the delete button must answer with a message of its own instead of
    // removing something.
    auto r =
        run("wait-for \"没有离线城市\" 1\n"
            "tap \"放置离线包\"\nwait-for \"已放置\" 1\n"
            "tap \"扫描\"\nwait-for \"开始扫描\" 1\n"
            "tap \"删除\"\nwait-for \"没有可删除的城市\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    // One tap must call the hook exactly once; the assertion also protects the index on the next
    // line.
    ASSERT_EQ(placedIn.size(), 1u);
    EXPECT_NE(placedIn[0].find("Documents"), std::string::npos) << placedIn[0];

    // The size is in bytes: 3 * 1024 * 1024 shows as "3.0 MB". Status 0 and ratio 0 show as
    // waiting and "0%".
    merge(131, 0, 0, 3 * 1024 * 1024);  // a new city: waiting
    r =
        run("wait-for \"杭州\" 2\nwait-for \"等待\" 1\nwait-for \"0%\" 1\nwait-for \"3.0 MB\" 1\n"
            "tap \"删除\"\nwait-for \"已删除 131\" 1\nwait-for \"没有离线城市\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
}

TEST_F(OfflineMapsScene, ACompleteCityAndTheDelegatesMessagesShow) {
    // The ratio counts hundredths of a percent, so 10000 shows as "100%"; status 4 shows as
    // complete.
    merge(131, 4, 10000, 2 * 1024 * 1024);
    // Posted by hand in place of a real installation; the 6 and the 1 come back in the scene's
    // text as "(6, 1)".
    GetMapApp()->m_msgMan.PostMessage(2, kMsgOfflineState, 6, 1);
    auto r =
        run("wait-for \"杭州\" 2\nwait-for \"完成\" 1\nwait-for \"100%\" 1\nwait-for \"2.0 MB\" 1\n"
            "wait-for \"(6, 1) 安装了 1 个城市\" 2\n");
    ASSERT_TRUE(r.ok) << r.message;
}

// The scene as the demo runs it: the demo city's built package placed in Documents and the relay's offline
// lists.
class OfflineMapsDemoFlow : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        answers.Install(relay);
        tiles->setPackagesDemoOnly(true);
        mapscenes::registerOfflineMapsScene(
            [this] { return mapscenes::OfflineMapsSceneHooks{fakes::offline::PlaceDemoCityPackage}; });
        open("offline-maps");
    }

    // The base SetUp calls this while it fills the configuration, so both addresses are in place
    // before the environment is made and the scene opens.
    void configure(ns::MutableDictionary& c) override {
        c.setObject(ns::str("http://offline.maps.relay.test"), "Map Offline URL");
        c.setObject(ns::str("http://download.maps.relay.test"), "Map Download URL");
    }
    desktop::RunResult run(const std::string& script) { return desktop::ScriptRunner(options()).runText(script); }

    fakes::offline::OfflineAnswers answers;
};

TEST_F(OfflineMapsDemoFlow, APlacedPackageInstallsAndIsRemoved) {
    // Placing only puts the package in the folder; the city appears after the scan has installed
    // it, so the script waits for each answer before going on.
    auto r =
        run("tap \"放置离线包\"\nwait-for \"已放置 hangzhou.zmap.zip\" 20\n"
            "tap \"扫描\"\nwait-for \"(6, 1) 安装了 1 个城市\" 20\n"
            "wait-for \"杭州市\" 1\nwait-for \"完成\" 1\nwait-for \"100%\" 1\nwait-for \"0.1 MB\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(tiles->packageBatches(), 0) << "an installed package needs no download";
    // The id in the answer is that of the packaged city, 179, not the 131 that the other fixture
    // merges by hand.
    r = run("tap \"删除\"\nwait-for \"已删除 179\" 20\nwait-for \"没有离线城市\" 20\n");
    ASSERT_TRUE(r.ok) << r.message;
}

// The tour's two stops match their goldens.
TEST_F(OfflineMapsDemoFlow, TheToursStopsMatchTheirGoldens) {
    const ui::Scene* scene = ui::SceneRegistry::find("offline-maps");
    ASSERT_TRUE(scene);
    // The tour itself takes the shots compared below, so it must succeed before their files are
    // read.
    auto r = run(scene->tour);
    ASSERT_TRUE(r.ok) << r.message;
    for (const char* stop : {"offline-maps-installed", "offline-maps-removed"}) {
        SCOPED_TRACE(stop);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(stop) + ".png")).string()),
                                    std::string("mapsdk/") + stop + ".png");
    }
}

}  // namespace

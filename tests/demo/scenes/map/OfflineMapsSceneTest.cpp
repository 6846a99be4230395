// The "offline-maps" scene on a built engine: the list read from the offline map (name, status, ratio,
// size), its buttons going through the hooks, the offline map and the data manager, and the delegate's
// messages as the engine posts them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/desktop/ScriptRunner.h"
#include "demo/scenes/map/OfflineMapsScene.h"
#include "engine/map/CMapApp.h"
#include "fakes/maprelay/DemoPackagePlacement.h"
#include "fakes/maprelay/OfflineAnswers.h"
#include "platform/ns/AppHome.h"
#include "tests/demo/scenes/map/MapSceneFixture.h"
#include "tests/ui/Golden.h"

using namespace zazengine;

namespace {

class OfflineMapsScene : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        mapscenes::registerOfflineMapsScene([this] {
            return mapscenes::OfflineMapsSceneHooks{[this](const std::string& folder) {
                                                        placedIn.push_back(folder);
                                                        return std::string("已放置");
                                                    },
                                                    [this] { ++serverUpdates; }};
        });
        open("offline-maps");
        ASSERT_NE(GetMapApp(), nullptr);
        ASSERT_NE(GetMapApp()->m_pOLDataManager, nullptr);
    }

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
        GetMapApp()->m_pOLDataManager->Command(COLDataManager::kMerge, &r);
    }

    desktop::RunResult run(const std::string& script) { return desktop::ScriptRunner(options()).runText(script); }

    std::vector<std::string> placedIn;
    int serverUpdates = 0;
};

TEST_F(OfflineMapsScene, ButtonsGoThroughTheHooksTheOfflineMapAndTheDataManager) {
    auto r =
        run("wait-for \"没有离线城市\" 1\n"
            "tap \"place package\"\nwait-for \"已放置\" 1\n"
            "tap \"scan\"\nwait-for \"开始扫描\" 1\n"
            "tap \"pause\"\nwait-for \"没有可暂停的城市\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(placedIn.size(), 1u);
    EXPECT_NE(placedIn[0].find("Documents"), std::string::npos) << placedIn[0];

    merge(131, 0, 0, 3 * 1024 * 1024);  // a new city: waiting
    r =
        run("wait-for \"杭州\" 2\nwait-for \"等待\" 1\nwait-for \"0%\" 1\nwait-for \"3.0 MB\" 1\n"
            "tap \"pause\"\nwait-for \"暂停\" 1\n"
            "tap \"resume\"\nwait-for \"已继续 131\" 1\n"
            "tap \"remove\"\nwait-for \"已删除 131\" 1\nwait-for \"没有离线城市\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;

    int queued = GetMapApp()->m_pOLRequestClient->GetQueue().GetSize();
    r = run("tap \"server update\"\nwait-for \"正在查询服务器版本\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(serverUpdates, 1);
    EXPECT_EQ(GetMapApp()->m_pOLRequestClient->GetQueue().GetSize(), queued + 1) << "the versions asked again";
}

TEST_F(OfflineMapsScene, ACompleteCityAndTheDelegatesMessagesShow) {
    merge(131, 4, 10000, 2 * 1024 * 1024);
    GetMapApp()->m_msgMan.PostMessage(2, kMsgOfflineState, 6, 1);
    auto r =
        run("wait-for \"杭州\" 2\nwait-for \"完成\" 1\nwait-for \"100%\" 1\nwait-for \"2.0 MB\" 1\n"
            "wait-for \"(6, 1) 安装了 1 个城市\" 2\n");
    ASSERT_TRUE(r.ok) << r.message;
}

// The scene as the demo runs it: the demo city's built package placed in Documents, the relay's offline
// lists, versions and package batches.
class OfflineMapsDemoFlow : public MapSceneTest {
  protected:
    void SetUp() override {
        MapSceneTest::SetUp();
        answers.Install(relay);
        tiles->setPackagesDemoOnly(true);
        SetMapServiceHosts({"http://maps.relay.test/", "", "http://maps.relay.test/web", "http://maps.relay.test/api/",
                            "http://offline.maps.relay.test", "http://download.maps.relay.test"});
        mapscenes::registerOfflineMapsScene([this] {
            return mapscenes::OfflineMapsSceneHooks{fakes::offline::PlaceDemoCityPackage,
                                                    [this] { answers.SetVersions("2", "2", "2"); }};
        });
        open("offline-maps");
    }

    desktop::RunResult run(const std::string& script) { return desktop::ScriptRunner(options()).runText(script); }

    fakes::offline::OfflineAnswers answers;
};

TEST_F(OfflineMapsDemoFlow, APlacedPackageInstallsAndAServerUpdateDownloadsPausesResumesAndIsRemoved) {
    auto r =
        run("tap \"place package\"\nwait-for \"已放置 hangzhou.zmap.zip\" 20\n"
            "tap \"scan\"\nwait-for \"(6, 1) 安装了 1 个城市\" 20\n"
            "wait-for \"杭州市\" 1\nwait-for \"完成\" 1\nwait-for \"100%\" 1\nwait-for \"0.1 MB\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(tiles->packageBatches(), 0) << "an installed package needs no download";

    // Held batches keep the update downloading while it is paused and resumed.
    tiles->setPackageFaults({-1, true, 0, -1});
    r =
        run("tap \"server update\"\nwait-for \"(4, 0) 服务器有新版本\" 20\nwait-for \"下载中\" 20\n"
            "wait-for \"0%\" 1\ntap \"pause\"\nwait-for \"暂停\" 20\n"
            "tap \"resume\"\nwait-for \"已继续 179\" 20\n");
    ASSERT_TRUE(r.ok) << r.message;
    tiles->setPackageFaults({});
    r = run("wait-for \"完成\" 60\nwait-for \"100%\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_GE(tiles->packageTiles(), 5461) << "the block to level 17 came through the relay";
    // The update removed the installed block and fetched it again: the store holds, byte for byte, the
    // file the package builder writes for it.
    const auto [bx, by] = fakes::offline::DemoPackageCity().blocks[0];
    const std::string name = std::to_string(bx) + "_" + std::to_string(by) + ".dat";
    std::string stored;
    for (const auto& f : std::filesystem::recursive_directory_iterator(ns::homeDirectory()))
        if (f.path().filename() == name) {
            std::ifstream in(f.path(), std::ios::binary);
            stored.assign(std::istreambuf_iterator<char>(in), {});
        }
    EXPECT_TRUE(stored == fakes::offline::BuildBlockFile(bx, by, 11, 17)) << name << ": " << stored.size() << " bytes";

    r = run("tap \"remove\"\nwait-for \"已删除 179\" 20\nwait-for \"没有离线城市\" 20\n");
    ASSERT_TRUE(r.ok) << r.message;
}

// The tour's three stops match their goldens. The download's batches are held at the second stop, so that
// its picture does not depend on how far the download got; released, it completes.
TEST_F(OfflineMapsDemoFlow, TheToursStopsMatchTheirGoldens) {
    const ui::Scene* scene = ui::SceneRegistry::find("offline-maps");
    ASSERT_TRUE(scene);
    const std::string tour = scene->tour;
    const std::string held = "shot offline-maps-downloading\n";
    const size_t split = tour.find(held);
    ASSERT_NE(split, std::string::npos);
    tiles->setPackageFaults({-1, true, 0, -1});
    auto r = run(tour.substr(0, split + held.size()));
    ASSERT_TRUE(r.ok) << r.message;
    tiles->setPackageFaults({});
    r = run(tour.substr(split + held.size()));
    ASSERT_TRUE(r.ok) << r.message;
    for (const char* stop : {"offline-maps-installed", "offline-maps-downloading", "offline-maps-complete"}) {
        SCOPED_TRACE(stop);
        uitest::expectMatchesGolden(ui::readPNG((out / (std::string(stop) + ".png")).string()),
                                    std::string("mapsdk/") + stop + ".png");
    }
}

}  // namespace

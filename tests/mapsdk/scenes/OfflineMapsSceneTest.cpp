// The "offline-maps" scene on a built engine: the list read from the offline map (name, status, ratio,
// size), its buttons going through the hooks, the offline map and the data manager, and the delegate's
// messages as the engine posts them.
#include <string>
#include <vector>

#include "app/desktop/ScriptRunner.h"
#include "engine/map/CMapApp.h"
#include "mapsdk/scenes/OfflineMapsScene.h"
#include "tests/mapsdk/scenes/MapSceneFixture.h"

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
    auto r = run("wait-for \"没有离线城市\" 1\n"
                 "tap \"place package\"\nwait-for \"已放置\" 1\n"
                 "tap \"scan\"\nwait-for \"开始扫描\" 1\n"
                 "tap \"pause\"\nwait-for \"没有可暂停的城市\" 1\n");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(placedIn.size(), 1u);
    EXPECT_NE(placedIn[0].find("Documents"), std::string::npos) << placedIn[0];

    merge(131, 0, 0, 3 * 1024 * 1024);  // a new city: waiting
    r = run("wait-for \"杭州 · 等待 · 0% · 3.0 MB\" 2\n"
            "tap \"pause\"\nwait-for \"杭州 · 暂停 · 0% · 3.0 MB\" 1\n"
            "tap \"resume\"\nwait-for \"杭州 · 等待 · 0% · 3.0 MB\" 1\n"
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
    auto r = run("wait-for \"杭州 · 完成 · 100% · 2.0 MB\" 2\nwait-for \"(6, 1) 安装了 1 个城市\" 2\n");
    ASSERT_TRUE(r.ok) << r.message;
}

}  // namespace

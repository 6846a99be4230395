// The POI background layer (listing order, cache lookup and request, strict hit bounds, grids west and
// south of the origin, drawing) and the location layer (the fix copied).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/COverlayLayers.h"
#include "engine/map/GridReq.h"
#include "engine/services/CSearchControl.h"
#include "fakes/maprelay/SearchService.h"
#include "tests/engine/overlay/DrawingFixture.h"
#include "tests/engine/overlay/OverlayHelpers.h"
#include "tests/engine/services/SearchRelayFixture.h"

using namespace zazengine;
using overlay::StatusAt;

namespace {

// The default uid lets tests that look at names and positions leave it out. Text longer than the
// record's fixed arrays is cut, since snprintf writes at most the array's size, terminator
// included.
tag_PoiBkgBaseData item(const char* name, double x, double y, const char* uid = "u") {
    tag_PoiBkgBaseData d;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    std::snprintf(d.uid, sizeof d.uid, "%s", uid);
    d.x = x;
    d.y = y;
    return d;
}

// The items keep the order given here, which matters because the hit tests expect the earliest
// match to win.
tag_PoiBkgDataElem grid(int level, int x, int y, std::vector<tag_PoiBkgBaseData> items) {
    tag_PoiBkgDataElem g;
    // The tile key is level, then x, then y; the listing test compares the same three slots.
    g.tile[0] = level, g.tile[1] = x, g.tile[2] = y;
    for (auto& i : items) g.entries.SetAtGrow(g.entries.GetSize(), i);
    return g;
}

// Joins a background layer to a search control whose requests go to a local relay. Replies wait in
// the message log until a test passes them on with deliver(), so each test decides when the data
// reaches the cache.
class PoiBackground : public SearchRelayTest {
  protected:
    void SetUp() override {
        SearchRelayTest::SetUp();
        // Records the parameters of each request and answers with two items per grid. A test
        // wanting another answer sets its own fallback before its first update.
        relay.fallback([this](const fakes::RelayRequest& r) {
            asked.push_back(r.params);
            return fakes::RelayAnswer::text(fakes::SearchService::EveryGridBackground(r.params, 2));
        });
        search.Manager().SetRelayOfBoth("127.0.0.1", relayPort);
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(search.Init(&urls, &sockets), 1);
        layer.SetRequest(VNew<CBKGReq>(1), &search);
        layer.SetDrawer(VNew<CBKGDraw>(1));
    }
    void TearDown() override {
        search.Manager().CityClient().UnInit();
        search.Manager().UnInit();
        SearchRelayTest::TearDown();
    }
    /// Waits for the reply and hands it to the search control; the status of its 8010.
    int deliver() {
        // 1003 is the final message of a request that succeeded. With another ending nothing is
        // handed on, and -1 is returned, as it also is when no 8010 turns up.
        if (finalMessage(0) != 1003) return -1;
        for (auto& m : log())
            if (m.ring == 1 && m.wParam == 0 && m.msg == 1003) search.OnDataMessage(m.msg, m.wParam, m.lParam);
        // OnDataMessage posts the 8010 itself, so the log is read again after the hand-over. The
        // first match counts, so entries of an earlier round need clearing before a second
        // delivery.
        for (auto& m : log())
            if (m.msg == CSearchControl::kMsgPoiBkgData) return m.lParam;
        return -1;
    }

    // Declared before the layer, which is given its address: members are destroyed in reverse
    // order, so the control outlives the layer.
    CSearchControl search;
    CBKGLayer layer;
    std::vector<std::map<std::string, std::string>> asked;
};

}  // namespace

TEST_F(PoiBackground, EmptyKeywordSendsNothingAndKeepsTheList) {
    StatusAt({13375585, 3538000}, 17);
    // Grid (1, 2) lies far outside this view, so an update that rebuilt the list would drop it.
    layer.GetGrids().SetAtGrow(0, grid(17, 1, 2, {item("kept", 1, 2)}));
    layer.Update();
    EXPECT_EQ(layer.GetGrids().GetSize(), 1);
    EXPECT_EQ(relay.requestCount(), 0u);
}

TEST_F(PoiBackground, ListsTheViewAsksForWhatTheCacheLacksThenFindsIt) {
    // At 2 units per pixel a 256-pixel grid is 512 units wide, and the centre lies 100 units right
    // of and 300 above the corner of grid (6530, 1727).
    const int level = 17, u = 2, size = 256 * u;
    const MapStatus& s = StatusAt({6530 * size + 100, 1727 * size + 300}, level);
    layer.SetKeyword(CVString("shop"));
    layer.Update();
    // x from left to right, y from bottom to top inside.
    std::vector<std::pair<int, int>> expected;
    // Half the 320-pixel window is 320 units: 100 - 320 = -220 falls in column 6529 and 100 + 320
    // = 420 stays in 6530. Vertically, 300 - 480 = -180 and 300 + 480 = 780 give rows 1726 to
    // 1728, six grids in all.
    const int left = GridIndexOf(int64_t(s.centre.x) - 160 * u, size),
              right = GridIndexOf(int64_t(s.centre.x) + 160 * u, size);
    const int bottom = GridIndexOf(int64_t(s.centre.y) - 240 * u, size),
              top = GridIndexOf(int64_t(s.centre.y) + 240 * u, size);
    for (int x = left; x <= right; ++x)
        for (int y = bottom; y <= top; ++y) expected.push_back({x, y});
    // A reference, so after the second update it shows the refilled list.
    const PoiBkgGrids& listed = layer.GetGrids();
    ASSERT_EQ(listed.GetSize(), int(expected.size()));
    for (int i = 0; i < listed.GetSize(); ++i) {
        EXPECT_EQ(listed[i].tile[0], level);
        EXPECT_EQ(std::make_pair(listed[i].tile[1], listed[i].tile[2]), expected[size_t(i)]) << i;
    }
    EXPECT_EQ(layer.GetRequest()->GetMissing().GetSize(), listed.GetSize()) << "nothing cached yet";

    ASSERT_EQ(deliver(), 0);
    ASSERT_EQ(asked.size(), 1u);
    const auto& q = asked[0];
    EXPECT_EQ(q.at("qt"), "bkg_data_ex");
    EXPECT_EQ(q.at("wd"), "shop");
    EXPECT_EQ(q.at("l"), std::to_string(level));
    EXPECT_EQ(q.at("rn"), "20");
    std::string keys;
    // The keys follow the listing order: 6529_1726,6529_1727,6529_1728,6530_1726 and so on.
    for (auto& [x, y] : expected) keys += (keys.empty() ? "" : ",") + std::to_string(x) + "_" + std::to_string(y);
    EXPECT_EQ(q.at("xy"), keys);
    const std::string box = "(" + std::to_string(s.gridBound.left) + "," + std::to_string(s.gridBound.bottom) + ";" +
                            std::to_string(s.gridBound.right) + "," + std::to_string(s.gridBound.top) + ")";
    EXPECT_EQ(q.at("b"), box);

    // The answer is in the cache now: the next pass fills every grid and asks nothing.
    clearLog();
    layer.Update();
    EXPECT_EQ(layer.GetRequest()->GetMissing().GetSize(), 0);
    for (int i = 0; i < listed.GetSize(); ++i) EXPECT_EQ(listed[i].entries.GetSize(), 2) << i;
    EXPECT_EQ(layer.GetRequest()->m_nRequests, 1);

    // A tap on an item finds it: group 4, name, point, uid.
    const tag_PoiBkgBaseData first = listed[0].entries[0];
    // Rounding to whole units and pixels can put the tap slightly beside the item. The hit
    // tolerance takes that up, and the attribute still reports the item's own x.
    const _VPoint screen = MapToScreenInt(s, {int(first.x), int(first.y)});
    Attribute a;
    ASSERT_EQ(layer.HitTest(CVPoint(screen.x, screen.y), &a), 1);
    EXPECT_EQ(a.group, 4);
    EXPECT_EQ(a.label.Compare("shop 1"), 0);
    EXPECT_EQ(a.x, int(first.x));
    EXPECT_EQ(std::string(a.uid), std::string(first.uid));
}

// The reply succeeds but holds no grid, so all of them stay missing. Since arriving data triggers
// another update, asking again for the same grids would go on without end.
TEST_F(PoiBackground, AnAnswerLeavingGridsOutIsNotAskedForInALoop) {
    relay.fallback([this](const fakes::RelayRequest& r) {
        asked.push_back(r.params);
        return fakes::RelayAnswer::text("{\"result\":{\"type\":510,\"wd\":\"shop\"},\"content\":[]}");
    });
    StatusAt({13375585, 3538000}, 17);
    layer.SetKeyword(CVString("shop"));
    layer.Update();
    deliver();
    layer.Update();  // the data message's update
    layer.Update();
    EXPECT_EQ(asked.size(), 1u);
    layer.SetKeyword(CVString("bank"));
    layer.Update();
    // The count rises within Update, so no reply has to be awaited. A total of 2 also shows that
    // the repeated updates before the keyword change sent nothing.
    EXPECT_EQ(layer.GetRequest()->m_nRequests, 2);
}

// A request that failed brought nothing: the same grids are asked for again at the next update (and, once
// answered, no more).
TEST_F(PoiBackground, GridsAFailedRequestDidNotBringAreAskedForAgain) {
    bool fail = true;
    relay.fallback([&](const fakes::RelayRequest& r) {
        asked.push_back(r.params);
        if (fail) return fakes::RelayAnswer::text("busy", 500);
        return fakes::RelayAnswer::text(fakes::SearchService::EveryGridBackground(r.params, 2));
    });
    StatusAt({13375585, 3538000}, 17);
    layer.SetKeyword(CVString("shop"));
    layer.Update();
    const uint32_t ended = finalMessage(0);
    EXPECT_TRUE(ended >= 1004 && ended <= 1008) << ended;
    // deliver() passes on 1003 alone, so the failure is handed over here by hand; the search
    // control has to learn that the request ended.
    for (auto& m : log())
        if (m.ring == 1 && m.wParam == 0 && m.msg == ended) search.OnDataMessage(m.msg, m.wParam, m.lParam);
    // Switched after the first request has ended, so that one surely got the 500.
    fail = false;
    clearLog();
    layer.Update();
    EXPECT_EQ(layer.GetRequest()->m_nRequests, 2) << "asked again";
    ASSERT_EQ(deliver(), 0);
    layer.Update();
    layer.Update();
    EXPECT_EQ(layer.GetRequest()->m_nRequests, 2);
    EXPECT_EQ(layer.GetRequest()->GetMissing().GetSize(), 0);
}

using BackgroundHits = DrawingTest;

TEST_F(BackgroundHits, StrictBoundsLevelsAndGridsWestAndSouth) {
    // Level 18: one unit per pixel, a tolerance of 10 units.
    const MapStatus& s = StatusAt({-1000, -1000}, 18);
    CBKGLayer layer;
    const _VPoint p = ScreenToMap(s, 100, 100);  // west and south of the origin: grid (-4, -4)
    // Grid indexes round down, not toward zero: x = -1 belongs to grid -1, while -1 / 256 gives 0.
    const int gx = GridIndexOf(p.x, 256), gy = GridIndexOf(p.y, 256);
    ASSERT_LT(p.x, 0);
    // Same tile numbers, an item exactly under the tap and first place in the list: it would win
    // if the level were not compared.
    layer.GetGrids().SetAtGrow(0, grid(17, gx, gy, {item("other level", p.x, p.y)}));
    // With t = 10, "far" is 10 away in x and "below" is 10 away in y, so both miss. "near" is 9.5
    // off on each axis and hits, although its straight distance is about 13.4: the bounds form a
    // square. "second" matches exactly but comes later.
    layer.GetGrids().SetAtGrow(1, grid(18, gx, gy,
                                       {item("far", p.x + 10, p.y), item("below", p.x, p.y - 10),
                                        item("near", p.x + 9.5, p.y - 9.5), item("second", p.x, p.y)}));
    Attribute a;
    ASSERT_EQ(layer.HitTest(CVPoint(100, 100), &a), 1);
    EXPECT_EQ(a.label.Compare("near"), 0) << "exactly t away misses; the first within t wins";
    // The grid truncated toward zero would be another: nothing there.
    EXPECT_NE(gx, p.x / 256);
    layer.GetGrids().RemoveAt(1);
    EXPECT_EQ(layer.HitTest(CVPoint(100, 100), &a), 0) << "an entry of another level";
    layer.Show(0);
    EXPECT_EQ(layer.HitTest(CVPoint(100, 100), &a), 0);
}

TEST_F(BackgroundHits, TenThousandItemsAreDrawnAndHitInOrder) {
    const MapStatus& s = StatusAt({13375585, 3538000}, 18, 200, 200, 20, 30);
    CBKGLayer layer;
    layer.SetDrawer(VNew<CBKGDraw>(1));
    // The window starts at (20, 30), so this screen point is its centre and becomes (100, 100) on
    // the canvas.
    const _VPoint p = ScreenToMap(s, 120, 130);
    std::vector<tag_PoiBkgBaseData> items;
    // All items share one point, so list order alone decides which is hit.
    for (int i = 0; i < 10000; ++i) items.push_back(item(("n" + std::to_string(i)).c_str(), p.x, p.y));
    layer.GetGrids().SetAtGrow(0, grid(18, GridIndexOf(p.x, 256), GridIndexOf(p.y, 256), items));
    Attribute a;
    ASSERT_EQ(layer.HitTest(CVPoint(120, 130), &a), 1);
    EXPECT_EQ(a.label.Compare("n0"), 0);

    Canvas canvas(200, 200);
    layer.Draw(&canvas.dc);
    // The 12 x 12 icon centred on the point, in back-buffer pixels (window origin taken off).
    EXPECT_NE(canvas.at(100, 100), Canvas::kBackground);
    // Half of 12 is 6, so the icon reaches from 94 to about 106 across: 96 is inside, 93 and 107
    // are outside.
    EXPECT_NE(canvas.at(96, 100), Canvas::kBackground);
    EXPECT_EQ(canvas.at(93, 100), Canvas::kBackground);
    EXPECT_EQ(canvas.at(107, 100), Canvas::kBackground);
    man.m_pIconStore = nullptr;
    // Wipes the first drawing, so that a blank canvas speaks for the second Draw alone.
    canvas.clear();
    layer.Draw(&canvas.dc);
    EXPECT_TRUE(canvas.blank()) << "no icon store, nothing drawn";
}

TEST(LocationLayer, CopiesTheCurrentFix) {
    auto* control = VNew<CAppLocationControl>(1);
    CLocLayer layer;
    layer.SetRequest(VNew<CLocReq>(1), control);
    layer.SetDrawer(VNew<CLocDraw>(1));
    // Update carries the control's state into the layer through the request; GetLocation then
    // reads the layer's copy.
    layer.Update();
    EXPECT_EQ(layer.GetLocation().status, 1) << "mode 1: off";
    EXPECT_EQ(layer.GetLocation().source, 2);
    Canvas canvas;
    // A drawer is set, yet drawing leaves the canvas untouched.
    layer.Draw(&canvas.dc);
    EXPECT_TRUE(canvas.blank()) << "the SDK's view draws the position";
    VDelete(control);
}

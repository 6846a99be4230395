// A phone view of the demo region through the loader and the fake relay's generated tiles: it completes,
// and after every kind of bad reply it completes once the relay answers well again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/map/CGridDataLoader.h"
#include "engine/map/GridReq.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/services/CUrlTranslater.h"
#include "fakes/maprelay/TileBatch.h"
#include "fakes/maprelay/TileGenerator.h"
#include "tests/engine/map/TileNetFixture.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

class GridEndToEnd : public TileNet {
  protected:
    void SetUp() override {
        TileNet::SetUp();
        tiles = fakes::InstallTileService(relay, "maps.relay.test", "/tiles/");
        loader.SetUrlTranslater(&urls);
        loader.GetClient().SetRelay("127.0.0.1", relayPort);
        ASSERT_EQ(loader.Init(&sockets), 1);

        // Level 15 on the first merchant, 640 x 960 pixels.
        double mx, my;
        fakes::TileMapUnits(120.155, 30.273, mx, my);
        MapStatus& s = GetMapStatus();
        s = MapStatus{};
        s.level = 15;
        s.unitsPerPixel = GetUnitsPerPixel(15);
        s.screenWidth = 640, s.screenHeight = 960;
        s.windowRect = {0, 0, 640, 960};
        s.centre = {int32_t(mx), int32_t(my)};
        UpdateMapStatus(s, 640 / 256 + 2, 960 / 256 + 2);
        s.UpdatePixelOffset();
        req.Init(&wanted, &show);
        req.SetLoader(&loader);
        req.SetScreenGrids(640 / 256 + 2, 960 / 256 + 2, 500, CVString("Data.Index"), CVString("Grid.ca"), 0, 1);
    }
    void TearDown() override {
        loader.GetClient().UnInit();
        TileNet::TearDown();
    }

    // Passes until the view is complete: each pass asks for what is missing and takes what arrives. Each
    // wait ends on what it waits for; its bound only catches a reply that never comes.
    static constexpr int kReplyBoundMs = 60000;
    bool completes(int passes) {
        for (int p = 0; p < passes; ++p) {
            clearLog();
            const int serial = req.GetSerial();
            req.Update();
            if (req.IsComplete()) return true;
            if (req.GetSerial() == serial) {
                // Refused as a repeat of the request in flight: the next pass follows its end.
                if (!waitFor([&](const std::vector<EngineMsg>&) { return !loader.GetClient().IsBusy(); },
                             kReplyBoundMs))
                    ADD_FAILURE() << "the request in flight never ended (pass " << p << ")";
                continue;
            }
            const bool ended = waitFor(
                [&](const std::vector<EngineMsg>& log) {
                    if (deliver() < 0) return true;
                    // Only this request's end: the one before may end just after the log was cleared.
                    for (const EngineMsg& m : log)
                        if (m.ring == 1 && m.msg >= 1003 && m.msg <= 1008 && m.lParam == int32_t(req.GetSerial()))
                            return true;
                    return false;
                },
                kReplyBoundMs);
            if (!ended) ADD_FAILURE() << "no reply ended the request (pass " << p << ")";
            deliver();
        }
        req.Update();
        return req.IsComplete();
    }

    // The map control's delivery, as the street layer takes it (an empty grid shows land).
    int deliver() {
        bool missing = false, complete = false;
        return DeliverReceivedGrids(loader, req, 0, missing, complete);
    }

    std::shared_ptr<fakes::TileService> tiles;
    CGridDataLoader loader;
    GridReqEx req;
    CVArray<tagGirdData> wanted;
    CVArray<tagGirdDataForShow> show;
};

}  // namespace

TEST_F(GridEndToEnd, ViewCompletesThroughTheRelay) {
    ASSERT_TRUE(completes(3));
    const _VRect& r = GetMapStatus().visibleGrids;
    ASSERT_EQ(wanted.GetSize(), (r.right - r.left + 1) * (r.top - r.bottom + 1));
    for (int i = 0; i < wanted.GetSize(); ++i) {
        EXPECT_EQ(wanted[i].size, GridReq::kTileBytes) << i;
        EXPECT_EQ(wanted[i].data, req.GetPoolBuffer(i));
    }
    // One batch for the whole view (fetched in ranged blocks).
    for (const fakes::RelayRequest& r : relay.requests()) {
        EXPECT_EQ(r.params.at("type"), "m256H");
        EXPECT_EQ(r.params.at("c"), relay.requests()[0].params.at("c"));
    }
}

TEST_F(GridEndToEnd, ViewCompletesAfterEveryBadReply) {
    using P = fakes::TileFaults::Payload;
    struct Case {
        const char* name;
        fakes::TileFaults faults;
    };
    auto with = [](auto set) {
        fakes::TileFaults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"missing item", with([](auto& f) { f.missingItem = 2; })},
        {"empty item", with([](auto& f) { f.emptyItem = 1; })},
        {"N above 40", with([](auto& f) { f.tooManyItems = true; })},
        {"H past the body", with([](auto& f) { f.headerBeyond = true; })},
        {"item past the body", with([](auto& f) { f.itemPastBody = true; })},
        {"body cut short", with([](auto& f) { f.truncateAt = 3000; })},
        {"progressive", with([](auto& f) { f.progressive = true; })},
        {"GIF", with([](auto& f) { f.payload = P::Gif; })},
        {"128 x 128 PNG", with([](auto& f) { f.payload = P::Png128; })},
        {"traffic without alpha", with([](auto& f) { f.payload = P::TrafficWithoutAlpha; })},
        {"random bytes", with([](auto& f) { f.payload = P::RandomBytes; })},
    };
    for (const Case& c : cases) {
        req.ClearAll();
        tiles->setFaults(c.faults);
        completes(1);
        tiles->setFaults({});
        EXPECT_TRUE(completes(4)) << c.name;
        for (int i = 0; i < wanted.GetSize(); ++i) {
            // Every grid is a tile, or an empty grid the server said it has nothing for.
            if (wanted[i].data) {
                EXPECT_EQ(wanted[i].size, GridReq::kTileBytes) << c.name;
            }
        }
    }
}

TEST_F(GridEndToEnd, AnItemMissingFromTheReplyIsAskedForAgain) {
    tiles->setFaults([] {
        fakes::TileFaults f;
        f.missingItem = 2;
        return f;
    }());
    EXPECT_FALSE(completes(1));
    tiles->setFaults({});
    relay.clearRequests();
    ASSERT_TRUE(completes(4));
    // Not stored as a grid the server has nothing for: the next pass fetched it.
    EXPECT_FALSE(relay.requests().empty());
}

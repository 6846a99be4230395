// Tile requests and drawers: grid ranges, the spiral listing, pool reuse across passes, payload kinds,
// replies, coarser-level substitutes and where the drawers put the tiles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/CGridDataLoader.h"
#include "engine/map/GridReq.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "tests/engine/map/TileImages.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

using Grid = std::pair<int, int>;

// Records what it is asked for instead of sending.
class RecordingLoader : public CGridDataLoader {
  public:
    // Stands in for the network: it notes the latest request, counts the calls and answers with
    // accept. No tile is ever delivered, so grids asked for through it stay missing until a test
    // calls OnReceive itself.
    int RequestGrids(int kind, int level, int, int, const CVArray<CVString>& keys, int serial, int) override {
        ++calls;
        lastKind = kind, lastLevel = level, lastSerial = serial;
        // Cleared on each call, so lastKeys holds the latest request only, in the order the grids
        // were listed.
        lastKeys.clear();
        for (int i = 0; i < keys.GetSize(); ++i) {
            std::string k;
            // Narrowing each character loses nothing for the plain ASCII keys compared here, such
            // as "1_1".
            for (int c = 0; c < keys[i].GetLength(); ++c) k += char(keys[i][c]);
            lastKeys.push_back(k);
        }
        return accept;
    }
    // A test sets accept to 0 to play a refused request. The -1 values mean that nothing has been
    // asked for yet.
    int accept = 1, calls = 0, lastKind = -1, lastLevel = -1, lastSerial = -1;
    std::vector<std::string> lastKeys;
};

// An opaque pixel that tells its own position: x in red, y in green and their exclusive or in
// blue, so pattern(3, 5) is 0xFF030506. Both coordinates must stay within 0..255, or they spill
// into the neighbouring byte.
uint32_t pattern(int x, int y) { return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x ^ y) & 0xFF); }

// Gives each test its own global manager, a directory of its own for the cache files and a fresh
// map status. The requests write their results into wanted and show, which belong to the fixture
// and so outlive any request made inside a test.
class GridReqs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(man.Init(nullptr), 1);
        ASSERT_EQ(man.m_pCMMap->Load(), 1);
        VSetGlobalMan(&man);
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        home = fs::path(::testing::TempDir()) / ("gridreq-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "Documents");
        PlatformHooks hooks;
        // Both hooks capture the fixture, so TearDown has to replace them before it is destroyed.
        hooks.documentsPath = [this] { return (home / "Documents").string(); };
        hooks.cachesPath = [this] { return (home / "Documents").string(); };
        VSetPlatformHooks(hooks);
        VInitEnginePaths();
        // The map status is shared by the whole process; without the reset a test would start with
        // the view the previous one left.
        GetMapStatus() = MapStatus{};
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave the allocation limit armed, so it is
        // lifted before anything else is undone.
        VSetAllocationFailureAfter(-1);
        VSetPlatformHooks({});
        VInitEnginePaths();
        VSetGlobalMan(nullptr);
        fs::remove_all(home);
    }

    // Level 18 (one unit a pixel): the view w x h pixels centred on (cx, cy).
    static void view(int cx, int cy, int w, int h, int level = 18) {
        // This is a reference to the shared status, so each assignment takes effect at once.
        // Level, scale, window and centre must all be in place before UpdateMapStatus and
        // UpdatePixelOffset work from them.
        MapStatus& s = GetMapStatus();
        s.level = level;
        s.unitsPerPixel = GetUnitsPerPixel(level);
        s.screenWidth = w, s.screenHeight = h;
        s.windowRect = {0, 0, w, h};
        s.centre = {cx, cy};
        // The block is the whole tiles that fit the window plus two: 640 x 960 gives 2 + 2 = 4
        // columns and 3 + 2 = 5 rows.
        UpdateMapStatus(s, w / 256 + 2, h / 256 + 2);
        s.UpdatePixelOffset();
    }

    // A template, so that GridReq and GridReqEx are prepared alike. The old files go before
    // SetScreenGrids names them to the request; payloads can therefore only be stored after this
    // call.
    template <class R>
    void setUp(R& req, int columns, int rows, int alpha = 0) {
        // Each request starts from empty cache files.
        fs::remove(home / "Documents" / "Data.Index");
        fs::remove(home / "Documents" / "Grid.ca");
        req.Init(&wanted, &show);
        req.SetGridSize(256);
        req.SetScreenGrids(columns, rows, 50, CVString("Data.Index"), CVString("Grid.ca"), alpha, 1);
    }

    // The grids as (column, row) in listing order, which is what the spiral test compares.
    std::vector<Grid> order() const {
        std::vector<Grid> out;
        for (int i = 0; i < wanted.GetSize(); ++i) out.emplace_back(wanted[i].x, wanted[i].y);
        return out;
    }

    static void store(GridReq& req, int level, int x, int y, const TileBytes& bytes) {
        CVArray<tagGirdData> list;
        // The entry type holds a plain pointer, hence the cast. The bytes stay the caller's and
        // must live through the Store call.
        list.SetAtGrow(0, tagGirdData{level, x, y, const_cast<unsigned char*>(bytes.data()), int32_t(bytes.size())});
        req.GetCache().Store(list, 1);
    }

    // The same payload for every grid of columns 0..maxX and rows 0..maxY.
    static void storeBlock(GridReq& req, int maxX, int maxY, const TileBytes& bytes) {
        for (int x = 0; x <= maxX; ++x)
            for (int y = 0; y <= maxY; ++y) store(req, 18, x, y, bytes);
    }

    static bool cached(GridReq& req, int level, int x, int y) {
        CVArray<tagGirdData> list;
        // The entry starts without data, so a pointer after the lookup means that the cache filled
        // it in.
        list.SetAtGrow(0, tagGirdData{level, x, y});
        req.GetCache().Lookup(list);
        return list[0].data != nullptr;
    }

    CVMainGlobalMan man;
    fs::path home;
    CVArray<tagGirdData> wanted;
    CVArray<tagGirdDataForShow> show;
};

}  // namespace

TEST_F(GridReqs, GridRangeOnSouthernAndWesternViews) {
    struct Case {
        int64_t a, b;
        int32_t d;
    };
    // Below zero the expected index is the truncated quotient less one: -1 gives -1 and -257 gives
    // -2. An exact multiple goes one further than rounding down would, so -256 gives -2 and -512
    // gives -3.
    for (Case c : {Case{0, 256, 0}, Case{255, 256, 0}, Case{256, 256, 1}, Case{-1, 256, -1}, Case{-256, 256, -2},
                   Case{-257, 256, -2}, Case{-512, 256, -3}}) {
        EXPECT_EQ(GridIndexOf(c.a, c.b), c.d) << c.a;
    }
    struct View {
        int cx, cy;
        _VRect range;  // left, top, right, bottom
    };
    // Rows count northwards, so top is the larger number. The view centred on (64, 224) spans x
    // -256..384 and y -256..704: left and bottom are -2 by the rule for exact negative multiples,
    // right is 384 / 256 = 1 and top is 704 / 256 = 2.
    for (View v : {View{-512, -1000, {-4, -3, -1, -6}}, View{64, 224, {-2, 2, 1, -2}}, View{320, 480, {0, 3, 2, 0}}}) {
        view(v.cx, v.cy, 640, 960);
        GridReq req;
        setUp(req, 4, 5);
        req.Update();
        const _VRect& r = GetMapStatus().visibleGrids;
        EXPECT_EQ(r.left, v.range.left) << v.cx << "," << v.cy;
        EXPECT_EQ(r.top, v.range.top);
        EXPECT_EQ(r.right, v.range.right);
        EXPECT_EQ(r.bottom, v.range.bottom);
    }
}

TEST_F(GridReqs, SpiralListsNearestFirst) {
    struct Case {
        int columns, rows, cx, cy, w, h;
        std::vector<Grid> order;
    };
    // The walk starts at the centre's grid and circles outwards with growing runs, skipping what
    // lies outside the block. In the 3 x 3 case, from (1, 1), it goes one right, one up, two left,
    // two down and two right; the taller 4 x 5 block starts upwards instead.
    const Case cases[] = {
        {3, 3, 384, 384, 512, 512, {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {4, 5, 512, 640, 768, 1024, {{2, 2}, {2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4},
                                     {2, 4}, {1, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case& c : cases) {
        view(c.cx, c.cy, c.w, c.h);
        GridReq req;
        setUp(req, c.columns, c.rows);
        req.Update();
        EXPECT_EQ(order(), c.order) << c.columns << " x " << c.rows;
        for (int i = 0; i < wanted.GetSize(); ++i) EXPECT_EQ(wanted[i].level, 18);
        // Nothing is cached and no loader is set, so the grids remain missing.
        EXPECT_FALSE(req.IsComplete());
    }
    // More than 100 grids in the block: nothing is listed.
    for (auto [columns, rows, listed] : {std::tuple{10, 10, true}, std::tuple{11, 10, false}}) {
        // The view is the same in both cases; only the block differs. 10 x 10 is exactly 100 and
        // still listed, 11 x 10 is 110 and is not.
        view(1280, 1280, 2560, 2560);
        GridReq req;
        setUp(req, columns, rows);
        req.Update();
        EXPECT_EQ(wanted.GetSize() > 0, listed) << columns << " x " << rows;
    }
}

TEST_F(GridReqs, PayloadKindsWhenFilledFromTheCache) {
    auto png = encodePng(256, pattern);
    auto jpeg = encodeJpeg(256, 0x80);
    // A JPEG ends with the two bytes FF D9; dropping the last one leaves half a marker.
    auto noEnd = jpeg;
    noEnd.pop_back();
    // A GIF header that declares 256 x 256, so it is the format and not the size that gets it
    // refused.
    TileBytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 1, 0, 1, 0, 0, 0};
    struct Case {
        const char* name;
        TileBytes payload;
        int level;
        bool drawn;
        // Zero means that the pixel is not compared, as for the JPEG, whose compression is lossy.
        uint32_t firstPixel;
        bool missing;  // evicted and asked for again
    };
    // An empty record with flag 1 is neither drawn nor missing: the cache knows there is no tile,
    // so nothing is asked for. The last PNG is just a signature and a header with 0x7FFFFFFF in
    // both dimension fields, and it has to be refused on those.
    const Case cases[] = {
        {"PNG", png, 12, true, pattern(0, 0), false},
        {"JFIF JPEG", jpeg, 12, true, 0, false},
        {"empty, flag 0, level 9", emptyRecord(0), 9, true, GridReq::kBackgroundFar, false},
        {"empty, flag 0, level 10", emptyRecord(0), 10, true, GridReq::kBackgroundNear, false},
        {"empty, flag 1", emptyRecord(1), 10, false, 0, false},
        {"GIF", gif, 12, false, 0, true},
        {"128 x 128 PNG", encodePng(128, pattern), 12, false, 0, true},
        {"JPEG without its end marker", noEnd, 12, false, 0, true},
        {"empty record of 19 bytes", emptyRecord(0, 19), 12, false, 0, true},
        {"PNG of huge dimensions",
         {0x89, 'P',  'N',  'G',  13,   10,   26,   10,   0,    0, 0, 13, 'I', 'H', 'D',
          'R',  0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 8, 2, 0,  0,   0},
         12,
         false,
         0,
         true},
    };
    for (const Case& c : cases) {
        // A 200-pixel view in the middle of grid (0, 0).
        const int half = GetUnitsPerPixel(c.level) * 128, gx = 0, gy = 0;
        view(half, half, 200, 200, c.level);
        GridReq req;
        RecordingLoader loader;
        req.SetLoader(&loader);
        setUp(req, 1, 1);
        store(req, c.level, gx, gy, c.payload);
        req.Update();
        ASSERT_EQ(wanted.GetSize(), 1) << c.name;
        // Fatal on purpose: the checks below read through this pointer.
        ASSERT_EQ(wanted[0].data != nullptr, c.drawn) << c.name;
        if (c.drawn) {
            EXPECT_EQ(wanted[0].size, GridReq::kTileBytes) << c.name;
            if (c.firstPixel) {
                EXPECT_EQ(*static_cast<uint32_t*>(wanted[0].data), c.firstPixel) << c.name;
            }
        }
        // A bad payload must show in three ways at once: the request stays incomplete, the loader
        // is asked once and the cache no longer has the entry. Otherwise the same bytes would fail
        // again on every pass.
        EXPECT_EQ(req.IsComplete(), !c.missing) << c.name;
        EXPECT_EQ(loader.calls, c.missing ? 1 : 0) << c.name;
        EXPECT_EQ(cached(req, c.level, gx, gy), !c.missing) << c.name;
    }
}

TEST_F(GridReqs, PanDecodesOnlyTheNewColumn) {
    auto png = encodePng(256, pattern);
    view(384, 384, 512, 512);
    GridReq req;
    setUp(req, 3, 3);
    // Columns 0 to 3, one more than the first view needs, so that the column the pan brings in is
    // cached too.
    storeBlock(req, 3, 2, png);
    // The count is shared by all requests and never reset here, so only differences are compared.
    long before = GridReq::DecodeCount();
    req.Update();
    EXPECT_EQ(GridReq::DecodeCount() - before, 9);
    EXPECT_TRUE(req.IsComplete());
    // One tile to the right: columns 0..2 become 1..3. Six grids keep their decoded pixels and
    // only the three rows of column 3 are decoded.
    view(384 + 256, 384, 512, 512);
    before = GridReq::DecodeCount();
    req.Update();
    EXPECT_EQ(GridReq::DecodeCount() - before, 3);
    ASSERT_EQ(wanted.GetSize(), 9);
    // Every listed grid's pixels sit in the pool buffer of its own index.
    for (int i = 0; i < wanted.GetSize(); ++i) {
        // The pan changes each kept grid's place in the spiral, so its buffer has to move to the
        // new index with it.
        EXPECT_EQ(wanted[i].data, req.GetPoolBuffer(i)) << i;
        EXPECT_EQ(*static_cast<uint32_t*>(wanted[i].data), pattern(0, 0));
    }
}

namespace {
// Global because the message handlers are plain functions and cannot capture; the test clears it
// before use.
std::vector<std::pair<uint32_t, uint32_t>> g_uiMessages;
int recordUi(void*, uint32_t msg, uint32_t w, int32_t) {
    g_uiMessages.emplace_back(msg, w);
    return 1;
}
int ignore(void*, uint32_t, uint32_t, int32_t) { return 1; }
}  // namespace

TEST_F(GridReqs, RequestsSerialsAndRefusals) {
    CVMsgMan messages;
    messages.InstallHandlersForTesting(ignore, recordUi);
    man.m_pMsgMan = &messages;
    g_uiMessages.clear();
    view(384, 384, 512, 512);
    GridReq req;
    RecordingLoader loader;
    req.SetLoader(&loader);
    req.SetRequestKind(4);
    setUp(req, 3, 3);
    // 999999 is the last serial of this request: the next one wraps to 1.
    req.SetSerial(999999);
    req.Update();
    EXPECT_EQ(loader.lastSerial, 1);
    EXPECT_EQ(req.GetSerial(), 1);
    EXPECT_EQ(loader.lastKind, 4);
    EXPECT_EQ(loader.lastLevel, 18);
    // Keys are column_row, and the first is the grid the spiral starts from.
    EXPECT_EQ(loader.lastKeys.front(), "1_1");
    EXPECT_EQ(loader.lastKeys.size(), 9u);
    // Messages are queued, so the handler records nothing until they are dispatched.
    while (messages.DispatchMessage()) {
    }
    EXPECT_EQ(g_uiMessages, (std::vector<std::pair<uint32_t, uint32_t>>{{kMsgTilesRequested, 1}}));
    loader.accept = 0;
    // No reply has come, so the same grids are still missing and are asked for again, this time
    // with serial 2.
    req.Update();
    EXPECT_EQ(loader.lastSerial, 2);
    EXPECT_EQ(req.GetSerial(), 1) << "a refused request keeps the serial";
    while (messages.DispatchMessage()) {
    }
    EXPECT_EQ(g_uiMessages.size(), 1u) << "and posts nothing";
    // The message manager is a local of this test, so the global manager must let go of it before
    // the test returns.
    man.m_pMsgMan = nullptr;
}

TEST_F(GridReqs, RepliesAcceptExactlyOneTile) {
    auto rgb = encodePng(256, pattern);
    auto rgba = encodePng(256, pattern, true);
    struct Case {
        const char* name;
        int alpha;
        const TileBytes* payload;
        int size;  // -1: refused, not cached
    };
    // A plain tile is 256 x 256 x 4 = 262144 bytes. With alpha, one more byte a pixel is added:
    // 262144 + 65536 = 327680. A payload whose alpha does not match the buffers is refused in both
    // directions.
    const Case cases[] = {
        {"RGB into plain buffers", 0, &rgb, 262144},
        {"RGBA into plain buffers", 0, &rgba, -1},
        {"RGBA into buffers with alpha", 1, &rgba, 327680},
        {"RGB into buffers with alpha", 1, &rgb, -1},
    };
    for (const Case& c : cases) {
        view(384, 384, 512, 512);
        GridReq req;
        setUp(req, 3, 3, c.alpha);
        req.ReallocatePool();
        req.Update();
        req.OnReceive(c.payload->data(), int(c.payload->size()), CVString("2_1"), 18, 0);
        // The list is in spiral order, so the grid has to be searched for; the assertion below
        // keeps a failed search from indexing past the end.
        int i = 0;
        while (i < wanted.GetSize() && !(wanted[i].x == 2 && wanted[i].y == 1)) ++i;
        ASSERT_LT(i, wanted.GetSize());
        EXPECT_EQ(wanted[i].size, c.size) << c.name;
        EXPECT_EQ(wanted[i].data != nullptr, c.size > 0) << c.name;
        EXPECT_EQ(cached(req, 18, 2, 1), c.size > 0) << c.name;
    }
    // No tile on the server: background, or nothing with the flag; cached either way.
    view(384, 384, 512, 512, 18);
    GridReq req;
    setUp(req, 3, 3);
    req.Update();
    req.OnReceive(nullptr, 0, CVString("0_0"), 18, 0);
    req.OnReceive(nullptr, 0, CVString("1_0"), 18, 1);
    req.OnReceive(rgb.data(), int(rgb.size()), CVString("garbage"), 18, 0);
    req.OnReceive(rgb.data(), int(rgb.size()), CVString("9_9"), 18, 0);  // not listed: ignored
    EXPECT_FALSE(cached(req, 18, 9, 9));
    for (int i = 0; i < wanted.GetSize(); ++i) {
        if (wanted[i].x == 0 && wanted[i].y == 0) {
            EXPECT_EQ(*static_cast<uint32_t*>(wanted[i].data), GridReq::kBackgroundNear);
        }
        if (wanted[i].x == 1 && wanted[i].y == 0) {
            EXPECT_EQ(wanted[i].data, nullptr);
        }
    }
    EXPECT_TRUE(cached(req, 18, 0, 0));
    EXPECT_TRUE(cached(req, 18, 1, 0));
    // The next pass takes both from the cache without asking again.
    RecordingLoader loader;
    // Attached only now, so lastKeys holds this pass alone. Seven of the nine grids are still
    // missing, so a request does go out and the loop has keys to check.
    req.SetLoader(&loader);
    req.Update();
    for (const std::string& k : loader.lastKeys) EXPECT_TRUE(k != "0_0" && k != "1_0") << k;
}

TEST_F(GridReqs, CoarserSubstitutesAreCutFromTheParent) {
    auto parent = encodePng(256, pattern);
    for (int d = 1; d <= 4; ++d) {
        // A grid at negative x and y, level 15: only its ancestor d levels up is cached.
        const int level = 15, x = -3, y = -5;
        int64_t tile = int64_t(GetUnitsPerPixel(level)) * 256;
        // The middle of the tile: at 8 units a pixel a tile is 2048 units wide, so column -3 is
        // centred on -3 * 2048 + 1024 = -5120.
        view(int(x * tile + tile / 2), int(y * tile + tile / 2), 200, 200, level);
        GridReqEx req;
        setUp(req, 1, 1);
        // The shift rounds down, as parents at negative positions need: -3 >> 1 is -2, where a
        // division would give -1.
        const int px = x >> d, py = y >> d;
        store(req, level - d, px, py, parent);
        req.Update();
        ASSERT_EQ(show.GetSize(), 1);
        const tagGirdDataForShow& e = show[0];
        ASSERT_NE(e.bits, nullptr) << d;
        EXPECT_EQ(e.srcLevel, level - d);
        EXPECT_EQ(e.srcX, px);
        EXPECT_EQ(e.srcY, py);
        const int k = 1 << d, s = 256 / k;
        // The parent is k tiles wide, and each child covers s of its pixels. The extra + k keeps
        // the remainder positive, and the row is mirrored because grid rows count upwards while
        // image rows run down. For d = 1, x = -3 gives sx = 128 and y = -5 gives sy = 0.
        const int sx = (((x % k) + k) % k) * s, sy = (k - 1 - (((y % k) + k) % k)) * s;
        const auto* bits = static_cast<const uint32_t*>(e.bits);
        // The cut is enlarged by repeating pixels: with s = 128, column 3 shows source column sx +
        // 1. The steps of 5 and 3 sample the tile without checking all 65536 pixels.
        for (int Y = 0; Y < 256; Y += 5)
            for (int X = 0; X < 256; X += 3)
                ASSERT_EQ(bits[Y * 256 + X], pattern(sx + X * s / 256, sy + Y * s / 256))
                    << "d " << d << " at " << X << "," << Y;
        // A substitute only fills in; the grid's own tile is still missing.
        EXPECT_FALSE(req.IsComplete());
    }
}

TEST_F(GridReqs, CacheOnlyPassNeverRequests) {
    auto png = encodePng(256, pattern);
    view(384, 384, 512, 512);
    GridReqEx req;
    RecordingLoader loader;
    req.SetLoader(&loader);
    setUp(req, 3, 3);
    store(req, 18, 1, 1, png);
    store(req, 17, 0, 0, png);  // parent of (0..1, 0..1)
    req.UpdateFromCache(0);
    EXPECT_EQ(loader.calls, 0);
    // After this kind of pass, complete means only that nothing is waiting to be asked for: eight
    // of the nine grids have no pixels of their own.
    EXPECT_TRUE(req.IsComplete()) << "nothing put on the missing list";
    ASSERT_EQ(wanted.GetSize(), 9);
    EXPECT_NE(wanted[0].data, nullptr);
    // With argument 0 no substitutes are cut, although the parent is in the cache; the second pass
    // with 1 cuts them.
    for (int i = 0; i < show.GetSize(); ++i) EXPECT_EQ(show[i].bits, nullptr);
    req.UpdateFromCache(1);
    int substitutes = 0;
    for (int i = 0; i < show.GetSize(); ++i) substitutes += show[i].bits != nullptr;
    // The parent covers four grids, and (1, 1) has its own tile, which leaves three.
    EXPECT_EQ(substitutes, 3) << "(0,0), (1,0), (0,1) from their parent";
    EXPECT_EQ(loader.calls, 0);
}

TEST_F(GridReqs, DrawersPlaceTilesPixelExact) {
    view(1000, 2000, 640, 960);
    const MapStatus& s = GetMapStatus();
    CVBitmap bitmap;
    ASSERT_EQ(bitmap.CreateBitmap(CVSize(640, 960)), 1);
    CVDC dc;
    dc.CreateDC();
    // Selecting a bitmap hands back the one selected before, and the caller has to delete it.
    if (tagVBitmap* previous = dc.SelectBitmap(bitmap.GetHandle())) DeleteBitmap(previous);
    // One 256 x 256 tile each. The lists below keep bare pointers to them, so both must live until
    // the last Draw.
    std::vector<uint32_t> red(65536, 0xFFFF0000u), blue(65536, 0xFF0000FFu);
    CVArray<tagGirdData> list;
    CVArray<tagGirdDataForShow> subs;
    list.SetAtGrow(0, tagGirdData{18, s.gridColumn + 1, s.gridRow - 2, red.data(), GridReq::kTileBytes});
    // This grid has no pixels of its own, so the blue substitute listed for the same column and
    // row is drawn in its place.
    list.SetAtGrow(1, tagGirdData{18, s.gridColumn, s.gridRow, nullptr, 0});
    subs.SetAtGrow(0, tagGirdDataForShow{18, s.gridColumn, s.gridRow, 17, 0, 0, blue.data(), GridReq::kTileBytes});
    GridDrawEx draw;
    draw.SetSource(&list, &subs);
    draw.Draw(&dc);
    const auto* px = static_cast<const uint32_t*>(bitmap.GetBits());
    auto at = [&](int x, int y) { return px[y * 640 + x]; };
    // The red tile is one column right (256 pixels) and two rows down (512 pixels) of the corner
    // grid, shifted back by the offset.
    const int rx = 256 - s.pixelOffset.x, ry = 512 - s.pixelOffset.y;
    // With a zero offset a drawer that ignored it would pass as well, so the view is chosen to
    // have one in both directions.
    ASSERT_GT(s.pixelOffset.x, 0);
    ASSERT_GT(s.pixelOffset.y, 0);
    EXPECT_EQ(at(rx, ry), 0xFFFF0000u);
    EXPECT_EQ(at(rx + 255, ry + 255), 0xFFFF0000u);
    // The pixels just outside the left, top and right edges show that the tile is neither
    // displaced nor stretched.
    EXPECT_NE(at(rx - 1, ry), 0xFFFF0000u);
    EXPECT_NE(at(rx, ry - 1), 0xFFFF0000u);
    EXPECT_NE(at(rx + 256, ry), 0xFFFF0000u);
    EXPECT_EQ(at(0, 0), 0xFF0000FFu) << "the substitute, shifted by the offset";
    EXPECT_EQ(at(255 - s.pixelOffset.x, 255 - s.pixelOffset.y), 0xFF0000FFu);
    EXPECT_NE(at(256 - s.pixelOffset.x, 0), 0xFF0000FFu);

    // A level change before the reply: that list draws nothing.
    std::fill(static_cast<uint32_t*>(bitmap.GetBits()), static_cast<uint32_t*>(bitmap.GetBits()) + 640 * 960, 0u);
    // The entries still say level 18. The bitmap was zeroed just before, so zeros afterwards prove
    // that nothing was painted.
    GetMapStatus().level = 17;
    draw.Draw(&dc);
    EXPECT_EQ(at(rx, ry), 0u);
    EXPECT_EQ(at(0, 0), 0u);
}

TEST_F(GridReqs, RefusedPoolAllocationAndReleasedResources) {
    auto png = encodePng(256, pattern);
    view(384, 384, 512, 512);
    GridReq req;
    setUp(req, 3, 3);
    storeBlock(req, 2, 2, png);
    VSetAllocationFailureAfter(3);  // the pool's table, then two buffers
    req.ReallocatePool();
    VSetAllocationFailureAfter(-1);
    EXPECT_EQ(req.GetPoolSize(), 2);
    req.Update();
    ASSERT_EQ(wanted.GetSize(), 9);
    // With two buffers only the first two entries get pixels, and by the spiral order those are
    // the ones nearest the centre.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(wanted[i].data != nullptr, i < 2) << i;
    req.Update();  // the pool swaps stay within the buffers there are
    for (int i = 0; i < 9; ++i) EXPECT_EQ(wanted[i].data != nullptr, i < 2) << i;

    const fs::path data = home / "Documents" / "Grid.ca";
    // Checked first, so that the 2048 bytes found after the release show that the file really
    // shrank.
    EXPECT_GT(fs::file_size(data), 2048u);
    req.ReleaseResources();
    EXPECT_EQ(fs::file_size(data), 2048u);
    EXPECT_TRUE(fs::exists(home / "Documents" / "Data.Index"));
    EXPECT_EQ(req.GetPoolSize(), 0);
    EXPECT_EQ(wanted.GetSize(), 0) << "no entry keeps pixels that were freed";
    // The request still knows its 3 x 3 block after the release, so the pool comes back with nine
    // buffers.
    req.ReallocatePool();
    EXPECT_EQ(req.GetPoolSize(), 9);
}

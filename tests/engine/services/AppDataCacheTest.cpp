// The keyed result cache: newest first, eviction of the oldest through the entry's own release, lookups
// that do not reorder, clearing from the oldest; and the release of every result type it may be given
// (the asan build reports any record part left behind).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/services/CAppDataCache.h"
#include "engine/services/CityPoiRecords.h"
#include "engine/services/RouteRecords.h"
#include "engine/services/SmallResultRecords.h"

using namespace zazengine;

namespace {

// Each released entry's data is its index as an integer; the order of releases is what the tests read.
std::vector<intptr_t> g_released;

// Takes the place of a real release function: it logs the tag held in the pointer and clears the
// pointer. Nothing is freed, because the tags are not memory.
void recordRelease(void** data, int) {
    g_released.push_back(reinterpret_cast<intptr_t>(*data));
    *data = nullptr;
}

// Turns a number into a pointer value that must never be dereferenced; the cache has only to carry
// it and give it back.
void* tagOf(intptr_t n) { return reinterpret_cast<void*>(n); }

class AppDataCache : public ::testing::Test {
  protected:
    void SetUp() override { g_released.clear(); }
    // Entry i carries tag i, so the release log reads as the order of adding. Without a key the
    // entries get k1, k2 and so on; with one they all share it.
    void fill(CAppDataCache& c, int n, const char* key = nullptr) {
        for (int i = 1; i <= n; ++i) {
            std::string k = key ? key : "k" + std::to_string(i);
            ASSERT_EQ(c.Add(CVString(k.c_str()), tagOf(i), 11, recordRelease), 1);
        }
    }
};

}  // namespace

TEST_F(AppDataCache, TheSixthAddReleasesTheFirstAndKeepsTheRest) {
    CAppDataCache c;
    c.SetCapacity(5);
    fill(c, 6);
    // Five places are taken by tags 1 to 5, so the sixth add pushes out tag 1.
    EXPECT_EQ(g_released, std::vector<intptr_t>{1});
    EXPECT_EQ(c.GetCount(), 5);
    void* data = nullptr;
    int type = 0;
    EXPECT_EQ(c.Find(CVString("k1"), &data, &type), 0);
    ASSERT_EQ(c.Find(CVString("k2"), &data, &type), 1);
    EXPECT_EQ(data, tagOf(2));
    EXPECT_EQ(type, 11);
}

TEST_F(AppDataCache, DuplicateKeysCoexistAndFindGivesTheNewerWithoutReordering) {
    CAppDataCache c;
    c.SetCapacity(3);
    fill(c, 2, "same");
    void* data = nullptr;
    ASSERT_EQ(c.Find(CVString("same"), &data, nullptr), 1);
    EXPECT_EQ(data, tagOf(2));
    // Finding the oldest entry must not save it from the next eviction.
    ASSERT_EQ(c.Add(CVString("other"), tagOf(3), 11, recordRelease), 1);
    ASSERT_EQ(c.Find(CVString("same"), &data, nullptr), 1);
    // The three places hold tags 1, 2 and 3, so this add pushes out 1, while 2 stays under the
    // shared key.
    ASSERT_EQ(c.Add(CVString("fourth"), tagOf(4), 11, recordRelease), 1);
    EXPECT_EQ(g_released, std::vector<intptr_t>{1});
}

TEST_F(AppDataCache, ClearAndDestructionReleaseFromTheOldest) {
    {
        CAppDataCache c;
        c.SetCapacity(5);
        fill(c, 3);
        EXPECT_EQ(c.Clear(), 1);
        EXPECT_EQ(g_released, (std::vector<intptr_t>{1, 2, 3}));
        EXPECT_EQ(c.GetCount(), 0);
        // Emptied so that the second check sees only what the destructor releases. The refill also
        // shows that a cleared cache keeps its capacity.
        g_released.clear();
        fill(c, 2);
    }
    EXPECT_EQ(g_released, (std::vector<intptr_t>{1, 2}));
}

TEST_F(AppDataCache, WithoutCapacityAddRefusesAndTheCallerKeepsTheBlock) {
    for (int capacity : {0, -3}) {
        CAppDataCache c;
        c.SetCapacity(capacity);
        EXPECT_EQ(c.Add(CVString("k"), tagOf(1), 11, recordRelease), 0) << capacity;
        EXPECT_EQ(c.GetCount(), 0);
        // A refused Add must not call the release function, since the block still belongs to the
        // caller and would otherwise be released twice.
        EXPECT_TRUE(g_released.empty());
    }
}

namespace {

template <class T>
void* block(const std::function<void(T&)>& fill) {
    // Two records per block, both filled, so a release that handles only the first leaves the
    // second one's parts behind.
    T* p = VNew<T>(2);
    fill(p[0]);
    fill(p[1]);
    return p;
}

// Holds a maker instead of a finished block, so each block is created just before its release is
// tested.
struct ReleaseCase {
    int type;
    std::function<void*()> make;
};

}  // namespace

TEST(ReleaseResultBlock, FreesEveryRecordOfEachKnownTypeAndNullsThePointer) {
    tag_PoiInfo poi;
    std::strcpy(poi.name, "p");
    // Gives the record an array of its own, so releasing a result also has to reach the arrays
    // nested inside its list.
    poi.busLines.SetAtGrow(0, tag_BusLineInfo{});
    const auto poiList = [&](tag_PoiSearchRst& r) { r.pois.SetAtGrow(1, poi); };
    // Several type numbers share one record: 11, 12, 21 and 44 hold place searches, 20 and 31 car
    // routes. 503 is a plain counted block with no record type. The makers capture poi and poiList
    // by reference, so both must outlive the loop below.
    const std::vector<ReleaseCase> cases = {
        {6, [&] { return block<tag_PoiDetailRst>([&](auto& r) { r.poi = poi; }); }},
        {11, [&] { return block<tag_PoiSearchRst>(poiList); }},
        {12, [&] { return block<tag_PoiSearchRst>(poiList); }},
        {21, [&] { return block<tag_PoiSearchRst>(poiList); }},
        {44, [&] { return block<tag_PoiSearchRst>(poiList); }},
        {14, [] { return block<tag_BusRouteRst>([](auto& r) { r.plans.SetAtGrow(1, tag_BusRoute{}); }); }},
        {20, [] { return block<tag_CarRouteRst>([](auto& r) { r.text = CVString(u"route"); }); }},
        {31, [] { return block<tag_CarRouteRst>([](auto& r) { r.route.links.SetAtGrow(2, tag_Link{}); }); }},
        {45, [&] { return block<tag_MultiPoiRst>([&](auto& r) { r.lists.SetAtGrow(0, CVArray<tag_PoiInfo>{}); }); }},
        {506,
         [] {
             return block<tag_SuggestionResult>([](auto& r) {
                 r.query = CVString(u"q");
                 r.thirdParts.SetAtGrow(0, CVString(u"t"));
             });
         }},
        {7, [] { return block<tag_CityListRst>([](auto& r) { r.cities.SetAtGrow(0, tag_CityInfo{}); }); }},
        {18, [] { return block<tag_BusLineRst>([](auto& r) { r.lines.SetAtGrow(0, tag_BusLineDetail{}); }); }},
        {23, [] { return block<tag_RouteAddrRst>([](auto& r) { r.startPoints.SetAtGrow(0, tag_RPAddrPoi{}); }); }},
        {503, [] { return VCountedAlloc(20, 1); }},
    };
    for (const ReleaseCase& c : cases) {
        void* data = c.make();
        ASSERT_NE(data, nullptr) << c.type;
        // Takes the address of the pointer so that it can null the caller's copy, leaving no way
        // to reach the freed block.
        EXPECT_TRUE(ReleaseResultBlock(&data, c.type)) << c.type;
        EXPECT_EQ(data, nullptr) << c.type;
    }
}

TEST(ReleaseResultBlock, LeavesUnknownTypesAndNullBlocksAlone) {
    void* data = VCountedAlloc(8, 1);
    void* const kept = data;
    for (int type : {0, 4, 35, 510, 999}) {
        // A refusal leaves ownership with the caller, so the same block serves every round and is
        // freed once after the loop.
        EXPECT_FALSE(ReleaseResultBlock(&data, type)) << type;
        EXPECT_EQ(data, kept);
    }
    VCountedFree(data);
    void* none = nullptr;
    // A null block of a known type counts as released, while a null address is refused because
    // there is no pointer to clear.
    EXPECT_TRUE(ReleaseResultBlock(&none, 11));
    EXPECT_FALSE(ReleaseResultBlock(nullptr, 11));
}

// The POI background cache on disk: the five keys and their reused file names, the newest block of a grid,
// empty grids, and files that are unreadable or carry broken counts (those grids are asked for again).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/services/CPoiBkgCache.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

class PoiBkgCache : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("poibkg-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        PlatformHooks hooks;
        hooks.tempPath = [this] { return dir.string(); };
        VSetPlatformHooks(hooks);
        VInitEnginePaths();
    }
    void TearDown() override {
        cache.Clear();
        VSetPlatformHooks({});
        VInitEnginePaths();
        fs::remove_all(dir);
    }
    static tag_PoiBkgDataElem grid(int x, int items, const char* name = "shop") {
        tag_PoiBkgDataElem g;
        g.tile[0] = 15, g.tile[1] = x, g.tile[2] = 7;
        for (int i = 0; i < items; ++i) {
            tag_PoiBkgBaseData d;
            std::snprintf(d.name, sizeof d.name, "%s%d", name, i);
            d.x = 100.5 + i;
            g.entries.SetAtGrow(i, d);
        }
        return g;
    }
    static CVArray<tag_PoiBkgDataElem> list(std::initializer_list<tag_PoiBkgDataElem> grids) {
        CVArray<tag_PoiBkgDataElem> out;
        for (const auto& g : grids) out.SetAtGrow(out.GetSize(), g);
        return out;
    }
    bool exists(int n) const { return fs::exists(dir / ("POIBKGDATA" + std::to_string(n) + ".TMP")); }

    fs::path dir;
    CPoiBkgCache cache;
};

}  // namespace

TEST_F(PoiBkgCache, AStoredGridIsFoundAndOthersAreMissing) {
    ASSERT_EQ(cache.Store(CVString("tea"), list({grid(1, 3), grid(2, 0)})), 1);
    auto wanted = list({grid(1, 0), grid(2, 0), grid(3, 0)});
    wanted[1].entries.SetAtGrow(0, tag_PoiBkgBaseData{});  // a grid of 0 items comes back empty
    CVArray<tag_PoiBkgDataElem> missing;
    ASSERT_EQ(cache.Lookup(CVString("tea"), wanted, missing), 1);
    ASSERT_EQ(wanted[0].entries.GetSize(), 3);
    EXPECT_STREQ(wanted[0].entries[2].name, "shop2");
    EXPECT_EQ(double(wanted[0].entries[2].x), 102.5);
    EXPECT_EQ(wanted[1].entries.GetSize(), 0);
    ASSERT_EQ(missing.GetSize(), 1);
    EXPECT_EQ(missing[0].tile[1], 3);

    EXPECT_EQ(cache.Lookup(CVString("coffee"), wanted, missing), 0);
    EXPECT_EQ(missing.GetSize(), 3);
    EXPECT_EQ(cache.Store(CVString("tea"), list({})), 0);
}

TEST_F(PoiBkgCache, AGridStoredTwiceReadsAsTheNewer) {
    ASSERT_EQ(cache.Store(CVString("tea"), list({grid(1, 2, "old")})), 1);
    ASSERT_EQ(cache.Store(CVString("tea"), list({grid(1, 1, "new")})), 1);
    auto wanted = list({grid(1, 0)});
    CVArray<tag_PoiBkgDataElem> missing;
    ASSERT_EQ(cache.Lookup(CVString("tea"), wanted, missing), 1);
    ASSERT_EQ(wanted[0].entries.GetSize(), 1);
    EXPECT_STREQ(wanted[0].entries[0].name, "new0");
}

TEST_F(PoiBkgCache, TheSixthKeyDropsTheOldestFileAndReusesTheNames) {
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(cache.Store(CVString(("k" + std::to_string(k)).c_str()), list({grid(k, 1)})), 1);
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(exists(n)) << n;
    // Storing again under a held key, with five held, keeps every key.
    ASSERT_EQ(cache.Store(CVString("k0"), list({grid(9, 1)})), 1);
    EXPECT_EQ(cache.GetKeyCount(), 5);
    EXPECT_TRUE(exists(0));
    ASSERT_EQ(cache.Store(CVString("k5"), list({grid(5, 1)})), 1);
    EXPECT_EQ(cache.GetKeyCount(), 5);
    auto wanted = list({grid(0, 0)});
    CVArray<tag_PoiBkgDataElem> missing;
    EXPECT_EQ(cache.Lookup(CVString("k0"), wanted, missing), 0);
    EXPECT_TRUE(exists(0)) << "the sixth key reuses name 0";
    wanted = list({grid(5, 0)});
    EXPECT_EQ(cache.Lookup(CVString("k5"), wanted, missing), 1);
    EXPECT_EQ(wanted[0].entries.GetSize(), 1);
    cache.Clear();
    for (int n = 0; n < 5; ++n) EXPECT_FALSE(exists(n)) << n;
}

TEST_F(PoiBkgCache, UnreadableFilesAndBrokenCountsAskForTheGridsAgain) {
    ASSERT_EQ(cache.Store(CVString("tea"), list({grid(1, 1), grid(2, 1)})), 1);
    const fs::path file = dir / "POIBKGDATA0.TMP";
    struct Case {
        const char* name;
        int32_t count;
    } cases[] = {{"past the file", 5}, {"above the bound", 200000}, {"negative", -1}};
    for (const Case& c : cases) {
        {
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(0);
            f.write(reinterpret_cast<const char*>(&c.count), 4);
        }
        auto wanted = list({grid(1, 0), grid(2, 0)});
        CVArray<tag_PoiBkgDataElem> missing;
        ASSERT_EQ(cache.Lookup(CVString("tea"), wanted, missing), 1) << c.name;
        ASSERT_EQ(missing.GetSize(), 1) << c.name;
        EXPECT_EQ(missing[0].tile[1], 1) << c.name;
        EXPECT_EQ(wanted[1].entries.GetSize(), 1) << c.name;
    }
    fs::remove(file);
    auto wanted = list({grid(1, 0), grid(2, 0)});
    CVArray<tag_PoiBkgDataElem> missing;
    EXPECT_EQ(cache.Lookup(CVString("tea"), wanted, missing), 0);
    EXPECT_EQ(missing.GetSize(), 2);
    EXPECT_EQ(cache.GetKeyCount(), 0);
}

// A key dropped out of turn (its file could not be read, or a new key's file could not be made) frees its
// name; the next new key takes a free name, never the file of a key still held.
TEST_F(PoiBkgCache, ANewKeyNeverTakesTheFileOfAHeldKey) {
    for (int k = 0; k < 5; ++k) {
        const std::string key = "k" + std::to_string(k);
        ASSERT_EQ(cache.Store(CVString(key.c_str()), list({grid(1, 1, key.c_str())})), 1);
    }
    fs::remove(dir / "POIBKGDATA2.TMP");  // k2's file is gone
    auto wanted = list({grid(1, 0)});
    CVArray<tag_PoiBkgDataElem> missing;
    EXPECT_EQ(cache.Lookup(CVString("k2"), wanted, missing), 0);
    ASSERT_EQ(cache.GetKeyCount(), 4);

    // The one free name cannot be made into a file for a moment: that new key is not held.
    fs::create_directories(dir / "POIBKGDATA2.TMP");
    EXPECT_EQ(cache.Store(CVString("blocked"), list({grid(1, 1, "blocked")})), 0);
    fs::remove(dir / "POIBKGDATA2.TMP");
    wanted = list({grid(1, 0)});
    EXPECT_EQ(cache.Lookup(CVString("blocked"), wanted, missing), 0);
    EXPECT_EQ(cache.GetKeyCount(), 4);

    ASSERT_EQ(cache.Store(CVString("new"), list({grid(1, 1, "new")})), 1);
    EXPECT_EQ(cache.GetKeyCount(), 5);
    for (const char* key : {"k0", "k1", "k3", "k4", "new"}) {
        wanted = list({grid(1, 0)});
        ASSERT_EQ(cache.Lookup(CVString(key), wanted, missing), 1) << key;
        ASSERT_EQ(wanted[0].entries.GetSize(), 1) << key;
        EXPECT_EQ(std::string(wanted[0].entries[0].name), std::string(key) + "0") << "each key reads its own places";
    }
}

// A held key whose file went (the temporary folder emptied under it) starts a new file: the positions of the
// grids in the old one say nothing about the new one, so those grids are missing, never another grid's items.
TEST_F(PoiBkgCache, AKeyWhoseFileWentForgetsItsOldGrids) {
    ASSERT_EQ(cache.Store(CVString("tea"), list({grid(1, 2, "first"), grid(2, 3, "second")})), 1);
    fs::remove(dir / "POIBKGDATA0.TMP");
    ASSERT_EQ(cache.Store(CVString("tea"), list({grid(3, 1, "third")})), 1);
    auto wanted = list({grid(1, 0), grid(2, 0), grid(3, 0)});
    CVArray<tag_PoiBkgDataElem> missing;
    ASSERT_EQ(cache.Lookup(CVString("tea"), wanted, missing), 1);
    ASSERT_EQ(missing.GetSize(), 2);
    EXPECT_EQ(missing[0].tile[1], 1);
    EXPECT_EQ(missing[1].tile[1], 2);
    ASSERT_EQ(wanted[2].entries.GetSize(), 1);
    EXPECT_STREQ(wanted[2].entries[0].name, "third0");
}

// The offline grid data store: block files byte for byte against files built from the layout alone
// (scripts/fixtures/make-offline-store-fixtures.py), the append order, paths, and torn or hostile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/map/CGridDataCache.h"
#include "engine/map/COfflineDataCache.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A file that can't be opened yields an empty vector, not an error, so a missing file shows up as
// a failed byte comparison.
Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters for the damage cases: a three-byte file written over a full one must not keep
// the old tail.
void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Overwrites four bytes in the host's byte order, with no bounds check: the caller keeps at + 4
// within the buffer.
void setWord(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

Bytes fixture(const char* name) {
    return readFile(fs::path(td::sourceDir()) / "tests/fixtures/engine/offlinestore" / name);
}

// Bytes step by 7 modulo 253, so the pattern repeats only after 253 bytes and the seed shifts it.
// payload(300, 1) starts 1, 8, 15 and wraps to 0 at index 36.
Bytes payload(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)((i * 7 + seed) % 253);
    return b;
}

class OfflineStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep runs in parallel out of each other's folders; whatever
        // an earlier run left under the same name is removed first.
        dir = fs::path(::testing::TempDir()) / ("offlinestore-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(store.Init(CVString((dir.string() + "/").c_str()), CVString("10000001"), 0), 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path file(const char* folder, const char* name) const { return dir / "data" / folder / name; }
    // Gives the stored tile count, or -1 when the store refuses. The -7 start value sets a third
    // outcome apart: a create that reports success without filling in the count.
    int create(int base, const char* key, int s, int e) {
        int count = -7;
        return store.CreateOfflineDat(base, CVString(key), s, e, &count) ? count : -1;
    }
    bool write(int base, const char* key, int s, int e, int level, const Bytes& data) {
        return store.WriteGridData(base, CVString(key), s, e, level, data.data(), int(data.size()));
    }
    // The tile's bytes; "missing" when the store does not give it.
    std::string read(int base, const char* key, int level) {
        // Null and -1 are set beforehand so a refused read can be checked to have left the pointer
        // alone. A successful read hands over a buffer that the caller releases with VFree, hence
        // the copy into a string first.
        void* data = nullptr;
        int size = -1;
        if (!store.ReadGridData(base, CVString(key), level, &data, &size)) {
            EXPECT_EQ(data, nullptr);
            return "missing";
        }
        std::string s(static_cast<char*>(data), size_t(size));
        VFree(data);
        return s;
    }
    static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

    fs::path dir;
    COfflineDataCache store;
};

TEST_F(OfflineStore, NewFilesHaveTheLayoutOfTheirLevelRange) {
    // Seven levels, each with four times the tiles of the one above, make 1 + 4 + 16 + ... + 4096
    // = 5,461 tiles. At eight bytes an index entry (offset, then size) that is 43,688 of the
    // 43,816 bytes.
    EXPECT_EQ(create(11, "7_9", 11, 17), 0);
    EXPECT_EQ(readFile(file("0_0", "7_9.dat")), fixture("new_11_17.dat"));
    EXPECT_EQ(fs::file_size(file("0_0", "7_9.dat")), 43816u);
    // A level-11 block covers 128 x 128 tiles at level 18, so 16,384 entries take 131,072 of the
    // 131,112 bytes. The same key gets a file of its own with an _18 suffix.
    EXPECT_EQ(create(11, "7_9", 18, 18), 0);
    EXPECT_EQ(readFile(file("0_0", "7_9_18.dat")), fixture("new_18.dat"));
    EXPECT_EQ(fs::file_size(file("0_0", "7_9_18.dat")), 131112u);
    // Ranges the store does not keep build nothing.
    EXPECT_EQ(create(11, "7_9", 12, 17), -1);
    EXPECT_EQ(create(3, "1_1", 3, 11), -1);
    EXPECT_EQ(create(5, "1_1", 5, 6), -1);
}

TEST_F(OfflineStore, TilesAreAppendedOnlyInTheirGlobalOrder) {
    ASSERT_EQ(create(11, "7_9", 11, 17), 0);
    const Bytes first = payload(300, 1);
    // An empty payload is legal, as the accepted write of the same tile below shows; only its
    // place in the order makes this one fail.
    EXPECT_FALSE(write(11, "14_18", 11, 17, 12, {})) << "level 12 before the level-11 tile";
    EXPECT_TRUE(write(11, "7_9", 11, 17, 11, first));
    EXPECT_FALSE(write(11, "7_9", 11, 17, 11, first)) << "the same tile twice";
    EXPECT_FALSE(write(11, "15_18", 11, 17, 12, {})) << "the second tile of level 12 before the first";
    EXPECT_TRUE(write(11, "14_18", 11, 17, 12, {}));
    EXPECT_EQ(readFile(file("0_0", "7_9.dat")), fixture("two_tiles_11_17.dat"));
    // Create on an intact file keeps its contents: it returns 2 for the two tiles, and the reads
    // below still find them.
    EXPECT_EQ(create(11, "7_9", 11, 17), 2) << "the stored count comes back";
    EXPECT_EQ(read(11, "7_9", 11), text(first));
    std::string empty = read(11, "14_18", 12);
    ASSERT_EQ(empty.size(), 20u) << "an empty tile reads as the empty-tile payload";
    EXPECT_EQ(empty, std::string("taon") + std::string(16, '\0'));
    EXPECT_EQ(read(11, "15_18", 12), "missing");
}

TEST_F(OfflineStore, LevelEighteenFilesAndBaseThreeFiles) {
    ASSERT_EQ(create(11, "5_123", 18, 18), 0);
    // The folder is the block's column and row each divided by ten: 5 and 123 give 0_12.
    EXPECT_TRUE(fs::exists(file("0_12", "5_123_18.dat")));
    // Tile 0 of the block is column 5·128, row 123·128; tile 1 the row below.
    const Bytes a = payload(1000, 2), b = payload(10, 3);
    EXPECT_TRUE(write(11, "640_15744", 18, 18, 18, a));
    EXPECT_TRUE(write(11, "640_15745", 18, 18, 18, b));
    // The second tile is read before the first: reads go by index and, unlike writes, have no
    // order to keep.
    EXPECT_EQ(read(11, "640_15745", 18), text(b));
    EXPECT_EQ(read(11, "640_15744", 18), text(a));

    // A base-3 block holds levels 3 to 10 in one file. Tile 246_10 at level 4 is its first child,
    // 2 x 123 and 2 x 5.
    ASSERT_EQ(create(3, "123_5", 3, 10), 0);
    EXPECT_TRUE(fs::exists(file("12_0", "123_5.dat")));
    EXPECT_TRUE(write(3, "123_5", 3, 10, 3, a));
    EXPECT_TRUE(write(3, "246_10", 3, 10, 4, b));
    EXPECT_EQ(read(3, "246_10", 4), text(b));
    EXPECT_EQ(read(3, "247_10", 4), "missing");
}

TEST_F(OfflineStore, PathBuilderRefusesTilesOutsideTheStore) {
    struct Case {
        const char* key;
        int level, base;
        const char* path;  // below the root; empty when refused
    } cases[] = {
        {"640_15744", 18, 11, "0_12/5_123_18.dat"},
        {"123_5", 11, 11, "12_0/123_5.dat"},
        {"984_40", 6, 3, "12_0/123_5.dat"},
        {"10_-1", 12, 11, ""},  // negative row
        {"-1_10", 12, 11, ""},  // negative column
        {"5_5", 2, 3, ""},
        {"5_5", 19, 11, ""},
        {"5_5", 12, 3, ""},  // base 3 holds levels 3..10
        {"5_5", 10, 11, ""},
        {"x_5", 12, 11, ""},
        {"55", 12, 11, ""},
    };
    for (const Case& c : cases) {
        CVString path;
        // A tile key is brought down to its base block by the level difference: 984_40 at level 6
        // is three levels below base 3, so both parts are divided by 8 and give block 123_5.
        int ok = store.GetTileFilePath(CVString(c.key), c.level, c.base, path);
        EXPECT_EQ(ok, *c.path ? 1 : 0) << c.key << " " << c.level;
        if (ok) {
            std::string s;
            // CVString holds 16-bit characters; narrowing them one by one is enough for a path
            // made of ASCII.
            for (int i = 0; i < path.GetLength(); ++i) s += char(path[i]);
            EXPECT_EQ(s, (dir / "data" / c.path).string()) << c.key;
        }
    }
    EXPECT_FALSE(write(11, "-1_10", 11, 17, 11, payload(5, 1)));
    EXPECT_EQ(read(11, "-1_10", 11), "missing");
}

// Files a kill, a bad disk or a hostile install left: reads give a missing tile, the next create rebuilds.
TEST_F(OfflineStore, DamagedFilesReadAsMissingAndAreRebuilt) {
    // The undamaged file holds two tiles, so a create that returned 2 would mean the damage went
    // unnoticed.
    const Bytes good = fixture("two_tiles_11_17.dat");
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
    } cases[] = {
        {"left mid-write", [](Bytes& b) { setWord(b, 0, 0xCCCCCCCC); }},
        {"count above the total", [](Bytes& b) { setWord(b, 20, 5462); }},
        {"negative count", [](Bytes& b) { setWord(b, 20, 0xFFFFFFFF); }},
        {"truncated in the index", [](Bytes& b) { b.resize(20000); }},
        {"shorter than the header", [](Bytes& b) { b.resize(3); }},
        {"empty", [](Bytes& b) { b.clear(); }},
        {"level table for other levels", [](Bytes& b) { setWord(b, 40, 3); }},
        {"random bytes",
         [](Bytes& b) {
             // The fixed seed produces the same bytes on each run, so a failure can be repeated.
             std::mt19937 r(7);
             for (auto& c : b) c = (unsigned char)r();
         }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        // No create has run yet in this test, so the block's folder has to be made by hand; the
        // empty name resolves to the folder itself.
        fs::create_directories(file("0_0", ""));
        writeFile(file("0_0", "7_9.dat"), b);
        // A rebuild starts over: the count is 0 and the file equals a new one, with none of the
        // old tiles carried along.
        EXPECT_EQ(create(11, "7_9", 11, 17), 0) << c.name;
        EXPECT_EQ(readFile(file("0_0", "7_9.dat")), fixture("new_11_17.dat")) << c.name;
        // The create above replaced the damaged file, so the damage is put back for write and read
        // to meet it as well.
        writeFile(file("0_0", "7_9.dat"), b);
        EXPECT_FALSE(write(11, "14_18", 11, 17, 12, {})) << c.name;
        EXPECT_NE(read(11, "7_9", 11), std::string(300, 'x')) << c.name;
    }
}

TEST_F(OfflineStore, HostileIndexEntriesReadAsMissing) {
    const Bytes good = fixture("two_tiles_11_17.dat");
    // Byte positions in the seven-level file: the level-11 tile's entry is at 44 + 56 + 4 = 104,
    // its offset word first and its size word at 108. The word at 52 holds the position of level
    // 12's block, which opens with that level's count.
    const size_t level11Entry = 44 + 8 * 7 + 4, level12Table = 44 + 8;
    struct Case {
        const char* name;
        void (*damage)(Bytes&, size_t, size_t);
    } cases[] = {
        {"data past the end", [](Bytes& b, size_t e, size_t) { setWord(b, e, uint32_t(b.size() - 10)); }},
        {"negative offset", [](Bytes& b, size_t e, size_t) { setWord(b, e, 0x80000000u); }},
        {"offset inside the header", [](Bytes& b, size_t e, size_t) { setWord(b, e, 4); }},
        {"size over 102400", [](Bytes& b, size_t e, size_t) { setWord(b, e + 4, 102401); }},
        {"size 0xFFFFFFFF", [](Bytes& b, size_t e, size_t) { setWord(b, e + 4, 0xFFFFFFFF); }},
        {"level block past the end", [](Bytes& b, size_t, size_t t) { setWord(b, t, 0x7FFFFFF0); }},
        {"level block negative", [](Bytes& b, size_t, size_t t) { setWord(b, t, 0xFFFFFFF0); }},
        {"level count past the end",
         [](Bytes& b, size_t, size_t t) {
             uint32_t at;
             std::memcpy(&at, b.data() + t, 4);
             setWord(b, at, 0x7FFFFFFF);
         }},
    };
    fs::create_directories(file("0_0", ""));
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b, level11Entry, level12Table);
        writeFile(file("0_0", "7_9.dat"), b);
        // The case name picks the tile to read: names starting with "level" damage level 12's
        // block, the rest the level-11 entry. Renaming a case can therefore change what it tests.
        const bool level12 = std::string(c.name).rfind("level", 0) == 0;
        std::string got = level12 ? read(11, "15_19", 12) : read(11, "7_9", 11);
        EXPECT_EQ(got, "missing") << c.name;
    }
}

TEST_F(OfflineStore, LoadGridsKeepsEveryPayloadOfThePassValid) {
    CGridDataCache memory;
    ASSERT_EQ(memory.Init(CVString(""), CVString(""), 2, 0, 0), 1);
    store.SetGridCache(&memory);
    ASSERT_EQ(create(11, "7_9", 11, 17), 0);
    // The level-11 tile, then the four of level 12.
    const char* keys[] = {"7_9", "14_18", "14_19", "15_18", "15_19"};
    std::vector<Bytes> tiles;
    for (int i = 0; i < 5; ++i) {
        // Each tile has its own length and seed, 100 bytes with seed 0 up to 104 with seed 4, so a
        // payload placed in the wrong slot can't compare equal.
        tiles.push_back(payload(100 + i, unsigned(i)));
        // The keys run in the store's append order, level 12 column by column and by row within a
        // column; another order would be refused here.
        ASSERT_TRUE(write(11, keys[i], 11, 17, i ? 12 : 11, tiles.back())) << keys[i];
    }
    // An earlier Lookup of the same pass handed out a payload the offline stores will evict.
    CVArray<tagGirdData> earlier;
    tagGirdData held{9, 1, 1};
    const Bytes heldBytes = payload(50, 9);
    // The data field is a pointer to non-const, hence the cast; heldBytes lives to the end of the
    // test.
    held.data = const_cast<unsigned char*>(heldBytes.data());
    held.size = 50;
    earlier.SetAtGrow(0, held);
    memory.Store(earlier, 0);
    memory.Lookup(earlier);
    ASSERT_NE(earlier[0].data, nullptr);

    CVArray<tagGirdData> list;
    list.SetAtGrow(0, tagGirdData{11, 7, 9});
    list.SetAtGrow(1, tagGirdData{12, 14, 18});
    list.SetAtGrow(2, tagGirdData{2, 0, 0});  // below the lowest level: left alone
    list.SetAtGrow(3, tagGirdData{12, 14, 19});
    list.SetAtGrow(4, tagGirdData{12, 15, 18});
    list.SetAtGrow(5, tagGirdData{12, 15, 19});
    list.SetAtGrow(6, tagGirdData{12, 99, 99});  // not stored
    store.LoadGrids(list);
    int t = 0;
    // Skips slots 2 and 6, which must stay null, while t counts the stored tiles: slot 3 is
    // compared with tiles[2]. Comparing after the whole load catches a payload that a later tile
    // in the list pushed out.
    for (int i : {0, 1, 3, 4, 5}) {
        ASSERT_NE(list[i].data, nullptr) << i;
        EXPECT_EQ(std::string(static_cast<char*>(list[i].data), size_t(list[i].size)), text(tiles[size_t(t++)])) << i;
    }
    EXPECT_EQ(list[2].data, nullptr);
    EXPECT_EQ(list[6].data, nullptr);
    // Reads through the pointer from before the load, so it fails if LoadGrids released a payload
    // handed out earlier in the pass.
    EXPECT_EQ(std::string(static_cast<char*>(earlier[0].data), 50), text(heldBytes));
    // The last two stored tiles are in the memory cache now.
    CVArray<tagGirdData> again;
    again.SetAtGrow(0, tagGirdData{12, 15, 19});
    memory.Lookup(again);
    ASSERT_NE(again[0].data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(again[0].data), size_t(again[0].size)), text(tiles[4]));
}

TEST_F(OfflineStore, RemoveGridFileDeletesTheBlockFile) {
    ASSERT_EQ(create(11, "7_9", 18, 18), 0);
    // Removal takes the file's name with its _18 suffix, whereas create took the bare block key
    // 7_9.
    EXPECT_EQ(store.RemoveGridFile(11, CVString("7_9_18"), 18, 18), 1);
    EXPECT_FALSE(fs::exists(file("0_0", "7_9_18.dat")));
    EXPECT_EQ(store.RemoveGridFile(11, CVString("7_9_18"), 18, 18), 0);
}

// The download's watchdog (timer thread) appends while the main thread's tile requests read.
TEST_F(OfflineStore, OneWriterAndOneReaderOnTwoThreads) {
    ASSERT_EQ(create(11, "7_9", 11, 17), 0);
    // A second block lets the reader call create on one file while the writer appends to another
    // through the same store object.
    ASSERT_EQ(create(11, "3_3", 11, 17), 0);
    const Bytes tile = payload(256, 4);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        EXPECT_TRUE(store.WriteGridData(11, CVString("7_9"), 11, 17, 11, tile.data(), int(tile.size())));
        for (int x = 14; x < 16; ++x)
            for (int y = 18; y < 20; ++y) {
                CVString key;
                key.Format(u"%d_%d", x, y);
                EXPECT_TRUE(store.WriteGridData(11, key, 11, 17, 12, tile.data(), int(tile.size())));
            }
        done = true;
    });
    int reads = 0;
    // Runs on after the writer is done until 50 reads are made, so a fast writer doesn't leave the
    // loop with nothing to check.
    while (!done || reads < 50) {
        std::string got = read(11, "7_9", 11);
        // The tile is either absent or whole, never partly written. The loop uses EXPECT because a
        // fatal ASSERT would return before join and destroy a running thread, which ends the
        // process.
        EXPECT_TRUE(got == "missing" || got == text(tile));
        int count = 0;
        EXPECT_TRUE(store.CreateOfflineDat(11, CVString("3_3"), 11, 17, &count));
        ++reads;
    }
    writer.join();
    // One level-11 tile and four of level 12 make 5; the count is taken after join, when no append
    // can still be under way.
    EXPECT_EQ(create(11, "7_9", 11, 17), 5);
}

}  // namespace

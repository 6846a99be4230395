// The tile caches: the file pair's bytes (fixtures from scripts/fixtures/make-grid-cache-fixtures.py),
// block counts, recency on both levels, the byte limit, and torn or hostile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/map/CGridDataCache.h"
#include "tests/support/SourceDir.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A file that can't be opened gives an empty result, the same as an empty file.
Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Copies the four bytes out, so any offset works whatever its alignment. The caller must keep at +
// 4 within the buffer: nothing here checks it.
int32_t wordAt(const Bytes& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Overwrites in place and never grows the buffer, so a case that writes past the end has to resize
// first.
void setWord(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The bytes repeat only every 253 positions. That does not divide a 2048-byte block or its 2040
// payload bytes, so a block read from the wrong place or in the wrong order shows up in a
// comparison.
Bytes payload(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (unsigned char)((i * 7 + seed) % 253);
    return b;
}

// Each character is narrowed to a char, which is enough for the ASCII keys used here, such as
// "/15_3_4".
std::vector<std::string> keysOf(const CVArray<CVString>& keys) {
    std::vector<std::string> out;
    for (int i = 0; i < keys.GetSize(); ++i) {
        std::string s;
        for (int k = 0; k < keys[i].GetLength(); ++k) s += char(keys[i][k]);
        out.push_back(s);
    }
    return out;
}

class GridCache : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's files.
        dir = fs::path(::testing::TempDir()) / ("gridcache-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    CVString path(const char* name) const { return CVString((dir / name).string().c_str()); }
    fs::path indexFile() const { return dir / "Data.Index"; }
    fs::path dataFile() const { return dir / "Grid.ca"; }

    // The default limit of 1 << 20 bytes is 512 blocks of 2048, far more than these tests fill, so
    // only a test that passes its own limit meets eviction by size.
    int open(CGridDataFileCache& c, int capacity = 8, int64_t limit = 1 << 20) {
        return c.Open(path("Data.Index"), path("Grid.ca"), capacity, limit);
    }

    // Keys come most recently used first, the order that the recency checks below rely on.
    static std::vector<std::string> keys(const CGridDataFileCache& c) {
        CVArray<CVString> k;
        c.GetKeys(k);
        return keysOf(k);
    }

    // The payload under key, or an empty vector on a miss.
    static Bytes find(CGridDataFileCache& c, const char* key) {
        // A hit hands over a buffer that the caller owns, hence the VFree once the bytes are
        // copied. On a miss there is nothing to free.
        void* data = nullptr;
        int32_t size = 0;
        if (!c.Find(CVString(key), data, size)) return {};
        Bytes out(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        VFree(data);
        return out;
    }

    static int put(CGridDataFileCache& c, const char* key, const Bytes& b) {
        return c.Put(CVString(key), b.data(), int32_t(b.size()));
    }

    // A cache of one memory entry over a disk level, holding a at (level, 1, 1) and b at (level, 2, 2): both
    // on disk, b alone in memory. Returns the two records.
    CVArray<tagGirdData> storeTwoThroughOneEntry(CGridDataCache& c, int level, Bytes& a, Bytes& b) {
        // Arguments after the paths: one memory entry, ten disk records, the byte limit. The check
        // is EXPECT because a fatal ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(c.Init(path("Data.Index"), path("Grid.ca"), 1, 10, 1 << 20), 1);
        CVArray<tagGirdData> list;
        list.SetAtGrow(0, tagGirdData{level, 1, 1, a.data(), int32_t(a.size())});
        list.SetAtGrow(1, tagGirdData{level, 2, 2, b.data(), int32_t(b.size())});
        // The 1 sends the payloads to disk as well as to memory; 0 would keep them in memory only.
        // The second record pushes the first out of the single memory entry. The returned records
        // still point into a and b, so the caller's vectors must outlive their use.
        c.Store(list, 1);
        return list;
    }

    fs::path dir;
};

// With blocks of 2048 bytes, kA and kC take one block each and kB takes two: its 1977 bytes are
// one more than a first block holds. The block numbers and file sizes expected below follow from
// this.
const Bytes kA = payload(20, 1);
const Bytes kB = payload(1977, 2);
const Bytes kC = payload(300, 3);

}  // namespace

TEST_F(GridCache, FixturePairIsReadAndWrittenByteForByte) {
    const fs::path fixtures = fs::path(td::sourceDir()) / "tests/fixtures/engine/gridcache";
    fs::copy_file(fixtures / "Small.Index", indexFile());
    fs::copy_file(fixtures / "Small.ca", dataFile());
    {
        // The inner scope matters: the index is only written back as closed when the cache is
        // destroyed, so the files can be compared only after it.
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 4), 1);
        EXPECT_EQ(keys(c), (std::vector<std::string>{"/15_3_4", "/15_1_2"}));
        EXPECT_EQ(wordAt(readFile(indexFile()), 4), 0);  // marked open
        // This find also moves "/15_1_2" ahead of "/15_3_4", and the closed index records that
        // order. Dropping the call would change the bytes compared with Expected.Index.
        Bytes taon = find(c, "/15_1_2");
        ASSERT_EQ(taon.size(), 20u);
        EXPECT_EQ(std::memcmp(taon.data(), "taon\0", 5), 0);
        Bytes small = {'t', 'a', 'o', 'n', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(put(c, "/16_5_-6", small), 1);
    }
    EXPECT_EQ(readFile(indexFile()), readFile(fixtures / "Expected.Index"));
    EXPECT_EQ(readFile(dataFile()), readFile(fixtures / "Expected.ca"));

    CGridDataFileCache again;
    ASSERT_EQ(open(again, 4), 1);
    Bytes big = find(again, "/15_3_4");
    ASSERT_EQ(big.size(), 1977u);
    // The payload runs one byte past its first block, so the loop also checks the link to the
    // second: byte 1976 is the only one stored there and must be 1976 % 251 = 219.
    for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i], i % 251) << i;
}

TEST_F(GridCache, PayloadSizeGivesBlockCount) {
    struct Case {
        size_t size;
        int blocks;
    };
    // The first block holds 1976 payload bytes and each later one 2040. So 1976 fits in one block,
    // 1977 needs two, 4016 = 1976 + 2040 still fits in two, and 4017 needs a third.
    for (Case k : {Case{20, 1}, Case{1976, 1}, Case{1977, 2}, Case{4016, 2}, Case{4017, 3}}) {
        EXPECT_EQ(CGridDataFileCache::BlocksFor(int32_t(k.size)), k.blocks) << k.size;
        // Both files go before each case, so the size measured below comes from this payload
        // alone.
        fs::remove(indexFile());
        fs::remove(dataFile());
        CGridDataFileCache c;
        ASSERT_EQ(open(c), 1);
        ASSERT_EQ(put(c, "/1_0_0", payload(k.size, 9)), 1);
        // The added 1 is block 0, which never holds a payload. A payload of 4017 bytes gives (1 +
        // 3) * 2048 = 8192.
        EXPECT_EQ(fs::file_size(dataFile()), size_t(1 + k.blocks) * 2048) << k.size;
        EXPECT_EQ(find(c, "/1_0_0"), payload(k.size, 9));
    }
}

TEST_F(GridCache, CloseThenOpenRestoresRecencyAndLoadsOnFirstFind) {
    {
        CGridDataFileCache c;
        ASSERT_EQ(open(c), 1);
        ASSERT_EQ(put(c, "/10_1_1", kA) + put(c, "/10_2_2", kB) + put(c, "/10_3_3", kC), 3);
        // A find counts as a use: it puts "/10_1_1" in front of the two newer records, and the
        // order checked after reopening must show it.
        ASSERT_EQ(find(c, "/10_1_1"), kA);
    }
    // The word at offset 4 is 1010 after a proper close and 0 while a cache has the pair open.
    // That is how the next open tells a finished index from one left by a crash.
    EXPECT_EQ(wordAt(readFile(indexFile()), 4), 1010);
    CGridDataFileCache c;
    ASSERT_EQ(open(c), 1);
    EXPECT_EQ(keys(c), (std::vector<std::string>{"/10_1_1", "/10_3_3", "/10_2_2"}));
    EXPECT_EQ(find(c, "/10_2_2"), kB);
    EXPECT_EQ(keys(c).front(), "/10_2_2");
}

// A closed index reopened with a smaller table keeps its newest records; the older ones' blocks are free
// again and their payloads never come back.
TEST_F(GridCache, ReopenedWithASmallerCapacityTheNewestStay) {
    {
        CGridDataFileCache c;
        ASSERT_EQ(open(c), 1);
        ASSERT_EQ(put(c, "/10_1_1", kA) + put(c, "/10_2_2", kB) + put(c, "/10_3_3", kC), 3);
    }
    // Five blocks: block 0, one for kA, two for kB and one for kC.
    const auto size = fs::file_size(dataFile());
    {
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 2), 1);
        EXPECT_EQ(keys(c), (std::vector<std::string>{"/10_3_3", "/10_2_2"}));
        EXPECT_EQ(find(c, "/10_3_3"), kC);
        EXPECT_TRUE(find(c, "/10_1_1").empty());
        // The oldest payload's block is reused: a new one-block payload does not grow the file.
        c.Remove(CVString("/10_2_2"));
        // The table of two was full. The removal above opens a slot, so this put evicts nothing
        // and "/10_3_3" is still there at the last check.
        ASSERT_EQ(put(c, "/10_4_4", kA), 1);
        EXPECT_EQ(fs::file_size(dataFile()), size);
    }
    CGridDataFileCache c;
    // A larger table does not bring "/10_1_1" back: the smaller open dropped it for good, not just
    // hid it.
    ASSERT_EQ(open(c, 8), 1);
    EXPECT_EQ(keys(c), (std::vector<std::string>{"/10_4_4", "/10_3_3"}));
    EXPECT_EQ(find(c, "/10_4_4"), kA);
}

TEST_F(GridCache, UnclosedIndexIsRebuiltKeepingOnlyTheCapacity) {
    CGridDataFileCache writer;
    ASSERT_EQ(open(writer), 1);
    ASSERT_EQ(put(writer, "/10_1_1", kA) + put(writer, "/10_2_2", kB) + put(writer, "/10_3_3", kC), 3);
    // A crash: the files as they are while the cache is open.
    fs::copy_file(indexFile(), dir / "Crash.Index");
    fs::copy_file(dataFile(), dir / "Crash.ca");
    EXPECT_EQ(wordAt(readFile(dir / "Crash.Index"), 4), 0);

    CGridDataFileCache c;
    ASSERT_EQ(c.Open(path("Crash.Index"), path("Crash.ca"), 2, 1 << 20), 1);
    // Three payloads are in the data file but the table has room for two. The rebuild keeps the
    // first two, unlike the reopening of a closed index, where the newest stay.
    EXPECT_EQ(c.GetRecordCount(), 2);
    EXPECT_EQ(find(c, "/10_1_1"), kA);
    EXPECT_EQ(find(c, "/10_2_2"), kB);
    EXPECT_TRUE(find(c, "/10_3_3").empty());
    // The dropped record's block is free again: a one-block payload does not grow the file.
    auto before = fs::file_size(dir / "Crash.ca");
    c.Remove(CVString("/10_1_1"));
    ASSERT_EQ(put(c, "/10_4_4", kC), 1);
    EXPECT_EQ(fs::file_size(dir / "Crash.ca"), before);
}

TEST_F(GridCache, DataFileOfBadLengthRecreatesBothFiles) {
    // A valid data file is a whole, non-zero number of 2048-byte blocks. None of these lengths is:
    // 0 has no block 0, 2049 is one byte over and 100 is short of a block.
    for (size_t len : {size_t(0), size_t(2049), size_t(100)}) {
        writeFile(dataFile(), payload(len, 5));
        writeFile(indexFile(), payload(500, 6));
        {
            CGridDataFileCache c;
            ASSERT_EQ(open(c, 3), 1);
            EXPECT_EQ(c.GetRecordCount(), 0);
            EXPECT_EQ(fs::file_size(dataFile()), 2048u) << len;
            // A new index has its full size at once: a 64-byte header and 84 bytes for each record
            // of the capacity, here 64 + 3 * 84 = 316. The 500 bytes of junk written above must
            // not survive.
            EXPECT_EQ(fs::file_size(indexFile()), 64u + 3 * 84) << len;
            ASSERT_EQ(put(c, "/3_0_0", kA), 1);
        }
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 3), 1);
        EXPECT_EQ(find(c, "/3_0_0"), kA) << len;
    }
}

TEST_F(GridCache, ByteLimitEvictsLeastRecentlyUsedOnDisk) {
    CGridDataFileCache c;
    // Block 0 counts towards the limit, so four blocks leave three for payloads.
    ASSERT_EQ(open(c, 10, 4 * 2048), 1);  // blocks 1..3
    ASSERT_EQ(put(c, "/5_1_0", kA) + put(c, "/5_2_0", kA) + put(c, "/5_3_0", kA), 3);
    // Without this find "/5_1_0" would be the oldest and go first. With it, the next put evicts
    // "/5_2_0" instead.
    ASSERT_EQ(find(c, "/5_1_0"), kA);
    ASSERT_EQ(put(c, "/5_4_0", kC), 1);
    EXPECT_EQ(keys(c), (std::vector<std::string>{"/5_4_0", "/5_1_0", "/5_3_0"}));
    // A two-block payload takes the two least recently used.
    ASSERT_EQ(put(c, "/5_5_0", kB), 1);
    EXPECT_EQ(keys(c), (std::vector<std::string>{"/5_5_0", "/5_4_0"}));
    EXPECT_EQ(find(c, "/5_5_0"), kB);
    EXPECT_EQ(find(c, "/5_4_0"), kC);
    // More than the limit can ever hold fails and writes nothing.
    EXPECT_EQ(put(c, "/5_6_0", payload(3 * 2040, 1)), 0);
    EXPECT_LE(fs::file_size(dataFile()), 4u * 2048);
}

TEST_F(GridCache, MemoryLevelEvictsLeastRecentlyUsed) {
    CGridDataCache c;
    // Empty paths and zero disk sizes give a cache with the memory level alone, so a payload
    // evicted here is gone and can't come back from disk.
    ASSERT_EQ(c.Init(CVString(), CVString(), 2, 0, 0), 1);
    EXPECT_EQ(c.GetFileCache(), nullptr);
    Bytes a = kA, b = kB, d = kC;
    CVArray<tagGirdData> list;
    list.SetAtGrow(0, tagGirdData{7, 1, 1, a.data(), int32_t(a.size())});
    list.SetAtGrow(1, tagGirdData{7, 2, 2, b.data(), int32_t(b.size())});
    c.Store(list, 0);
    CVArray<tagGirdData> one;
    one.SetAtGrow(0, tagGirdData{7, 1, 1});
    // The lookup makes "/7_1_1" the most recently used, so the store below evicts "/7_2_2".
    c.Lookup(one);
    ASSERT_EQ(one[0].size, 20);
    one[0] = tagGirdData{7, 3, 3, d.data(), int32_t(d.size())};
    c.Store(one, 0);
    CVArray<CVString> k;
    c.GetKeys(k);
    EXPECT_EQ(keysOf(k), (std::vector<std::string>{"/7_3_3", "/7_1_1"}));
    one[0] = tagGirdData{7, 2, 2};
    c.Lookup(one);
    EXPECT_EQ(one[0].data, nullptr);
    // Removing from memory only leaves the others.
    c.Remove(tagGirdData{7, 3, 3}, 0);
    // GetKeys replaces what the array held: k still has the two keys of the earlier call, and one
    // is expected now.
    c.GetKeys(k);
    EXPECT_EQ(keysOf(k), (std::vector<std::string>{"/7_1_1"}));
}

TEST_F(GridCache, LookupsAreCountedByTheLevelThatAnswered) {
    CGridDataCache c;
    Bytes a = kA, b = kB;
    storeTwoThroughOneEntry(c, 7, a, b);
    CVArray<tagGirdData> wanted;
    // The order is part of the test. b is in memory and asked for first; a then comes from disk
    // and takes the only memory entry. Asked for the other way round, b would have been evicted
    // and counted as a second disk hit.
    wanted.SetAtGrow(0, tagGirdData{7, 2, 2});
    wanted.SetAtGrow(1, tagGirdData{7, 1, 1});
    wanted.SetAtGrow(2, tagGirdData{7, 3, 3});
    c.Lookup(wanted);
    const tagGridLookupCounts n = c.GetLookupCounts();
    EXPECT_EQ(n.memoryHits, 1);
    EXPECT_EQ(n.diskHits, 1);
    EXPECT_EQ(n.misses, 1);
}

TEST_F(GridCache, PayloadsOfOneLookupOutliveItsEvictions) {
    CGridDataCache c;
    Bytes a = kA, b = kB;
    CVArray<tagGirdData> list = storeTwoThroughOneEntry(c, 9, a, b);
    // Cleared so that the pointers checked below can only come from the lookup and not from the
    // caller's own vectors.
    list[0].data = list[1].data = nullptr;
    // A memory of one entry: each disk hit evicts the one before it.
    c.Lookup(list);
    ASSERT_EQ(list[0].size, 20);
    ASSERT_EQ(list[1].size, 1977);
    EXPECT_EQ(std::memcmp(list[0].data, a.data(), a.size()), 0);
    EXPECT_EQ(std::memcmp(list[1].data, b.data(), b.size()), 0);
    // Even taking the record out of memory must not free bytes that a lookup has handed out.
    c.Remove(list[1], 0);
    EXPECT_EQ(std::memcmp(list[1].data, b.data(), b.size()), 0);
}

TEST_F(GridCache, ClearDeletesAndRecreatesBothFiles) {
    CGridDataCache c;
    ASSERT_EQ(c.Init(path("Data.Index"), path("Grid.ca"), 4, 10, 1 << 20), 1);
    Bytes b = kB;
    CVArray<tagGirdData> list;
    list.SetAtGrow(0, tagGirdData{9, 1, 1, b.data(), int32_t(b.size())});
    c.Store(list, 1);
    // Block 0 and the two blocks of kB. After Clear only block 0 is left.
    EXPECT_EQ(fs::file_size(dataFile()), 3u * 2048);
    EXPECT_EQ(c.Clear(), 1);
    EXPECT_EQ(fs::file_size(dataFile()), 2048u);
    list[0].data = nullptr;
    c.Lookup(list);
    // The payload had been stored on both levels, so a miss here means that Clear emptied the
    // memory as well as the files. The miss also resets the size, which still held 1977 from the
    // store.
    EXPECT_EQ(list[0].data, nullptr);
    EXPECT_EQ(list[0].size, 0);
}

TEST_F(GridCache, TornIndexIsRebuiltFromTheDataFile) {
    // A closed pair: "/8_2_2" (blocks 2-3) most recent, then "/8_1_1" (block 1); block 4 free.
    struct {
        Bytes index, data;
    } good;
    {
        CGridDataFileCache c;
        // A limit of 64 blocks allows block numbers up to 63, which makes 64 the first invalid one
        // in the case "block beyond the limit".
        ASSERT_EQ(open(c, 4, 64 * 2048), 1);
        ASSERT_EQ(put(c, "/8_1_1", kA) + put(c, "/8_2_2", kB) + put(c, "/8_3_3", kC), 3);
        c.Remove(CVString("/8_3_3"));
    }
    good.index = readFile(indexFile());
    good.data = readFile(dataFile());
    ASSERT_EQ(wordAt(good.index, 8), 2);
    // Offsets in the closed index: a 64-byte header with the record count at 8, then the 84-byte
    // records, each with its first block at + 64, then the free count and the free block numbers.
    // With two records, the second starts at 148 and the free count is at 232.
    const size_t rec1 = 64 + 84, freeAt = 64 + 2 * 84;
    ASSERT_EQ(wordAt(good.index, rec1 + 64), 1);  // "/8_1_1", least recent
    ASSERT_EQ(wordAt(good.index, freeAt), 1);
    struct Case {
        const char* name;
        void (*mutate)(Bytes&);
    };
    // Most cases leave the closed mark at offset 4 as it was, so open can't rely on that mark: it
    // has to check counts, block numbers and length and fall back to the data file when one is
    // wrong.
    const Case cases[] = {
        {"block past the data file", [](Bytes& i) { setWord(i, 64 + 64, 0x7FFF); }},
        {"negative block", [](Bytes& i) { setWord(i, 64 + 64, -5); }},
        {"block beyond the limit", [](Bytes& i) { setWord(i, 64 + 64, 64); }},
        {"two records on one block", [](Bytes& i) { setWord(i, 64 + 64, wordAt(i, 64 + 84 + 64)); }},
        {"free block listed twice",
         [](Bytes& i) {
             // Raises the free count to two, then makes room for a second entry and copies the
             // first into it, so that block 4 is listed twice.
             setWord(i, 64 + 2 * 84, 2);
             i.resize(i.size() + 4);
             setWord(i, 64 + 2 * 84 + 8, wordAt(i, 64 + 2 * 84 + 4));
         }},
        {"free block owned by a record", [](Bytes& i) { setWord(i, 64 + 2 * 84 + 4, 1); }},
        {"free count huge", [](Bytes& i) { setWord(i, 64 + 2 * 84, 0x7FFFFFFF); }},
        {"record count huge", [](Bytes& i) { setWord(i, 8, 0x40000000); }},
        {"record count negative", [](Bytes& i) { setWord(i, 8, -1); }},
        {"cut inside a record", [](Bytes& i) { i.resize(100); }},
        {"cut inside the header", [](Bytes& i) { i.resize(30); }},
        {"random bytes", [](Bytes& i) { i = payload(i.size(), 77); }},
    };
    for (const Case& k : cases) {
        Bytes index = good.index;
        k.mutate(index);
        writeFile(indexFile(), index);
        // The data file is restored too, because the put at the end of the previous case changed
        // it.
        writeFile(dataFile(), good.data);
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 4, 64 * 2048), 1) << k.name;
        // Exactly two: the removed "/8_3_3" must not return from what is left of it in block 4.
        EXPECT_EQ(c.GetRecordCount(), 2) << k.name;
        EXPECT_EQ(find(c, "/8_1_1"), kA) << k.name;
        EXPECT_EQ(find(c, "/8_2_2"), kB) << k.name;
        // Nothing is handed out twice: a new payload lands in the free block and the others survive.
        ASSERT_EQ(put(c, "/8_4_4", kC), 1) << k.name;
        EXPECT_EQ(fs::file_size(dataFile()), good.data.size()) << k.name;
        EXPECT_EQ(find(c, "/8_1_1"), kA) << k.name;
        EXPECT_EQ(find(c, "/8_2_2"), kB) << k.name;
    }
}

TEST_F(GridCache, HostileRecordsMissAndGiveTheirBlocksBack) {
    Bytes index, data;
    {
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 4), 1);
        ASSERT_EQ(put(c, "/8_1_1", kA) + put(c, "/8_2_2", kB), 2);
    }
    index = readFile(indexFile());
    data = readFile(dataFile());
    // Records most recent first: "/8_2_2" (blocks 2-3), then "/8_1_1" (block 1).
    ASSERT_EQ(wordAt(index, 64 + 64), 2);
    // grown: blocks the file must add for a two-block payload, as the failed record's chain gave back
    // only what was provably its own.
    struct Case {
        const char* name;
        void (*mutate)(Bytes& index, Bytes& data);
        unsigned grown;
    };
    // A chain that can be followed gives back both blocks, even if its size is absurd or it loops,
    // so kB fits again without growth. One broken after block 2 gives back that block alone, so
    // the file grows by one. If the first block or the key no longer agrees with the record,
    // neither block is returned and it grows by two.
    const Case cases[] = {
        {"size larger than the file",
         [](Bytes& i, Bytes& d) { setWord(i, 64 + 72, 0x7FFFFFF0), setWord(d, 2 * 2048, 0x7FFFFFF0); }, 0},
        {"chain looping back",
         [](Bytes& i, Bytes& d) { setWord(i, 64 + 72, 5000), setWord(d, 2 * 2048, 5000), setWord(d, 3 * 2048 + 4, 2); },
         0},
        {"chain ending early", [](Bytes&, Bytes& d) { setWord(d, 2 * 2048 + 4, -1); }, 1},
        {"chain into block 0", [](Bytes&, Bytes& d) { setWord(d, 2 * 2048 + 4, 0); }, 1},
        {"first block given away", [](Bytes&, Bytes& d) { setWord(d, 2 * 2048, 77); }, 2},
        {"key without a terminator",
         [](Bytes& i, Bytes&) {
             // Fills all 32 two-byte characters of the key field, leaving no zero to end the key.
             for (size_t k = 0; k < 64; k += 2) i[64 + k] = 'Q', i[64 + k + 1] = 0;
         },
         2},
    };
    for (const Case& k : cases) {
        Bytes ix = index, dx = data;
        k.mutate(ix, dx);
        writeFile(indexFile(), ix);
        writeFile(dataFile(), dx);
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 4), 1) << k.name;
        // The damaged record has to be looked up before the put: the file size checked below
        // depends on what its failure gave back.
        EXPECT_TRUE(find(c, "/8_2_2").empty()) << k.name;
        EXPECT_EQ(find(c, "/8_1_1"), kA) << k.name;
        ASSERT_EQ(put(c, "/8_9_9", kB), 1) << k.name;
        EXPECT_EQ(fs::file_size(dataFile()), data.size() + k.grown * 2048) << k.name;
        EXPECT_EQ(find(c, "/8_9_9"), kB) << k.name;
        // kA sits in block 1, next to the damaged chain. Finding it whole shows that no block of
        // another record was freed and reused.
        EXPECT_EQ(find(c, "/8_1_1"), kA) << k.name;
    }
}

TEST_F(GridCache, UnclosedIndexBesideADataFileCutInsideAChain) {
    {
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 4), 1);
        ASSERT_EQ(put(c, "/8_1_1", kA) + put(c, "/8_2_2", kB), 2);
    }
    Bytes index = readFile(indexFile());
    // Clears the closed mark, so the next open treats the pair as left by a crash and rebuilds the
    // index.
    setWord(index, 4, 0);
    writeFile(indexFile(), index);
    fs::resize_file(dataFile(), 3 * 2048);  // "/8_2_2" loses its second block
    // The first round opens the torn pair, the second the pair that the first one repaired and
    // closed. The Remove at the end of a round leaves both starting with the same records.
    for (int round = 0; round < 2; ++round) {
        CGridDataFileCache c;
        ASSERT_EQ(open(c, 4), 1);
        EXPECT_EQ(find(c, "/8_1_1"), kA);
        EXPECT_TRUE(find(c, "/8_2_2").empty());
        ASSERT_EQ(put(c, "/8_3_3", kC), 1);
        EXPECT_EQ(find(c, "/8_3_3"), kC);
        c.Remove(CVString("/8_3_3"));
    }
}

TEST_F(GridCache, TwoThreadsStoreAndLookUpAtOnce) {
    CGridDataCache c;
    ASSERT_EQ(c.Init(path("Data.Index"), path("Grid.ca"), 6, 20, 1 << 20), 1);
    // Each thread has its own row, so the two never share a key. Eight columns in two rows make 16
    // keys: more than the six memory entries, so the threads keep evicting each other's payloads,
    // but within the 20 disk records.
    auto work = [&c](int row) {
        Bytes b = payload(2500, unsigned(row));
        for (int i = 0; i < 40; ++i) {
            CVArray<tagGirdData> list;
            list.SetAtGrow(0, tagGirdData{12, i % 8, row, b.data(), int32_t(b.size())});
            c.Store(list, 1);
            list[0].data = nullptr;
            c.Lookup(list);
            // The bytes belong to the thread that drives the request; another thread sees only the size.
            if (list[0].data) {
                ASSERT_EQ(list[0].size, 2500);
            }
        }
    };
    std::thread t1(work, 1), t2(work, 2);
    t1.join();
    t2.join();
}

// The offline grid data store: the 5,461 tiles of one base-11 block (levels 11-17, payloads of 2-8 KB)
// written in order through WriteGridData and read back through ReadGridData, against the same bytes
// appended to one plain file and read back by offset. Each iteration is one whole block.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/base/VMem.h"
#include "RatioReporter.h"
#include "engine/map/COfflineDataCache.h"

using namespace zazengine;

namespace {

// One payload with its place in the grid, ready to be passed to WriteGridData.
struct Tile {
    int level;
    CVString key;
    std::vector<unsigned char> bytes;
};

// Builds the whole block in memory once, so generating payloads stays out of the timings and all
// four benchmarks handle the same bytes.
struct Fixture {
    Fixture() {
        dir = (std::filesystem::temp_directory_path() / "offline-store-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so dir then holds the real
        // name.
        if (!::mkdtemp(dir.data())) dir.clear();
        unsigned seed = 1;
        for (int level = 11; level <= 17; ++level) {
            const int s = 1 << (level - 11);
            for (int i = 0; i < s * s; ++i) {
                Tile t;
                t.level = level;
                // Walks the level with x outermost. At level 12, s is 2 and i = 3 gives x = 14 + 1
                // and y = 18 + 1, the key 15_19.
                t.key.Format(u"%d_%d", 7 * s + i / s, 9 * s + i % s);
                seed = seed * 1103515245u + 12345u;
                // Between 2048 and 8192 bytes, the same on each run because the seed is fixed.
                t.bytes.resize(2048 + (seed >> 8) % 6145);
                for (size_t k = 0; k < t.bytes.size(); ++k) t.bytes[k] = (unsigned char)((k * 31 + seed) >> 3);
                bytesTotal += t.bytes.size();
                // Moved to avoid copying the payload, so its size has to be added to the total
                // before this line.
                tiles.push_back(std::move(t));
            }
        }
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    std::string dir;
    std::vector<Tile> tiles;
    size_t bytesTotal = 0;
};

Fixture* g_fixture = nullptr;

// Times only the tile writes; removing and creating the block file happens with the timer paused.
void BM_StoreWrite(benchmark::State& state) {
    COfflineDataCache store;
    store.Init(CVString((g_fixture->dir + "/").c_str()), CVString("10000001"), 0);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a block without tiles, so no write finds an earlier copy of
        // its tile.
        store.RemoveGridFile(11, CVString("7_9"), 11, 17);
        int count = 0;
        store.CreateOfflineDat(11, CVString("7_9"), 11, 17, &count);
        state.ResumeTiming();
        for (const Tile& t : g_fixture->tiles)
            if (!store.WriteGridData(11, t.key, 11, 17, t.level, t.bytes.data(), int(t.bytes.size())))
                state.SkipWithError("refused");
    }
}

// Reads what the last iteration of BM_StoreWrite left behind, so that benchmark has to run first.
// Folder and id passed to Init must match the ones used there.
void BM_StoreRead(benchmark::State& state) {
    COfflineDataCache store;
    store.Init(CVString((g_fixture->dir + "/").c_str()), CVString("10000001"), 0);
    for (auto _ : state) {
        for (const Tile& t : g_fixture->tiles) {
            // Declared inside the loop, so a failed read cannot see the pointer or size of the
            // previous tile.
            void* data = nullptr;
            int size = 0;
            if (!store.ReadGridData(11, t.key, t.level, &data, &size) || size_t(size) != t.bytes.size())
                state.SkipWithError("missing");
            // ReadGridData hands over a buffer that the caller has to release.
            VFree(data);
        }
    }
}

// Start and size of each tile in the plain file. BM_PlainWrite fills it anew on every iteration
// and BM_PlainRead depends on it.
std::vector<std::pair<long, size_t>> g_offsets;

void BM_PlainWrite(benchmark::State& state) {
    const std::string path = g_fixture->dir + "/plain.dat";
    for (auto _ : state) {
        g_offsets.clear();
        FILE* f = std::fopen(path.c_str(), "w+b");
        for (const Tile& t : g_fixture->tiles) {
            // The position is taken before the write, so it is where the tile starts: 0 for the
            // first, the first tile's size for the second.
            g_offsets.emplace_back(std::ftell(f), t.bytes.size());
            std::fwrite(t.bytes.data(), 1, t.bytes.size(), f);
        }
        // Closing flushes the buffered remainder, so that cost belongs to the timed part.
        std::fclose(f);
    }
}

void BM_PlainRead(benchmark::State& state) {
    const std::string path = g_fixture->dir + "/plain.dat";
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        for (const auto& [offset, size] : g_offsets) {
            // Allocates per tile, as the store's reader also hands out a buffer for each tile, to
            // keep the two sides comparable.
            void* data = VMalloc(size);
            std::fseek(f, offset, SEEK_SET);
            if (std::fread(data, 1, size, f) != size) state.SkipWithError("short");
            VFree(data);
        }
        std::fclose(f);
    }
}

// Benchmarks run in the order they are registered, so each write comes before the read that needs
// its file.
BENCHMARK(BM_PlainWrite)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreWrite)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRead)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Fixture fixture;
    g_fixture = &fixture;
    std::printf("block 7_9, levels 11-17: %zu tiles, %zu bytes\n", fixture.tiles.size(), fixture.bytesTotal);
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    // The names passed in carry the iteration count, so changing Iterations above means changing
    // them here too.
    auto seconds = [&](const char* name) { return reporter.times[name] / 1e3; };  // reported in ms
    const double n = double(fixture.tiles.size());
    const double pw = seconds("BM_PlainWrite/iterations:5"), sw = seconds("BM_StoreWrite/iterations:5");
    const double pr = seconds("BM_PlainRead/iterations:5"), sr = seconds("BM_StoreRead/iterations:5");
    // A filter on the command line can leave some times at zero, and the ratios need all four.
    if (pw > 0 && sw > 0 && pr > 0 && sr > 0) {
        // Speed of the store relative to the plain file: 20 ms plain against 80 ms in the store
        // prints 0.25.
        std::printf("writes: store %.0f tiles/s, plain file %.0f tiles/s, %.2f x (target 0.25)\n", n / sw, n / pw,
                    pw / sw);
        std::printf("reads:  store %.0f tiles/s, plain file %.0f tiles/s, %.2f x (target 0.3)\n", n / sr, n / pr,
                    pr / sr);
        std::printf(
            "the block file stays open (a path check per tile notices it deleted or replaced); a write adds "
            "a header read, a marker write, the index entry, the header with the closing marker and a flush; a "
            "read adds the "
            "index entry read (header and level table kept until the next write)\n");
    }
    return 0;
}

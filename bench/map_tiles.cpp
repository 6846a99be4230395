// Tile passes over a 640 x 960 view of 20 grids at level 15 (generated tiles of the demo region), in the
// same run: (a) every payload in the memory cache and not yet decoded — a request's Update and its
// drawer's Draw — against decoding the same payloads and copying them into the back buffer directly;
// (b) every payload on disk only (the data file opened and closed per read), against (a)'s reference.
// Each benchmark iteration is one pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/GridReq.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "engine/platform/draw/VImageDecode.h"
#include "fakes/maprelay/TileGenerator.h"

using namespace zazengine;

namespace {

// Lays out one fixed map view in a throwaway home directory, fills the engine's grid cache with
// generated payloads for it, and times three ways of getting those grids into a back buffer. The
// request and the drawer never call each other: they meet through the wanted and show lists that
// the fixture owns and hands to both. The benchmarks reach the fixture through a global pointer
// and leave their hit counts in it, while the reporter keeps their times for the summary in main.
// The cache is filled once, in the constructor, and the disk benchmark empties its memory part, so
// it is registered last.
constexpr int kWidth = 640, kHeight = 960, kLevel = 15;

struct Fixture {
    CVMainGlobalMan man;
    std::filesystem::path home;
    GridReqEx request;
    GridDrawEx drawer;
    CVArray<tagGirdData> wanted;
    CVArray<tagGirdDataForShow> show;
    CVBitmap bitmap;
    CVDC dc;
    std::vector<tagGirdData> grids;  // the view's grids and their payloads
    std::vector<std::string> payloads;
    int memoryHits = 0, diskHits = 0, heldBeforeDiskPass = -1;

    Fixture() {
        man.Init(nullptr);
        man.m_pCMMap->Load();
        VSetGlobalMan(&man);
        home = std::filesystem::temp_directory_path() / ("bench-map-tiles-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        PlatformHooks hooks;
        hooks.documentsPath = [this] { return home.string(); };
        VSetPlatformHooks(hooks);
        VInitEnginePaths();

        // The view's left edge 200 pixels into a grid and its top 100 pixels into one: 4 x 5 grids.
        double mx, my;
        fakes::TileMapUnits(120.155, 30.273, mx, my);
        // A grid is 256 pixels wide, so side is its width in map units: if u were 8, side would be
        // 2048. Dividing by it and flooring gives the grid that holds the demo point.
        const int u = GetUnitsPerPixel(kLevel), side = 256 * u;
        int gx = int(std::floor(mx / side)), gy = int(std::floor(my / side));
        MapStatus& s = GetMapStatus();
        s.level = kLevel;
        s.unitsPerPixel = u;
        s.screenWidth = kWidth, s.screenHeight = kHeight;
        s.windowRect = {0, 0, kWidth, kHeight};
        // Map y grows upwards and screen y downwards, hence the minus sign. The centre lies 200 +
        // 320 = 520 pixels right of the grid's left edge and 100 + 480 = 580 below its top edge.
        // The view then spans pixels 200 to 840 across, touching 4 columns, and 100 to 1060 down,
        // touching 5 rows.
        s.centre = {gx * side + (200 + kWidth / 2) * u, (gy + 1) * side - (100 + kHeight / 2) * u};
        // The counts work out as 640 / 256 + 2 = 4 and 960 / 256 + 2 = 5 in integer division.
        // SetScreenGrids below has to get the same pair.
        UpdateMapStatus(s, kWidth / 256 + 2, kHeight / 256 + 2);
        s.UpdatePixelOffset();

        request.Init(&wanted, &show);
        request.SetScreenGrids(kWidth / 256 + 2, kHeight / 256 + 2, 500, CVString("Data.Index"), CVString("Grid.ca"), 0,
                               1);
        drawer.SetSource(&wanted, &show);
        bitmap.CreateBitmap(CVSize(kWidth, kHeight));
        dc.CreateDC();
        if (tagVBitmap* previous = dc.SelectBitmap(bitmap.GetHandle())) DeleteBitmap(previous);

        // Runs before anything is stored, just to learn which grids the view wants. Payloads and
        // grids are then filled in step, so index i means the same grid in both.
        request.Update();  // lists the grids
        for (int i = 0; i < wanted.GetSize(); ++i) {
            tagGirdData g = wanted[i];
            payloads.push_back(fakes::GenerateTile({fakes::TileKind::Map, kLevel, g.x, g.y}));
            grids.push_back(g);
        }
        // A separate loop, because the records point into the payload strings and the vector must
        // have stopped growing by then. This is the one place where the fixture puts payloads into
        // the cache, so the disk passes depend on it as well.
        for (size_t i = 0; i < grids.size(); ++i) {
            CVArray<tagGirdData> one;
            one.SetAtGrow(0, tagGirdData{kLevel, grids[i].x, grids[i].y, payloads[i].data(), int(payloads[i].size())});
            request.GetCache().Store(one, 1);
        }
    }
    // The hook's lambda captures this and the global manager points at a member, so both are
    // cleared while the members still exist.
    ~Fixture() {
        VSetPlatformHooks({});
        VSetGlobalMan(nullptr);
        std::filesystem::remove_all(home);
    }

    // Counts the wanted grids that got data in the latest Update.
    int shown() const {
        int n = 0;
        for (int i = 0; i < wanted.GetSize(); ++i) n += wanted[i].data != nullptr;
        return n;
    }

    // One pass with nothing decoded yet: the lists are emptied, so no pool buffer is reused.
    void pass() {
        request.ClearLists();
        request.Update();
        drawer.Draw(&dc);
    }

    void dropFromMemory() {
        // Names a grid by level and position alone; the data fields stay zero.
        for (const tagGirdData& g : grids) request.GetCache().Remove(tagGirdData{kLevel, g.x, g.y}, 0);
    }

    // The reference: decode each payload and copy it into the back buffer at the drawer's place.
    void reference() {
        const MapStatus& s = GetMapStatus();
        tagVBitmapInfoHeader info{};
        info.biSize = sizeof info;
        info.biWidth = info.biHeight = 256;
        info.biPlanes = 1;
        info.biBitCount = 32;
        // 256 x 256 pixels at 4 bytes each.
        info.biSizeImage = 262144;
        for (size_t i = 0; i < grids.size(); ++i) {
            int size = int(payloads[i].size());
            uint8_t* px = DecodePngToBitmap(reinterpret_cast<const uint8_t*>(payloads[i].data()), &size);
            // Columns grow to the right but rows grow upwards, so the row difference is reversed.
            // With a pixelOffset.x of 200, a grid one column right of gridColumn starts at 256 -
            // 200 = 56.
            dc.DrawDIBits((grids[i].x - s.gridColumn) * 256 - s.pixelOffset.x,
                          (s.gridRow - grids[i].y) * 256 - s.pixelOffset.y, 256, 256, 0, 0, px, &info);
            VFree(px);
        }
    }
};

// Benchmark functions receive just their state, so main sets this before running them.
Fixture* g_fixture = nullptr;

void BM_Reference(benchmark::State& state) {
    for (auto _ : state) g_fixture->reference();
}

void BM_MemoryCache(benchmark::State& state) {
    for (auto _ : state) g_fixture->pass();
    // Read after the timed loop, so it describes the last pass and costs the figure nothing.
    g_fixture->memoryHits = g_fixture->shown();
}

void BM_DiskOnly(benchmark::State& state) {
    for (auto _ : state) {
        // Emptying the memory and listing its keys stay outside the measured time. They are
        // repeated for each pass, since a pass may bring payloads back into memory.
        state.PauseTiming();
        g_fixture->dropFromMemory();
        CVArray<CVString> keys;
        g_fixture->request.GetCache().GetKeys(keys);
        // Keeps the worst case over the passes: 0 shows that each one started with no keys held,
        // and -1 that the benchmark did not run.
        g_fixture->heldBeforeDiskPass = std::max(g_fixture->heldBeforeDiskPass, keys.GetSize());
        state.ResumeTiming();
        g_fixture->pass();
    }
    g_fixture->diskHits = g_fixture->shown();
}

// The fixed iteration count becomes part of the benchmark's name, and main looks the times up
// under "/iterations:200", so a change here must be made there too.
BENCHMARK(BM_Reference)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryCache)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskOnly)->Iterations(200)->Unit(benchmark::kMillisecond);

class Reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The adjusted time is in the benchmark's own unit, milliseconds here, so 4 ms is stored
        // as 0.004.
        for (const auto& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    Fixture fixture;
    g_fixture = &fixture;
    std::printf("view: %d x %d at level %d, %zu grids, payloads %zu bytes in all\n", kWidth, kHeight, kLevel,
                fixture.grids.size(), [&] {
                    size_t n = 0;
                    for (const auto& p : fixture.payloads) n += p.size();
                    return n;
                }());
    Reporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no entry, and operator[] then yields 0;
    // the test below keeps that out of the divisions.
    double ref = reporter.seconds["BM_Reference/iterations:200"];
    double mem = reporter.seconds["BM_MemoryCache/iterations:200"];
    double disk = reporter.seconds["BM_DiskOnly/iterations:200"];
    if (ref > 0 && mem > 0 && disk > 0) {
        // Speed is the inverse of time, so the ratios are reference time over pass time: 10 ms
        // against 12.5 ms is 100 against 80 passes/s, or 0.8.
        std::printf("reference (decode + copy): %.1f passes/s\n", 1 / ref);
        std::printf(
            "(a) memory cache, Update + Draw: %.1f passes/s, %.2f x the reference (target 0.8), %d/%zu "
            "grids shown from memory\n",
            1 / mem, ref / mem, fixture.memoryHits, fixture.grids.size());
        std::printf(
            "(b) disk only, Update + Draw: %.1f passes/s, %.2f x the reference (target 0.6), %d/%zu grids "
            "shown from disk (the memory held %d of them before each pass)\n",
            1 / disk, ref / disk, fixture.diskHits, fixture.grids.size(), fixture.heldBeforeDiskPass);
    }
    return 0;
}

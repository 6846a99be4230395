// The map controller's frames on the relay's generated tiles over loopback, 640 x 960:
// (a) a pan and zoom sweep with the tiles warm (one earlier sweep over the same path filled both caches):
//     2,000 frames of 8-pixel pans along a loop around the demo region, the level switched between 15 and 16
//     (no animation) every 100 frames, each frame SetMapCenter + Paint; against a bare blit of the same
//     visible tiles, decoded beforehand, at the same places into a buffer of the same size;
// (b) a cold fill: empty caches, time from the controller's set-up to a complete screen, against the same
//     batches fetched on one plain loopback connection and the same tiles decoded.
// What bounds (a): a frame that crosses into a new grid row or column decodes its tiles; the loop passes
// more grids than the disk cache's 500 records hold, so part of them come from the network again. What
// bounds (b): memory touched for the first time (the view's tile pool, the back buffer, the layers'
// bitmaps), which cost 14-50 microseconds a page on the machine measured (the benchmark prints it); the
// network (two ranged 20,480-byte blocks on loopback) takes a few milliseconds. The fills are also run
// with the allocator keeping freed memory, to show the fill without that cost.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "EngineLoopback.h"
#include "engine/base/VMem.h"
#include "engine/map/CMapControl.h"
#include "engine/map/GridReq.h"
#include "engine/map/MapStatus.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVDC.h"
#include "engine/platform/draw/VImageDecode.h"
#include "engine/platform/net/CVSocketMan.h"
#include "engine/services/CUrlTranslater.h"
#include "fakes/maprelay/TileBatch.h"
#include "fakes/maprelay/TileGenerator.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 960;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct World {
    fakes::MapRelay relay;
    std::shared_ptr<fakes::TileService> tiles = std::make_shared<fakes::TileService>();
    // When the first tile request of a cold fill reached the relay (0 until then), and the time spent in the
    // controller's handling of tile replies (decoding into the pool, caching).
    std::atomic<int64_t> firstRequestNs{0};
    int64_t handlingNs = 0;
    int port = 0;
    EngineLoopback engine;
    CUrlTranslater urls;
    fs::path home;
    std::unique_ptr<CMapControl> control;

    static inline World* s_world = nullptr;

    World() {
        relay.route("maps.relay.test", "/tiles/*", [this](const fakes::RelayRequest& r) {
            int64_t none = 0;
            firstRequestNs.compare_exchange_strong(none, now());
            return tiles->answer(r);
        });
        port = relay.start();
        home = fs::temp_directory_path() / ("bench-map-frames-" + std::to_string(::getpid()));
        fs::create_directories(home);
        PlatformHooks hooks;
        hooks.documentsPath = [this] { return home.string(); };
        engine.start(hooks, &World::onData, &World::onUi);
        VInitEnginePaths();
        CVArray<CVString, const CVString&> domains;
        domains.SetAtGrow(0, CVString("http://maps.relay.test/tiles/"));
        urls.SetMapDomain(domains, 3, 5);
        s_world = this;
    }
    ~World() {
        dropControl();
        engine.stop();
        relay.stop();
        fs::remove_all(home);
    }

    void newControl(_VPoint centre, int level) {
        dropControl();
        control = std::make_unique<CMapControl>();
        control->UseNetwork(&engine.sockets, &urls, "127.0.0.1", port);
        control->Init(CVPoint(centre.x, centre.y), CVRect(0, 0, kWidth, kHeight), level);
        control->SetWindowRect(CVRect(0, 0, kWidth, kHeight));
    }
    void dropControl() {
        if (!control) return;
        control->RemoveAllLayers();
        control->GetStreetLoader().GetClient().UnInit();
        control->GetSatelliteLoader().GetClient().UnInit();
        control.reset();
    }

    static int64_t now() { return Clock::now().time_since_epoch().count(); }

    // The engine's tile caches, memory and disk, made empty: the control dropped and the cache files deleted.
    void emptyCaches() {
        dropControl();
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (e.is_regular_file() && (e.path().extension() == ".Index" || e.path().extension() == ".ca"))
                files.push_back(e.path());
        for (const fs::path& f : files) fs::remove(f);
    }

    static int onData(void*, uint32_t msg, uint32_t w, int32_t l) {
        if (s_world->control && (w == 1 || w == 12) && msg >= 1002 && msg <= 1006) {
            const int64_t start = now();
            s_world->control->OnMessage(msg, w, l);
            s_world->handlingNs += now() - start;
        }
        return 1;
    }
    static int onUi(void*, uint32_t, uint32_t, int32_t) { return 1; }

    bool complete() {
        CMapControl& c = *control;
        return c.m_pStreetReq->IsComplete() && !c.GetStreetLoader().GetClient().IsBusy();
    }
    // Dispatches until the view is complete and quiet (at most five seconds).
    void settle() {
        engine.dispatchUntil([this] { return complete(); }, std::chrono::seconds(5));
    }
};

_VPoint merchant() {
    double x, y;
    fakes::TileMapUnits(120.155, 30.273, x, y);
    return {int32_t(x), int32_t(y)};
}

// The sweep: a loop of four legs (east, north, west, south), 8 pixels a frame at the frame's level.
struct Frame {
    _VPoint centre;
    int level;
};
std::vector<Frame> sweep(int frames) {
    std::vector<Frame> out;
    _VPoint c = merchant();
    const int leg = frames / 4;
    for (int i = 0; i < frames; ++i) {
        const int level = (i / 100) % 2 == 0 ? 15 : 16;
        const int step = 8 * GetUnitsPerPixel(level);
        switch (i / std::max(1, leg)) {
            case 0:
                c.x += step;
                break;
            case 1:
                c.y += step;
                break;
            case 2:
                c.x -= step;
                break;
            default:
                c.y -= step;
                break;
        }
        out.push_back({c, level});
    }
    return out;
}

// What the reference needs of a frame: where the grid block lies.
struct Placement {
    int level, column, row, offsetX, offsetY, columns, rows;
};

struct Decoded {
    std::vector<uint8_t> pixels;  // 256 x 256 x 4
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Milliseconds to write `count` blocks of 256 KiB (a tile's pixels each) for the first time, fresh from the
// system, and to write them again: what touching new memory costs on this machine.
std::pair<double, double> firstTouchMs(int count) {
    const size_t size = size_t(std::max(count, 1)) * 262144;
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return {-1, -1};
    const auto t0 = Clock::now();
    std::memset(block, 1, size);
    const auto t1 = Clock::now();
    std::memset(block, 2, size);
    const auto t2 = Clock::now();
    ::munmap(block, size);
    return {ms(t1 - t0), ms(t2 - t1)};
}

long residentKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One plain HTTP/1.1 connection to the relay; GETs the targets in turn and returns the bodies.
std::vector<std::string> plainFetch(int port, const std::vector<std::string>& targets) {
    std::vector<std::string> bodies;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return bodies;
    std::string buf;
    char chunk[65536];
    for (const std::string& t : targets) {
        std::string req = "GET " + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, req.data(), req.size(), 0) < 0) break;
        size_t headEnd;
        while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return bodies;
            buf.append(chunk, size_t(n));
        }
        size_t at = buf.find("Content-Length: ");
        size_t length = at < headEnd ? std::strtoul(buf.c_str() + at + 16, nullptr, 10) : 0;
        while (buf.size() < headEnd + 4 + length) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return bodies;
            buf.append(chunk, size_t(n));
        }
        bodies.push_back(buf.substr(headEnd + 4, length));
        buf.erase(0, headEnd + 4 + length);
    }
    ::close(fd);
    return bodies;
}

int32_t word(const std::string& s, size_t at) {
    int32_t v = 0;
    if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
    return v;
}

// Decodes every item of a batch reply; the number decoded.
int decodeBatch(const std::string& body) {
    const int32_t h = word(body, 0), n = word(body, 4);
    int decoded = 0;
    for (int i = 0; i < n && i < 40; ++i) {
        const int32_t off = word(body, 8 + 8 * size_t(i)), len = word(body, 12 + 8 * size_t(i));
        if (off < 0 || len <= 0 || size_t(h) + off + len > body.size()) continue;
        int size = len;
        if (uint8_t* px = DecodePngToBitmap(reinterpret_cast<const uint8_t*>(body.data() + h + off), &size)) {
            VFree(px);
            ++decoded;
        }
    }
    return decoded;
}

}  // namespace

int main() {
    const bool smoke = std::getenv("TD_BENCH_SMOKE") != nullptr;
    const int frames = smoke ? 200 : 2000;
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    World world;

    const double loadBefore = loadAverage();

    // ---- (b) cold fill ----
    // A first fill, not measured, makes the relay draw the batches: the measured fills and the reference get
    // them pre-generated. Each measured fill starts with both of the engine's caches empty.
    struct Cold {
        double total, setup, toRequest, handling, waiting;
        size_t requests;
        long decodes;
        bool complete;
    };
    auto coldFill = [&] {
        world.emptyCaches();
        world.relay.clearRequests();
        world.firstRequestNs = 0;
        world.handlingNs = 0;
        const long decodes0 = GridReq::DecodeCount();
        const auto start = Clock::now();
        world.newControl(merchant(), 15);
        world.control->UpdateLayers();
        const auto setUp = Clock::now();
        world.settle();
        const auto end = Clock::now();
        const auto at = [&](int64_t ns) { return Clock::time_point(Clock::duration(ns)); };
        const int64_t first = world.firstRequestNs;
        const double handling = double(world.handlingNs) / 1e6;
        Cold c;
        c.total = ms(end - start);
        c.setup = ms(setUp - start);
        c.toRequest = first ? ms(at(first) - start) : -1;
        c.handling = handling;
        c.waiting = ms(end - setUp) - handling;
        c.requests = world.relay.requestCount();
        c.decodes = GridReq::DecodeCount() - decodes0;
        c.complete = world.complete();
        return c;
    };
    coldFill();
    std::vector<std::string> targets;
    for (const fakes::RelayRequest& r : world.relay.requests())
        if (!r.range || r.range->first == 0) targets.push_back(r.target);
    const int runs = smoke ? 2 : 7;
    std::vector<Cold> colds;
    for (int i = 0; i < runs; ++i) colds.push_back(coldFill());
    // The reference: the same batches on one plain connection, then their tiles decoded.
    std::vector<double> refTotal, refFetch, refDecode;
    size_t bytes = 0;
    int decoded = 0;
    for (int i = 0; i < runs; ++i) {
        const auto refStart = Clock::now();
        std::vector<std::string> bodies = plainFetch(world.port, targets);
        const auto fetched = Clock::now();
        bytes = 0;
        decoded = 0;
        for (const std::string& b : bodies) bytes += b.size(), decoded += decodeBatch(b);
        const auto end = Clock::now();
        refTotal.push_back(ms(end - refStart));
        refFetch.push_back(ms(fetched - refStart));
        refDecode.push_back(ms(end - fetched));
    }
    auto coldMedian = [&](double Cold::*field) {
        std::vector<double> v;
        for (const Cold& c : colds) v.push_back(c.*field);
        return median(v);
    };
    const double coldMs = coldMedian(&Cold::total);
    const double refMs = median(refTotal);
    bool coldComplete = true;
    for (const Cold& c : colds) coldComplete = coldComplete && c.complete;
    const size_t coldRequests = colds.empty() ? 0 : colds.back().requests;
    const long coldDecodes = colds.empty() ? 0 : colds.back().decodes;
    std::vector<double> touchFresh, touchWarm;
    for (int i = 0; i < runs; ++i) {
        auto [fresh, warm] = firstTouchMs(int(coldDecodes));
        touchFresh.push_back(fresh);
        touchWarm.push_back(warm);
    }

    // ---- (a) the sweep: once to warm both caches, then measured ----
    const std::vector<Frame> path = sweep(frames);
    for (const Frame& f : path) {
        if (GetMapStatus().level != f.level) world.control->SetLevel(f.level);
        world.control->SetMapCenter(f.centre.x, f.centre.y);
        world.settle();
    }
    const long rssWarm = residentKb();
    world.relay.clearRequests();
    std::vector<double> frameMs, settledMs;
    std::vector<Placement> placements;
    const long decodesBefore = GridReq::DecodeCount();
    const tagGridLookupCounts lookupsBefore = world.control->m_pStreetReq->GetCache().GetLookupCounts();
    int incomplete = 0;
    const auto sweepStart = Clock::now();
    for (const Frame& f : path) {
        const long d0 = GridReq::DecodeCount();
        const auto t0 = Clock::now();
        if (GetMapStatus().level != f.level) world.control->SetLevel(f.level);
        world.control->SetMapCenter(f.centre.x, f.centre.y);
        world.control->Paint(nullptr);
        const double t = ms(Clock::now() - t0);
        frameMs.push_back(t);
        if (GridReq::DecodeCount() == d0) settledMs.push_back(t);
        while (world.engine.msgMan.DispatchMessage()) {
        }
        incomplete += !world.control->m_pStreetReq->IsComplete();
        const MapStatus& s = GetMapStatus();
        placements.push_back({s.level, s.gridColumn, s.gridRow, s.pixelOffset.x, s.pixelOffset.y,
                              world.control->GetColumns(), world.control->GetRows()});
    }
    const double sweepSeconds = std::chrono::duration<double>(Clock::now() - sweepStart).count();
    const long decodes = GridReq::DecodeCount() - decodesBefore;
    const tagGridLookupCounts lookupsAfter = world.control->m_pStreetReq->GetCache().GetLookupCounts();
    const long memoryHits = lookupsAfter.memoryHits - lookupsBefore.memoryHits;
    const long diskHits = lookupsAfter.diskHits - lookupsBefore.diskHits;
    const long lookupMisses = lookupsAfter.misses - lookupsBefore.misses;
    const long lookups = memoryHits + diskHits + lookupMisses;
    const size_t sweepRequests = world.relay.requestCount();

    // ---- the reference: the same tiles decoded beforehand, blitted at the same places ----
    std::map<std::tuple<int, int, int>, Decoded> decodedTiles;
    for (const Placement& p : placements)
        for (int i = 0; i < p.columns; ++i)
            for (int j = 0; j < p.rows; ++j) {
                auto key = std::make_tuple(p.level, p.column + i, p.row - j);
                if (decodedTiles.count(key)) continue;
                std::string png = fakes::GenerateTile({fakes::TileKind::Map, p.level, p.column + i, p.row - j});
                int size = int(png.size());
                Decoded d;
                if (uint8_t* px = DecodePngToBitmap(reinterpret_cast<const uint8_t*>(png.data()), &size)) {
                    d.pixels.assign(px, px + 256 * 256 * 4);
                    VFree(px);
                }
                decodedTiles[key] = std::move(d);
            }
    CVBitmap bitmap;
    bitmap.CreateBitmap(CVSize(kWidth, kHeight));
    CVDC dc;
    dc.CreateDC();
    if (tagVBitmap* previous = dc.SelectBitmap(bitmap.GetHandle())) DeleteBitmap(previous);
    tagVBitmapInfoHeader info{};
    info.biSize = sizeof info;
    info.biWidth = info.biHeight = 256;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biSizeImage = 262144;
    std::vector<double> refFrameMs;
    const auto blitStart = Clock::now();
    for (const Placement& p : placements) {
        const auto t0 = Clock::now();
        dc.FillSolidRect(CVRect(0, 0, kWidth, kHeight), 0xFFD2D2D2);
        for (int i = 0; i < p.columns; ++i)
            for (int j = 0; j < p.rows; ++j) {
                const Decoded& d = decodedTiles[std::make_tuple(p.level, p.column + i, p.row - j)];
                if (!d.pixels.empty())
                    dc.DrawDIBits(i * 256 - p.offsetX, j * 256 - p.offsetY, 256, 256, 0, 0, d.pixels.data(), &info);
            }
        refFrameMs.push_back(ms(Clock::now() - t0));
    }
    const double blitSeconds = std::chrono::duration<double>(Clock::now() - blitStart).count();

    // ---- (b) again, with the allocator keeping what is freed: a fill then reuses the memory of the one
    // before, and no page is touched for the first time ----
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    coldFill();
    const std::vector<Cold> coldsFirst = colds;
    colds.clear();
    for (int i = 0; i < runs; ++i) colds.push_back(coldFill());
    const double reusedMs = coldMedian(&Cold::total), reusedSetup = coldMedian(&Cold::setup),
                 reusedHandling = coldMedian(&Cold::handling), reusedWaiting = coldMedian(&Cold::waiting);
    colds = coldsFirst;

    double settledMean = 0;
    for (double t : settledMs) settledMean += t;
    settledMean /= double(std::max<size_t>(1, settledMs.size()));
    double refMean = 0;
    for (double t : refFrameMs) refMean += t;
    refMean /= double(std::max<size_t>(1, refFrameMs.size()));

    std::printf("(a) sweep: %d frames of 8-pixel pans, level 15/16 every 100 frames, %d x %d, tiles warm\n", frames,
                kWidth, kHeight);
    std::printf(
        "    controller: %.1f frames/s, median %.3f ms, 99th percentile %.3f ms, settled frames %zu at %.1f/s\n",
        double(frames) / sweepSeconds, percentile(frameMs, 0.5), percentile(frameMs, 0.99), settledMs.size(),
        1000.0 / settledMean);
    std::printf("    bare blit of the same tiles: %.1f frames/s, median %.3f ms\n", double(frames) / blitSeconds,
                percentile(refFrameMs, 0.5));
    std::printf("    settled frames / bare blit: %.2f (target at least 0.5); 99th percentile target under 16 ms\n",
                refMean / settledMean);
    std::printf(
        "    decodes per frame %.3f (%ld in all), network requests during the sweep %zu, frames left "
        "incomplete %d\n",
        double(decodes) / frames, decodes, sweepRequests, incomplete);
    std::printf(
        "    tile cache lookups %ld (grids not already in the view's pool): memory cache hit rate %.1f%% (%ld), "
        "disk cache hit rate %.1f%% of the memory misses (%ld of %ld), missing from both %ld\n",
        lookups, 100.0 * double(memoryHits) / double(std::max(1L, lookups)), memoryHits,
        100.0 * double(diskHits) / double(std::max(1L, lookups - memoryHits)), diskHits, lookups - memoryHits,
        lookupMisses);
    std::printf("    distinct grids on the path: %zu (the disk cache holds %d records)\n", decodedTiles.size(),
                CMapControl::kStreetCapacity);
    std::printf("    resident size: %ld KiB after the warm sweep, %ld KiB at the end\n", rssWarm, residentKb());
    std::printf(
        "(b) cold fill at %d x %d, median of %d fills (relay tiles pre-generated, engine caches empty): %.1f ms "
        "to a complete screen (%s), %zu requests (%zu batches), %ld tiles decoded\n",
        kWidth, kHeight, runs, coldMs, coldComplete ? "every fill complete" : "NOT complete", coldRequests,
        targets.size(), coldDecodes);
    std::printf("    fills:");
    for (const Cold& c : colds) std::printf(" %.1f", c.total);
    std::printf(" ms\n");
    std::printf(
        "    of which (medians): set-up (Init, window, first update: tile pools and back buffer made, cache files "
        "created) %.1f ms, the first tile request at the relay %.1f ms after the start; handling the replies "
        "(decoding into the pool, storing in both caches) %.1f ms; waiting for the network (the ranged blocks' "
        "round trips) %.1f ms\n",
        coldMedian(&Cold::setup), coldMedian(&Cold::toRequest), coldMedian(&Cold::handling),
        coldMedian(&Cold::waiting));
    std::printf(
        "    reference, the same %zu batches on one plain connection + decoding %d tiles, median of %d: %.1f ms "
        "(fetch %.1f ms, decode %.1f ms, %zu bytes)\n",
        targets.size(), decoded, runs, refMs, median(refFetch), median(refDecode), bytes);
    std::printf("    ratio: %.2f (target at most 2)\n", coldMs / std::max(0.001, refMs));
    std::printf(
        "    what bounds it: memory touched for the first time. Writing %ld fresh blocks of 256 KiB (the screen's "
        "tiles) takes %.1f ms here, %.2f ms once touched (medians); the fill writes its tiles into the view's new "
        "pool and makes the back buffer and layer bitmaps, where the reference decodes into one reused buffer\n",
        coldDecodes, median(touchFresh), median(touchWarm));
    std::printf(
        "    the same fills with the allocator keeping freed memory (each fill reuses the pages of the one before), "
        "median of %d: %.1f ms (set-up %.1f ms, handling the replies %.1f ms, waiting for the network %.1f ms), "
        "ratio %.2f\n",
        runs, reusedMs, reusedSetup, reusedHandling, reusedWaiting, reusedMs / std::max(0.001, refMs));
    std::printf("load average (1 min): %.2f at the start, %.2f at the end\n", loadBefore, loadAverage());
    return 0;
}

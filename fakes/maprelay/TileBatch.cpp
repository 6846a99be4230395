/*
 * Answers tile batch requests by drawing the tiles, packing them into one reply and then damaging
 * a copy of it as the settings ask. answer() copies the settings and counts the request under the
 * mutex, then draws without holding it, so the setters and counters need not wait for a drawing.
 * Finished bodies go into a small shared store keyed by target and settings, where later requests
 * for the same target find them. Faults that change single items are part of that key; faults that
 * change the finished bytes are applied to the copy afterwards.
 */
#include "fakes/maprelay/TileBatch.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "fakes/maprelay/TileGenerator.h"

namespace fakes {

namespace {

// Writes the low byte first whatever the host's byte order; through uint32_t, -1 becomes four FF
// bytes, the offset of a missing item.
void putWord(std::string& out, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xFF);
}

// Bytes past the end count as zero, so a short string gives a value instead of a read out of
// range.
int32_t word(const std::string& s, std::size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4 && at + i < s.size(); ++i) u |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return int32_t(u);
}

void setWord(std::string& out, std::size_t at, int32_t v) {
    std::string w;
    putWord(w, v);
    out.replace(at, 4, w);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A plain square picture for the size and format faults.
std::string squarePng(int side, bool alpha) {
    cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, side, side);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.5, 0.6, 0.7);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(s, appendBytes, &out);
    cairo_surface_destroy(s);
    return out;
}

// The same seed gives the same bytes, so a faulty reply can be repeated. The top byte is used
// because the low bits of such a generator repeat after short cycles.
std::string randomBytes(std::size_t n, uint32_t seed) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

}  // namespace

// Offsets count from the end of the pair table. Items of 5 and 3 bytes give H = 24, N = 2, pairs
// (0, 5) and (5, 3) and 32 bytes in all; with the second missing its pair is (-1, 0) and the reply
// has 29 bytes. `missing` may be shorter than `items`: the rest are present.
std::string BuildTileBatch(const std::vector<std::string>& items, const std::vector<bool>& missing) {
    const int32_t n = int32_t(items.size());
    std::string out;
    putWord(out, 8 + 8 * n);
    putWord(out, n);
    std::string data;
    for (int32_t i = 0; i < n; ++i) {
        bool gone = i < int32_t(missing.size()) && missing[size_t(i)];
        putWord(out, gone ? -1 : int32_t(data.size()));
        putWord(out, gone ? 0 : int32_t(items[size_t(i)].size()));
        if (!gone) data += items[size_t(i)];
    }
    return out + data;
}

void TileService::setFaults(const TileFaults& faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

void TileService::setLabels(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_labels = on;
}

// The shared pointer keeps the body alive for the caller even if another thread drops it from the
// store meanwhile.
TileService::Body TileService::generated(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [k, body] : m_generated)
        if (k == key) return body;
    return nullptr;
}

void TileService::keepGenerated(const std::string& key, Body body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (body->size() > kKeptBytes) return;
    for (auto& kept : m_generated)
        if (kept.first == key) return;  // another connection drew the same batch meanwhile
    m_generatedBytes += body->size();
    m_generated.emplace_back(key, std::move(body));
    // Drops the oldest drawn first; a hit does not renew a batch. The new body alone is within the
    // byte limit, checked above, so the loop ends before it would be dropped.
    while (m_generated.size() > kKeptBatches || m_generatedBytes > kKeptBytes) {
        m_generatedBytes -= m_generated.front().second->size();
        m_generated.pop_front();
    }
}

void TileService::setPackageFaults(const PackageFaults& faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_packageFaults = faults;
}

int TileService::packageBatches() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packageBatches;
}

int TileService::packageTiles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packageTiles;
}

void TileService::setDemoOnly(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_demoOnly = on;
}

void TileService::setPackagesDemoOnly(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_packagesDemoOnly = on;
}

int TileService::answered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answered;
}

RelayAnswer TileService::answer(const RelayRequest& request) {
    TileFaults faults;
    PackageFaults package;
    bool labels, demoOnly;
    const bool offline = request.pro == "sdk";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        faults = m_faults;
        labels = m_labels;
        demoOnly = m_demoOnly || (offline && m_packagesDemoOnly);
        ++m_answered;
        if (offline) {
            ++m_packageBatches;
            // With times = 2 this batch and the next get the faults and the third is sound; -1 is
            // not counted down, so the faults stay until they are set again.
            if (m_packageFaults.times != 0) package = m_packageFaults;
            if (m_packageFaults.times > 0) --m_packageFaults.times;
        }
    }
    if (package.stall) {
        RelayAnswer held;
        held.stall = true;
        return held;
    }
    auto param = [&](const char* name) {
        auto it = request.params.find(name);
        return it == request.params.end() ? std::string() : it->second;
    };
    std::string type = param("type");
    auto kind = TileKindOf(type);
    if (!kind) return RelayAnswer::text("unknown tile type", 404);
    TileSpec spec;
    spec.kind = *kind;
    spec.level = std::atoi(param("l").c_str());
    spec.day = std::atoi(param("day").c_str());
    spec.time = std::atoi(param("time").c_str());
    spec.label = labels;
    spec.demoOnly = demoOnly;

    // Each ranged block of a batch asks for the same target: its tiles are drawn once.
    const int packageMissing = offline ? package.missingItem : -1;
    // Whatever changes the drawn items must be in this key, or a request would get a body made
    // under other settings. That is also why the setters need not empty the store.
    const std::string key = std::to_string(int(faults.payload)) + " " + std::to_string(faults.missingItem) + " " +
                            std::to_string(faults.emptyItem) + " " + std::to_string(packageMissing) +
                            (labels ? " L " : " - ") + (demoOnly ? "D " : "- ") + type + " " + param("l") + " " +
                            param("day") + " " + param("time") + " " + param("c");
    Body kept = generated(key);
    if (!kept) {
        std::vector<std::string> items;
        std::vector<bool> missing;
        std::stringstream keys(param("c"));
        for (std::string cell; std::getline(keys, cell, ',');) {
            // "5_7" is grid x 5, y 7; a cell without "_" gets y 0. An empty cell between two
            // commas still makes an item, so the reply's order follows the request's.
            std::size_t sep = cell.find('_');
            spec.x = std::atoi(cell.substr(0, sep).c_str());
            spec.y = sep == std::string::npos ? 0 : std::atoi(cell.substr(sep + 1).c_str());
            int i = int(items.size());
            std::string tile;
            switch (faults.payload) {
                case TileFaults::Payload::Generated:
                    tile = GenerateTile(spec);
                    break;
                case TileFaults::Payload::Gif:
                    tile = std::string("GIF89a\x01\0\x01\0\0\0\0;", 13);
                    break;
                case TileFaults::Payload::Png128:
                    tile = squarePng(128, false);
                    break;
                case TileFaults::Payload::TrafficWithoutAlpha:
                    tile = squarePng(256, false);
                    break;
                case TileFaults::Payload::RandomBytes:
                    tile = randomBytes(600, uint32_t(spec.x * 31 + spec.y));
                    break;
            }
            // An empty item keeps a valid offset with length 0, while a missing one gets offset
            // -1.
            if (i == faults.emptyItem) tile.clear();
            items.push_back(tile);
            missing.push_back(i == faults.missingItem || i == packageMissing);
        }
        kept = std::make_shared<const std::string>(BuildTileBatch(items, missing));
        keepGenerated(key, kept);
    }
    // N is read back from the body because a kept batch has no item list here, and before the
    // fault below overwrites it.
    const int count = std::max(0, word(*kept, 4));
    if (offline) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_packageTiles += count;
    }
    RelayAnswer a;
    a.body = *kept;
    if (faults.tooManyItems) setWord(a.body, 4, 41);
    if (faults.headerBeyond) setWord(a.body, 0, int32_t(a.body.size() + 100));
    if (faults.itemPastBody && count > 0) {
        // With 3 items the last pair starts at byte 24 and its length at 28. Without the count
        // check, 0 - 1 would wrap to a huge position.
        std::size_t last = 8 + 8 * (std::size_t(count) - 1);
        setWord(a.body, last + 4, int32_t(a.body.size() + 1000));
    }
    if (faults.payload == TileFaults::Payload::RandomBytes) a.body = randomBytes(a.body.size(), 7);
    // Cutting comes last, since the header faults above need the whole header in place.
    if (faults.truncateAt && faults.truncateAt < a.body.size()) a.body.resize(faults.truncateAt);
    if (package.dropAfter) a.dropAfter = package.dropAfter;
    if (faults.progressive) {
        a.chunked = true;
        a.chunkSize = 700;
        a.delay = std::chrono::milliseconds(30);
    }
    return a;
}

std::shared_ptr<TileService> InstallTileService(MapRelay& relay, const std::string& host, const std::string& path) {
    auto service = std::make_shared<TileService>();
    std::string prefix = path.empty() || path.back() != '*' ? path + "*" : path;
    // The handler shares ownership, so the service outlives a caller that drops the returned
    // pointer.
    relay.route(host, prefix, [service](const RelayRequest& r) { return service->answer(r); });
    return service;
}

}  // namespace fakes

// Reads arbitrary bytes as the location logic's cell cache file: a file it takes must keep to its limits
// and answer for each of its cells; one it refuses leaves the cache empty. Then one cell is added, which
// writes the file, and a fresh cache must read back exactly what the first one holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/map/CLocCellCache.h"

using namespace zazengine;
namespace fs = std::filesystem;

namespace {

bool sameEntries(const std::vector<CLocCellCache::Entry>& a, const std::vector<CLocCellCache::Entry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].x, &b[i].x, 8) || std::memcmp(&a[i].y, &b[i].y, 8) || a[i].cellId != b[i].cellId ||
            a[i].lac != b[i].lac || a[i].radius != b[i].radius)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (fs::temp_directory_path() / ("engine-cell-cache-fuzz-" + std::to_string(getpid()) + ".dat")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    int32_t head[4] = {};
    if (size >= sizeof head) std::memcpy(head, data, sizeof head);
    CLocCellCache cache;
    cache.SetPath(CVString(path.c_str()));
    const std::vector<CLocCellCache::Entry> entries = cache.GetEntries();
    if (int(entries.size()) > CLocCellCache::kCapacity) std::abort();
    if (!entries.empty() &&
        size != size_t(CLocCellCache::kHeaderBytes) + size_t(CLocCellCache::kEntryBytes) * entries.size())
        std::abort();
    // Every cell read is found again under the file's codes (the first of equal cells answers).
    for (const CLocCellCache::Entry& e : entries) {
        tagCellInfo cell{};
        cell.mcc = head[2], cell.mnc = head[3], cell.lac = e.lac, cell.cellId = e.cellId;
        double x = 0, y = 0;
        int radius = 0;
        if (!cache.Lookup(cell, &x, &y, &radius)) std::abort();
    }

    // One more cell of the file's network (or a new network when none was read), written and read back.
    tagCellInfo added{};
    added.mcc = entries.empty() ? 460 : head[2];
    added.mnc = entries.empty() ? 0 : head[3];
    added.lac = 4101;
    added.cellId = 9701;
    if (!cache.Add(added, 13375585.5, 3521392.25, 150)) std::abort();
    const std::vector<CLocCellCache::Entry> kept = cache.GetEntries();
    if (kept.empty() || int(kept.size()) > CLocCellCache::kCapacity) std::abort();
    CLocCellCache reread;
    reread.SetPath(CVString(path.c_str()));
    if (!sameEntries(reread.GetEntries(), kept)) std::abort();
    std::remove(path.c_str());
    return 0;
}

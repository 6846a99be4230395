/*
 * Keeps resolved cell positions in memory and mirrors them to one file. Lookup, Add and GetCount
 * first call load, which reads the file once per path; Add then rewrites the whole file through
 * save. The entries share one pair of network codes, held beside the list, so a lookup compares
 * those first and then scans for the cell id and area code.
 */
#include "engine/map/CLocCellCache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/platform/CVFile.h"

namespace zazengine {

void CLocCellCache::SetPath(const CVString& path) {
    m_path = path;
    m_nLoaded = -1;
    m_entries.clear();
}

void CLocCellCache::load() {
    if (m_nLoaded >= 0) return;
    // Marked as tried before anything can fail, so a missing or rejected file is not opened again
    // on later lookups until SetPath puts back -1.
    m_nLoaded = 0;
    m_entries.clear();
    if (m_path.IsEmpty()) return;
    CVFile file;
    if (!file.Open(m_path, CVFile::modeRead)) return;
    const long length = file.GetLength();
    int32_t head[4] = {};
    if (length < kHeaderBytes || file.Read(head, sizeof head) != sizeof head) return;
    const int32_t n = head[0];
    // Three entries need exactly 16 + 28 * 3 = 100 bytes.
    if (head[1] != kVersion || n < 1 || n > kCapacity || length != kHeaderBytes + long(kEntryBytes) * n) return;
    // Filled apart from the member, so a short read part way through leaves the cache empty
    // instead of half loaded.
    std::vector<Entry> entries(static_cast<size_t>(n));
    for (Entry& e : entries) {
        unsigned char raw[kEntryBytes];
        if (file.Read(raw, kEntryBytes) != unsigned(kEntryBytes)) return;
        // Copied field by field because the 28 bytes on disk hold no padding, while the struct
        // may.
        std::memcpy(&e.x, raw, 8);
        std::memcpy(&e.y, raw + 8, 8);
        std::memcpy(&e.cellId, raw + 16, 4);
        std::memcpy(&e.lac, raw + 20, 4);
        std::memcpy(&e.radius, raw + 24, 4);
    }
    m_mcc = head[2];
    m_mnc = head[3];
    m_entries = std::move(entries);
    m_nLoaded = 1;
}

int CLocCellCache::save() {
    if (m_path.IsEmpty()) return 0;
    std::string bytes;
    const int32_t head[4] = {int32_t(m_entries.size()), kVersion, m_mcc, m_mnc};
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    for (const Entry& e : m_entries) {
        unsigned char raw[kEntryBytes];
        std::memcpy(raw, &e.x, 8);
        std::memcpy(raw + 8, &e.y, 8);
        std::memcpy(raw + 16, &e.cellId, 4);
        std::memcpy(raw + 20, &e.lac, 4);
        std::memcpy(raw + 24, &e.radius, 4);
        bytes.append(reinterpret_cast<const char*>(raw), kEntryBytes);
    }
    CVFile file;
    if (!file.Open(m_path, CVFile::modeWrite | CVFile::modeCreate)) return 0;
    return file.Write(bytes.data(), unsigned(bytes.size())) == unsigned(bytes.size()) ? 1 : 0;
}

int CLocCellCache::Lookup(const tagCellInfo& cell, double* x, double* y, int* radius) {
    load();
    if (cell.mcc != m_mcc || cell.mnc != m_mnc) return 0;
    for (const Entry& e : m_entries) {
        if (e.cellId != cell.cellId || e.lac != cell.lac) continue;
        if (x) *x = e.x;
        if (y) *y = e.y;
        if (radius) *radius = e.radius;
        return 1;
    }
    return 0;
}

int CLocCellCache::Add(const tagCellInfo& cell, double x, double y, int radius) {
    if (cell.cellId == 0) return 0;
    load();
    if (cell.mcc != m_mcc || cell.mnc != m_mnc) {
        m_entries.clear();
        m_mcc = cell.mcc;
        m_mnc = cell.mnc;
    }
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.cellId == cell.cellId && e.lac == cell.lac; });
    if (it != m_entries.end()) {
        it->x = x, it->y = y, it->radius = radius;
    } else {
        // An update keeps its place in the list, so the front is the entry added longest ago, not
        // the one least recently used.
        if (int(m_entries.size()) >= kCapacity) m_entries.erase(m_entries.begin());
        m_entries.push_back({x, y, cell.cellId, cell.lac, radius});
    }
    save();
    return 1;
}

int CLocCellCache::GetCount() {
    load();
    return int(m_entries.size());
}

}  // namespace zazengine

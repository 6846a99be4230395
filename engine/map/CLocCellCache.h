// The cache of cells already resolved: up to 100 entries of one country and network, kept in a file of
// a 16-byte header (count, version 14, the two codes) and 28-byte entries. Loaded on first use; a file of
// another version, size or count leaves it empty. Not locked: its owner's lock covers it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/platform/VLocationTypes.h"

namespace zazengine {

class CLocCellCache {
  public:
    static constexpr int kCapacity = 100;
    static constexpr int kVersion = 14;
    static constexpr int kHeaderBytes = 16;
    static constexpr int kEntryBytes = 28;

    struct Entry {
        double x;
        double y;
        int32_t cellId;
        int32_t lac;
        int32_t radius;
    };

    void SetPath(const CVString& path);
    /// 1 and the position when the cache is of the cell's codes and holds its cell id and area code.
    int Lookup(const tagCellInfo& cell, double* x, double* y, int* radius);
    /// Adds or updates the cell (another network empties the cache first; the oldest goes past 100) and
    /// writes the file. 0 for cell id 0.
    int Add(const tagCellInfo& cell, double x, double y, int radius);
    int GetCount();
    const std::vector<Entry>& GetEntries() {
        load();
        return m_entries;
    }

  private:
    void load();
    int save();

    CVString m_path;
    int m_nLoaded = -1;  // -1 until the file was read
    int32_t m_mcc = 0;
    int32_t m_mnc = 0;
    std::vector<Entry> m_entries;
};

}  // namespace zazengine

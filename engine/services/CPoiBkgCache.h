// The disk-backed cache of POI background data: at most five keys (keywords), each owning one file
// "POIBKGDATA<n>.TMP" (n = 0..4 in turn) in the engine's temporary folder, to which grid blocks (an item
// count, then that many 148-byte records) are appended; a grid's newest block position is kept per key.
// The oldest key is dropped with its file. Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/services/SmallResultRecords.h"

namespace zazengine {

class CPoiBkgCache {
  public:
    static constexpr int kCapacity = 5;
    /// More items than any grid holds: a count above it marks a broken block.
    static constexpr int kMaxItems = 100000;

    struct tag_PoiBkgCacheElem {
        CVString key;
        CVString path;
        std::unordered_map<std::string, long> offsets;  // "level_x_y" -> block position
    };

    CPoiBkgCache() = default;
    ~CPoiBkgCache();
    CPoiBkgCache(const CPoiBkgCache&) = delete;
    CPoiBkgCache& operator=(const CPoiBkgCache&) = delete;

    /// Fills the wanted grids held under the key; lists the others as missing. 1 when the key is held and
    /// its file readable; 0 (every grid missing) otherwise, and a key whose file is unreadable is dropped.
    int Lookup(const CVString& key, CVArray<tag_PoiBkgDataElem>& wanted, CVArray<tag_PoiBkgDataElem>& missing);
    /// Appends every grid of the list to the key's file. 0 for an empty list or a file that cannot be written.
    int Store(const CVString& key, const CVArray<tag_PoiBkgDataElem>& grids);
    /// Deletes every key's file and forgets them. 1.
    int Clear();
    int GetKeyCount() const { return int(m_elems.size()); }
    const CVString& GetPathAt(int i) const { return m_elems[i].path; }

  private:
    int find(const CVString& key) const;
    void dropAt(int index);
    /// Whether a held key owns the file at path.
    bool holdsPath(const CVString& path) const;

    // Newest first. A standard vector: the engine array moves its elements bytewise, which the map does not
    // survive.
    std::vector<tag_PoiBkgCacheElem> m_elems;
    int m_counter = 0;
};

}  // namespace zazengine

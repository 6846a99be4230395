// The tile cache of one tile request: a fixed number of recently used payloads in memory, optionally backed
// by a CGridDataFileCache. Payloads are kept as they came from the server, never decoded. The memory lock is
// held for each whole operation and always taken before the disk level's lock.
//
// A payload handed out by Lookup stays valid until the next Lookup: entries evicted or removed in between
// are parked, not freed, so a later insert of the same pass cannot pull bytes from under a record. The
// lock guards the tables; the payloads are for the one thread that drives the tile request.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/CVArray.h"
#include "engine/base/CVMap.h"
#include "engine/base/CVString.h"
#include "engine/base/GridTypes.h"
#include "engine/map/CGridDataFileCache.h"
#include "engine/platform/CVMutex.h"

namespace zazengine {

/// Where the records a cache was asked for were found, since the cache was made.
struct tagGridLookupCounts {
    long memoryHits = 0;
    long diskHits = 0;
    long misses = 0;
};

class CGridDataCache {
  public:
    CGridDataCache() = default;
    virtual ~CGridDataCache();
    CGridDataCache(const CGridDataCache&) = delete;
    CGridDataCache& operator=(const CGridDataCache&) = delete;

    /// Releases what the cache held, then makes `capacity` empty entries and, when diskRecords and
    /// byteLimit are both at least 1, opens the disk level. 0 when capacity < 1 or allocation fails.
    int Init(const CVString& indexPath, const CVString& dataPath, int capacity, int diskRecords, int64_t byteLimit);
    /// For each record: the cached payload (memory, else disk) in data/size, or null and 0.
    void Lookup(CVArray<tagGirdData>& records);
    /// Copies each record's payload into memory (an existing key keeps its entry); with writeThrough, to
    /// disk too.
    void Store(const CVArray<tagGirdData>& records, int writeThrough);
    void Remove(const tagGirdData& record, int alsoDisk);
    /// Empties memory, and deletes and recreates the disk files. Returns 1.
    int Clear();
    /// Frees everything; the disk level writes its index and closes.
    void Release();

    int GetCapacity() const { return m_nCapacity; }
    CGridDataFileCache* GetFileCache() const { return m_pFileCache; }
    /// Keys in memory from most to least recently used (tests and the benchmark).
    void GetKeys(CVArray<CVString>& keys);
    /// Lookup's records by where they were found (the benchmark's hit rates).
    tagGridLookupCounts GetLookupCounts();

  private:
    void releaseLocked();
    void freeParked();
    CGridCacheEntry* findLocked(const CVString& key);
    // Takes ownership of `payload` into the least recently used entry.
    void insertLocked(const CVString& key, void* payload, int32_t size);
    void evict(CGridCacheEntry* e);

    CVMapStringToPtr m_keys{10};
    CGridCacheEntry* m_table = nullptr;
    int m_nCapacity = 0;
    GridRecencyList m_list;
    CGridDataFileCache* m_pFileCache = nullptr;
    std::vector<void*> m_parked;  // payloads dropped since the last Lookup
    tagGridLookupCounts m_counts;
    CVMutex m_lock;
};

}  // namespace zazengine

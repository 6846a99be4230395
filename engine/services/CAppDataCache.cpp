/*
 * Holds result blocks under a key, newest at index 0, and maps each type number to the record type
 * that must destroy its block. Add evicts from the tail and inserts at the front, so Find,
 * scanning from the front, meets the newest duplicate first. A block belongs to the cache from a
 * successful Add on, and a pointer obtained from Find is valid only until its entry is released.
 */
#include "engine/services/CAppDataCache.h"

#include "engine/base/VMem.h"
#include "engine/services/CityPoiRecords.h"
#include "engine/services/RouteRecords.h"
#include "engine/services/SmallResultRecords.h"

namespace zazengine {

namespace {

template <class T>
void releaseAs(void** data) {
    VDelete(static_cast<T*>(*data));
    *data = nullptr;
}

}  // namespace

bool ReleaseResultBlock(void** data, int type) {
    if (!data) return false;
    // The number alone decides the cast, so a block stored under the wrong type would be destroyed
    // as the wrong record.
    switch (type) {
        case 6:
            releaseAs<tag_PoiDetailRst>(data);
            return true;
        case 11:
        case 12:
        case 21:
        case 44:
            releaseAs<tag_PoiSearchRst>(data);
            return true;
        case 14:
            releaseAs<tag_BusRouteRst>(data);
            return true;
        case 20:
        case 31:
            releaseAs<tag_CarRouteRst>(data);
            return true;
        case 45:
            releaseAs<tag_MultiPoiRst>(data);
            return true;
        case 506:
            releaseAs<tag_SuggestionResult>(data);
            return true;
        // Kept in place by the request manager today, but a cache given one must still free it fully.
        case 7:
            releaseAs<tag_CityListRst>(data);
            return true;
        case 18:
            releaseAs<tag_BusLineRst>(data);
            return true;
        case 23:
            releaseAs<tag_RouteAddrRst>(data);
            return true;
        case 503:
            VCountedFree(*data);
            *data = nullptr;
            return true;
        default:
            return false;
    }
}

void ReleaseResultBlockFn(void** data, int type) { ReleaseResultBlock(data, type); }

CAppDataCache::~CAppDataCache() { Clear(); }

void CAppDataCache::releaseAt(int index) {
    tag_CacheElem& e = m_elems[index];
    // Must precede RemoveAt, because e refers into the array. An entry without a release function
    // is dropped and its data left alone.
    if (e.release) e.release(&e.data, e.type);
    m_elems.RemoveAt(index);
}

// SetCapacity evicts nothing itself: after lowering it from 5 to 2 with 5 entries held, the next
// Add releases 4 and then inserts, leaving 2.
int CAppDataCache::Add(const CVString& key, void* data, int type, ResultReleaseFn release) {
    // Without a capacity the eviction below could never make room; refuse so the caller keeps its block.
    if (m_capacity < 1) return 0;
    while (m_elems.GetSize() >= m_capacity) releaseAt(m_elems.GetSize() - 1);
    tag_CacheElem e;
    e.key = key;
    e.data = data;
    e.type = type;
    e.release = release;
    if (!m_elems.InsertAt(0, e)) return 0;
    return 1;
}

int CAppDataCache::Find(const CVString& key, void** data, int* type) const {
    for (int i = 0; i < m_elems.GetSize(); ++i) {
        const tag_CacheElem& e = m_elems[i];
        if (e.key.Compare(key) != 0) continue;
        if (data) *data = e.data;
        if (type) *type = e.type;
        return 1;
    }
    return 0;
}

int CAppDataCache::Clear() {
    while (m_elems.GetSize() > 0) releaseAt(m_elems.GetSize() - 1);
    return 1;
}

}  // namespace zazengine

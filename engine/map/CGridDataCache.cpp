/*
 * Keeps grid payloads in a fixed table of entries, found through a key map and ordered by a
 * recency list, with an optional file cache behind it. Lookup tries memory, then the file, and
 * moves what it finds to the head of the list; Store adds copies and can write them through to the
 * file. When the table is full the tail entry is reused, and its payload is parked until the next
 * Lookup because a caller may still hold the pointer. One lock guards all this state; evict,
 * freeParked and the methods ending in Locked expect it to be held.
 */
#include "engine/map/CGridDataCache.h"

#include <cstring>
#include <new>

#include "engine/base/VMem.h"

namespace zazengine {

CGridDataCache::~CGridDataCache() { Release(); }

void CGridDataCache::freeParked() {
    for (void* p : m_parked) VFree(p);
    m_parked.clear();
}

// Ends the life of payload pointers handed out by Lookup, parked or not. Afterwards m_table is
// null, which the other methods take as an empty cache.
void CGridDataCache::releaseLocked() {
    m_keys.RemoveAll();
    if (m_table) {
        for (int i = 0; i < m_nCapacity; ++i) VFree(m_table[i].data);
    }
    VDelete(m_table);
    m_table = nullptr;
    m_nCapacity = 0;
    m_list = GridRecencyList();
    freeParked();
    delete m_pFileCache;  // writes its index
    m_pFileCache = nullptr;
}

void CGridDataCache::Release() {
    m_lock.Lock();
    releaseLocked();
    m_lock.Unlock();
}

int CGridDataCache::Init(const CVString& indexPath, const CVString& dataPath, int capacity, int diskRecords,
                         int64_t byteLimit) {
    // Refused before anything is released, so a bad capacity leaves the present cache working.
    if (capacity < 1) return 0;
    m_lock.Lock();
    // The old file cache is deleted, and its index written, before the new one opens, which
    // matters when both use the same paths.
    releaseLocked();
    int ok = 0;
    if ((m_table = VNew<CGridCacheEntry>(size_t(capacity))) != nullptr) {
        m_nCapacity = capacity;
        m_list.Link(m_table, m_nCapacity);
        ok = 1;
        if (diskRecords >= 1 && byteLimit >= 1) {
            m_pFileCache = new (std::nothrow) CGridDataFileCache();
            // A file cache that fails to open is dropped and the cache runs from memory alone;
            // Init still returns 1.
            if (m_pFileCache && !m_pFileCache->Open(indexPath, dataPath, diskRecords, byteLimit)) {
                delete m_pFileCache;
                m_pFileCache = nullptr;
            }
        }
    }
    m_lock.Unlock();
    return ok;
}

// Empties the entry but leaves its place in the list to the caller. The map key is removed first,
// since it is rebuilt from the text that the memset wipes.
void CGridDataCache::evict(CGridCacheEntry* e) {
    if (e->key[0]) m_keys.RemoveKey(CVString(e->key));
    if (e->data) m_parked.push_back(e->data);
    std::memset(e->key, 0, sizeof e->key);
    e->data = nullptr;
    e->size = 0;
    e->block = 0;
}

CGridCacheEntry* CGridDataCache::findLocked(const CVString& key) {
    void* found = nullptr;
    if (!m_table || !m_keys.Lookup(key, found)) return nullptr;
    return static_cast<CGridCacheEntry*>(found);
}

// Takes ownership of the payload: it ends up in the table or is freed. Callers make sure the table
// exists.
void CGridDataCache::insertLocked(const CVString& key, void* payload, int32_t size) {
    if (CGridCacheEntry* present = findLocked(key)) {
        if (!present->data) {
            present->data = payload;
            present->size = size;
        } else {
            VFree(payload);
        }
        return;
    }
    // The tail is a free entry or the one unused longest. With capacity 2, after storing A and B
    // and looking up A, inserting C evicts B and leaves C, A.
    CGridCacheEntry* e = m_list.tail;
    evict(e);
    int n = key.GetLength() < CGridCacheEntry::kKeyUnits - 1 ? key.GetLength() : CGridCacheEntry::kKeyUnits - 1;
    for (int i = 0; i < n; ++i) e->key[i] = key[i];
    // The map uses the text held in the entry, the same that evict removes later. If this fails,
    // the entry stays empty at the tail for the next insert.
    if (!m_keys.SetAt(CVString(e->key), e)) {
        std::memset(e->key, 0, sizeof e->key);
        VFree(payload);
        return;
    }
    e->data = payload;
    e->size = size;
    m_list.MoveToHead(e);
}

void CGridDataCache::Lookup(CVArray<tagGirdData>& records) {
    m_lock.Lock();
    // Pointers from the previous Lookup may die here. Within one call they hold: with capacity 2
    // and three disk hits, the third evicts the first, but its payload is parked and the first
    // record stays usable.
    freeParked();
    for (int i = 0; i < records.GetSize(); ++i) {
        tagGirdData& r = records[i];
        r.data = nullptr;
        r.size = 0;
        if (!m_table) continue;
        CVString key = GridCacheKey(r.level, r.x, r.y);
        CGridCacheEntry* e = findLocked(key);
        if (e && e->data) {
            ++m_counts.memoryHits;
            m_list.MoveToHead(e);
            r.data = e->data;
            r.size = e->size;
            continue;
        }
        void* payload = nullptr;
        int32_t size = 0;
        if (!m_pFileCache || !m_pFileCache->Find(key, payload, size)) {
            ++m_counts.misses;
            continue;
        }
        ++m_counts.diskHits;
        insertLocked(key, payload, size);
        // Looked up again because the insert can fail; the record then stays null although the
        // disk hit was counted.
        if ((e = findLocked(key)) != nullptr) {
            r.data = e->data;
            r.size = e->size;
        }
    }
    m_lock.Unlock();
}

tagGridLookupCounts CGridDataCache::GetLookupCounts() {
    m_lock.Lock();
    tagGridLookupCounts counts = m_counts;
    m_lock.Unlock();
    return counts;
}

void CGridDataCache::Store(const CVArray<tagGirdData>& records, int writeThrough) {
    m_lock.Lock();
    for (int i = 0; m_table && i < records.GetSize(); ++i) {
        const tagGirdData& r = records[i];
        if (!r.data || r.size <= 0) continue;
        CVString key = GridCacheKey(r.level, r.x, r.y);
        if (!findLocked(key)) {
            // The cache keeps its own copy, so the caller's buffer remains the caller's. A key
            // already in memory keeps its payload and its place in the list.
            void* copy = VMalloc(size_t(r.size));
            if (copy) {
                std::memcpy(copy, r.data, size_t(r.size));
                insertLocked(key, copy, r.size);
            }
        }
        if (writeThrough && m_pFileCache) m_pFileCache->Put(key, r.data, r.size);
    }
    m_lock.Unlock();
}

void CGridDataCache::Remove(const tagGirdData& record, int alsoDisk) {
    m_lock.Lock();
    CVString key = GridCacheKey(record.level, record.x, record.y);
    if (CGridCacheEntry* e = findLocked(key)) {
        evict(e);
        // The emptied entry goes to the tail so that the next insert uses it before evicting a
        // filled one.
        m_list.MoveToTail(e);
    }
    if (alsoDisk && m_pFileCache) m_pFileCache->Remove(key);
    m_lock.Unlock();
}

int CGridDataCache::Clear() {
    m_lock.Lock();
    m_keys.RemoveAll();
    for (int i = 0; i < m_nCapacity; ++i) {
        VFree(m_table[i].data);
        // This wipes the list links as well, so the list is linked anew below. Payloads are freed
        // at once, not parked, so pointers from Lookup end here.
        m_table[i] = CGridCacheEntry();
    }
    freeParked();
    if (m_table) m_list.Link(m_table, m_nCapacity);
    if (m_pFileCache) m_pFileCache->Clear();
    m_lock.Unlock();
    return 1;
}

void CGridDataCache::GetKeys(CVArray<CVString>& keys) {
    m_lock.Lock();
    keys.SetSize(0);
    // Runs from most to least recently used and skips free entries.
    for (CGridCacheEntry* e = m_list.head; e; e = e->next)
        if (e->key[0]) keys.SetAtGrow(keys.GetSize(), CVString(e->key));
    m_lock.Unlock();
}

}  // namespace zazengine

/*
 * Keeps payloads in chains of 2048-byte blocks in a data file, with an in-memory table, a key map
 * and a recency list saying which record owns which chain. Open loads these from the index or,
 * failing that, rebuilds them by scanning the data file; closing writes the index back. Put takes
 * blocks from the free list, reclaiming old records from the tail when there are too few, while
 * Find walks a chain and drops a record whose chain does not check out. The private helpers take
 * no lock themselves, so Open, Close, Find, Put, Remove and Clear hold it around them. Data-file
 * writes are ordered so that the size word of a first block says whether a record exists there.
 */
#include "engine/map/CGridDataFileCache.h"

#include <algorithm>
#include <cstring>

#include "engine/base/VMem.h"

namespace zazengine {

namespace {

// Assembles a little-endian word byte by byte, so the result does not depend on the host's byte
// order or on alignment. The bytes F2 03 00 00 give 1010, and four FF bytes give -1, the end mark
// of a chain.
int32_t readWord(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void writeWord(unsigned char* p, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(u >> (8 * i));
}

// A key as stored on disk: 32 UTF-16 units, little-endian, always terminated.
void readKey(const unsigned char* p, char16_t* key) {
    for (int i = 0; i < CGridCacheEntry::kKeyUnits; ++i) key[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    key[CGridCacheEntry::kKeyUnits - 1] = 0;
}

void writeKey(unsigned char* p, const char16_t* key) {
    for (int i = 0; i < CGridCacheEntry::kKeyUnits; ++i) {
        p[2 * i] = (unsigned char)(key[i] & 0xFF);
        p[2 * i + 1] = (unsigned char)(key[i] >> 8);
    }
}

// A short read counts as a failure, so callers can use the whole buffer whenever this returns
// true.
bool readAt(CVFile& f, int64_t offset, void* buf, unsigned n) {
    return f.Seek(long(offset), CVFile::begin) == long(offset) && f.Read(buf, n) == n;
}

bool writeAt(CVFile& f, int64_t offset, const void* buf, unsigned n) {
    return f.Seek(long(offset), CVFile::begin) == long(offset) && f.Write(buf, n) == n;
}

// Counts whole blocks, rounding a partial last one away: 5000 bytes give 2. An empty file gives 0,
// which makes validBlock refuse every number.
int64_t blocksOf(const CVFile& f) {
    long len = f.GetLength();
    return len > 0 ? len / CGridDataFileCache::kBlockSize : 0;
}

}  // namespace

// Level 12, x 3370, y 1552 gives "/12_3370_1552".
CVString GridCacheKey(int level, int x, int y) {
    CVString key;
    key.Format(u"/%d_%d_%d", level, x, y);
    return key;
}

CGridDataFileCache::CGridDataFileCache() = default;

// Closing here also writes the index, so destroying an open cache keeps its records for the next
// run.
CGridDataFileCache::~CGridDataFileCache() { Close(); }

// Leaves the object as if it had not been opened: a null m_table is what the other methods test to
// see that the cache is closed.
void CGridDataFileCache::freeTables() {
    m_keys.RemoveAll();
    if (m_table) {
        for (int i = 0; i < m_nCapacity; ++i) VFree(m_table[i].data);
    }
    VDelete(m_table);
    m_table = nullptr;
    m_list = GridRecencyList();
    m_nCount = 0;
    m_nCapacity = 0;
    m_free.clear();
    m_freeMark.clear();
    m_block.clear();
}

int CGridDataFileCache::allocateTables(int capacity) {
    m_table = VNew<CGridCacheEntry>(size_t(capacity));
    if (!m_table) return 0;
    m_nCapacity = capacity;
    // One block-sized buffer shared by Find and Put; it is only usable while the lock is held.
    m_block.assign(kBlockSize, 0);
    m_free.reserve(size_t(capacity) / 2 + 1);
    return 1;
}

// Rewrites both links of each entry, so it also repairs entries that were reset to their defaults.
// With n of 0 the list becomes empty.
void GridRecencyList::Link(CGridCacheEntry* table, int n) {
    for (int i = 0; i < n; ++i) {
        table[i].prev = i ? &table[i - 1] : nullptr;
        table[i].next = i + 1 < n ? &table[i + 1] : nullptr;
    }
    head = n > 0 ? &table[0] : nullptr;
    tail = n > 0 ? &table[n - 1] : nullptr;
}

void GridRecencyList::MoveToHead(CGridCacheEntry* e) {
    if (e == head) return;
    // An entry that is not the head has a predecessor, so prev needs no null test here; next does,
    // because e may be the tail.
    e->prev->next = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        tail = e->prev;
    e->prev = nullptr;
    e->next = head;
    head->prev = e;
    head = e;
}

void GridRecencyList::MoveToTail(CGridCacheEntry* e) {
    if (e == tail) return;
    // Mirror of MoveToHead: an entry that is not the tail has a successor, while its predecessor
    // may be missing.
    e->next->prev = e->prev;
    if (e->prev)
        e->prev->next = e->next;
    else
        head = e->next;
    e->next = nullptr;
    e->prev = tail;
    tail->next = e;
    tail = e;
}

// Does nothing for an entry without a key, so calling it again after reclaim does not lower the
// count twice. The map entry has to go first, because its key is made from the text that is then
// wiped.
void CGridDataFileCache::dropKey(CGridCacheEntry* e) {
    if (!e->key[0]) return;
    m_keys.RemoveKey(CVString(e->key));
    e->key[0] = 0;
    std::memset(e->key, 0, sizeof e->key);
    --m_nCount;
}

// The entry must have been through dropKey, or its old key would stay in the map and be counted
// still. At most 31 units are stored so that the last stays 0, and the map uses the stored text,
// which is what dropKey later removes.
void CGridDataFileCache::setKey(CGridCacheEntry* e, const CVString& key) {
    std::memset(e->key, 0, sizeof e->key);
    int n = std::min(key.GetLength(), CGridCacheEntry::kKeyUnits - 1);
    for (int i = 0; i < n; ++i) e->key[i] = key[i];
    m_keys.SetAt(CVString(e->key), e);
    ++m_nCount;
}

// Block 0 is refused because 0 stands for "no block" in a record. Passing this test also makes a
// number fit to index tables of fileBlocks elements.
bool CGridDataFileCache::validBlock(int64_t block, int64_t fileBlocks) const {
    return block >= 1 && block < m_nBlockLimit && block < fileBlocks;
}

// The mark keeps a number from entering the list twice, which would hand one block to two
// payloads. Numbers beyond the present end of the file are accepted, since allocate grows the file
// that way.
void CGridDataFileCache::addFree(int32_t block) {
    if (block < 1 || block >= m_nBlockLimit) return;
    if (size_t(block) >= m_freeMark.size()) m_freeMark.resize(size_t(block) + 1, 0);
    if (m_freeMark[size_t(block)]) return;
    m_freeMark[size_t(block)] = 1;
    m_free.push_back(block);
}

// The end mark -1 needs no test of its own, as validBlock refuses it. The met table ends a chain
// that loops back: 5, 9, 5 yields 5 and 9.
void CGridDataFileCache::collectChain(CVFile& data, int32_t first, int64_t fileBlocks, std::vector<int32_t>& out) {
    std::vector<bool> met(size_t(std::max<int64_t>(fileBlocks, 0)), false);
    unsigned char head[8];
    for (int32_t cur = first; validBlock(cur, fileBlocks) && !met[size_t(cur)];) {
        if (!readAt(data, int64_t(cur) * kBlockSize, head, 8)) break;
        // A continuation carries 0 in word 0; anything else is another payload's first block.
        if (cur != first && readWord(head) != 0) break;
        met[size_t(cur)] = true;
        out.push_back(cur);
        cur = readWord(head + 4);
    }
}

// Only collects the blocks; the caller must pass them to addFree, or they stay off the free list.
// The record is emptied even when its first block no longer matches, in which case no block is
// collected.
void CGridDataFileCache::reclaim(CVFile& data, CGridCacheEntry* e, std::vector<int32_t>& out) {
    int64_t fileBlocks = blocksOf(data);
    if (validBlock(e->block, fileBlocks)) {
        unsigned char head[4];
        // Only a first block that still describes this record is freed: a torn file may have given it away.
        if (readAt(data, int64_t(e->block) * kBlockSize, head, 4) && readWord(head) == e->size) {
            collectChain(data, e->block, fileBlocks, out);
            // With word 0 cleared, a later rebuild passes over this block instead of bringing the
            // record back.
            unsigned char zero[4] = {};
            writeAt(data, int64_t(e->block) * kBlockSize, zero, 4);
        }
    }
    dropKey(e);
    e->block = 0;
    e->size = 0;
}

// May return false with the table and map half filled; that is harmless because Open then calls
// rebuild, which starts by resetting them.
bool CGridDataFileCache::readIndex() {
    CVFile data;
    if (!data.Open(m_dataPath, CVFile::modeRead)) return false;
    long dataLen = data.GetLength();
    data.Close();
    if (dataLen <= 0 || dataLen % kBlockSize) return false;
    int64_t fileBlocks = dataLen / kBlockSize;

    CVFile index;
    if (!index.Open(m_indexPath, CVFile::modeRead)) return false;
    unsigned char header[kHeaderSize];
    if (index.Read(header, kHeaderSize) != kHeaderSize || readWord(header + 4) != kStateClosed) return false;
    int32_t count = readWord(header + 8);
    // Bounding the count before the buffer is sized keeps a damaged header from asking for a huge
    // allocation.
    if (count < 0 || count > m_nBlockLimit) return false;
    // The 4 extra bytes take in the free-block count that follows the last record.
    std::vector<unsigned char> records(size_t(count) * kRecordSize + 4);
    if (index.Read(records.data(), unsigned(records.size())) != records.size()) return false;

    // The records come newest first: a table smaller than the index keeps the newest and gives the blocks
    // of the others back (a rebuild from the data file would keep whichever came first in the file).
    const int keep = std::min(count, m_nCapacity);
    // Marks the first blocks of kept records and the free blocks. A number met a second time means
    // two owners, so the index is rejected.
    std::vector<uint8_t> used(size_t(fileBlocks), 0);
    std::vector<std::pair<int32_t, int32_t>> dropped;  // first block and size of each record not kept
    // With 5 records and a capacity of 3, records 0 to 2 are kept and the blocks of 3 and 4 are
    // noted for freeing.
    for (int i = keep; i < count; ++i) {
        const unsigned char* r = records.data() + size_t(i) * kRecordSize;
        const int32_t block = readWord(r + 64);
        if (block) dropped.emplace_back(block, readWord(r + 72));
    }
    for (int i = 0; i < keep; ++i) {
        const unsigned char* r = records.data() + size_t(i) * kRecordSize;
        CGridCacheEntry& e = m_table[i];
        // Fields are filled one by one rather than by assigning a whole entry, which would wipe
        // the list links Open has just made. Table order is thus also recency order.
        readKey(r, e.key);
        e.block = readWord(r + 64);
        e.size = readWord(r + 72);
        e.data = nullptr;
        void* existing = nullptr;
        if (!e.key[0] || m_keys.Lookup(CVString(e.key), existing)) return false;
        if (e.block) {
            if (!validBlock(e.block, fileBlocks) || used[size_t(e.block)]) return false;
            used[size_t(e.block)] = 1;
        }
        m_keys.SetAt(CVString(e.key), &e);
        ++m_nCount;
    }
    int32_t freeCount = readWord(records.data() + size_t(count) * kRecordSize);
    if (freeCount < 0 || freeCount > m_nBlockLimit) return false;
    std::vector<unsigned char> numbers(size_t(freeCount) * 4);
    if (freeCount && index.Read(numbers.data(), unsigned(numbers.size())) != numbers.size()) return false;
    for (int32_t i = 0; i < freeCount; ++i) {
        int32_t b = readWord(numbers.data() + size_t(i) * 4);
        if (!validBlock(b, fileBlocks) || used[size_t(b)]) return false;
        used[size_t(b)] = 1;
        addFree(b);
    }
    // Runs after the kept records and the free list have been marked, so that blocks they hold are
    // not given away.
    if (!dropped.empty()) freeDropped(dropped, fileBlocks, used);
    return true;
}

void CGridDataFileCache::freeDropped(const std::vector<std::pair<int32_t, int32_t>>& dropped, int64_t fileBlocks,
                                     std::vector<uint8_t>& used) {
    CVFile data;
    if (!data.Open(m_dataPath, CVFile::modeReadWrite)) return;
    for (const auto& [first, size] : dropped) {
        unsigned char head[4];
        // Only a chain whose first block still describes the record, and that no kept record owns.
        if (!validBlock(first, fileBlocks) || used[size_t(first)] ||
            !readAt(data, int64_t(first) * kBlockSize, head, 4) || readWord(head) != size)
            continue;
        std::vector<int32_t> chain;
        collectChain(data, first, fileBlocks, chain);
        unsigned char zero[4] = {};
        writeAt(data, int64_t(first) * kBlockSize, zero, 4);  // no later rebuild takes it back
        for (int32_t b : chain) {
            // Skips blocks that are already free or that begin a kept record.
            if (used[size_t(b)]) continue;
            used[size_t(b)] = 1;
            addFree(b);
        }
    }
}

// Assigning a default entry clears its list links too, hence the Link at the end.
void CGridDataFileCache::resetTable() {
    m_keys.RemoveAll();
    for (int i = 0; i < m_nCapacity; ++i) {
        VFree(m_table[i].data);
        m_table[i] = CGridCacheEntry();
    }
    m_nCount = 0;
    m_free.clear();
    m_freeMark.clear();
    m_list.Link(m_table, m_nCapacity);
}

// Recovers the records from the data file alone. Recency is not stored there, so the records end
// up in file order, with the lowest first block as most recent.
void CGridDataFileCache::rebuild() {
    resetTable();
    CVFile data;
    // Two rounds, because a file of bad length is deleted in the first and created anew in the
    // second. A length of 5000, for example, is no multiple of 2048.
    for (int round = 0; round < 2; ++round) {
        if (!data.Open(m_dataPath, CVFile::modeRead)) {
            CVFile created;
            if (created.Open(m_dataPath, CVFile::modeWrite | CVFile::modeCreate)) {
                // A new data file holds just block 0, which carries no payload; blocks are handed
                // out from 1 on.
                std::vector<unsigned char> zero(kBlockSize, 0);
                created.Write(zero.data(), kBlockSize);
            }
            created.Close();
            if (!data.Open(m_dataPath, CVFile::modeRead)) break;
        }
        long len = data.GetLength();
        if (len > 0 && len % kBlockSize == 0) break;
        data.Close();
        CVFile::Remove(m_indexPath);
        CVFile::Remove(m_dataPath);
    }
    if (data.IsOpen()) {
        int64_t fileBlocks = std::min<int64_t>(blocksOf(data), m_nBlockLimit);
        std::vector<uint8_t> used(size_t(std::max<int64_t>(fileBlocks, 1)), 0);
        std::vector<unsigned char> run(size_t(10) * kBlockSize);
        // Reads ten blocks at a time to save file calls, and stops once the table is full.
        for (int64_t start = 1; start < fileBlocks && m_nCount < m_nCapacity; start += 10) {
            int64_t count = std::min<int64_t>(10, fileBlocks - start);
            if (!readAt(data, start * kBlockSize, run.data(), unsigned(count * kBlockSize))) break;
            for (int64_t k = 0; k < count && m_nCount < m_nCapacity; ++k) {
                int32_t b = int32_t(start + k);
                const unsigned char* p = run.data() + k * kBlockSize;
                int32_t size = readWord(p);
                // A zero in word 0 is a free block or a continuation; neither starts a record.
                if (!size || used[size_t(b)]) continue;
                CGridCacheEntry& e = m_table[m_nCount];
                readKey(p + 8, e.key);
                void* existing = nullptr;
                // Of two records with the same key the first in the file wins. The slot is reset
                // for the next candidate, and the loser's blocks stay unmarked.
                if (!e.key[0] || m_keys.Lookup(CVString(e.key), existing)) {
                    e = CGridCacheEntry();
                    continue;
                }
                std::vector<int32_t> chain;
                collectChain(data, b, fileBlocks, chain);
                for (int32_t c : chain) used[size_t(c)] = 1;
                e.block = b;
                e.size = size;
                m_keys.SetAt(CVString(e.key), &e);
                ++m_nCount;
            }
        }
        // Whatever no recovered chain claimed becomes free, including payloads that found no place
        // in the table.
        for (int64_t b = 1; b < fileBlocks; ++b)
            if (!used[size_t(b)]) addFree(int32_t(b));
        data.Close();
    }
    // Needed again, since slots reset during the scan lost their links.
    m_list.Link(m_table, m_nCapacity);
    writeFreshIndex();
}

// The state word stays 0 and no free list is written, so this index is not accepted by readIndex;
// the full one is written at close.
void CGridDataFileCache::writeFreshIndex() {
    std::vector<unsigned char> bytes(kHeaderSize + size_t(m_nCapacity) * kRecordSize, 0);
    writeWord(bytes.data() + 8, m_nCount);
    for (int i = 0; i < m_nCapacity; ++i) {
        unsigned char* r = bytes.data() + kHeaderSize + size_t(i) * kRecordSize;
        writeKey(r, m_table[i].key);
        writeWord(r + 64, m_table[i].block);
        writeWord(r + 72, m_table[i].size);
    }
    CVFile index;
    if (index.Open(m_indexPath, CVFile::modeWrite | CVFile::modeCreate))
        index.Write(bytes.data(), unsigned(bytes.size()));
}

// From here on the index no longer matches the changing tables. Clearing the state makes the next
// Open rebuild if the process ends without closing.
void CGridDataFileCache::markOpen() {
    CVFile index;
    unsigned char zero[4] = {};
    if (index.Open(m_indexPath, CVFile::modeReadWrite)) writeAt(index, 4, zero, 4);
}

int CGridDataFileCache::Open(const CVString& indexPath, const CVString& dataPath, int capacity, int64_t byteLimit) {
    m_lock.Lock();
    // Saves and frees a cache that is already open before the paths are replaced, so its index
    // goes to its own file.
    closeLocked();
    int ok = 0;
    if (capacity >= 1 && allocateTables(capacity)) {
        m_indexPath = indexPath;
        m_dataPath = dataPath;
        // A limit of 1048576 bytes gives 512, so blocks 1 to 511 can be used. The clamp keeps
        // negative and very large limits within an int32_t.
        m_nBlockLimit = int32_t(std::clamp<int64_t>(byteLimit / kBlockSize, 0, INT32_MAX));
        m_list.Link(m_table, m_nCapacity);
        if (!readIndex()) rebuild();
        markOpen();
        // Success depends on the tables alone: when the files cannot be read or created, the cache
        // is open but empty.
        ok = 1;
    }
    m_lock.Unlock();
    return ok;
}

void CGridDataFileCache::closeLocked() {
    if (!m_table) return;
    CVFile index;
    unsigned char header[kHeaderSize] = {};
    bool closed = index.Open(m_indexPath, CVFile::modeRead) && index.Read(header, kHeaderSize) == kHeaderSize &&
                  readWord(header + 4) == kStateClosed;
    index.Close();
    if (!closed) {
        std::vector<unsigned char> bytes(kHeaderSize, 0);
        int32_t n = 0;
        // Walking from the head writes the newest record first, the order readIndex relies on when
        // a smaller table keeps only the front.
        for (CGridCacheEntry* e = m_list.head; e; e = e->next) {
            if (!e->key[0]) continue;
            size_t at = bytes.size();
            bytes.resize(at + kRecordSize, 0);
            writeKey(bytes.data() + at, e->key);
            writeWord(bytes.data() + at + 64, e->block);
            writeWord(bytes.data() + at + 72, e->size);
            ++n;
        }
        writeWord(bytes.data() + 8, n);
        size_t at = bytes.size();
        bytes.resize(at + 4 + m_free.size() * 4, 0);
        writeWord(bytes.data() + at, int32_t(m_free.size()));
        for (size_t i = 0; i < m_free.size(); ++i) writeWord(bytes.data() + at + 4 + 4 * i, m_free[i]);
        // The state goes in last, so an index cut short while written reads as torn.
        if (index.Open(m_indexPath, CVFile::modeWrite | CVFile::modeCreate) &&
            index.Write(bytes.data(), unsigned(bytes.size())) == bytes.size()) {
            unsigned char state[4];
            writeWord(state, kStateClosed);
            writeAt(index, 4, state, 4);
        }
    }
    freeTables();
}

void CGridDataFileCache::Close() {
    m_lock.Lock();
    closeLocked();
    m_lock.Unlock();
}

// Checks each link while copying: word 0 must equal the record's size in the first block and 0 in
// the others, and no block may come twice. A chain that ends before the full size is copied is a
// failure.
int CGridDataFileCache::Find(const CVString& key, void*& payload, int32_t& size) {
    payload = nullptr;
    size = 0;
    m_lock.Lock();
    void* found = nullptr;
    CGridCacheEntry* e = m_table && m_keys.Lookup(key, found) ? static_cast<CGridCacheEntry*>(found) : nullptr;
    if (!e || e->size <= 0) {
        m_lock.Unlock();
        return 0;
    }
    CVFile data;
    bool ok = data.Open(m_dataPath, CVFile::modeRead);
    int64_t fileBlocks = ok ? blocksOf(data) : 0;
    // A size the file cannot hold is refused before anything is allocated for it.
    unsigned char* buf = nullptr;
    // Each block holds at most 2040 payload bytes, so a file of 3 blocks cannot back a size above
    // 6120.
    ok = ok && validBlock(e->block, fileBlocks) && e->size <= fileBlocks * (kBlockSize - kNextPayload) &&
         (buf = static_cast<unsigned char*>(VMalloc(size_t(e->size)))) != nullptr;
    int32_t copied = 0;
    if (ok) {
        std::vector<bool> met(size_t(fileBlocks), false);
        int32_t cur = e->block;
        for (bool first = true;; first = false) {
            if (!validBlock(cur, fileBlocks) || met[size_t(cur)] ||
                !readAt(data, int64_t(cur) * kBlockSize, m_block.data(), kBlockSize)) {
                ok = false;
                break;
            }
            met[size_t(cur)] = true;
            int32_t word0 = readWord(m_block.data());
            if (word0 != (first ? e->size : 0)) {
                ok = false;
                break;
            }
            int offset = first ? kFirstPayload : kNextPayload;
            // A size of 5000 is copied as 1976, 2040 and 984 bytes.
            int32_t n = std::min<int32_t>(kBlockSize - offset, e->size - copied);
            std::memcpy(buf + copied, m_block.data() + offset, size_t(n));
            copied += n;
            cur = readWord(m_block.data() + 4);
            if (copied == e->size || cur == -1) break;
        }
        ok = ok && copied == e->size;
    }
    if (ok) {
        m_list.MoveToHead(e);
        payload = buf;
        size = e->size;
    } else {
        VFree(buf);
        std::vector<int32_t> chain;
        if (data.IsOpen()) {
            // The file was opened for reading, but reclaim has to clear a word in it, so it is
            // opened again for both.
            data.Close();
            CVFile rw;
            if (rw.Open(m_dataPath, CVFile::modeReadWrite)) reclaim(rw, e, chain);
        }
        // Repeats what reclaim does, for the case where the file could not be opened and reclaim
        // did not run.
        dropKey(e);
        e->block = 0;
        e->size = 0;
        // An emptied entry goes to the tail, where Put takes its next entry from.
        m_list.MoveToTail(e);
        for (int32_t b : chain) addFree(b);
    }
    m_lock.Unlock();
    return ok ? 1 : 0;
}

// Makes at least n blocks free. The tail's record goes first, since Put will reuse that entry;
// then the file may grow up to the block limit, and only then are further records evicted, oldest
// first. Evicted records are not restored if this still falls short.
bool CGridDataFileCache::allocate(CVFile& data, int n) {
    int64_t fileBlocks = blocksOf(data);
    if (fileBlocks <= 0) return false;
    std::vector<int32_t> got;
    if (m_list.tail->block) reclaim(data, m_list.tail, got);
    for (int64_t b = fileBlocks; got.size() + m_free.size() < size_t(n) && b < m_nBlockLimit; ++b) {
        // A number past the end of the file can already be free, for instance after a Put that
        // failed; counting it again would overstate the room.
        if (size_t(b) < m_freeMark.size() && m_freeMark[size_t(b)]) continue;
        got.push_back(int32_t(b));
    }
    for (CGridCacheEntry* e = m_list.tail; e && got.size() + m_free.size() < size_t(n);) {
        // Saved before MoveToTail changes the link, so the walk goes on towards the head.
        CGridCacheEntry* prev = e->prev;
        if (e->block) {
            reclaim(data, e, got);
            m_list.MoveToTail(e);
        }
        e = prev;
    }
    for (int32_t b : got) addFree(b);
    return m_free.size() >= size_t(n);
}

// A key that is present is neither rewritten nor made more recent. The blocks leave the free list
// only after all writes succeed, so a failed write leaves them free for another try.
int CGridDataFileCache::Put(const CVString& key, const void* payload, int32_t size) {
    if (!payload || size <= 0) return 0;
    m_lock.Lock();
    void* found = nullptr;
    if (!m_table || m_keys.Lookup(key, found)) {
        m_lock.Unlock();
        return m_table ? 1 : 0;
    }
    // The first block holds 1976 payload bytes and the others 2040: size 1976 gives 4079 / 2040 =
    // 1, size 1977 gives 4080 / 2040 = 2.
    int n = BlocksFor(size);
    CVFile data;
    bool ok = data.Open(m_dataPath, CVFile::modeReadWrite) && allocate(data, n);
    const unsigned char* src = static_cast<const unsigned char*>(payload);
    int32_t written = 0;
    for (int i = 0; ok && i < n; ++i) {
        std::fill(m_block.begin(), m_block.end(), 0);
        // The chain follows the order of the free list, which must not change during this loop.
        // With 1, 2, 3 at its front and n = 3, block 1 points to 2, 2 to 3, and 3 holds -1.
        writeWord(m_block.data() + 4, i + 1 < n ? m_free[size_t(i) + 1] : -1);
        int offset = i ? kNextPayload : kFirstPayload;
        if (!i) {
            CGridCacheEntry tmp;
            for (int k = 0; k < key.GetLength() && k < CGridCacheEntry::kKeyUnits - 1; ++k) tmp.key[k] = key[k];
            writeKey(m_block.data() + 8, tmp.key);
        }
        int32_t chunk = std::min<int32_t>(kBlockSize - offset, size - written);
        std::memcpy(m_block.data() + offset, src + written, size_t(chunk));
        written += chunk;
        ok = writeAt(data, int64_t(m_free[size_t(i)]) * kBlockSize, m_block.data(), kBlockSize);
    }
    unsigned char word[4];
    writeWord(word, size);
    // The size goes in last: until then a rebuild sees free blocks, never half a payload.
    ok = ok && writeAt(data, int64_t(m_free[0]) * kBlockSize, word, 4);
    if (ok) {
        int32_t first = m_free[0];
        // The marks go before the erase, while the numbers can still be read from the list.
        for (int i = 0; i < n; ++i) m_freeMark[size_t(m_free[size_t(i)])] = 0;
        m_free.erase(m_free.begin(), m_free.begin() + n);
        // Allocate has emptied this entry or moved a reclaimed one here, so no blocks are lost by
        // reusing it.
        CGridCacheEntry* e = m_list.tail;
        dropKey(e);
        setKey(e, key);
        e->block = first;
        e->size = size;
        m_list.MoveToHead(e);
    }
    m_lock.Unlock();
    return ok ? 1 : 0;
}

void CGridDataFileCache::Remove(const CVString& key) {
    m_lock.Lock();
    void* found = nullptr;
    if (m_table && m_keys.Lookup(key, found)) {
        auto* e = static_cast<CGridCacheEntry*>(found);
        std::vector<int32_t> chain;
        CVFile data;
        if (e->block && data.Open(m_dataPath, CVFile::modeReadWrite)) reclaim(data, e, chain);
        dropKey(e);
        e->block = 0;
        e->size = 0;
        m_list.MoveToTail(e);
        for (int32_t b : chain) addFree(b);
    }
    m_lock.Unlock();
}

// The table keeps its capacity. With both files gone, rebuild creates a data file of one block and
// an index without records.
int CGridDataFileCache::Clear() {
    m_lock.Lock();
    if (m_table) {
        CVFile::Remove(m_indexPath);
        CVFile::Remove(m_dataPath);
        rebuild();
        markOpen();
    }
    m_lock.Unlock();
    return 1;
}

void CGridDataFileCache::GetKeys(CVArray<CVString>& keys) const {
    keys.SetSize(0);
    for (CGridCacheEntry* e = m_list.head; e; e = e->next)
        if (e->key[0]) keys.SetAtGrow(keys.GetSize(), CVString(e->key));
}

}  // namespace zazengine

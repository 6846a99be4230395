// The disk level of the tile cache: up to `capacity` payloads kept across runs in an index file and a data
// file of 2048-byte blocks, least recently used evicted first. The index carries state 1010 when written at
// close and 0 while open, so a crash leaves a state the next Open rebuilds from the data file. The data file
// is opened and closed per operation. Block numbers read from either file are never trusted: a number out
// of range, past the data file or met twice makes the index torn (rebuilt) or ends the chain.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/CVArray.h"
#include "engine/base/CVMap.h"
#include "engine/base/CVString.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMutex.h"

namespace zazengine {

/// One cached payload, at either level; the disk record is its image.
struct CGridCacheEntry {
    static constexpr int kKeyUnits = 32;
    char16_t key[kKeyUnits] = {};
    int32_t block = 0;  // first data-file block, 0 for none
    void* data = nullptr;
    int32_t size = 0;
    CGridCacheEntry* prev = nullptr;
    CGridCacheEntry* next = nullptr;
};

/// The recency list each level keeps over its entry table: every entry is in it, most recent at the head.
struct GridRecencyList {
    CGridCacheEntry* head = nullptr;
    CGridCacheEntry* tail = nullptr;
    /// Links the n entries in table order (entry 0 at the head).
    void Link(CGridCacheEntry* table, int n);
    void MoveToHead(CGridCacheEntry* e);
    void MoveToTail(CGridCacheEntry* e);
};

/// The key text "/level_x_y" of a grid.
CVString GridCacheKey(int level, int x, int y);

class CGridDataFileCache {
  public:
    static constexpr int kBlockSize = 2048;
    static constexpr int kFirstPayload = 72;  // payload bytes start here in a chain's first block
    static constexpr int kNextPayload = 8;    // and here in the others
    static constexpr int kHeaderSize = 64;
    static constexpr int kRecordSize = 84;
    static constexpr int32_t kStateClosed = 1010;

    /// Blocks a payload of `size` bytes takes.
    static int BlocksFor(int32_t size) { return int((int64_t(size) + 2103) / 2040); }

    CGridDataFileCache();
    virtual ~CGridDataFileCache();
    CGridDataFileCache(const CGridDataFileCache&) = delete;
    CGridDataFileCache& operator=(const CGridDataFileCache&) = delete;

    /// Reads the index (or rebuilds it from the data file) and marks it open. 0 for capacity < 1 or when
    /// the tables cannot be allocated.
    int Open(const CVString& indexPath, const CVString& dataPath, int capacity, int64_t byteLimit);
    /// Writes the index when it is still marked open, then frees the tables.
    void Close();
    /// 1 with the key's payload loaded into `payload` (from VMalloc; the caller takes it) and its size; the
    /// record becomes most recent. 0 on a miss. A failed read drops the record and returns its blocks to
    /// the free list.
    int Find(const CVString& key, void*& payload, int32_t& size);
    /// Writes the payload under key (1 at once when the key is present); 0 when no room could be made or
    /// the data file cannot be written.
    int Put(const CVString& key, const void* data, int32_t size);
    void Remove(const CVString& key);
    /// Deletes both files and starts afresh. Returns 1.
    int Clear();

    int GetRecordCount() const { return m_nCount; }
    /// Keys from most to least recently used (tests and the benchmark).
    void GetKeys(CVArray<CVString>& keys) const;

  private:
    void freeTables();
    void closeLocked();
    void resetTable();
    int allocateTables(int capacity);
    bool readIndex();
    /// Frees the chains of index records a smaller table does not keep (first block, size each).
    void freeDropped(const std::vector<std::pair<int32_t, int32_t>>& dropped, int64_t fileBlocks,
                     std::vector<uint8_t>& used);
    void rebuild();
    void writeFreshIndex();
    void markOpen();
    void dropKey(CGridCacheEntry* e);
    void setKey(CGridCacheEntry* e, const CVString& key);
    // Clears word 0 of the record's first block, hands its chain to `out` and empties the record.
    void reclaim(CVFile& data, CGridCacheEntry* e, std::vector<int32_t>& out);
    // The chain from `first` as far as it is valid in a data file of `fileBlocks` blocks.
    void collectChain(CVFile& data, int32_t first, int64_t fileBlocks, std::vector<int32_t>& out);
    void addFree(int32_t block);
    bool validBlock(int64_t block, int64_t fileBlocks) const;
    bool allocate(CVFile& data, int n);

    CVString m_indexPath;
    CVString m_dataPath;
    CVMapStringToPtr m_keys{10};
    CGridCacheEntry* m_table = nullptr;
    int m_nCount = 0;
    GridRecencyList m_list;
    int m_nCapacity = 0;
    int32_t m_nBlockLimit = 0;
    std::vector<int32_t> m_free;         // free block numbers, in list order
    std::vector<uint8_t> m_freeMark;     // by block number: 1 while in m_free
    std::vector<unsigned char> m_block;  // one block's bytes
    CVMutex m_lock;
};

}  // namespace zazengine

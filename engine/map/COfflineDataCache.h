// The offline grid data store.
#pragma once

#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/base/GridTypes.h"
#include "engine/offline/COLGridStore.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMutex.h"

namespace zazengine {

class CGridDataCache;

/// The offline grid data store: the tiles of downloaded offline cities, one block file per square of
/// tiles descending from one tile of a base level (3: levels 3-10 in one file; 11: levels 11-17 in one file
/// and level 18 in a second, "_18"). Files are appended to one tile at a time in a fixed global order; the
/// marker at offset 0 reads 0xCCCCCCCC while a write is in progress, so a file a kill left half written is
/// treated as absent and rebuilt from nothing by the next CreateOfflineDat.
///
/// Threads: every operation runs under the store's lock (the main thread's tile requests and package
/// replies meet the install thread's block files here). The block file last read or written stays open
/// between operations; each use first checks that it is still the file at its path (a file deleted or
/// replaced meanwhile is opened afresh, or refused), and the store's own rebuilds and removals close it.
/// Writes read the marker and header from the file each time; reads keep them until the next write.
class COfflineDataCache : public COLGridStore {
  public:
    static constexpr uint32_t kMarkerConsistent = 0xFFFFFFFFu;
    static constexpr uint32_t kMarkerWriting = 0xCCCCCCCCu;
    /// A stored tile larger than this reads as missing.
    static constexpr int kMaxTileBytes = 102400;

    COfflineDataCache();
    virtual ~COfflineDataCache();
    COfflineDataCache(const COfflineDataCache&) = delete;
    COfflineDataCache& operator=(const COfflineDataCache&) = delete;

    /// The street map's memory cache that LoadGrids stores into (not owned).
    void SetGridCache(CGridDataCache* cache);
    /// Root := dataFolder + "data/" (made with its parents); the version text is written into new files
    /// as the number it spells. 1; 0 (and nothing kept) for an empty folder.
    int Init(const CVString& dataFolder, const CVString& version, int dataType);
    const CVString& GetRoot() const { return m_strRoot; }

    /// Opens or builds the block file of a level range; *count := the tiles written so far (0 for a new
    /// file). A file that is inconsistent, shorter than its layout, laid out for other levels or with a
    /// count outside 0..total is deleted and rebuilt. false when the range is not one the store keeps or
    /// the file cannot be built.
    bool CreateOfflineDat(int base, const CVString& blockKey, int start, int end, int* count) override;
    /// Appends one tile ("x_y" at level); refused unless it is the next tile of its block file.
    bool WriteGridData(int base, const CVString& tileKey, int start, int end, int level, const void* data,
                       int size) override;
    /// One stored tile in a new engine buffer (VFree); an empty tile reads as the 20-byte "taon" payload.
    bool ReadGridData(int base, const CVString& tileKey, int level, void** data, int* size);
    /// Fills the records (level 3 or above) still without data: each stored tile goes into the memory
    /// cache (not written through) and the record points at a copy kept here until the next LoadGrids, so
    /// every record of the pass stays valid however few entries the memory cache holds.
    void LoadGrids(CVArray<tagGirdData>& records);
    /// Deletes the block file (name: the block key, "_18" for a level-18 file); the levels are not used.
    int RemoveGridFile(int base, const CVString& blockFileName, int start, int end) override;

    /// root + "X_Y/" + name + ".dat" with X, Y the block numbers / 10; makes the folder. 0 when not
    /// initialised or the name does not start with two non-negative numbers.
    int GetBlockFilePath(const CVString& blockFileName, CVString& path);
    /// The block file of a tile; 0 for a level outside 3..18, a negative column or row, or a level the
    /// base does not hold.
    int GetTileFilePath(const CVString& tileKey, int level, int base, CVString& path);

  private:
    struct Guard;
    bool createLocked(int base, const CVString& blockKey, int start, int end, int* count);
    bool readLocked(int base, const CVString& tileKey, int level, void** data, int* size);
    int blockPathLocked(const CVString& blockFileName, CVString& path, bool makeFolder);
    int tilePathLocked(const CVString& tileKey, int level, int base, CVString& path, bool makeFolder);
    void freePass();
    /// The block file at path in m_block, opened afresh unless the one kept open is still the file there;
    /// `write` asks for a file open for writing.
    bool useBlock(const CVString& path, bool write, bool keepBuffer = false);
    void dropBlock();

    CGridDataCache* m_pGridCache = nullptr;
    CVString m_strRoot;
    CVString m_strVersion;
    int32_t m_nCurCnt = 0;
    int32_t m_nDataType = 0;
    int32_t m_nReserved = 0;
    CVFile m_file;
    CVFile m_block;  // the block file kept open between operations
    CVString m_strBlockPath;
    bool m_bBlockWritable = false;
    // For reads of the kept file: its first 44 bytes and the level table entries read so far. A write
    // through the store lets them go; the store is the only writer of its block files in place (the
    // install replaces them whole, which the kept file's check notices).
    static constexpr int kKeptLevels = 16;
    bool m_bHeadKept = false;
    unsigned char m_head[44] = {};
    uint32_t m_nLevelsKept = 0;
    uint32_t m_levelAt[kKeptLevels] = {};
    uint32_t m_levelCount[kKeptLevels] = {};
    CVMutex m_lock;
    CVArray<void*> m_pass;  // copies the records of the last LoadGrids point at
};

}  // namespace zazengine

// The offline grid data store, and the offline package task as far as the map controller reaches it: the
// task shares the street downloader, owns the replies sent under its own serials and is told when a range
// of its download has moved on. Until the offline download exists the task never opens a request. Main
// thread, except OnTimer (timer 1005, the timer thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/map/GridTypes.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMutex.h"
#include "engine/services/COLPackageInstaller.h"

namespace zazengine {

class CMapControl;
class CGridDataLoader;
class CGridDataCache;

/// The offline grid data store: the tiles of downloaded offline cities, one block file per square of
/// tiles descending from one tile of a base level (3: levels 3-10 in one file; 11: levels 11-17 in one file
/// and level 18 in a second, "_18"). Files are appended to one tile at a time in a fixed global order; the
/// marker at offset 0 reads 0xCCCCCCCC while a write is in progress, so a file a kill left half written is
/// treated as absent and rebuilt from nothing by the next CreateOfflineDat.
///
/// Threads: every operation runs under the store's lock (the main thread's tile requests and package
/// replies meet the timer thread's download watchdog here); at most one file is open, and only inside an
/// operation.
class COfflineDataCache {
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
    bool CreateOfflineDat(int base, const CVString& blockKey, int start, int end, int* count);
    /// Appends one tile ("x_y" at level); refused unless it is the next tile of its block file.
    bool WriteGridData(int base, const CVString& tileKey, int start, int end, int level, const void* data, int size);
    /// One stored tile in a new engine buffer (VFree); an empty tile reads as the 20-byte "taon" payload.
    bool ReadGridData(int base, const CVString& tileKey, int level, void** data, int* size);
    /// Fills the records (level 3 or above) still without data: each stored tile goes into the memory
    /// cache (not written through) and the record points at a copy kept here until the next LoadGrids, so
    /// every record of the pass stays valid however few entries the memory cache holds.
    void LoadGrids(CVArray<tagGirdData>& records);
    /// Deletes the block file (name: the block key, "_18" for a level-18 file); the levels are not used.
    int RemoveGridFile(int base, const CVString& blockFileName, int start, int end);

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

    CGridDataCache* m_pGridCache = nullptr;
    CVString m_strRoot;
    CVString m_strVersion;
    int32_t m_nCurCnt = 0;
    int32_t m_nDataType = 0;
    int32_t m_nReserved = 0;
    CVFile m_file;
    CVMutex m_lock;
    CVArray<void*> m_pass;  // copies the records of the last LoadGrids point at
};

class COLPackageTask {
  public:
    void Link(CMapControl* control, CGridDataLoader* loader, COfflineDataCache* store) {
        m_pControl = control;
        m_pLoader = loader;
        m_pStore = store;
    }
    int Start() { return m_bStarted = 1; }
    /// 1 while the shared downloader has a map request (not one of the task's) pending.
    int IsRequestPending() const;
    /// The serial of the task's request in flight and whether it still waits for its reply.
    int GetSerial() const { return m_nSerial; }
    int IsRequestOpen() const { return m_bRequestOpen; }
    int GetRangeCount() const { return m_nRangeCount; }
    /// One range of the download moved on (`allPresent`: every item of its pack came).
    void Advance(int rangeCount, int allPresent);
    /// Stores one downloaded grid; 0 when refused (no download yet: always).
    int WriteGridData(const CVString& key, const unsigned char* data, int length);
    void OnTimer() { ++m_nTimerTicks; }
    /// Data message 8013: HandleCommand(wParam, lParam).
    int OnMessage(uint32_t /*msg*/, uint32_t wParam, int32_t lParam) { return HandleCommand(int(wParam), lParam); }
    /// 14: scan and install the packages of the module folder (the installer's StartScan, with the map app's
    /// data manager and SDK folder); every other command: 1.
    int HandleCommand(int command, int parameter);
    COLPackageInstaller& GetInstaller() { return m_installer; }
    /// 1 while the package scan installs: the download does not advance then.
    int IsInstalling() const { return m_installer.IsInstalling(); }

    int m_nAdvances = 0;
    int m_nWrites = 0;
    std::atomic<int> m_nTimerTicks{0};

  protected:
    CMapControl* m_pControl = nullptr;
    CGridDataLoader* m_pLoader = nullptr;
    COfflineDataCache* m_pStore = nullptr;
    int m_bStarted = 0;
    int m_nSerial = 0;
    int m_bRequestOpen = 0;
    int m_nRangeCount = 0;
    COLPackageInstaller m_installer;
};

}  // namespace zazengine

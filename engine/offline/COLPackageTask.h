// The offline package task: downloads the tiles of one offline city after another into the offline grid
// data store, block file by block file, in the store's tile order (level by level, column by column, row
// by row), in batches of at most 10 tiles of one level sent through the street downloader as requests of
// kind 3 (client 11). The map's own tile requests always go first: nothing is sent while one is in
// flight. The offline data manager says which city comes next and keeps the city records; the task
// reports progress back to it (ratio 0..100 while downloading, 10000 when complete). The task lies
// below the map: it reaches the map's downloader and store through COLGridRequester and COLGridStore,
// and the map app's data manager and data folder through the lookup the map app installs.
//
// While a city downloads (it has ranges left and downloads are enabled) the process's work count
// (ns::Activity) has "offline cities downloading": a scripted run lets real time pass for the batches and
// the watchdog's ticks.
//
// Threads: everything runs on the main thread. The watchdog's timer tick (timer 1005, timer thread) only
// posts data message 8013 with wParam kWatchdogWork, whose handling does the watchdog's work on the main
// thread. The local package install (its own thread) shares the installing and scanning flags, which are
// atomics; while installing, the download does not advance and no tile is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/base/GridTypes.h"
#include "engine/offline/COLGridRequester.h"
#include "engine/offline/COLGridStore.h"
#include "engine/offline/COLPackageInstaller.h"
#include "engine/offline/COLRecordFiles.h"
#include "engine/platform/CVWork.h"

namespace zazengine {

class COLDataManager;

/// One block file still to download: base level, start level, end level, block column and row.
struct tag_GridRisk {
    int32_t base = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t bx = 0;
    int32_t by = 0;
};

class COLPackageTask {
  public:
    enum : uint32_t { kTimerWatchdog = 1005, kWatchdogMs = 8000, kMsgTimer = 8, kMsgCommand = 8013 };
    /// wParam of the data message the watchdog tick posts (never a command number).
    enum : uint32_t { kWatchdogWork = 1005 };
    static constexpr int kFirstSequence = 1000000;
    static constexpr int kBatchTiles = 10;
    static constexpr int kStallTicks = 3;
    static constexpr int kRequestKind = 3;

    COLPackageTask();
    virtual ~COLPackageTask();
    COLPackageTask(const COLPackageTask&) = delete;
    COLPackageTask& operator=(const COLPackageTask&) = delete;

    void SetRequester(COLGridRequester* loader) { m_pRequester = loader; }
    void SetDataCache(COLGridStore* store) { m_pStore = store; }
    /// The data manager asked for cities and told of progress; when never set, the map app's.
    void SetDataManager(COLDataManager* manager) { m_pDataManager = manager; }
    /// The loader's map-request flag (nothing without a loader).
    void SetRequestPending(int flag);
    int IsRequestPending() const;
    /// Clears the scan flag and the total.
    void Reset();

    /// Commands 1 (next city), 2 (city paused), 3 (city removed), 12 (enable / disable), 14 (scan and
    /// install local packages), 21 (forget); any other does nothing and gives 1.
    int HandleCommand(int command, int parameter);
    /// Data message 8013: the watchdog's work (wParam kWatchdogWork) or a command (wParam, lParam).
    int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Timer thread: 0 for a message other than 8; 1 otherwise, the watchdog's tick posting its work.
    int OnTimer(uint32_t msg, uint32_t id);
    /// The watchdog: re-sends a batch that brought nothing; cancels a map request that holds the
    /// downloader for three ticks; after a refused write, counts the ranges again and goes on.
    void Watchdog();
    /// Moves the download on; `flag` goes to the loader with the next batch.
    void Advance(int rangeCount, int flag);
    /// Stores one received tile of the first range; false when refused (not the next tile, no range, or
    /// while installing). A refusal holds the download until the watchdog's next tick, which counts the
    /// ranges again from the store and asks for the tile again.
    bool WriteGridData(const unsigned char* data, int size, const CVString& tileKey, int level);
    /// 1 from a refused tile write until the watchdog's next tick.
    int IsHeld() const { return m_bHeld; }

    /// The serial of the last batch request accepted.
    int GetSerial() const { return m_nSequence; }
    /// 1 while the downloader's request in flight is the task's latest batch.
    int IsRequestOpen() const;
    int GetRangeCount() const { return m_nRangeCount; }
    int GetReceived() const { return m_nReceived; }
    int GetTotal() const { return m_nTotal; }
    int IsEnabled() const { return m_bEnabled; }
    int IsBusy() const { return m_ranges.GetSize() > 0; }
    const CVArray<tag_GridRisk>& GetRanges() const { return m_ranges; }
    const COLUpdateRecord& GetDownloadRecord() const { return m_record; }
    const CVArray<tagGirdData>& GetBatch() const { return m_batch; }
    const CVArray<CVString>& GetRequestKeys() const { return m_keys; }

    /// What command 14 starts: the local package scan and install, given the parameter (at least 1).
    /// It gives 1 when the scan started or there is nothing to do, 0 when it did not start. Without one,
    /// command 14 gives 0.
    using InstallStarter = std::function<int(COLPackageTask& task, int parameter)>;
    void SetInstallStarter(InstallStarter starter) { m_installStarter = std::move(starter); }

    /// What a task finds of the map app when it was given nothing of its own: the map app's data manager
    /// (null without a map app) and its data folder (none without a map app). Class-wide; the map app
    /// installs it as it starts, since the task cannot include the map.
    struct MapAppLookup {
        std::function<COLDataManager*()> dataManager;
        std::function<std::optional<CVString>()> dataPath;
    };
    static void SetMapAppLookup(MapAppLookup lookup);

    /// Tiles in a range: the sum of 4^(L - base) for L = start..end.
    static int RangeTiles(const tag_GridRisk& range);

    /// Shared with the install thread: set while the local package install runs / while a scan runs.
    std::atomic<int> m_bInstalling{0};
    std::atomic<int> m_bScanning{0};
    /// 1 while a scan of local packages runs (the scan runs on a thread of its own).
    int IsScanning() const { return m_bScanning.load() || m_installer.IsScanning(); }
    /// 1 while packages are installed: the download does not advance and writes no tile.
    int IsInstalling() const { return m_bInstalling.load() || m_installer.IsInstalling(); }
    /// What command 14 runs when no other starter was given.
    COLPackageInstaller& GetInstaller() { return m_installer; }
    /// Calls of Advance (what reached the task).
    int m_nAdvances = 0;

  protected:
    /// The data manager's command (7 progress, 8 next city, 9 file references, 13 next removed city).
    virtual int dataCommand(int command, void* arg, void* out);
    /// Timer 1005 on (every 8000 ms) or off.
    virtual void setWatchdog(bool on);
    /// Posts on the engine's data ring.
    virtual void postData(uint32_t msg, uint32_t wParam, int32_t lParam);

  private:
    int startNext();
    /// Starts the next city the data manager hands out: 1 started, 0 none, -1 it has no block file.
    int startCity();
    bool buildRanges();
    void setFirstRange();
    /// Tiles the store holds of that range's block file (0 when it cannot tell).
    int storedCount(int index);
    void report();
    void locateNext();
    void buildBatch();
    void sendBatch(int flag);
    void cancelRequest();
    /// Cancels the task's batch on the downloader, leaving a map request alone.
    void cancelBatch();
    /// The task goes idle: no range, nothing counted (so no later Advance completes a city that stopped).
    void clearRanges();
    void removeFiles(const COLUpdateElement& city, bool askReferences);
    bool isCurrentCity(int cityId) const;

    int32_t m_nStalls = 0;
    COLUpdateRecord m_record;
    COLGridRequester* m_pRequester = nullptr;
    CVArray<tag_GridRisk> m_ranges;
    // The block key of each range, as the city's file list names it.
    CVArray<CVString> m_rangeKeys;
    int32_t m_nReceived = 0;
    int32_t m_nTotal = 0;
    // Window: current level, first and last column, first and last row, cursor column and row.
    int32_t m_nLevel = 0;
    int32_t m_nFirstCol = 0;
    int32_t m_nLastCol = 0;
    int32_t m_nFirstRow = 0;
    int32_t m_nLastRow = 0;
    int32_t m_nCursorCol = 0;
    int32_t m_nCursorRow = 0;
    CVArray<CVString> m_keys;
    CVArray<tagGirdData> m_batch;
    int32_t m_nBlockX = 0;
    int32_t m_nBlockY = 0;
    // Downloads start enabled.
    int32_t m_bEnabled = 1;
    int32_t m_nRangeCount = 0;
    COLGridStore* m_pStore = nullptr;
    int32_t m_nLastSeen = -1;
    int32_t m_nSequence = kFirstSequence;
    int32_t m_bHeld = 0;
    COLDataManager* m_pDataManager = nullptr;
    InstallStarter m_installStarter;
    COLPackageInstaller m_installer;
    struct WorkNote;
    CVWork m_work{"offline cities downloading"};
};

}  // namespace zazengine

// The offline grid data store and the offline package task, as far as the map controller reaches them:
// the store is opened for the street map's dataset; the task shares the street downloader, owns the
// replies sent under its own serials and is told when a range of its download has moved on. Until the
// offline download exists the task never opens a request and the store holds nothing. Main thread,
// except OnTimer (timer 1005, the timer thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/CVString.h"

namespace zazengine {

class CMapControl;
class CGridDataLoader;

class COfflineDataCache {
  public:
    /// Remembers the folder and dataset; 1.
    int Open(const CVString& folder, const CVString& dataset) {
        m_strFolder = folder;
        m_strDataset = dataset;
        m_bOpen = 1;
        return 1;
    }
    int IsOpen() const { return m_bOpen; }
    const CVString& GetDataset() const { return m_strDataset; }

  private:
    CVString m_strFolder;
    CVString m_strDataset;
    int m_bOpen = 0;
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
    int OnMessage(uint32_t /*msg*/, uint32_t /*wParam*/, int32_t /*lParam*/) { return 0; }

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
};

}  // namespace zazengine

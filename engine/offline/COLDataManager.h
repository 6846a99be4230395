// The offline map's bookkeeping: the update list (one record per city downloaded, downloading, queued or
// paused, with the local and the server state), the download queue, the removed cities whose files must
// still go, the hot-city and searchable city lists, the Wi-Fi log and the server version triple. Every
// caller goes through Command (1-22) under the one mutex, which no command takes twice: commands that
// share work call the inner procedures. Records handed out are copies made under the mutex, since the
// download rewrites the list from another thread. Posts data message 8013 (1 start the next city,
// 2 paused, 3 removed) and UI message 65289 (0 progress, 1/2 Wi-Fi log, 4 new versions).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/offline/COLRecordFiles.h"
#include "engine/offline/COLRequestClient.h"
#include "engine/platform/CVMutex.h"
#include "engine/services/SmallResultRecords.h"

namespace zazengine {

class CSearchControl;

class COLDataManager {
  public:
    enum : uint32_t { kMsgPackageCommand = 8013, kMsgOfflineState = 65289 };
    enum Cmd {
        kQueue = 1,            // city id (int*)
        kPause = 2,            // city id
        kRemove = 3,           // city id
        kGetList = 4,          // out CVArray<COLUpdateRecord>*: a copy of the update list
        kGetRecord = 5,        // city id; out COLUpdateRecord*: a copy
        kMerge = 6,            // const COLUpdateRecord*
        kProgress = 7,         // const COLUpdateRecord*
        kTakeNext = 8,         // out COLUpdateRecord*
        kFileRefs = 9,         // const CVString* file name
        kHotCities = 10,       // out CVArray<COLSearchRecord>*: a copy
        kFindCities = 11,      // const CVString* keyword; out CVArray<COLSearchRecord>*: a copy
        kTakeRemoved = 13,     // out COLUpdateRecord*
        kWifiLog = 15,         // city id
        kServerVersions = 16,  // const COLVersionRecord*
        kGetVersions = 17,     // out COLVersionRecord*
        kMergeTasks = 18,      // const CVArray<COLUpdateRecord>*
        kSaveHotCities = 19,   // bytes; const int* length
        kSaveSearchList = 20,  // bytes; const int* length
        kForgetAll = 21,
        kHasCity = 22,  // city id
    };

    COLDataManager() = default;
    /// Writes the update file once more when it was loaded.
    virtual ~COLDataManager();
    COLDataManager(const COLDataManager&) = delete;
    COLDataManager& operator=(const COLDataManager&) = delete;

    /// Reads the record files from folder (the engine data folder when empty) and rebuilds the queue:
    /// waiting cities in list order, an interrupted download first as waiting. 1.
    int Load(const CVString& folder = CVString());
    /// 0 for a refusal, an unknown city or a number outside 1..22 (12 and 14 included).
    int Command(int command, void* arg = nullptr, void* out = nullptr);

    /// Where command 16 asks for the task list of the listed cities.
    void SetSearchControl(CSearchControl* control) { m_pSearchControl = control; }
    /// A task list the search control received: each city becomes an update record at the current
    /// dataset versions, merged into the queue (command 7).
    void TakeOfflineTasks(const CVArray<tag_OfflineTask>& tasks);
    /// Told when a downloaded city list was stored.
    void SetDatasetVersions(COLDatasetVersions* versions);
    /// The package download's own forgetting, called last by command 21.
    void SetForgetHook(std::function<void()> hook) { m_forgetHook = std::move(hook); }

  protected:
    /// Posts on the engine's data (1) or UI (2) ring.
    virtual void post(int target, uint32_t msg, uint32_t wParam, int32_t lParam);

  private:
    int run(int command, void* arg, void* out);
    int remove(int cityId);
    void merge(const COLUpdateRecord& record, bool save = true);
    int progress(const COLUpdateRecord& record);
    int mergeTasks(const CVArray<COLUpdateRecord>& records);
    int serverVersions(const COLVersionRecord& versions);
    void removeQueued(int cityId, bool firstOnly);
    bool isQueued(int cityId) const;

    COLVersionFile m_versionFile;
    COLHotCityFile m_hotCities;
    COLSearchFile m_searchList;
    CVArray<COLUpdateRecord> m_queue;
    CVArray<COLUpdateRecord> m_removed;
    COLUpdateFile m_updates;
    COLWifiLogFile m_wifiLog;
    int m_nReserved = 0;
    CVMutex m_mutex;
    CSearchControl* m_pSearchControl = nullptr;
    // A new version triple whose task list has not been merged yet: written to its file only then.
    bool m_bVersionsPending = false;
    std::function<void()> m_forgetHook;
};

}  // namespace zazengine

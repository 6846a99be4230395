// Keeps the offline map's metadata fresh. COLRequestClient is the engine HTTP client 9 with a queue of
// metadata downloads (the server's version triple, named data files), sent one at a time from timer 1004
// every 5 s and only while it and every watched client (the search clients) are idle; replies go to the
// data manager (version triple, city lists) or to the dataset versions (the server's "VerDatset.dat").
// COLDatasetVersions keeps "VerDatset.dat", the data files on the device and their versions; when the
// server's list names a newer version of a known file it queues that file's download, and once a download
// is stored it records the new version.
//
// From a task queued until the queue is empty, or until a request of it fails, the process's work count
// (ns::Activity) has "offline requests queued": a scripted run waits for the next tick's request (the
// request itself holds the HTTP client's count), but not for the retries of a server that does not answer.
//
// Threads: the timer tick arrives on the engine's timer thread, replies on the main thread; the queue and
// the current request are guarded by the client's own lock, never held while the data manager is called.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"
#include "engine/platform/CVWork.h"
#include "engine/platform/net/CHttpClient.h"

namespace zazengine {

class COLDataManager;
class COLDatasetVersions;
class CSearchControl;
class CUrlTranslater;
class CVSocketMan;

/// One queued download: type 2 the version triple, 3 a data file (parameter: 0 "VerDatset.dat",
/// 1 "CMRequire.dat", 2 "MPZoomCtl.dat", 3 "OfflineHotcity.dat", 4 "OfflineSearch.dat"; -1 for type 2).
struct tag_CommonTask {
    int type = 0;
    CVString url;
    int param = -1;
};

class COLRequestClient : public CHttpClient {
  public:
    static constexpr int kClientId = 9;
    static constexpr int kBufferSize = 256000;
    static constexpr int kTimeoutMs = 10000;
    static constexpr uint32_t kTimerId = 1004;
    static constexpr uint32_t kTimerMs = 5000;

    COLRequestClient();
    ~COLRequestClient() override;

    /// Client 9 on the socket manager (the global one when null), gzip, 10 s time-out, timer 1004 every
    /// 5 s when the engine's message service exists. 1 or 0.
    int Init(CVSocketMan* manager = nullptr);
    void SetUrlTranslater(CUrlTranslater* urls) { m_pUrls = urls; }
    void SetDataManager(COLDataManager* manager) { m_pDataManager = manager; }
    void SetDatasetVersions(COLDatasetVersions* versions) { m_pVersions = versions; }
    /// A client that must be idle before this one sends; 0 for null, else 1.
    int AddWatchedClient(CHttpClient* client);
    /// Watches both clients of the search, so offline downloads wait while a search is in flight.
    void WatchSearch(CSearchControl& search);

    /// Queue the version triple / a data file; nothing when the address cannot be built. Always 0.
    int AddCityListTask();
    int AddFileTask(const CVString& name, int param);

    /// 1120 resend to the redirect, 1003 the reply of the current request (only it ends its task),
    /// 1004-1008 its failure (the task stays), 8 with 1004 the tick. 0.
    virtual int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);

    /// A copy of the queue (tests).
    CVArray<tag_CommonTask> GetQueue();
    int GetRequestId();
    /// How the last reply ended: 0 stored, 3 not parsed, 102 not UTF-8, -1 none yet.
    int GetLastStatus() const { return m_nLastStatus; }

  protected:
    void sendNext();
    void handleReply(int32_t requestId);
    CUrlTranslater* urls() const;

    std::unique_ptr<unsigned char[]> m_buffer;
    int m_nReceived = 0;
    int m_nTaskType = 0;
    CVString m_strTaskUrl;
    int m_nTaskParam = -1;
    int m_nRequestId = 0;
    bool m_bInFlight = false;  // the current request has not ended yet
    CVArray<tag_CommonTask> m_tasks;
    CVArray<CHttpClient*> m_watched;
    std::mutex m_lock;
    CVWork m_queuedWork{"offline requests queued"};
    CUrlTranslater* m_pUrls = nullptr;
    COLDataManager* m_pDataManager = nullptr;
    COLDatasetVersions* m_pVersions = nullptr;
    int m_nLastStatus = -1;
};

struct CVerDatsetRecord {
    CVString file;
    CVString version;
};

class COLDatasetVersions {
  public:
    virtual ~COLDatasetVersions() = default;

    void SetRequestClient(COLRequestClient* client) { m_pClient = client; }
    /// Reads "VerDatset.dat" from folder (the engine data folder when empty); a missing or unreadable file
    /// gives the two defaults, "1.0.0" for the hot-city and the search list, written nowhere. 1 when read.
    int Load(const CVString& folder = CVString());
    /// The server's list: downloads queued for known files whose version differs. 0 when not JSON.
    int OnServerList(const void* body, int length);
    /// The server's version of a stored file becomes the local one and the file is rewritten; the old
    /// version stays when that fails (0).
    int FileUpdated(const CVString& name);
    int Save();

    CVString m_strFolder;
    CVArray<CVerDatsetRecord> m_local;
    CVArray<CVerDatsetRecord> m_server;

  private:
    COLRequestClient* m_pClient = nullptr;
};

}  // namespace zazengine

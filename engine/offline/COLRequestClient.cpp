/*
 * Turns queued metadata downloads into one HTTP request at a time and routes each reply by the
 * type and parameter noted when it was sent. A timer tick leads to sendNext, which copies the head
 * task into the current-request fields under m_lock; handleReply matches the request id, drops
 * that task and passes the bytes on with the lock released. A server list of data files feeds the
 * queue again through AddFileTask, and FileUpdated can record a new version only after that list
 * has arrived, because it copies the version from there.
 */
#include "engine/offline/COLRequestClient.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/offline/COLDataManager.h"
#include "engine/offline/COLRecordFiles.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/services/CJsonReplyParser.h"
#include "engine/services/CSearchControl.h"
#include "engine/services/CUrlTranslater.h"
#include "engine/services/ReplyText.h"

namespace zazengine {

namespace {

// Ties a parsed tree to a unique_ptr, so the early returns below cannot leak it.
struct JsonFree {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

Json parseGbk(const char* bytes, int length) { return Json(olfiles::ParseGbkJson(bytes, length)); }

CVString fromUtf8(const char* text) { return olfiles::FromUtf8(text); }

// Null when the object, the member or its string kind is missing. The pointer belongs to the tree,
// so the text must be copied before the tree is freed.
const char* textOf(const cJSON* object, const char* name) {
    const cJSON* j = cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr;
    return cJSON_IsString(j) ? j->valuestring : nullptr;
}

// "f" and its version ("a" over "d"); false when either is missing.
bool readRecord(const cJSON* e, CVerDatsetRecord* r) {
    const char* file = textOf(e, "f");
    const char* version = textOf(e, "a");
    if (!version) version = textOf(e, "d");
    if (!file || !version) return false;
    // Written only once both texts are found, so a false return leaves the record as it was.
    r->file = fromUtf8(file);
    r->version = fromUtf8(version);
    return true;
}

// The number travels with the task and decides where handleReply sends the bytes. A name not
// listed here gives -1, which keeps OnServerList from queueing it.
int fileParam(const CVString& name) {
    if (name.Compare("OfflineSearch.dat") == 0) return 4;
    if (name.Compare("OfflineHotcity.dat") == 0) return 3;
    if (name.Compare("CMRequire.dat") == 0) return 1;
    if (name.Compare("MPZoomCtl.dat") == 0) return 2;
    return -1;
}

// Null when there is no global manager or it is of another class, so callers test the result.
CVMainGlobalMan* mainMan() { return dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan()); }

}  // namespace

COLRequestClient::COLRequestClient() : m_buffer(new unsigned char[kBufferSize]()) {}

COLRequestClient::~COLRequestClient() {
    // Init sets the client id, so an instance that was never initialized does not stop a timer it
    // did not start.
    if (CVGlobalMan* man = VGetGlobalMan(); man && man->m_pMsgMan && GetClientId() == kClientId)
        man->m_pMsgMan->KillTimer(kTimerId);
    UnInit();
}

int COLRequestClient::Init(CVSocketMan* manager) {
    // A failure here only changes the return value: the settings and the timer below are still
    // applied.
    int ok = CHttpClient::Init(manager);
    SetClientId(kClientId);
    SetRecvBuffer(m_buffer.get(), &m_nReceived, kBufferSize);
    SetUseGzip(1);
    SetTimeout(kTimeoutMs);
    if (CVGlobalMan* man = VGetGlobalMan(); man && man->m_pMsgMan) man->m_pMsgMan->SetTimer(kTimerId, kTimerMs);
    return ok ? 1 : 0;
}

CUrlTranslater* COLRequestClient::urls() const {
    // A translater set by hand wins over the global one. With neither, the two Add methods queue
    // nothing.
    if (m_pUrls) return m_pUrls;
    CVMainGlobalMan* man = mainMan();
    return man ? man->m_pUrlTranslater : nullptr;
}

void COLRequestClient::WatchSearch(CSearchControl& search) {
    AddWatchedClient(&search.Manager());
    AddWatchedClient(&search.Manager().CityClient());
}

// Only the pointer is kept, and sendNext calls it on later ticks, so the client must stay alive as
// long as this one can still tick.
int COLRequestClient::AddWatchedClient(CHttpClient* client) {
    if (!client) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    m_watched.SetAtGrow(m_watched.GetSize(), client);
    return 1;
}

int COLRequestClient::AddCityListTask() {
    tag_CommonTask t;
    t.type = 2;
    CUrlTranslater* u = urls();
    // The address is built before the lock is taken, so the translater never runs under m_lock.
    if (!u || !u->GetOfflineCityListUrl(t.url)) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    m_tasks.SetAtGrow(m_tasks.GetSize(), t);
    // Begun under the same lock as the append, so handleReply cannot find the queue empty and end
    // the work between the two steps.
    m_queuedWork.Begin();
    return 0;
}

int COLRequestClient::AddFileTask(const CVString& name, int param) {
    tag_CommonTask t;
    t.type = 3;
    t.param = param;
    CUrlTranslater* u = urls();
    if (!u || !u->GetDataFileUrl(t.url, name)) return 0;
    std::lock_guard<std::mutex> g(m_lock);
    m_tasks.SetAtGrow(m_tasks.GetSize(), t);
    m_queuedWork.Begin();
    return 0;
}

CVArray<tag_CommonTask> COLRequestClient::GetQueue() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_tasks;
}

int COLRequestClient::GetRequestId() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nRequestId;
}

int COLRequestClient::OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
    switch (msg) {
        case kMsgHttpRedirect:
            Resend(1);
            break;
        case kMsgHttpComplete:
            handleReply(lParam);
            break;
        case kMsgTimer:
            if (wParam == kTimerId) sendNext();
            break;
        case kMsgHttpConnectFailed:
        case kMsgHttpSendFailed:
        case kMsgHttpRecvFailed:
        case kMsgHttpResultError:
        case kMsgHttpDropped: {
            // The request ended without a reply: its task stays at the head for a later tick, which a
            // scripted run does not wait for (a server that never answers would hold it for ever).
            std::lock_guard<std::mutex> g(m_lock);
            // A late failure of an older request is ignored: with request 5 in flight, a failure
            // carrying 4 must not allow a second send.
            if (lParam == m_nRequestId) m_bInFlight = false, m_queuedWork.End();
            break;
        }
        default:
            break;
    }
    return 0;
}

void COLRequestClient::sendNext() {
    CVString url;
    int id = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Until its reply is handled the request counts as in flight, even when its bytes are all in.
        if (m_tasks.GetSize() < 1 || m_bInFlight || IsBusy()) return;
        for (int i = 0; i < m_watched.GetSize(); ++i)
            if (m_watched[i]->IsBusy()) return;
        // A lower type (the version triple) goes before the files queued ahead of it.
        for (int i = m_tasks.GetSize() - 1; i >= 1; --i) {
            if (m_tasks[i].type >= m_tasks[0].type) continue;
            tag_CommonTask moved = m_tasks[i];
            m_tasks.RemoveAt(i);
            m_tasks.InsertAt(0, moved);
            break;
        }
        // The task's fields are copied because handleReply routes by them.
        m_nTaskType = m_tasks[0].type;
        m_strTaskUrl = m_tasks[0].url;
        m_nTaskParam = m_tasks[0].param;
        // The id and the flag are set before the request leaves, so even an immediate reply finds
        // values that match.
        id = ++m_nRequestId;
        m_bInFlight = true;
        url = m_strTaskUrl;
    }
    // Called after the lock is released, so a result reported during the call can take m_lock
    // without blocking on itself.
    RequestGet(url, &id);
}

void COLRequestClient::handleReply(int32_t requestId) {
    int type = 0, param = -1;
    std::string body;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Only the reply of the request in flight ends it (and drops its task, the head), once.
        if (requestId != m_nRequestId || !m_bInFlight) return;
        // Once this is false and the lock is free, the timer thread may send again into the same
        // buffer, which is why the body is copied out within this block.
        m_bInFlight = false;
        int received = GetReceivedLength();
        if (received > 0) body.assign(reinterpret_cast<const char*>(m_buffer.get()), size_t(received));
        type = m_nTaskType;
        param = m_nTaskParam;
        if (m_tasks.GetSize() > 0) m_tasks.RemoveAt(0);
        if (m_tasks.GetSize() == 0) m_queuedWork.End();
    }
    // An empty reply has already cost the task its place in the queue; it is not retried and the
    // last status keeps its value.
    if (body.empty()) return;
    m_nLastStatus = 0;
    // Files go on as raw bytes, without conversion. The lock must be free here, since OnServerList
    // can call AddFileTask, which takes it.
    if (type == 3) {
        int length = int(body.size());
        if (param == 4 && m_pDataManager)
            m_pDataManager->Command(COLDataManager::kSaveSearchList, body.data(), &length);
        else if (param == 3 && m_pDataManager)
            m_pDataManager->Command(COLDataManager::kSaveHotCities, body.data(), &length);
        else if (param == 0 && m_pVersions)
            m_pVersions->OnServerList(body.data(), length);
        return;
    }
    if (type != 2) return;
    std::string gbk;
    // The version reply is turned into GBK before parsing, so the texts taken from it are in the
    // engine's code page.
    if (!ReplyBodyToGbk(body.data(), int(body.size()), gbk)) {
        m_nLastStatus = 102;
        return;
    }
    Json root(cJSON_ParseWithLength(gbk.data(), gbk.size()));
    tag_OfflineVersions versions;
    if (!root || !CJsonReplyParser::ParseVersions(root.get(), &versions)) {
        m_nLastStatus = 3;
        return;
    }
    // City, picture and task versions are the city-list ("c"), map ("m") and data ("d") versions.
    COLVersionRecord record;
    record.cityList = versions.cityVersion;
    record.map = versions.pictureVersion;
    record.data = versions.taskVersion;
    if (m_pDataManager) m_pDataManager->Command(COLDataManager::kServerVersions, &record);
}

int COLDatasetVersions::Load(const CVString& folderArg) {
    m_local.SetSize(0);
    m_server.SetSize(0);
    m_strFolder = folderArg;
    if (m_strFolder.IsEmpty()) {
        CVMainGlobalMan* man = mainMan();
        if (man && man->m_pEnvInfo) m_strFolder = man->m_pEnvInfo->m_strDataPath;
    }
    Json root;
    if (!m_strFolder.IsEmpty()) {
        CVFile f;
        if (f.Open(m_strFolder + "VerDatset.dat", CVFile::modeRead)) {
            long length = f.GetLength();
            std::string bytes(size_t(length > 0 ? length : 0), '\0');
            // A short read counts as no file: root stays null and the defaults below apply.
            if (length > 0 && f.Read(bytes.data(), unsigned(length)) == unsigned(length))
                root = parseGbk(bytes.data(), int(length));
        }
    }
    // A null root is not an array either, so a missing folder, a failed read and bad JSON all end
    // here. An empty array does not: it counts as read and leaves no known files.
    if (!cJSON_IsArray(root.get())) {
        for (const char* name : {"OfflineHotcity.dat", "OfflineSearch.dat"}) {
            CVerDatsetRecord r;
            r.file = name;
            // A server version other than this one makes OnServerList queue the file, so a device
            // without the record fetches both lists.
            r.version = "1.0.0";
            m_local.SetAtGrow(m_local.GetSize(), r);
        }
        return 0;
    }
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, root.get()) {
        CVerDatsetRecord r;
        if (readRecord(e, &r)) m_local.SetAtGrow(m_local.GetSize(), r);
    }
    return 1;
}

int COLDatasetVersions::OnServerList(const void* body, int length) {
    Json root = parseGbk(static_cast<const char*>(body), length);
    if (!root) return 0;
    // The newest list replaces the last one: recorded versions come from the list that queued them.
    m_server.SetSize(0);
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, root.get()) {
        CVerDatsetRecord r;
        if (!readRecord(e, &r)) continue;
        m_server.SetAtGrow(m_server.GetSize(), r);
        // Files unknown locally are skipped. The test is for difference, not order: local "1.0.0"
        // against "1.0.2" queues a download, and so would a lower server version. The local
        // version stays unchanged until FileUpdated.
        for (int i = 0; i < m_local.GetSize(); ++i) {
            if (m_local[i].file.Compare(r.file) != 0 || m_local[i].version.Compare(r.version) == 0) continue;
            int param = fileParam(r.file);
            if (param >= 0 && m_pClient) m_pClient->AddFileTask(r.file, param);
        }
    }
    return 1;
}

int COLDatasetVersions::FileUpdated(const CVString& name) {
    int l = -1, s = -1;
    for (int i = 0; i < m_local.GetSize() && l < 0; ++i)
        if (m_local[i].file.Compare(name) == 0) l = i;
    for (int i = 0; i < m_server.GetSize() && s < 0; ++i)
        if (m_server[i].file.Compare(name) == 0) s = i;
    if (l < 0 || s < 0) return 0;
    // Kept so that a failed save can be undone; otherwise memory would hold the new version while
    // the file still named the old one.
    CVString old = m_local[l].version;
    m_local[l].version = m_server[s].version;
    if (Save()) return 1;
    m_local[l].version = old;
    return 0;
}

int COLDatasetVersions::Save() {
    CVString t("[\r\n");
    // The comma depends on a following record: of two, the first ends with a comma and the second
    // without, as JSON requires. The version goes under "d", which readRecord accepts when "a" is
    // absent.
    for (int i = 0; i < m_local.GetSize(); ++i)
        t += CVString("{\"f\":\"") + olfiles::JsonEscaped(m_local[i].file) + "\",\"d\":\"" +
             olfiles::JsonEscaped(m_local[i].version) + (i + 1 < m_local.GetSize() ? "\"},\r\n" : "\"}\r\n");
    t += "]";
    // The folder comes from Load, so saving before it gives 0. The name is appended directly, so
    // the folder must end with a slash.
    return m_strFolder.IsEmpty() ? 0 : olfiles::WriteText(m_strFolder + "VerDatset.dat", t);
}

}  // namespace zazengine

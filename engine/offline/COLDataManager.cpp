/*
 * Carries out the numbered commands that move a city between downloading (local status 1), waiting
 * (2), paused (3) and complete (4). Command takes the mutex, and run hands the work to private
 * procedures that expect it to be held. The update list is the lasting state, while the queue
 * holds separate copies of its records, matched by city id. A new version triple enters through
 * serverVersions, which asks for a task list; the reply returns through TakeOfflineTasks and
 * mergeTasks to merge, which queues new cities. Load comes before the commands, since it gives the
 * record files their folder.
 */
#include "engine/offline/COLDataManager.h"

#include <cstdint>

#include "engine/base/CVGlobalMan.h"
#include "engine/platform/CEnvInfo.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/services/CSearchControl.h"

namespace zazengine {

namespace {

// A missing argument becomes city 0, which is then looked up like any other id.
int cityOf(const void* arg) { return arg ? *static_cast<const int*>(arg) : 0; }

// A version text as a number: optional '-' then digits, 0 for an empty or other text; 64 bits so long
// date-like versions compare whole.
int64_t versionNumber(const CVString& text) {
    const char16_t* s = text.GetData();
    if (!s) return 0;
    bool negative = *s == u'-';
    if (negative) ++s;
    int64_t v = 0;
    // The bound keeps the next step in range: below 2^58, v * 10 + 9 still fits in 63 bits. Digits
    // after that are dropped, and reading stops at the first other character, so "-12b" gives -12.
    for (; *s >= u'0' && *s <= u'9' && v < (int64_t(1) << 58); ++s) v = v * 10 + (*s - u'0');
    return negative ? -v : v;
}

bool listHas(const CVStringArray& files, const CVString& name) {
    for (int i = 0; i < files.GetSize(); ++i)
        if (files[i].Compare(name) == 0) return true;
    return false;
}

// Empty when the global manager is of another type or has no environment record yet; Load then
// reads nothing.
CVString engineDataFolder() {
    auto* man = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return man && man->m_pEnvInfo ? man->m_pEnvInfo->m_strDataPath : CVString();
}

}  // namespace

// progress() leaves small steps in memory only, and this last save keeps them. No mutex is taken,
// so no other thread may still be inside Command.
COLDataManager::~COLDataManager() {
    if (!m_updates.m_strFolder.IsEmpty()) m_updates.Save();
}

void COLDataManager::SetDatasetVersions(COLDatasetVersions* versions) {
    m_mutex.Lock();
    m_hotCities.SetDatasetVersions(versions);
    m_searchList.SetDatasetVersions(versions);
    m_mutex.Unlock();
}

// Without a global manager or message manager the message is dropped; the state change it reports
// has been made all the same.
void COLDataManager::post(int target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    CVGlobalMan* man = VGetGlobalMan();
    if (man && man->m_pMsgMan) man->m_pMsgMan->PostMessage(target, msg, wParam, lParam);
}

int COLDataManager::Load(const CVString& folderArg) {
    CVString folder = folderArg.IsEmpty() ? engineDataFolder() : folderArg;
    if (folder.IsEmpty()) return 1;  // no data folder: nothing kept, nothing read from elsewhere
    m_mutex.Lock();
    m_versionFile.Load(folder);
    m_hotCities.Load(folder);
    m_searchList.Load(folder);
    m_updates.Load(folder);
    m_wifiLog.m_strFolder = folder;
    // The queue is rebuilt from the update list just read, not added to: a second Load would otherwise
    // queue every waiting city twice, and each would be downloaded again after its first download.
    m_queue.SetSize(0);
    // Needs the update list already loaded, since the queue is built from its records.
    m_updates.CollectQueue(m_queue);
    m_mutex.Unlock();
    return 1;
}

int COLDataManager::Command(int command, void* arg, void* out) {
    m_mutex.Lock();
    int result = run(command, arg, out);
    m_mutex.Unlock();
    // The package download's own forgetting runs outside the mutex: it may come back with commands.
    if (command == kForgetAll && m_forgetHook) m_forgetHook();
    return result;
}

void COLDataManager::removeQueued(int cityId, bool firstOnly) {
    for (int i = 0; i < m_queue.GetSize();) {
        if (m_queue[i].local.cityId != cityId) {
            ++i;
            continue;
        }
        // The index stays where it is, because the next entry moves into the freed place.
        m_queue.RemoveAt(i);
        if (firstOnly) return;
    }
}

bool COLDataManager::isQueued(int cityId) const {
    for (int i = 0; i < m_queue.GetSize(); ++i)
        if (m_queue[i].local.cityId == cityId) return true;
    return false;
}

// Gives 1 when the city was listed or only queued, 0 when it was neither. The record goes to
// m_removed, from which command 13 later takes it.
int COLDataManager::remove(int cityId) {
    const int queued = isQueued(cityId);
    removeQueued(cityId, false);
    int i = m_updates.IndexOf(cityId);
    if (i < 0) return queued;
    // A reference into the record itself, so the file counts are released and the record copied to
    // m_removed before RemoveAt ends its life.
    const CVStringArray& files = m_updates.m_records[i].local.files;
    for (int f = 0; f < files.GetSize(); ++f) m_updates.ReleaseFileRef(files[f]);
    m_removed.SetAtGrow(m_removed.GetSize(), m_updates.m_records[i]);
    m_updates.m_records.RemoveAt(i);
    post(1, kMsgPackageCommand, 3, cityId);
    m_updates.Save();
    return 1;
}

// Three cases: a complete record replaces the listed one, a known city takes over only the new
// server half, and an unknown city is listed and queued. In the second case the local half goes on
// describing what is on the device.
void COLDataManager::merge(const COLUpdateRecord& record, bool save) {
    if (record.server.status == 4 && record.local.status == 4) {
        // The old record goes first, so its file counts are released before the new record's are
        // added; a file both of them name is counted once for this city.
        remove(record.local.cityId);
        m_updates.m_records.InsertAt(0, record);
        m_updates.AddFileRefs(record.local.files);
        if (save) m_updates.Save();
        return;
    }
    int i = m_updates.IndexOf(record.server.cityId);
    if (i >= 0) {
        m_updates.m_records[i].server = record.server;
        if (save) m_updates.Save();
        return;
    }
    COLUpdateRecord added = record;
    // A task from the server fills only the server half, so the local half starts as a copy of it,
    // marked as waiting.
    added.local = record.server;
    added.local.status = 2;
    m_queue.SetAtGrow(m_queue.GetSize(), added);
    // The list takes new cities at the front, the queue at the end: cities 5 and then 7 give the
    // list 7, 5 and the queue 5, 7.
    m_updates.m_records.InsertAt(0, added);
    m_updates.AddFileRefs(added.local.files);
    if (save) m_updates.Save();
}

int COLDataManager::progress(const COLUpdateRecord& record) {
    const int id = record.local.cityId;
    int i = m_updates.IndexOf(id);
    if (i < 0) return 0;
    COLUpdateRecord& listed = m_updates.m_records[i];
    // Measured from the last saved ratio, not the last reported one, so small steps add up until
    // they are worth a write. With 2000 saved, a report of 2100 changes memory only and 2101 is
    // saved. Reaching status 4 counts as 200, which forces the save however small the step.
    int delta = record.local.ratio - listed.local.savedRatio;
    if (record.local.status == 4 && listed.local.status != 4) delta = 200;
    listed.local.ratio = record.local.ratio;
    if (delta < 101) {
        post(2, kMsgOfflineState, 0, id);
        return 1;
    }
    // The whole record first, so the saved file holds the state that was reported (a completed city
    // stays complete after a kill).
    // A report already on its way when the user paused still says "downloading"; it must not undo the
    // pause (the city would show as downloading with nothing running and resume by itself at the next
    // start). Only completion outranks a pause.
    const bool paused = listed.local.status == 3 && record.local.status != 4;
    listed = record;
    listed.local.savedRatio = listed.local.ratio;
    if (paused) listed.local.status = 3;
    m_updates.Save();
    post(2, kMsgOfflineState, 0, id);
    return 1;
}

int COLDataManager::serverVersions(const COLVersionRecord& versions) {
    // A triple already known is still acted on while pending, so a repeated report asks for the
    // task list again.
    if (versions == m_versionFile.m_record && !m_bVersionsPending) return 0;
    m_versionFile.m_record = versions;
    if (m_updates.m_records.GetSize() < 1) {
        // With no city listed there is no task list to wait for. A failed write leaves the triple
        // pending, and the next report tries again.
        m_bVersionsPending = !m_versionFile.Save();
        return 1;
    }
    // With cities listed the triple is written only once their task list has been merged: written now, a
    // task list lost on the way (a failed request, a kill) would leave the same triple on the disk, the
    // next start would find nothing new and an update of a complete city would never be announced.
    m_bVersionsPending = true;
    m_updates.Save();
    CVArray<int> ids;
    for (int i = 0; i < m_updates.m_records.GetSize(); ++i)
        ids.SetAtGrow(ids.GetSize(), m_updates.m_records[i].local.cityId);
    if (m_pSearchControl) m_pSearchControl->RequestOfflineTaskList(ids);
    return 1;
}

void COLDataManager::TakeOfflineTasks(const CVArray<tag_OfflineTask>& tasks) {
    COLVersionRecord versions;
    Command(kGetVersions, nullptr, &versions);
    CVArray<COLUpdateRecord> records;
    for (int i = 0; i < tasks.GetSize(); ++i) {
        const tag_OfflineTask& t = tasks[i];
        COLUpdateRecord r;
        r.server.cityId = t.cityId;
        r.server.name = t.name;
        r.server.size = t.size;
        r.server.centreX = t.centreX;
        r.server.centreY = t.centreY;
        r.server.level = t.level;
        r.server.firstLevel = t.firstLevel;
        r.server.lastLevel = t.lastLevel;
        r.server.cityVersion = t.cityVersion;
        r.server.files.Copy(t.files);
        r.server.dataVersion = versions.data;
        r.server.mapVersion = versions.map;
        records.SetAtGrow(records.GetSize(), r);
    }
    // The mutex is free between the two commands, so the records carry the versions held when the
    // reply was handled, not when it was asked for.
    Command(kMergeTasks, &records);
}

// Works on a copy, since the records are changed before merging. The first pass decides the flags
// against the list as it stood; the second merges.
int COLDataManager::mergeTasks(const CVArray<COLUpdateRecord>& incoming) {
    bool update = false, newCity = false;
    CVArray<COLUpdateRecord> records(incoming);
    for (int n = 0; n < records.GetSize(); ++n) {
        COLUpdateRecord& r = records[n];
        int i = m_updates.IndexOf(r.server.cityId);
        // Only a complete city can have an update; one that is new, waiting, downloading or paused
        // gets its flags cleared.
        if (i < 0 || m_updates.m_records[i].local.status != 4) {
            r.local.updateFlag = r.server.updateFlag = 0;
            newCity |= i < 0;
            continue;
        }
        const COLUpdateRecord& e = m_updates.m_records[i];
        // Compared with the listed server half, which merge overwrites: once city version 21 has
        // been announced over 20, the next 21 is equal and not announced again.
        const int64_t rd = versionNumber(r.server.dataVersion), ed = versionNumber(e.server.dataVersion);
        const int64_t rm = versionNumber(r.server.mapVersion), em = versionNumber(e.server.mapVersion);
        const int64_t rc = versionNumber(r.server.cityVersion), ec = versionNumber(e.server.cityVersion);
        // With equal versions the listed record stands in for the incoming one, and its status 4
        // ends the checks below. A record at 10000, such as a package configuration's 100 after
        // ReadConfigFile multiplies it, is kept as it came.
        if (rd == ed && rm == em && rc == ec && r.local.ratio != 10000) r = e;
        if (r.local.status == 4) continue;
        bool flag = false;
        // A newer city or data version is an update by itself. A newer map version alone counts
        // only when the server names a file the city lacks: a, b, c against a, b does, a, b
        // against a, b does not.
        if (rc > ec || rd > ed) {
            flag = true;
        } else if (rm > em) {
            for (int f = 0; f < r.server.files.GetSize() && !flag; ++f)
                flag = !listHas(e.local.files, r.server.files[f]);
        }
        if (flag) {
            r.local.updateFlag = r.server.updateFlag = 1;
            update = true;
        }
    }
    // One save for the whole list: a long reply must not rewrite the file once per city under the mutex.
    for (int n = 0; n < records.GetSize(); ++n) merge(records[n], false);
    if (records.GetSize() > 0) m_updates.Save();
    // The flag falls only after a successful write; otherwise the same triple is still treated as
    // news.
    if (m_bVersionsPending && m_versionFile.Save()) m_bVersionsPending = false;
    if (update) post(2, kMsgOfflineState, 4, 0);
    if (newCity) post(1, kMsgPackageCommand, 1, 0);
    return 1;
}

int COLDataManager::run(int command, void* arg, void* out) {
    switch (command) {
        case kQueue: {
            const int id = cityOf(arg);
            int i = m_updates.IndexOf(id);
            if (i < 0) return 0;
            // Set before the copy below, so the queued record also says waiting.
            m_updates.m_records[i].local.status = 2;
            // A city already waiting keeps its one turn: a second copy would start it over once done.
            if (!isQueued(id)) m_queue.SetAtGrow(m_queue.GetSize(), m_updates.m_records[i]);
            post(1, kMsgPackageCommand, 1, 0);
            m_updates.Save();
            return 1;
        }
        case kPause: {
            const int id = cityOf(arg);
            int i = m_updates.IndexOf(id);
            if (i < 0) return 0;
            m_updates.m_records[i].local.status = 3;
            removeQueued(id, true);
            post(1, kMsgPackageCommand, 2, id);
            m_updates.Save();
            return 1;
        }
        case kRemove:
            return remove(cityOf(arg));
        case kGetList:
            if (!arg) return 0;
            static_cast<CVArray<COLUpdateRecord>*>(arg)->Copy(m_updates.m_records);
            return 1;
        case kGetRecord: {
            int i = m_updates.IndexOf(cityOf(arg));
            if (i < 0 || !out) return 0;
            *static_cast<COLUpdateRecord*>(out) = m_updates.m_records[i];
            // Assigned separately, so the caller gets the saved ratio whatever the record's own
            // assignment does with it.
            static_cast<COLUpdateRecord*>(out)->local.savedRatio = m_updates.m_records[i].local.savedRatio;
            return 1;
        }
        case kMerge:
            if (!arg) return 0;
            merge(*static_cast<const COLUpdateRecord*>(arg));
            return 1;
        case kProgress:
            return arg ? progress(*static_cast<const COLUpdateRecord*>(arg)) : 0;
        case kTakeNext: {
            if (!out || m_queue.GetSize() < 1) return 0;
            COLUpdateRecord& next = *static_cast<COLUpdateRecord*>(out);
            next = m_queue[0];
            // The entry is used up even when its city is no longer listed; out is then already
            // overwritten, and only the result 0 tells the caller to ignore it.
            m_queue.RemoveAt(0);
            int i = m_updates.IndexOf(next.local.cityId);
            if (i < 0) return 0;
            m_updates.m_records[i].local.status = 1;
            return 1;
        }
        case kFileRefs:
            return arg ? m_updates.GetFileRef(*static_cast<const CVString*>(arg)) : 0;
        case kHotCities:
            if (!arg) return 0;
            // The file is read again only when the flag asks for it; other calls copy the list in
            // memory.
            if (m_hotCities.m_bReload) {
                m_hotCities.Load(m_hotCities.m_strFolder);
                m_hotCities.m_bReload = 0;
            }
            static_cast<CVArray<COLSearchRecord>*>(arg)->Copy(m_hotCities.m_records);
            return 1;
        case kFindCities:
            if (!arg || !out) return 0;
            static_cast<CVArray<COLSearchRecord>*>(out)->Copy(m_searchList.Find(*static_cast<const CVString*>(arg)));
            return 1;
        case kTakeRemoved:
            if (!out || m_removed.GetSize() < 1) return 0;
            *static_cast<COLUpdateRecord*>(out) = m_removed[0];
            m_removed.RemoveAt(0);
            return 1;
        case kWifiLog: {
            const int id = cityOf(arg);
            // Only cities in the searchable list are logged. Add's result serves as both the
            // message parameter and the command's result, and 0 means no message and no save.
            if (!m_searchList.Contains(id)) return 0;
            int added = m_wifiLog.Add(id);
            if (!added) return 0;
            post(2, kMsgOfflineState, uint32_t(added), id);
            m_wifiLog.Save();
            return added;
        }
        case kServerVersions:
            return arg ? serverVersions(*static_cast<const COLVersionRecord*>(arg)) : 0;
        case kGetVersions:
            if (!out && !arg) return 0;
            *static_cast<COLVersionRecord*>(out ? out : arg) = m_versionFile.m_record;
            return 1;
        case kMergeTasks:
            return arg ? mergeTasks(*static_cast<const CVArray<COLUpdateRecord>*>(arg)) : 0;
        case kSaveHotCities:
        case kSaveSearchList: {
            // Here out carries input, the byte length; without it the length is 0.
            const int length = out ? *static_cast<const int*>(out) : 0;
            COLCityListFile& file = command == kSaveHotCities ? static_cast<COLCityListFile&>(m_hotCities)
                                                              : static_cast<COLCityListFile&>(m_searchList);
            return file.Save(arg, length);
        }
        case kForgetAll:
            // The hot-city list, the searchable list and the version triple are kept. The emptied
            // files are saved at once, so a restart does not bring the cities back.
            m_queue.SetSize(0);
            m_removed.SetSize(0);
            m_updates.Clear();
            m_updates.Save();
            m_wifiLog.m_cities.SetSize(0);
            m_wifiLog.Save();
            return 1;
        case kHasCity:
            return m_searchList.Contains(cityOf(arg));
        default:
            return 0;
    }
}

}  // namespace zazengine

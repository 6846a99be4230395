#include "engine/offline/COLPackageTask.h"

#include <algorithm>

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VString.h"
#include "engine/offline/COLDataManager.h"
#include "engine/platform/CVMsgMan.h"

namespace zazengine {

namespace {

constexpr int kTilesToLevel17 = 5461;  // levels 11..17 of one base-11 block
constexpr int kTilesOfLevel18 = 16384;

int64_t tilesOfLevel(int level, int base) { return int64_t(1) << (2 * (level - base)); }

// "bx_by" with two numbers; anything else is no block.
bool blockOf(const CVString& key, int* bx, int* by) {
    const char16_t* s = key.GetData();
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (!s || !digit(s[0])) return false;
    const int sep = key.Find(u'_');
    if (sep < 0 || !digit(s[sep + 1])) return false;
    *bx = vwtoi(s);
    *by = vwtoi(s + sep + 1);
    return true;
}

bool sameText(const CVString& a, const CVString& b) { return a.Compare(b) == 0; }

COLPackageTask::MapAppLookup& mapAppLookup() {
    static COLPackageTask::MapAppLookup lookup;
    return lookup;
}

COLDataManager* mapAppDataManager() {
    const auto& find = mapAppLookup().dataManager;
    return find ? find() : nullptr;
}

}  // namespace

COLPackageTask::COLPackageTask() = default;

COLPackageTask::~COLPackageTask() = default;

// Whatever way an entry point leaves, the work count says afterwards whether a city is downloading.
struct COLPackageTask::WorkNote {
    COLPackageTask& task;
    explicit WorkNote(COLPackageTask& t) : task(t) {}
    ~WorkNote() {
        if (task.IsBusy() && task.m_bEnabled)
            task.m_work.Begin();
        else
            task.m_work.End();
    }
};

void COLPackageTask::SetMapAppLookup(MapAppLookup lookup) { mapAppLookup() = std::move(lookup); }

int COLPackageTask::RangeTiles(const tag_GridRisk& r) {
    int64_t n = 0;
    for (int level = r.start; level <= r.end && level - r.base <= 8; ++level) n += tilesOfLevel(level, r.base);
    return int(n);
}

void COLPackageTask::SetRequestPending(int flag) {
    if (m_pRequester) m_pRequester->SetRequestPending(flag);
}

int COLPackageTask::IsRequestPending() const { return m_pRequester ? m_pRequester->IsRequestPending() : 0; }

void COLPackageTask::Reset() {
    const WorkNote note(*this);
    m_bScanning = 0;
    m_nTotal = 0;
    m_installer.Reset();
}

int COLPackageTask::IsRequestOpen() const {
    return m_pRequester && m_ranges.GetSize() > 0 && m_pRequester->GetKind() == kRequestKind &&
           m_pRequester->GetSerial() == m_nSequence;
}

int COLPackageTask::dataCommand(int command, void* arg, void* out) {
    COLDataManager* manager = m_pDataManager ? m_pDataManager : mapAppDataManager();
    return manager ? manager->Command(command, arg, out) : 0;
}

void COLPackageTask::setWatchdog(bool on) {
    CVGlobalMan* man = VGetGlobalMan();
    if (!man || !man->m_pMsgMan) return;
    if (on)
        man->m_pMsgMan->SetTimer(kTimerWatchdog, kWatchdogMs);
    else
        man->m_pMsgMan->KillTimer(kTimerWatchdog);
}

void COLPackageTask::postData(uint32_t msg, uint32_t wParam, int32_t lParam) {
    CVGlobalMan* man = VGetGlobalMan();
    if (man && man->m_pMsgMan) man->m_pMsgMan->PostMessage(1, msg, wParam, lParam);
}

void COLPackageTask::report() { dataCommand(COLDataManager::kProgress, &m_record, nullptr); }

void COLPackageTask::cancelRequest() {
    if (m_pRequester) m_pRequester->Cancel();
}

void COLPackageTask::cancelBatch() {
    // The downloader carries one request at a time: while the map's own tile request is on it, no batch of
    // the task is, and cancelling would only lose the map's tiles (nothing asks for them again until the
    // map moves).
    if (!IsRequestPending()) cancelRequest();
}

void COLPackageTask::clearRanges() {
    m_bHeld = 0;
    m_ranges.SetSize(0);
    m_rangeKeys.SetSize(0);
    m_nRangeCount = 0;
    m_nReceived = 0;
    m_nTotal = 0;
}

bool COLPackageTask::isCurrentCity(int cityId) const {
    return m_ranges.GetSize() > 0 && m_record.local.cityId == cityId;
}

int COLPackageTask::HandleCommand(int command, int parameter) {
    const WorkNote note(*this);
    switch (command) {
        case 1:
            return startNext();
        case 2:
            if (isCurrentCity(parameter)) {
                cancelBatch();
                clearRanges();
                startNext();
            }
            return 1;
        case 3: {
            COLUpdateRecord removed;
            if (!dataCommand(COLDataManager::kTakeRemoved, nullptr, &removed)) return 1;
            if (isCurrentCity(removed.local.cityId)) {
                cancelBatch();
                m_record.local.files.SetSize(0);
                clearRanges();
                startNext();
            }
            removeFiles(removed.local, true);
            return 1;
        }
        case 12:
            if (parameter == 1) {
                const bool wasOff = !m_bEnabled;
                m_bEnabled = 1;
                if (wasOff) Advance(m_nRangeCount, 1);
            } else {
                m_bEnabled = 0;
            }
            return 1;
        case 14:
            if (parameter < 1) return 1;
            if (m_installStarter) return m_installStarter(*this, parameter);
            if (const auto& dataPath = mapAppLookup().dataPath) {
                if (std::optional<CVString> folder = dataPath()) {
                    m_installer.SetDataManager(m_pDataManager ? m_pDataManager : mapAppDataManager());
                    m_installer.SetSdkFolder(*folder);
                }
            }
            return m_installer.StartScan(parameter);
        case 21:
            if (!IsRequestPending()) cancelRequest();
            clearRanges();
            return 1;
        default:
            return 1;
    }
}

int COLPackageTask::OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
    const WorkNote note(*this);
    if (msg != kMsgCommand) return 0;
    if (wParam == kWatchdogWork) {
        Watchdog();
        return 1;
    }
    return HandleCommand(int(wParam), lParam);
}

int COLPackageTask::OnTimer(uint32_t msg, uint32_t id) {
    if (msg != kMsgTimer) return 0;
    // The tick only hands the work to the main thread, where every other use of the task runs.
    if (id == kTimerWatchdog) postData(kMsgCommand, kWatchdogWork, 0);
    return 1;
}

void COLPackageTask::Watchdog() {
    const WorkNote note(*this);
    if (m_ranges.GetSize() < 1 || !m_bEnabled) return;
    if (m_bHeld) {
        // The install may still be replacing block files: the tick after it counts them.
        if (IsInstalling()) return;
        // The store refused a tile since the last tick: its block file may be gone or half written, or
        // hold other tiles than counted. The ranges are counted again from the store, as a start does,
        // which makes a lost block again, and the download goes on from there.
        m_bHeld = 0;
        m_nStalls = 0;
        if (!buildRanges()) return;
        m_nLastSeen = -1;
        Advance(m_nRangeCount, 1);
        return;
    }
    if (m_nReceived == m_nLastSeen) {
        if (IsRequestPending() && ++m_nStalls < kStallTicks) {
            m_nLastSeen = m_nReceived;
            return;
        }
        m_nStalls = 0;
        cancelRequest();
        SetRequestPending(0);
        Advance(m_nRangeCount, 1);
    } else {
        m_nStalls = 0;
    }
    m_nLastSeen = m_nReceived;
}

int COLPackageTask::startNext() {
    if (m_ranges.GetSize() > 0) return 0;
    // A city without block files has nothing to download; the cities waiting behind it go on, or the queue
    // would stall behind it at every start (it comes first again, as a download that was cut).
    for (;;) {
        const int started = startCity();
        if (started >= 0) return started;
    }
}

int COLPackageTask::startCity() {
    m_record.local.cityId = -1;
    if (!dataCommand(COLDataManager::kTakeNext, nullptr, &m_record)) return 0;
    COLUpdateElement& l = m_record.local;
    COLUpdateElement& s = m_record.server;
    auto copyVersions = [&] {
        l.dataVersion = s.dataVersion;
        l.mapVersion = s.mapVersion;
        l.cityVersion = s.cityVersion;
    };
    if (!sameText(l.dataVersion, s.dataVersion) || l.updateFlag == 1 || s.updateFlag == 1) {
        removeFiles(l, false);
        l.updateFlag = 0;
        s.updateFlag = 0;
        l.ratio = 0;
        report();
        copyVersions();
    } else if (!sameText(l.mapVersion, s.mapVersion)) {
        copyVersions();
    } else if (!sameText(l.cityVersion, s.cityVersion)) {
        removeFiles(l, false);
        copyVersions();
    }
    l.status = 1;
    report();
    if (!buildRanges()) return -1;
    m_nLastSeen = -1;
    setWatchdog(true);
    Advance(m_nRangeCount, 1);
    return 1;
}

bool COLPackageTask::buildRanges() {
    const COLUpdateElement& l = m_record.local;
    if (l.files.GetSize() < 1) return false;
    clearRanges();
    bool first = true;
    for (int i = 0; i < l.files.GetSize(); ++i) {
        const CVString& key = l.files[i];
        int bx = 0, by = 0;
        if (!blockOf(key, &bx, &by)) continue;
        auto add = [&](int base, int start, int end, int needed, int rangeStart, int rangeEnd) {
            int c = 0;
            if (!m_pStore || !m_pStore->CreateOfflineDat(base, key, start, end, &c)) c = 0;
            if (c != needed) {
                m_ranges.SetAtGrow(m_ranges.GetSize(), tag_GridRisk{base, rangeStart, rangeEnd, bx, by});
                m_rangeKeys.SetAtGrow(m_rangeKeys.GetSize(), key);
                if (first) {
                    first = false;
                    m_nBlockX = bx;
                    m_nBlockY = by;
                    m_nRangeCount = c;
                }
            }
            m_nReceived += c;
            m_nTotal += needed;
        };
        if (l.level == 11) {
            add(11, 11, 17, kTilesToLevel17, 11, 17);
            if (l.lastLevel == 18) add(11, 18, 18, kTilesOfLevel18, 18, 18);
        } else if (l.level == 3) {
            // One file from level 3 up to the city's last level (at most 10), made and written as that
            // same range: a file made for other levels than the writes name is taken for a wrong layout
            // and deleted by the store.
            const int end = std::clamp(int(l.lastLevel), 3, 10);
            const tag_GridRisk range{3, 3, end, bx, by};
            add(3, 3, end, RangeTiles(range), 3, end);
        }
    }
    // No block key at all: nothing to download (a city whose blocks are all complete still counts them).
    return m_nTotal > 0;
}

void COLPackageTask::setFirstRange() {
    if (m_ranges.GetSize() < 1) return;
    m_nBlockX = m_ranges[0].bx;
    m_nBlockY = m_ranges[0].by;
}

void COLPackageTask::Advance(int rangeCount, int flag) {
    const WorkNote note(*this);
    ++m_nAdvances;
    // After a refused write the batch waits for the watchdog's tick: a store that keeps refusing would
    // otherwise have the same batch asked again at network speed.
    if (m_bHeld || IsInstalling() || !m_bEnabled || IsRequestPending() || m_nTotal == 0) return;
    m_nRangeCount = rangeCount;
    const int ratio = int(int64_t(100) * m_nReceived / m_nTotal);
    if (ratio != m_record.local.ratio) {
        m_record.local.ratio = ratio;
        report();
    }
    if (m_ranges.GetSize() > 0 && m_nRangeCount >= RangeTiles(m_ranges[0])) {
        m_nRangeCount = 0;
        m_ranges.RemoveAt(0);
        m_rangeKeys.RemoveAt(0);
        setFirstRange();
        // The next block may hold tiles already (another city shares it, or an earlier download got into
        // it): it goes on from its stored count, since the store refuses any tile but the next one.
        if (m_ranges.GetSize() > 0) m_nRangeCount = storedCount(0);
    }
    if (m_ranges.GetSize() < 1) {
        COLUpdateElement& l = m_record.local;
        COLUpdateElement& s = m_record.server;
        if (!sameText(l.dataVersion, s.dataVersion) || !sameText(l.mapVersion, s.mapVersion)) l = s;
        for (COLUpdateElement* half : {&l, &s}) {
            half->ratio = 10000;
            half->status = 4;
            half->updateFlag = 0;
        }
        report();
        setWatchdog(false);
        // The city is done: later Advances (every map reply makes one) find nothing to finish again.
        clearRanges();
        startNext();
        return;
    }
    locateNext();
    buildBatch();
    sendBatch(flag);
}

int COLPackageTask::storedCount(int index) {
    const tag_GridRisk& r = m_ranges[index];
    int c = 0;
    if (!m_pStore || !m_pStore->CreateOfflineDat(r.base, m_rangeKeys[index], r.start, r.end, &c)) return 0;
    return c;
}

void COLPackageTask::locateNext() {
    const tag_GridRisk& r = m_ranges[0];
    int64_t c = m_nRangeCount < 0 ? 0 : m_nRangeCount;
    int level = r.start;
    while (level < r.end && c >= tilesOfLevel(level, r.base)) {
        c -= tilesOfLevel(level, r.base);
        ++level;
    }
    const int s = 1 << (level - r.base);
    m_nLevel = level;
    m_nFirstCol = r.bx * s;
    m_nLastCol = m_nFirstCol + s - 1;
    m_nFirstRow = r.by * s;
    m_nLastRow = m_nFirstRow + s - 1;
    m_nCursorCol = m_nFirstCol + int(c / s);
    m_nCursorRow = m_nFirstRow + int(c % s);
}

void COLPackageTask::buildBatch() {
    m_batch.SetSize(0);
    m_keys.SetSize(0);
    for (int x = m_nCursorCol; x <= m_nLastCol && m_batch.GetSize() < kBatchTiles; ++x) {
        for (int y = x == m_nCursorCol ? m_nCursorRow : m_nFirstRow; y <= m_nLastRow && m_batch.GetSize() < kBatchTiles;
             ++y) {
            m_batch.SetAtGrow(m_batch.GetSize(), tagGirdData{m_nLevel, x, y, nullptr, 0});
            CVString key;
            key.Format(u"%d_%d", x, y);
            m_keys.SetAtGrow(m_keys.GetSize(), key);
        }
    }
}

void COLPackageTask::sendBatch(int flag) {
    if (m_keys.GetSize() < 1 || IsRequestPending() || m_batch.GetSize() < 1 || !m_pRequester) return;
    if (m_pRequester->RequestGrids(kRequestKind, m_batch[0].level, 0, 0, m_keys, m_nSequence + 1, flag)) ++m_nSequence;
}

bool COLPackageTask::WriteGridData(const unsigned char* data, int size, const CVString& tileKey, int level) {
    // The install replaces block files under the download: its tiles are asked for again afterwards.
    if (m_ranges.GetSize() < 1) return false;
    const tag_GridRisk& r = m_ranges[0];
    if (IsInstalling() || !m_pStore || !m_pStore->WriteGridData(r.base, tileKey, r.start, r.end, level, data, size)) {
        m_bHeld = 1;
        return false;
    }
    ++m_nRangeCount;
    ++m_nReceived;
    return true;
}

void COLPackageTask::removeFiles(const COLUpdateElement& city, bool askReferences) {
    if (!m_pStore) return;
    for (int i = 0; i < city.files.GetSize(); ++i) {
        CVString key = city.files[i];
        auto unused = [&] { return !askReferences || dataCommand(COLDataManager::kFileRefs, &key, nullptr) == 0; };
        if (city.level == 11) {
            if (unused()) m_pStore->RemoveGridFile(11, key, 11, 17);
            if (city.lastLevel == 18 && unused()) m_pStore->RemoveGridFile(11, key + "_18", 18, 18);
        } else if (city.level == 3) {
            if (unused()) m_pStore->RemoveGridFile(3, key, city.firstLevel, city.lastLevel);
        }
    }
}

}  // namespace zazengine

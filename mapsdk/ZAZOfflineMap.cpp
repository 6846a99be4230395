/*
 * Brings up the engine's offline objects, links them to each other, and then answers city queries
 * by sending commands to the data manager. A map object is handed out only when `init` has found
 * or made every engine object it needs. Each object is stored in the map app as soon as it is
 * made, so a failed attempt leaves it there for the next one to reuse. The city methods keep no
 * copy of the list: they fetch the manager from the map app on each call and build new elements
 * from its records.
 */
#include "mapsdk/ZAZOfflineMap.h"

#include "engine/face/MapApp.h"
#include "engine/face/Offline.h"
#include "engine/face/View.h"
#include "mapsdk/ZAZNotifier.h"
#include "mapsdk/ZAZSearch.h"
#include "platform/ns/Unicode.h"

using namespace zazengine;

namespace {

constexpr int kScanCommand = 14;
constexpr int kRatioComplete = 10000;

// Null without a map app or before an `init` has made the manager, so callers test it before
// sending a command.
COLDataManager* dataManager() {
    CMapApp* app = GetMapApp();
    return app ? app->m_pOLDataManager : nullptr;
}

// Gives an empty string, not nil, for an empty name. The length is passed along, so the conversion
// does not look for a terminator.
ZAZText text(const CVString& s) {
    if (s.GetLength() <= 0) return ns::String::make({});
    return ns::String::make(ns::fromUTF16(std::u16string_view(s.GetData(), size_t(s.GetLength()))));
}

ns::Ref<ZAZOLUpdateElement> element(const COLUpdateRecord& record) {
    const COLUpdateElement& local = record.local;
    auto e = std::make_shared<ZAZOLUpdateElement>();
    e->setCityName(text(local.name));
    e->setCityID(local.cityId);
    e->setSize(local.size);
    // Only the complete value is mapped: 10000 becomes 100, while 57 stays 57.
    e->setRatio(local.ratio == kRatioComplete ? 100 : local.ratio);
    e->setStatus(local.status);
    _VDPoint lonLat{};
    MercatorToLatLon(lonLat, {double(local.centreX), double(local.centreY)});
    // The converted point is passed on with y before x.
    e->setPt({lonLat.y, lonLat.x});
    // A flag in either half of the record is enough, but the size comes from the server half. With
    // a local flag of 0, a server flag of 1 and a server size of 500, the element gets 500.
    if (local.updateFlag == 1 || record.server.updateFlag == 1) e->setServersize(record.server.size);
    return e;
}

}  // namespace

ns::Ref<ZAZOfflineMap> ZAZOfflineMap::create() {
    ns::Ref<ZAZOfflineMap> map(new ZAZOfflineMap);
    return map->init() ? map : nullptr;
}

bool ZAZOfflineMap::init() {
    CMapApp* app = GetMapApp();
    if (!app) return false;
    // Each engine object only when the map app holds none: they belong to the map app, not to this object.
    if (!app->m_pOLDatasetVersions) {
        app->m_pOLDatasetVersions = VNew<COLDatasetVersions>(1);
        if (!app->m_pOLDatasetVersions) return false;
        app->m_pOLDatasetVersions->Load();
    }
    if (!app->m_pOLDataManager) {
        app->m_pOLDataManager = VNew<COLDataManager>(1);
        if (!app->m_pOLDataManager) return false;
        app->m_pOLDataManager->Load();
        // An install a kill cut short (its city unpacked, its package gone) is finished before anyone reads
        // the city list, instead of waiting for the user's next scan.
        COLPackageInstaller resume;
        // The installer lives only for this call and works through the manager and the data
        // folder, so both are set before it resumes.
        resume.SetDataManager(app->m_pOLDataManager);
        resume.SetSdkFolder(app->m_envInfo.m_strDataPath);
        resume.ResumeInstall();
        // Forgetting every city also stops the download of the current one; the package task lives in
        // the map control, which may come later than the data manager.
        app->m_pOLDataManager->SetForgetHook([] {
            CMapApp* a = GetMapApp();
            if (a && a->m_pMapControl) a->m_pMapControl->GetPackageTask().HandleCommand(21, 0);
        });
    }
    // These two flags keep the search watch from being registered twice. If the client was made
    // but the search control failed, the next attempt finds the client, makes the control, and
    // still registers the pair through `searchMade`.
    bool clientMade = false;
    if (!app->m_pOLRequestClient) {
        auto* client = VNew<COLRequestClient>(1);
        if (!client) return false;
        app->m_pOLRequestClient = client;
        clientMade = true;
        // The setup and the two first tasks belong to a new client only; a second offline map does
        // not queue them again.
        app->ApplyRelay(*client);
        client->SetUrlTranslater(&app->m_urlTranslater);
        client->Init();
        client->AddCityListTask();
        client->AddFileTask(CVString("VerDatset.dat"), 0);
    }
    bool searchMade = false;
    CSearchControl* search = ZAZSearch::engineSearchControl(&searchMade);
    if (!search) return false;

    COLDataManager* manager = app->m_pOLDataManager;
    COLDatasetVersions* versions = app->m_pOLDatasetVersions;
    COLRequestClient* client = app->m_pOLRequestClient;
    // The links are set on every `init`, because one of the objects may be new while the others
    // were already there.
    client->SetDataManager(manager);
    client->SetDatasetVersions(versions);
    versions->SetRequestClient(client);
    manager->SetDatasetVersions(versions);
    manager->SetSearchControl(search);
    // The handler keeps a plain pointer to the manager, so the manager must live as long as this
    // handler can be called.
    search->SetOfflineTaskHandler(
        [manager](const CVArray<tag_OfflineTask>& tasks) { manager->TakeOfflineTasks(tasks); });
    // Offline downloads wait while a search is in flight; registered once per pair.
    if (clientMade || searchMade) client->WatchSearch(*search);
    return true;
}

ZAZOfflineMap::~ZAZOfflineMap() { ZAZNotifier::clearOfflineDelegateIfHeld(m_delegate); }

void ZAZOfflineMap::setDelegate(const ns::Id& delegate) {
    m_delegate = delegate;
    ZAZNotifier::setOfflineDelegate(delegate);
}

bool ZAZOfflineMap::scan() {
    CMapApp* app = GetMapApp();
    if (!app || !app->m_pMapControl) return false;
    if (app->m_pMapControl->GetPackageTask().IsScanning()) return false;
    // Only posts the command: YES means that the scan was asked for, not that it has run.
    app->m_msgMan.PostMessage(1, kMsgOfflineCommand, kScanCommand, 1);
    return true;
}

bool ZAZOfflineMap::remove(int cityID) {
    COLDataManager* manager = dataManager();
    return manager && manager->Command(COLDataManager::kRemove, &cityID) == 1;
}

ns::Ref<ns::Array> ZAZOfflineMap::getAllUpdateInfo() {
    COLDataManager* manager = dataManager();
    CVArray<COLUpdateRecord> list;
    if (!manager || !manager->Command(COLDataManager::kGetList, &list) || list.GetSize() < 1) return nullptr;
    auto out = ns::MutableArray::array(size_t(list.GetSize()));
    for (int i = 0; i < list.GetSize(); ++i) out->addObject(element(list[i]));
    return out;
}

ns::Ref<ZAZOLUpdateElement> ZAZOfflineMap::getUpdateInfo(int cityID) {
    COLDataManager* manager = dataManager();
    COLUpdateRecord record;
    if (!manager || manager->Command(COLDataManager::kGetRecord, &cityID, &record) != 1) return nullptr;
    return element(record);
}

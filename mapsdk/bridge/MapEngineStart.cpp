/*
 * Keeps the start settings under a lock, builds the engine from them and takes it apart again. The
 * setters check or store values in one record and leave a running app as it is; InitMapEngine
 * copies them into the map app. The global manager must come first, because the start then finds
 * it through VGetGlobalMan. g_built remembers what was made here, so that ReleaseMapEngine frees
 * that and not a manager installed by others.
 */
#include "mapsdk/bridge/MapEngineStart.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/face/MapApp.h"
#include "engine/face/Platform.h"
#include "mapsdk/DeviceInfo.h"
#include "mapsdk/ZAZNotifier.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ui/system/SystemFacts.h"

using namespace zazengine;

namespace {

// What the composition root handed over, checked: one record under one lock.
struct HandedOver {
    std::string relayHost = "127.0.0.1";
    int relayPort = 80;
    std::string mapImageUrl;
    MapServiceHosts serviceHosts;
};
// Held for a whole read or write of g_config, so that a reader cannot get the host of one
// configuration with the port of another.
std::mutex g_configMutex;
HandedOver g_config;

// The engine this SDK built and the window a map view made for it: the teardown frees both. Demo scenes
// may install managers of their own as the process's; those are theirs to free.
struct Built {
    CVMainGlobalMan* man = nullptr;
    CVWnd* adoptedWindow = nullptr;
};
Built g_built;

// "host:port" with a port of 1 to 65535 and a host of letters, digits, dots and dashes.
bool parseRelay(const std::string& text, std::string& host, int& port) {
    // The last colon splits the text. The length test counts the colon too, so it leaves one to
    // five port digits: "relay:8080" gives 10 - 5 = 5 and passes, a six-digit port gives 7 and
    // fails. That also keeps p below 100000, far from overflow.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        // The cast is needed because isalnum is undefined for negative values, which non-ASCII
        // bytes can give.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    int p = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        p = p * 10 + (text[i] - '0');
    }
    if (p < 1 || p > 65535) return false;
    // Written only after every check, so a refused text leaves the caller's host and port as they
    // were.
    host = text.substr(0, colon);
    port = p;
    return true;
}

// An http or https address without blanks or control characters; a missing final "/" is added.
bool parseImageUrl(const std::string& text, std::string& out) {
    bool http = text.rfind("http://", 0) == 0, https = text.rfind("https://", 0) == 0;
    size_t start = http ? 7 : https ? 8 : 0;
    // The limit is tested before the slash is added, so the result can reach 401 characters.
    if (!start || text.size() == start || text.size() > 400) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    out = text.back() == '/' ? text : text + "/";
    return true;
}

// Caches folder with "\" as "/", cut after its last "/", then "VazadMapSdk/".
CVString dataFolder() {
    char16_t caches[kVPathUnits] = {};
    VGetCachePath(caches);
    CVString path(caches);
    path.Replace(u'\\', u'/');
    // The new folder replaces the last path part: "D:/app/Caches" gives "D:/app/VazadMapSdk/",
    // while "D:/app/Caches/" would give a folder inside Caches.
    path = path.Left(path.ReverseFind(u'/') + 1);
    path += "VazadMapSdk/";
    return path;
}

}  // namespace

void SetMapServiceHosts(const MapServiceHosts& hosts) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_config.serviceHosts = hosts;
}

MapServiceHosts GetMapServiceHosts() {
    std::lock_guard<std::mutex> lock(g_configMutex);
    return g_config.serviceHosts;
}

void SetDeviceNetworks(const DeviceCell& cell, const std::string& wifi) {
    // Works on a copy of the current hooks, so that the ones not set here stay installed.
    zazengine::PlatformHooks hooks = *zazengine::VPlatformHooks();
    const zazengine::tagCellInfo record{cell.mcc, cell.mnc, cell.lac, cell.cellId, 0};
    // Both lambdas hold their own copies, since the arguments may be gone when the engine asks.
    hooks.cellSource = [record] { return record; };
    hooks.wifiSource = [wifi] { return wifi; };
    zazengine::VSetPlatformHooks(hooks);
}

void GetMapEngineConfiguration(std::string& relayHost, int& relayPort, std::string& mapImageUrl) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    relayHost = g_config.relayHost;
    relayPort = g_config.relayPort;
    mapImageUrl = g_config.mapImageUrl;
}

void SetMapEngineConfiguration(const std::string& relay, const std::string& mapImageUrl) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    std::string host;
    int port = 0;
    // Empty text asks for the default and logs nothing. Malformed text is logged and also ends in
    // the default, not in the value set before.
    if (relay.empty()) {
        g_config.relayHost = "127.0.0.1";
        g_config.relayPort = 80;
    } else if (parseRelay(relay, host, port)) {
        g_config.relayHost = host;
        g_config.relayPort = port;
    } else {
        VLog("map engine: the relay \"%s\" is not host:port; using 127.0.0.1:80", relay.c_str());
        g_config.relayHost = "127.0.0.1";
        g_config.relayPort = 80;
    }
    std::string url;
    if (mapImageUrl.empty()) {
        g_config.mapImageUrl.clear();
    } else if (parseImageUrl(mapImageUrl, url)) {
        g_config.mapImageUrl = url;
    } else {
        VLog("map engine: the map image address \"%s\" is not an http address; maps get no images",
             mapImageUrl.c_str());
        g_config.mapImageUrl.clear();
    }
}

CVGlobalMan* GetGlobalMan() { return VGetGlobalMan(); }

int CreateGlobalMan() {
    auto* man = new CVMainGlobalMan();
    man->Init(nullptr);
    man->m_nBitsPerPixel = 32;
    // Recorded so that the teardown frees this manager even if another has taken the global slot
    // since.
    g_built.man = man;
    VSetGlobalMan(man);
    ZAZNotifier::initDelegate();
    return 1;
}

void InitScreenMetrics() {
    tagScreenMetrics m{};
    int dpi = DeviceInfo::isRetinaScreen() ? 326 : 163;
    m.dpiX = m.dpiY = m.dpiReserved = dpi;
    if (ns::floatValue(ui::systemFacts().systemVersion) >= 3.2f) {
        if (auto size = DeviceInfo::currentModeSize()) {
            m.width = VSaturate32(size->first);
            m.height = VSaturate32(size->second);
        }
    } else {
        m.width = 320;
        m.height = 480;
    }
    VSetScreenMetrics(m);
}

void InitFolderPaths() { VInitEnginePaths(); }

int InitMapEngine() {
    CreateGlobalMan();
    InitScreenMetrics();
    InitFolderPaths();
    auto* g = static_cast<CVMainGlobalMan*>(VGetGlobalMan());
    if (g->m_pCMMap) g->m_pCMMap->Load();
    CMapApp* app = VNew<CMapApp>(1);
    if (!app) {
        VLog("map engine: no memory for the map app");
        return 1;
    }
    {
        // The settings go in before app->Init, which then finds them in place. The lock ends with
        // this block and is not held during Init.
        std::lock_guard<std::mutex> lock(g_configMutex);
        app->SetRelay(g_config.relayHost, g_config.relayPort);
        app->m_strMapImageUrl = VStringFromUtf8(g_config.mapImageUrl);
        UrlHosts hosts;
        // An empty value leaves the slot with the default that UrlHosts was built with.
        auto use = [](CVString& slot, const std::string& value) {
            if (!value.empty()) slot = VStringFromUtf8(value);
        };
        use(hosts.service, g_config.serviceHosts.service);
        use(hosts.location, g_config.serviceHosts.location);
        use(hosts.web, g_config.serviceHosts.web);
        use(hosts.api, g_config.serviceHosts.api);
        use(hosts.offline, g_config.serviceHosts.offline);
        use(hosts.download, g_config.serviceHosts.download);
        app->m_urlTranslater.SetHosts(hosts);
    }
    CVString data = dataFolder();
    app->m_envInfo.m_strDataPath = data;
    if (!CVFile::IsDirectoryExist(data) && !CVFile::CreateDirectory(data))
        VLog("map engine: cannot make the data folder; offline maps will not be kept");
    app->Init();
    return 1;
}

void AdoptEngineWindow(CVWnd* window) { g_built.adoptedWindow = window; }

void ReleaseMapEngine() {
    auto* g = g_built.man;
    if (!g) return;
    // Cleared first, because the wait below turns the main run loop: a second call made from there
    // finds null and returns.
    g_built.man = nullptr;
    if (CMapApp* app = g->m_pMapApp) {
        // The timers are stopped; a callback already collected may still run on the timer thread and may
        // wait for the main thread. Free nothing it reaches before it returns.
        app->m_msgMan.Stop();
        auto idle = [app] { return !app->m_msgMan.IsTimerCallbackRunning(); };
        // Sleeping on the main thread could deadlock with a callback that waits for it; turning
        // the run loop lets that callback finish. Other threads can simply sleep and look again.
        if (ns::Thread::isMainThread())
            ns::RunLoop::main()->runUntil(idle, 30.0);
        else
            while (!idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Layers are removed while their control still exists. The slot is then nulled, so that a
        // later lookup through the app finds no freed control.
        if (app->m_pMapControl) {
            app->m_pMapControl->RemoveAllLayers();
            VDelete(app->m_pMapControl);
            app->m_pMapControl = nullptr;
        }
        if (app->m_pLocationControl) {
            app->m_pLocationControl->Stop();
            VDelete(app->m_pLocationControl);
            app->m_pLocationControl = nullptr;
        }
        if (app->m_pSearchControl) {
            app->m_pSearchControl->ClearCache();
            VDelete(app->m_pSearchControl);
            app->m_pSearchControl = nullptr;
        }
        app->Release();
        // No engine thread runs any more; nothing may reach the map app's members through the slots.
        g->m_pMapApp = nullptr;
        g->m_pMsgMan = nullptr;
        // Freed only if the slot still holds the adopted window; one put there later belongs to
        // its caller.
        if (g_built.adoptedWindow && g->m_pWnd == g_built.adoptedWindow) VDelete(g_built.adoptedWindow);
        g_built.adoptedWindow = nullptr;
        g->m_pWnd = nullptr;
        g->m_pSocketMan = nullptr;
        g->m_pHttpClients = nullptr;
        g->m_pUrlTranslater = nullptr;
        g->m_pEnvInfo = nullptr;
        VDelete(app);
    }
    // Must come before the delete, or the slot would keep a dangling pointer. A different manager
    // found there is left in place.
    if (VGetGlobalMan() == g) VSetGlobalMan(nullptr);
    g->UnInit();
    delete g;
}

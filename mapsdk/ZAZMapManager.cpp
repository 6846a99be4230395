/*
 * Counts the managers alive and ties the engine's life to that count. The first one builds the
 * engine, later ones find it there, and the last one to go stops and releases it. Starting needs
 * an engine and a map app, so it comes after init.
 */
#include "mapsdk/ZAZMapManager.h"

#include <atomic>

#include "engine/face/MapApp.h"
#include "mapsdk/bridge/EngineMsgDispatcher.h"
#include "mapsdk/bridge/MapEngineCallbacks.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "mapsdk/ZAZNotifier.h"
#include "platform/ns/Thread.h"
#include "platform/ns/ThreadContract.h"

using namespace zazengine;

namespace {
// Managers sharing the engine: the engine goes with the last one.
std::atomic<int> g_managers{0};
}  // namespace

ns::Ref<ZAZMapManager> ZAZMapManager::create() {
    auto manager = std::make_shared<ZAZMapManager>();
    manager->init();
    return manager;
}

void ZAZMapManager::init() {
    NS_ASSERT_MAIN_THREAD("ZAZMapManager");
    ns::Thread::detachNewThread([] {}, "additionalThread");
    if (!GetGlobalMan()) InitMapEngine();
    EngineMsgDispatcher::getInstance();  // made with the engine, or again after a reset
    ++g_managers;
    m_bCounted = true;
}

bool ZAZMapManager::start(const std::optional<std::string>& key, const ns::Id& generalDelegate) {
    NS_ASSERT_MAIN_THREAD("ZAZMapManager");
    if (!key || !GetGlobalMan()) return false;
    CMapApp* app = GetMapApp();
    if (!app || !app->Start(OnEngineDataMessage, OnEngineUIMessage)) return false;
    // Set last, so a failed start leaves the earlier general delegate in place.
    ZAZNotifier::setGeneralDelegate(generalDelegate);
    return true;
}

bool ZAZMapManager::stop() {
    NS_ASSERT_MAIN_THREAD("ZAZMapManager");
    CMapApp* app = GetGlobalMan() ? GetMapApp() : nullptr;
    return app && app->Stop();
}

ZAZMapManager::~ZAZMapManager() {
    // A manager that never finished init was not counted and must not lower the count, or the
    // engine would go while another manager still uses it.
    if (!m_bCounted || --g_managers > 0) return;
    // Stopping comes before the release because it reaches the map app through the engine.
    stop();
    ReleaseMapEngine();
    // Made with the engine: its net-status timer goes with it.
    EngineMsgDispatcher::releaseInstance();
}

int ZAZMapManager::liveCount() { return g_managers.load(); }

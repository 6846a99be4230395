/*
 * Moves engine messages to the main thread, one queued dispatch per notification, and drives the
 * network indicator from a repeating timer. The observer and timer blocks hold the instance
 * weakly, so neither keeps it alive, while a pending smooth step holds it strongly. A dispatch
 * goes through the global manager alone, so one that was queued before the instance was released
 * still delivers its message.
 */
#include "mapsdk/bridge/EngineMsgDispatcher.h"

#include <mutex>

#include "engine/face/MapApp.h"
#include "engine/face/Platform.h"
#include "mapsdk/bridge/MapEngineCallbacks.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/system/Application.h"

using namespace zazengine;

namespace {
std::mutex g_instanceMutex;
// Lives for the process and is never destroyed at exit: its destructor would reach the notification
// centre, which static destruction may already have taken.
ns::Ref<EngineMsgDispatcher>& g_instance = *new ns::Ref<EngineMsgDispatcher>();
}  // namespace

ns::Ref<EngineMsgDispatcher> EngineMsgDispatcher::getInstance() {
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        if (g_instance) return g_instance;
    }
    // Set-up runs outside the lock. If two callers get this far, the first one stored wins; the
    // other's object is destroyed after the lock is gone, and its destructor takes back its
    // observer and timer.
    auto made = std::make_shared<EngineMsgDispatcher>();
    // Not done in the constructor, because shared_from_this works only once make_shared has
    // finished.
    made->init();
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = made;
    return g_instance;
}

ns::Ref<EngineMsgDispatcher> EngineMsgDispatcher::existingInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

void EngineMsgDispatcher::releaseInstance() {
    ns::Ref<EngineMsgDispatcher> gone;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        // The move leaves the global null, so the next getInstance makes a fresh instance; the
        // teardown below runs without the lock.
        gone = std::move(g_instance);
    }
    if (gone) {
        // Performs already queued may still hold it; it must stop hearing and ticking now.
        gone->unRegisterNotification();
        if (gone->m_timer) gone->m_timer->invalidate();
    }
}

void EngineMsgDispatcher::init() {
    registerNotification();
    createNetStatusMonitorTimer();
}

EngineMsgDispatcher::~EngineMsgDispatcher() {
    unRegisterNotification();
    if (m_timer) m_timer->invalidate();
}

void EngineMsgDispatcher::registerNotification() {
    // A second observer would queue two dispatches for each notification.
    if (m_observer) return;
    std::weak_ptr<EngineMsgDispatcher> weak = std::static_pointer_cast<EngineMsgDispatcher>(shared_from_this());
    m_observer = ns::NotificationCenter::defaultCenter()->addObserverForName(
        std::string(kNotificationEngineMessage), nullptr, [weak](const ns::Ref<ns::Notification>&) {
            if (auto self = weak.lock()) self->onNotificationEngineMessage();
        });
}

void EngineMsgDispatcher::unRegisterNotification() {
    if (!m_observer) return;
    ns::NotificationCenter::defaultCenter()->removeObserver(m_observer);
    // Clearing it makes a second call harmless, as when the destructor follows releaseInstance,
    // and lets registerNotification work again.
    m_observer = nullptr;
}

void EngineMsgDispatcher::createNetStatusMonitorTimer() {
    std::weak_ptr<EngineMsgDispatcher> weak = std::static_pointer_cast<EngineMsgDispatcher>(shared_from_this());
    m_timer = ns::Timer::scheduledTimerWithTimeInterval(1.0, true, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->onNetStatusMonitorTimer();
    });
}

void EngineMsgDispatcher::onNetStatusMonitorTimer() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    // Without the global manager or its HTTP clients the indicator keeps its last state.
    if (!g || !g->m_pHttpClients) return;
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(CHttpClientRegistry::IsAnyBusy() != 0);
}

namespace {
// What a dispatch does needs nothing of the instance: the perform carries no reference to it.
void dispatchOne() {
    auto* g = VGetGlobalMan();
    if (!g || !g->m_pMsgMan) return;
    g->m_pMsgMan->DispatchMessage();
}
}  // namespace

void EngineMsgDispatcher::onNotificationEngineMessage() {
    static const ns::RunLoopModes kModes{ns::kRunLoopCommonModes};
    ns::performOnMainThread(dispatchOne, false, kModes);
}

void EngineMsgDispatcher::dispatchMessage() { dispatchOne(); }

// Takes one step and schedules no other: the move goes on when the engine posts another
// kMsgSmoothMoveStep, whose handler asks for scheduleMoveSmooth.
void EngineMsgDispatcher::moveSmooth() {
    CMapApp* app = GetMapApp();
    if (app && app->m_pMapControl) app->m_pMapControl->MoveSmoothStep();
}

void EngineMsgDispatcher::scheduleMoveSmooth() {
    auto self = std::static_pointer_cast<EngineMsgDispatcher>(shared_from_this());
    // The captured reference keeps the instance alive until the delay is over; releaseInstance
    // does not cancel this perform.
    ns::performAfterDelay(
        ns::PerformTarget(self), ns::Selector("moveSmooth"), [self] { self->moveSmooth(); }, 0.01);
}

// Tests: its net-status timer stops with the test; the next map manager makes it again.
TD_RESET_HOOK("EngineMsgDispatcher", &EngineMsgDispatcher::releaseInstance);

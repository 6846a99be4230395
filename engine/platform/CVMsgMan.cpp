#include "engine/platform/CVMsgMan.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "engine/base/VMem.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VTick.h"

namespace zazengine {

CVMsgMan::CVMsgMan() = default;

CVMsgMan::~CVMsgMan() {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_bAlive = 0;
    }
    m_wake.notify_all();
    // From inside a timer callback the thread cannot wait for itself: let it end on its own.
    if (!m_timerThread.Join()) m_timerThread.CloseHandle();
    VDelete(m_pTimers);
}

int CVMsgMan::StartTimerThread() { return m_timerThread.CreateThread(&CVMsgMan::TimerThreadProc, this); }

int CVMsgMan::Init(VMsgHandler dataHandler, VMsgHandler uiHandler) {
    if (!m_timerThread.GetHandle()) return 0;
    InstallHandlersForTesting(dataHandler, uiHandler);
    return 1;
}

void CVMsgMan::InstallHandlersForTesting(VMsgHandler dataHandler, VMsgHandler uiHandler) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_pfnData = dataHandler;
    m_pfnUI = uiHandler;
    if (m_bStopped) {
        {
            std::lock_guard<std::mutex> d(m_dataBusy);
            std::memset(&m_dataQueue, 0, sizeof m_dataQueue);
        }
        {
            std::lock_guard<std::mutex> u(m_uiBusy);
            std::memset(&m_uiQueue, 0, sizeof m_uiQueue);
        }
        m_bStopped = 0;
    }
}

int CVMsgMan::Stop() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_bStopped = 1;
    return 1;
}

int CVMsgMan::IsStopped() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_bStopped;
}

int CVMsgMan::SendMessage(int target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    VMsgHandler h;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        h = target == 1 ? m_pfnData : target == 2 ? m_pfnUI : nullptr;
    }
    return h ? h(nullptr, msg, wParam, lParam) : 0;
}

void CVMsgMan::put(tag_MsgQueue& ring, std::mutex& busy, const tagMsg& m, int target) {
    bool dropped = false;
    tagMsg lost{};
    {
        std::lock_guard<std::mutex> lock(busy);
        ring.slots[ring.write] = m;
        ring.write = (ring.write + 1) % tag_MsgQueue::kSlots;
        if (ring.write == ring.read) {
            lost = ring.slots[ring.read];
            ring.read = (ring.write + 1) % tag_MsgQueue::kSlots;
            dropped = true;
        }
    }
    if (dropped) VLog("ring %d full: dropped message %u (%u, %d)", target, lost.msg, lost.wParam, lost.lParam);
}

bool CVMsgMan::get(tag_MsgQueue& ring, std::mutex& busy, tagMsg& out) {
    std::lock_guard<std::mutex> lock(busy);
    if (ring.read == ring.write) return false;
    out = ring.slots[ring.read];
    ring.read = (ring.read + 1) % tag_MsgQueue::kSlots;
    return true;
}

int CVMsgMan::PostMessage(int target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    if (target == 1)
        put(m_dataQueue, m_dataBusy, {msg, wParam, lParam}, 1);
    else if (target == 2)
        put(m_uiQueue, m_uiBusy, {msg, wParam, lParam}, 2);
    else
        return 0;
    VPostNotification(kNotificationEngineMessage);
    return 1;
}

int CVMsgMan::DispatchMessage() {
    tagMsg m;
    if (get(m_uiQueue, m_uiBusy, m)) return SendMessage(2, m.msg, m.wParam, m.lParam);
    if (get(m_dataQueue, m_dataBusy, m)) return SendMessage(1, m.msg, m.wParam, m.lParam);
    return 0;
}

uint32_t CVMsgMan::SetTimer(uint32_t id, uint32_t intervalMs) {
    std::lock_guard<std::mutex> lock(m_timerBusy);
    for (int i = 0; i < m_nTimerCount; ++i) {
        if (m_pTimers[i].id == id) {
            // Due at the next tick; the stored interval stays.
            m_pTimers[i].last = VGetTickCount() - m_pTimers[i].interval;
            return id;
        }
    }
    if (m_nTimerCount == m_nTimerCapacity) {
        tagTimerRecord* grown = VNew<tagTimerRecord>(size_t(m_nTimerCount) + 2);
        if (!grown) return 0;
        if (m_nTimerCount) std::memcpy(grown, m_pTimers, sizeof(tagTimerRecord) * size_t(m_nTimerCount));
        VDelete(m_pTimers);
        m_pTimers = grown;
        m_nTimerCapacity = m_nTimerCount + 2;
    }
    m_pTimers[m_nTimerCount++] = {id, intervalMs, VGetTickCount()};
    return id;
}

int CVMsgMan::KillTimer(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_timerBusy);
    for (int i = 0; i < m_nTimerCount; ++i) {
        if (m_pTimers[i].id != id) continue;
        std::memmove(m_pTimers + i, m_pTimers + i + 1, sizeof(tagTimerRecord) * size_t(m_nTimerCount - i - 1));
        --m_nTimerCount;
        return 1;
    }
    return 0;
}

bool CVMsgMan::timerPresent(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_timerBusy);
    for (int i = 0; i < m_nTimerCount; ++i)
        if (m_pTimers[i].id == id) return true;
    return false;
}

int CVMsgMan::GetTimerCount() const {
    std::lock_guard<std::mutex> lock(m_timerBusy);
    return m_nTimerCount;
}

uint32_t CVMsgMan::GetTimerId(int index) const {
    std::lock_guard<std::mutex> lock(m_timerBusy);
    return index >= 0 && index < m_nTimerCount ? m_pTimers[index].id : 0;
}

void CVMsgMan::PollTimers() {
    if (IsStopped()) return;
    uint32_t now = VGetTickCount();
    // Due timers are collected under the table's lock and called after it is released, so that a
    // callback may set or kill timers without deadlocking.
    std::vector<uint32_t> due;
    {
        std::lock_guard<std::mutex> lock(m_timerBusy);
        for (int i = 0; i < m_nTimerCount; ++i) {
            if (now - m_pTimers[i].last >= m_pTimers[i].interval) {
                m_pTimers[i].last = now;
                due.push_back(m_pTimers[i].id);
            }
        }
    }
    for (uint32_t id : due) {
        // A callback earlier in this tick may have killed it, or stopped the service.
        if (IsStopped()) return;
        if (!timerPresent(id)) continue;
        SendMessage(1, kMsgTimer, id, 0);
    }
}

void* CVMsgMan::TimerThreadProc(void* arg) {
    auto* self = static_cast<CVMsgMan*>(arg);
    if (!self) return nullptr;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(self->m_stateMutex);
            if (!self->m_bAlive) return nullptr;
        }
        self->PollTimers();
        std::unique_lock<std::mutex> lock(self->m_stateMutex);
        self->m_wake.wait_for(lock, std::chrono::milliseconds(kTickMs), [self] { return !self->m_bAlive; });
        if (!self->m_bAlive) return nullptr;
    }
}

}  // namespace zazengine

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
        clear(m_data);
        clear(m_ui);
        m_bStopped = 0;
        noteQueued();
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

int CVMsgMan::IsTimerCallbackRunning() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_nTimerCallbacks > 0 ? 1 : 0;
}

int CVMsgMan::SendMessage(int target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    VMsgHandler h;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        h = target == 1 ? m_pfnData : target == 2 ? m_pfnUI : nullptr;
    }
    return h ? h(nullptr, msg, wParam, lParam) : 0;
}

void CVMsgMan::clear(Ring& ring) {
    std::lock_guard<std::mutex> lock(ring.busy);
    std::memset(&ring.queue, 0, sizeof ring.queue);
    ring.overflow.clear();
}

void CVMsgMan::put(Ring& ring, const tagMsg& m, int target) {
    bool dropped = false;
    tagMsg lost{};
    {
        std::lock_guard<std::mutex> lock(ring.busy);
        tag_MsgQueue& q = ring.queue;
        int next = (q.write + 1) % tag_MsgQueue::kSlots;
        if (next != q.read && ring.overflow.empty()) {
            q.slots[q.write] = m;
            q.write = next;
        } else if (ring.overflow.size() < kOverflowLimit) {
            ring.overflow.push_back(m);
        } else {
            // The old rule past the bound: the oldest message (the ring's head) goes; the overflow's head
            // takes the freed place at the ring's end, keeping the order.
            lost = q.slots[q.read];
            q.read = (q.read + 1) % tag_MsgQueue::kSlots;
            q.slots[q.write] = ring.overflow.front();
            q.write = (q.write + 1) % tag_MsgQueue::kSlots;
            ring.overflow.pop_front();
            ring.overflow.push_back(m);
            dropped = true;
        }
    }
    if (dropped) VLog("ring %d full: dropped message %u (%u, %d)", target, lost.msg, lost.wParam, lost.lParam);
}

bool CVMsgMan::empty(Ring& ring) {
    std::lock_guard<std::mutex> lock(ring.busy);
    return ring.queue.read == ring.queue.write;
}

void CVMsgMan::noteQueued(ns::Activity::Token* bridge) {
    std::lock_guard<std::mutex> lock(m_queuedMutex);
    if (empty(m_ui) && empty(m_data)) {
        if (bridge && m_queued.IsGoingOn()) *bridge = ns::Activity::begin("map engine messages waiting");
        m_queued.End();
    } else {
        m_queued.Begin();
    }
}

bool CVMsgMan::get(Ring& ring, tagMsg& out) {
    std::lock_guard<std::mutex> lock(ring.busy);
    tag_MsgQueue& q = ring.queue;
    if (q.read == q.write) return false;
    out = q.slots[q.read];
    q.read = (q.read + 1) % tag_MsgQueue::kSlots;
    if (!ring.overflow.empty()) {
        q.slots[q.write] = ring.overflow.front();
        q.write = (q.write + 1) % tag_MsgQueue::kSlots;
        ring.overflow.pop_front();
    }
    return true;
}

int CVMsgMan::PostMessage(int target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    if (target == 1)
        put(m_data, {msg, wParam, lParam}, 1);
    else if (target == 2)
        put(m_ui, {msg, wParam, lParam}, 2);
    else
        return 0;
    noteQueued();
    VPostNotification(kNotificationEngineMessage);
    return 1;
}

int CVMsgMan::DispatchMessage() {
    tagMsg m;
    int target = get(m_ui, m) ? 2 : get(m_data, m) ? 1 : 0;
    if (!target) return 0;
    // When this was the last message, the count passes to a token of the handler's own before it goes:
    // work the handler starts (the next request) takes the count while this one still holds it, and
    // nothing of this object is touched once the handler has run (it may end the engine). Messages with
    // others behind them keep the rings' count and cost no token.
    ns::Activity::Token handling;
    noteQueued(&handling);
    return SendMessage(target, m.msg, m.wParam, m.lParam);
}

int CVMsgMan::RemoveMessages(int target, const std::function<bool(const tagMsg&)>& drop) {
    if ((target != 1 && target != 2) || !drop) return 0;
    Ring& ring = target == 1 ? m_data : m_ui;
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(ring.busy);
        tag_MsgQueue& q = ring.queue;
        std::deque<tagMsg> kept;
        for (int i = q.read; i != q.write; i = (i + 1) % tag_MsgQueue::kSlots) kept.push_back(q.slots[i]);
        kept.insert(kept.end(), ring.overflow.begin(), ring.overflow.end());
        const size_t before = kept.size();
        std::erase_if(kept, drop);
        removed = int(before - kept.size());
        if (removed == 0) return 0;
        // Laid out again from the ring's start, the rest behind it in the overflow list as before.
        q.read = q.write = 0;
        while (!kept.empty() && q.write + 1 < tag_MsgQueue::kSlots) {
            q.slots[q.write++] = kept.front();
            kept.pop_front();
        }
        ring.overflow = std::move(kept);
    }
    noteQueued();
    return removed;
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
        if (!timerPresent(id)) continue;  // killed by a callback earlier in this tick
        VMsgHandler h;
        {
            // Counted under the same lock that Stop takes: once Stop returns, no callback starts.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            if (m_bStopped) return;
            h = m_pfnData;
            if (!h) continue;
            ++m_nTimerCallbacks;
        }
        h(nullptr, kMsgTimer, id, 0);
        std::lock_guard<std::mutex> lock(m_stateMutex);
        --m_nTimerCallbacks;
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

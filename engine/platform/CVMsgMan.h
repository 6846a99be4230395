// The engine's message service: two rings of 50 slots (1 data, 2 UI) that carry {msg, wParam, lParam}
// from any thread to the main thread, and a timer table polled every 100 ms by its own timer thread,
// which calls the data handler with message 8 and the timer id.
//
// Threads: PostMessage from any thread (it posts "NotificationEngineMessage" on the posting thread);
// DispatchMessage on the main thread; timer callbacks on the timer thread, called with no lock held, so
// a callback may set or kill timers. Stop silences the timers; Init (after Stop) clears the rings and
// keeps the timer table; the destructor ends and joins the timer thread.
//
// While either ring holds a message, the process's work count (ns::Activity) has "map engine messages
// waiting": a reply's completion, posted from the socket thread, is work a scripted run waits for until
// the main thread has handled it (and whatever the handler started next holds its own count).
//
// A full ring does not lose messages at once: each ring has an overflow list (at most kOverflowLimit
// messages) that refills it in order as it drains, so a reply's completion cannot vanish behind a burst of
// progress messages. Only past that bound is the oldest message dropped, with a log line.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/platform/CVThread.h"
#include "engine/platform/CVWork.h"

namespace zazengine {

using VMsgHandler = int (*)(void* context, uint32_t msg, uint32_t wParam, int32_t lParam);

inline constexpr const char* kNotificationEngineMessage = "NotificationEngineMessage";
inline constexpr uint32_t kMsgTimer = 8;

struct tagMsg {
    uint32_t msg;
    uint32_t wParam;
    int32_t lParam;
};

struct tag_MsgQueue {
    static constexpr int kSlots = 50;
    tagMsg slots[kSlots];
    int read;
    int write;
};

struct tagTimerRecord {
    uint32_t id;
    uint32_t interval;  // ms
    uint32_t last;      // tick when it last fired or was set
};

class CVMsgMan {
  public:
    CVMsgMan();
    ~CVMsgMan();
    CVMsgMan(const CVMsgMan&) = delete;
    CVMsgMan& operator=(const CVMsgMan&) = delete;

    /// 0 before StartTimerThread. Stores the handlers; after Stop, clears both rings and the stopped flag.
    int Init(VMsgHandler dataHandler, VMsgHandler uiHandler);
    int StartTimerThread();
    /// Timers stop firing until the next Init; the rings keep working. Returns 1.
    int Stop();
    int IsStopped() const;
    /// 1 while a timer callback runs on the timer thread. Once Stop has returned no new one starts, so a
    /// teardown waits for this to become 0 before freeing what the callbacks reach.
    int IsTimerCallbackRunning() const;

    /// Calls the data (1) or UI (2) handler at once on this thread; 0 for any other target.
    int SendMessage(int target, uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Queues on ring 1 (data) or 2 (UI) (into its overflow list when the ring is full; past the list's
    /// bound the oldest message is dropped) and posts the notification. 1, or 0 for any other target.
    int PostMessage(int target, uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Takes one message (UI ring first) and calls its handler; the result, or 0 when both are empty.
    int DispatchMessage();
    /// Takes every queued message of ring 1 or 2 for which `drop` answers true out of that ring (its
    /// overflow list included), keeping the order of the others; how many went. The notifications already
    /// posted for them then find nothing to dispatch. Any thread.
    int RemoveMessages(int target, const std::function<bool(const tagMsg&)>& drop);

    /// Adds {id, interval, now}; an id already present keeps its interval and becomes due at the next
    /// tick. Returns the id (0 when the table cannot grow).
    uint32_t SetTimer(uint32_t id, uint32_t intervalMs);
    /// 1 when the id was in the table.
    int KillTimer(uint32_t id);
    /// One tick of the timer thread: fires every due timer (unless stopped). Tests call it directly.
    void PollTimers();
    /// Timer ids in table order (tests).
    int GetTimerCount() const;
    uint32_t GetTimerId(int index) const;

    /// For tests that drive ticks themselves: installs the handlers without a timer thread.
    void InstallHandlersForTesting(VMsgHandler dataHandler, VMsgHandler uiHandler);

    static constexpr unsigned kTickMs = 100;
    static constexpr size_t kOverflowLimit = 4096;

  private:
    struct Ring {
        tag_MsgQueue queue{};
        std::deque<tagMsg> overflow;  // waits behind a full ring, oldest first
        std::mutex busy;
    };

    static void* TimerThreadProc(void* self);
    static bool get(Ring& ring, tagMsg& out);
    static void put(Ring& ring, const tagMsg& m, int target);
    static void clear(Ring& ring);
    bool timerPresent(uint32_t id);
    static bool empty(Ring& ring);
    /// Holds the work count while a ring holds a message; called after every change, outside the ring locks.
    /// On letting go, it first hands the count to `bridge` when one is given.
    void noteQueued(ns::Activity::Token* bridge = nullptr);

    VMsgHandler m_pfnData = nullptr;
    VMsgHandler m_pfnUI = nullptr;
    CVThread m_timerThread;
    Ring m_data;
    Ring m_ui;
    int m_bStopped = 0;
    int m_nTimerCallbacks = 0;  // timer callbacks running now (under m_stateMutex)
    int m_bAlive = 1;
    tagTimerRecord* m_pTimers = nullptr;  // engine counted array
    int m_nTimerCount = 0;
    int m_nTimerCapacity = 0;

    mutable std::mutex m_stateMutex;  // handlers, stopped and alive flags, running callbacks
    mutable std::mutex m_timerBusy;
    std::condition_variable m_wake;  // ends the timer thread's sleep early at destruction
    std::mutex m_queuedMutex;        // taken before a ring's lock: the last noteQueued sees the rings as they are
    CVWork m_queued{"map engine messages waiting"};
};

}  // namespace zazengine

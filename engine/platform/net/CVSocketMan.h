// The engine's socket manager: one thread carries out the commands of every registered socket (create,
// non-blocking connect, close), waits with poll for what each socket's state needs (write readiness while
// connecting and sending, read readiness while receiving or idle on a kept connection), times sockets out,
// and reports each state change through the socket's callback. Its sleep ends early when a command is
// queued (Wake, an eventfd) or a name lookup finishes, and never lasts past the next time-out.
//
// Threads: AddSocket, RemoveSocket and commands come from any thread; callbacks run on the socket thread.
// RemoveSocket called off the socket thread returns only once the thread no longer uses the socket, so the
// owner may destroy it afterwards. UnInit stops and joins the socket thread first, then the resolver, and
// only then releases the name cache.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/platform/CVThread.h"

namespace zazengine {

class CVSocket;

class CVSocketMan {
  public:
    /// A kept connection idle this long is closed.
    static constexpr uint32_t kKeepAliveIdleMs = 55001;
    /// Longest single wait, so that a test's tick source is read again even without a wake-up.
    static constexpr int kMaxWaitMs = 1000;

    CVSocketMan();
    virtual ~CVSocketMan();
    CVSocketMan(const CVSocketMan&) = delete;
    CVSocketMan& operator=(const CVSocketMan&) = delete;

    /// Sizes the socket table; 0 when n is not positive.
    int SetMaxSocketNum(int n);
    /// 0 when active + pending adds - pending removes has reached the maximum.
    int AddSocket(CVSocket* socket);
    /// Dropped from the pending adds, else queued for removal (its descriptor is closed then). 0 when unknown.
    int RemoveSocket(CVSocket* socket);
    /// 1 when the thread runs afterwards.
    int StartThread();
    /// Stops and joins the socket thread, then stops the resolver and releases the name cache. Returns 1.
    int UnInit();

    CVString GetProxyHost();
    void SetProxyHost(const CVString& host);
    /// Always 2 (connected) on this platform.
    int GetNetMode() const { return 2; }

    /// Ends the thread's current wait (any thread).
    void Wake();
    /// Rounds the thread has completed (tests wait for it to advance after changing the tick).
    uint64_t GetRoundCount();
    /// Waits (bounded) until the thread completed `rounds` more rounds; false on time-out.
    bool WaitRounds(uint64_t rounds, int timeoutMs);
    int IsRunning();

  private:
    static void* ThreadProc(void* self);
    static void OnLookupDone(void* self);
    void run();
    void applyPending(bool withAdds);
    void runCommands(CVSocket* s);
    void connectSocket(CVSocket* s, int previous);
    void closeDescriptor(CVSocket* s);

    std::mutex m_lock;  // lists, counts, proxy, flags
    std::condition_variable m_changed;
    std::vector<CVSocket*> m_active;
    std::vector<CVSocket*> m_adds;
    std::vector<CVSocket*> m_removes;
    int m_nMax = 0;
    CVString m_strProxy;
    bool m_bStop = false;
    bool m_bRunning = false;
    uint64_t m_nRemoveTicket = 0;
    uint64_t m_nRemoveApplied = 0;
    uint64_t m_nRounds = 0;
    int m_wakeFd = -1;
    CVThread m_thread;
};

}  // namespace zazengine

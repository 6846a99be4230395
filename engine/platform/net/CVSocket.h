// One TCP connection of the engine, driven by commands (close, create, connect) that owners queue from any
// thread and the socket manager's thread carries out. Every state change is reported through the callback
// on the socket thread; Send and Recv are called from inside that callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/CVString.h"
#include "engine/platform/CVMutex.h"

namespace zazengine {

class CVSocket;
class CVSocketMan;

/// Called on the socket thread with the socket's context and its new state.
using VSocketCallback = void (*)(void* context, CVSocket* socket, int state);

enum {
    kSockIdle = 0,
    kSockConnecting = 3,
    kSockConnected = 4,
    kSockDataReady = 5,
    kSockWaitData = 6,
    kSockWritten = 7,
    kSockSending = 8,
    kSockConnectFailed = 9,
    kSockRecvFailed = 10,
    kSockSendTimeout = 11,
    kSockKeepAlive = 12,
    kSockResolving = 13,
};

enum { kSockCmdClose = 1, kSockCmdCreate = 2, kSockCmdConnect = 3 };

class CVSocket {
  public:
    CVSocket() = default;
    /// Closes a descriptor still held (the manager no longer touches a removed socket).
    virtual ~CVSocket();
    CVSocket(const CVSocket&) = delete;
    CVSocket& operator=(const CVSocket&) = delete;

    /// Stores the callback and context, state 0 unless a connection is kept (12), queues create. 1.
    int Create(CVSocketMan* owner, void* context, VSocketCallback callback);
    /// Queues connect; a kept connection to the same host and port is reused. Returns 0.
    int Connect(const CVString& host, int port);
    int Connect(const char* host, int port);
    /// Marks a close pending and replaces every queued command by close.
    int Close();
    /// -1 without a descriptor or while sending; else the bytes taken (0 when the kernel buffer is full).
    int Send(const char* buffer, int length);
    /// -1 without a descriptor or in state 6; -2 (and state 6) unless data is ready; else recv's result:
    /// at least 1 byte keeps waiting for more (state 6), 0 or an error is a failure (state 10).
    int Recv(char* buffer, int length);

    int SetTimeout(int ms);
    int GetTimeout() const { return m_nTimeout.load(); }
    int GetState() const { return m_nState.load(); }
    void SetState(int state) { m_nState.store(state); }
    int GetSocket() const { return m_nSocket.load(); }
    int IsClosePending() const { return m_bClosePending.load(); }

  private:
    friend class CVSocketMan;
    /// The queued commands, emptied (socket thread).
    std::vector<int> TakeCommands();
    void QueueCommand(int command);
    void Notify(int state);
    void Touch();

    VSocketCallback m_pfnCallback = nullptr;
    void* m_pContext = nullptr;
    CVSocketMan* m_pOwner = nullptr;
    std::vector<int> m_commands;
    char m_szHost[129] = {};
    int m_nPort = 0;
    std::atomic<int> m_bClosePending{0};
    std::atomic<int> m_nSocket{-1};
    CVMutex m_lock;  // commands, host, port, close flag
    std::atomic<int> m_nState{kSockIdle};
    std::atomic<int> m_nTimeout{20000};
    std::atomic<uint32_t> m_nTick{0};
    bool m_bResolving = false;  // socket thread only
};

}  // namespace zazengine

/*
 * Holds the owner's side of a connection: requests to create, connect or close are queued under
 * the lock and the manager is woken to run them, while Send and Recv work on the descriptor
 * directly. The state value ties both sides together, since it decides what the manager polls for
 * and which calls are accepted. Create comes before Connect, because it supplies the owner to wake
 * and the callback.
 */
#include "engine/platform/net/CVSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/VCodePage.h"
#include "engine/platform/VTick.h"
#include "engine/platform/net/CVSocketMan.h"

namespace zazengine {

CVSocket::~CVSocket() {
    int fd = m_nSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
}

int CVSocket::Create(CVSocketMan* owner, void* context, VSocketCallback callback) {
    m_lock.Lock();
    m_pOwner = owner;
    m_pContext = context;
    m_pfnCallback = callback;
    // A kept connection must stay in state 12 here: Connect tests for it to decide on reuse, and
    // the create command then leaves the descriptor alone.
    if (m_nState.load() != kSockKeepAlive) m_nState.store(kSockIdle);
    m_commands.push_back(kSockCmdCreate);
    m_lock.Unlock();
    if (owner) owner->Wake();
    return 1;
}

int CVSocket::Connect(const CVString& host, int port) {
    char narrow[129] = {};
    if (!host.IsEmpty()) {
        // The first call only measures. A name over 128 bytes is not cut but leaves the host
        // empty, and the buffer's zero fill supplies the terminator.
        int n = VWideCharToMultiByte(kCodePageGbk, host.GetData(), host.GetLength(), nullptr);
        if (n > 0 && n <= 128) VWideCharToMultiByte(kCodePageGbk, host.GetData(), host.GetLength(), narrow);
    }
    return Connect(narrow, port);
}

int CVSocket::Connect(const char* host, int port) {
    char narrow[129] = {};
    if (host) std::strncpy(narrow, host, 128);
    m_lock.Lock();
    bool reuse = m_nState.load() == kSockKeepAlive && m_nPort == port && std::strcmp(m_szHost, narrow) == 0;
    if (!reuse) {
        // Leaving state 12 makes a create command still in the queue replace the old descriptor
        // instead of keeping the connection to the other host.
        m_nState.store(kSockIdle);
        std::memcpy(m_szHost, narrow, sizeof m_szHost);
        m_nPort = port;
    }
    m_commands.push_back(kSockCmdConnect);
    CVSocketMan* owner = m_pOwner;
    m_lock.Unlock();
    if (owner) owner->Wake();
    return 0;
}

int CVSocket::Close() {
    m_lock.Lock();
    m_bClosePending.store(1);
    m_commands.assign(1, kSockCmdClose);
    // Read under the lock: the socket thread may be creating this socket again for a new request.
    CVSocketMan* owner = m_pOwner;
    m_lock.Unlock();
    if (owner) owner->Wake();
    return 1;
}

int CVSocket::Send(const char* buffer, int length) {
    int fd = m_nSocket.load();
    if (fd < 0 || m_nState.load() == kSockSending) return -1;
    Touch();
    // Set even when nothing is taken: the manager polls this state for writability and then
    // reports kSockWritten, which is the cue to call Send again.
    m_nState.store(kSockSending);
    if (length <= 0) return 0;
    ssize_t n = ::send(fd, buffer, size_t(length), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return int(n);
}

int CVSocket::Recv(char* buffer, int length) {
    int fd = m_nSocket.load();
    int state = m_nState.load();
    if (fd < 0 || state == kSockWaitData) return -1;
    Touch();
    if (state != kSockDataReady) {
        m_nState.store(kSockWaitData);
        return -2;
    }
    ssize_t n = ::recv(fd, buffer, size_t(length > 0 ? length : 0), 0);
    if (n >= 1) {
        // One read per readiness event: another Recv returns -1 until the manager has seen new
        // data and set state 5.
        m_nState.store(kSockWaitData);
        return int(n);
    }
    // A wake-up without data is not a failure: wait again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        m_nState.store(kSockWaitData);
        return -2;
    }
    m_nState.store(kSockRecvFailed);
    return int(n);
}

int CVSocket::SetTimeout(int ms) { return m_nTimeout.exchange(ms); }

std::vector<int> CVSocket::TakeCommands() {
    m_lock.Lock();
    std::vector<int> out;
    // Swapping lets the caller run the commands without the lock; those queued meanwhile wait for
    // the next round.
    out.swap(m_commands);
    m_lock.Unlock();
    return out;
}

void CVSocket::QueueCommand(int command) {
    m_lock.Lock();
    m_commands.push_back(command);
    m_lock.Unlock();
}

void CVSocket::Notify(int state) {
    m_nState.store(state);
    m_lock.Lock();
    VSocketCallback callback = m_pfnCallback;
    void* context = m_pContext;
    m_lock.Unlock();
    // Called after the lock is released, so the callback can use Create, Connect or Close, which
    // take it themselves.
    if (callback) callback(context, this, state);
}

void CVSocket::Touch() { m_nTick.store(VGetTickCount()); }

}  // namespace zazengine

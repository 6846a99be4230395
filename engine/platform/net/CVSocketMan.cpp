/*
 * Runs the registered sockets on one thread, round by round: apply removals and additions, run
 * queued commands, poll, report events through the callbacks, then check timeouts. Other threads
 * only change lists and flags under m_lock and write to an eventfd that ends the poll early.
 * Removal from another thread waits until the socket thread has let go of the socket. Host names
 * are resolved elsewhere, and the connect command is queued again each round until an address is
 * cached or time runs out.
 */
#include "engine/platform/net/CVSocketMan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/base/CVGlobalMan.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/VTick.h"
#include "engine/platform/net/CDnsCache.h"
#include "engine/platform/net/CDnsParse.h"
#include "engine/platform/net/CVSocket.h"

namespace zazengine {

namespace {
// Tells RemoveSocket that it is being called from a callback on the socket thread, where waiting
// for the next round would block that very round.
thread_local const CVSocketMan* t_socketThreadOf = nullptr;

bool messageServiceStopped() {
    CVGlobalMan* g = VGetGlobalMan();
    return g && g->m_pMsgMan && g->m_pMsgMan->IsStopped();
}

// A finished connect shows up as writability. State 5 is not polled, because the unread data would
// end every poll at once until the owner calls Recv.
int pollEventsFor(int state) {
    switch (state) {
        case kSockConnecting:
        case kSockSending:
            return POLLOUT;
        case kSockWaitData:
        case kSockKeepAlive:
            return POLLIN;
        default:
            return 0;
    }
}
}  // namespace

CVSocketMan::CVSocketMan() { m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

CVSocketMan::~CVSocketMan() {
    // The thread has to be joined before the eventfd it polls is closed.
    UnInit();
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

int CVSocketMan::SetMaxSocketNum(int n) {
    if (n <= 0) return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_nMax = n;
    m_active.reserve(size_t(n));
    return 1;
}

int CVSocketMan::AddSocket(CVSocket* socket) {
    if (!socket) return 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Pending removals count as free places: 3 active, 2 waiting and 1 leaving make 4, which
        // is refused at a maximum of 4.
        if (int(m_active.size() + m_adds.size()) - int(m_removes.size()) >= m_nMax) return 0;
        m_adds.push_back(socket);
    }
    Wake();
    return 1;
}

int CVSocketMan::RemoveSocket(CVSocket* socket) {
    if (!socket) return 0;
    std::unique_lock<std::mutex> lock(m_lock);
    auto added = std::find(m_adds.begin(), m_adds.end(), socket);
    if (added != m_adds.end()) {
        m_adds.erase(added);
        return 1;
    }
    if (std::find(m_active.begin(), m_active.end(), socket) == m_active.end()) return 0;
    if (!m_bRunning) {
        m_active.erase(std::find(m_active.begin(), m_active.end(), socket));
        closeDescriptor(socket);
        return 1;
    }
    m_removes.push_back(socket);
    // Tickets let several removers share one round: with tickets 5 and 6 pending, applying the
    // list sets the applied count to 6 and releases both.
    uint64_t ticket = ++m_nRemoveTicket;
    // The manager still uses the pointer for the rest of this round and at the start of the next,
    // so the socket must stay alive until then.
    if (t_socketThreadOf == this) return 1;  // applied at the start of the next round
    lock.unlock();
    Wake();
    lock.lock();
    // UnInit clears m_bRunning, so a remover does not wait for a thread that has ended.
    m_changed.wait(lock, [&] { return m_nRemoveApplied >= ticket || !m_bRunning; });
    return 1;
}

int CVSocketMan::StartThread() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bRunning) return 1;
    if (m_wakeFd < 0) return 0;
    m_bStop = false;
    // The new thread takes m_lock before its first round, so it cannot get going until m_bRunning
    // is set below.
    if (!m_thread.CreateThread(&CVSocketMan::ThreadProc, this)) return 0;
    m_bRunning = true;
    // A finished lookup wakes the poll, so the waiting connect command is retried at once instead
    // of after the full wait.
    if (CDnsParse* dns = CDnsParse::GetInstance()) dns->AddListener(&CVSocketMan::OnLookupDone, this);
    return 1;
}

int CVSocketMan::UnInit() {
    bool wasRunning;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        wasRunning = m_bRunning;
        m_bStop = true;
    }
    Wake();
    // The socket thread goes first: it reads the cache and queues lookups.
    if (wasRunning) m_thread.Join();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bRunning = false;
        // Sockets still registered belong to their owners; the manager only forgets them.
        m_active.clear();
        m_adds.clear();
        m_removes.clear();
        m_nRemoveApplied = m_nRemoveTicket;
    }
    m_changed.notify_all();
    if (wasRunning) {
        CDnsParse::DestroyInstance();  // joins the resolver thread
        CDnsCache::ReleaseInstance();
    }
    return 1;
}

CVString CVSocketMan::GetProxyHost() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strProxy;
}

void CVSocketMan::SetProxyHost(const CVString& host) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_strProxy = host;
}

void CVSocketMan::Wake() {
    if (m_wakeFd < 0) return;
    uint64_t one = 1;
    // The eventfd adds up the writes, so three wakes before a poll are cleared by a single read.
    ssize_t r = ::write(m_wakeFd, &one, sizeof one);
    (void)r;  // a full counter already means "wake"
}

uint64_t CVSocketMan::GetRoundCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nRounds;
}

bool CVSocketMan::WaitRounds(uint64_t rounds, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The round in progress counts as one: called during it, a count of 1 may be met without a new
    // round having begun, while 2 covers one complete round. Rounds are not counted while the
    // message service is stopped, so the wait then ends by timeout.
    uint64_t target = m_nRounds + rounds;
    lock.unlock();
    Wake();
    lock.lock();
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_nRounds >= target || !m_bRunning;
    }) && m_nRounds >= target;
}

int CVSocketMan::IsRunning() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bRunning ? 1 : 0;
}

void* CVSocketMan::ThreadProc(void* self) {
    static_cast<CVSocketMan*>(self)->run();
    return nullptr;
}

void CVSocketMan::OnLookupDone(void* self) { static_cast<CVSocketMan*>(self)->Wake(); }

void CVSocketMan::closeDescriptor(CVSocket* s) {
    // Swapping in -1 first means that each descriptor is closed by just one caller.
    int fd = s->m_nSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void CVSocketMan::applyPending(bool withAdds) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_removes.rbegin(); it != m_removes.rend(); ++it) {
            auto found = std::find(m_active.begin(), m_active.end(), *it);
            // A socket queued twice is gone from the active list the second time, and it must not
            // be touched then, since its owner may have destroyed it.
            if (found == m_active.end()) continue;
            m_active.erase(found);
            // The owner is about to destroy it: nothing else would close its connection.
            closeDescriptor(*it);
        }
        // While the message service is stopped, additions stay queued for the first normal round.
        if (withAdds) {
            m_active.insert(m_active.end(), m_adds.begin(), m_adds.end());
            m_adds.clear();
        }
        m_removes.clear();
        m_nRemoveApplied = m_nRemoveTicket;
    }
    m_changed.notify_all();
}

void CVSocketMan::connectSocket(CVSocket* s, int previous) {
    s->m_nState.store(kSockConnecting);
    int fd = s->m_nSocket.load();
    // State 3 on an open connection polls as writable right away, so the owner gets the same
    // kSockConnected report as after a fresh connect.
    if (previous == kSockKeepAlive && fd >= 0) {
        s->Touch();  // the kept connection is used as it is
        return;
    }
    if (fd < 0) {
        s->m_bResolving = false;
        s->Notify(kSockConnectFailed);
        return;
    }
    char host[129];
    int port;
    s->m_lock.Lock();
    std::memcpy(host, s->m_szHost, sizeof host);
    port = s->m_nPort;
    s->m_lock.Unlock();

    in_addr address{};
    // A numeric IPv4 host needs neither the cache nor the resolver.
    bool known = inet_pton(AF_INET, host, &address) == 1;
    if (!known) {
        unsigned cached = 0, cachedPort = 0;
        CDnsCache* cache = CDnsCache::GetInstance();
        if (cache && cache->Lookup(host, &cached, &cachedPort)) {
            address.s_addr = cached;
            known = true;
        }
    }
    if (known) {
        s->m_bResolving = false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // The socket's own port: one host may serve several ports, the cache keeps the first one asked for.
        to.sin_port = htons(uint16_t(port));
        to.sin_addr = address;
        s->Touch();
        // The descriptor is non-blocking, so EINPROGRESS is the normal case; the outcome is read
        // from SO_ERROR once the socket is writable.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)
            s->Notify(kSockConnectFailed);
        return;
    }
    CDnsParse* resolver = CDnsParse::GetInstance();
    if (!resolver || !host[0]) {
        s->Notify(kSockConnectFailed);
        return;
    }
    s->m_nState.store(kSockResolving);
    // Only the first attempt starts the clock. Touching it on each retry would keep the lookup
    // from ever timing out.
    if (!s->m_bResolving) {
        s->m_bResolving = true;
        s->Touch();
    }
    // Resolving may take half the timeout: with 20000 ms, it fails once more than 10000 ms have
    // passed.
    if (VGetTickCount() - s->m_nTick.load() > uint32_t(s->GetTimeout() / 2)) {
        s->m_bResolving = false;
        s->Notify(kSockConnectFailed);
        return;
    }
    tag_DomainParam request{};
    std::memcpy(request.host, host, std::min(std::strlen(host), sizeof request.host - 1));
    request.port = int(htons(uint16_t(port)));
    resolver->AddRequest(request);
    // Runs in the next round, because the list being worked through was already taken out of the
    // queue. A later Close drops it along with the other queued commands.
    s->QueueCommand(kSockCmdConnect);
}

void CVSocketMan::runCommands(CVSocket* s) {
    for (int command : s->TakeCommands()) {
        // Read afresh for each command, since the one before may have changed it.
        int state = s->m_nState.load();
        switch (command) {
            case kSockCmdConnect:
                connectSocket(s, s->m_bResolving ? kSockResolving : state);
                break;
            case kSockCmdCreate:
                if (state == kSockKeepAlive) break;
                s->m_bResolving = false;
                closeDescriptor(s);
                {
                    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    // If no descriptor could be made, m_nSocket stays at -1 and the connect
                    // command that follows reports kSockConnectFailed.
                    if (fd >= 0) {
                        linger off{0, 0};
                        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
                        s->m_nSocket.store(fd);
                    }
                }
                break;
            case kSockCmdClose:
                // Closing a kept connection only clears the flag; it stays open for reuse until
                // the peer closes it or the idle limit passes.
                if (state == kSockKeepAlive) {
                    s->m_bClosePending.store(0);
                    break;
                }
                s->m_bResolving = false;
                closeDescriptor(s);
                s->m_nState.store(kSockIdle);
                s->m_bClosePending.store(0);
                break;
            default:
                break;
        }
    }
}

void CVSocketMan::run() {
    t_socketThreadOf = this;
    std::vector<CVSocket*> sockets;
    std::vector<pollfd> fds;
    std::vector<std::pair<CVSocket*, int>> polled;  // socket and the state it was polled in
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_bStop) break;
        }
        if (messageServiceStopped()) {
            // Owners tearing down wait for their sockets' removal even while the engine is stopped.
            applyPending(false);
            pollfd p{m_wakeFd, POLLIN, 0};
            ::poll(&p, 1, 100);
            // Without this read the eventfd would stay readable and the loop would spin instead of
            // sleeping up to 100 ms.
            uint64_t drained;
            ssize_t r = ::read(m_wakeFd, &drained, sizeof drained);
            (void)r;
            continue;
        }
        applyPending(true);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Callbacks may call AddSocket or RemoveSocket, which take m_lock, so the round works
            // on a copy.
            sockets = m_active;
        }
        for (CVSocket* s : sockets) runCommands(s);

        // Slot 0 is the wake descriptor, so polled[i] belongs to fds[i + 1].
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        polled.clear();
        uint32_t now = VGetTickCount();
        int wait = kMaxWaitMs;
        for (CVSocket* s : sockets) {
            int fd = s->m_nSocket.load();
            if (fd < 0) continue;
            int state = s->m_nState.load();
            // Unsigned subtraction survives the tick counter's wrap: now 5 and a tick of
            // 4294967290 give 11.
            uint32_t elapsed = now - s->m_nTick.load();
            uint32_t timeout = uint32_t(std::max(0, s->GetTimeout()));
            // The 1 ms added below matches the strict comparisons after the poll: with 20000 ms a
            // connect is due at 10001, not 10000. The idle check uses >=, so its limit is taken as
            // it is. A limit of 0 means no deadline.
            uint32_t limit = 0;
            if (state == kSockConnecting || state == kSockResolving)
                limit = timeout / 2 + 1;
            else if (state == kSockDataReady || state == kSockWaitData || state == kSockSending)
                limit = timeout + 1;
            else if (state == kSockKeepAlive)
                limit = kKeepAliveIdleMs;
            if (limit) wait = std::min<int64_t>(wait, elapsed >= limit ? 0 : int64_t(limit - elapsed));
            if (int events = pollEventsFor(state)) {
                fds.push_back(pollfd{fd, short(events), 0});
                polled.emplace_back(s, state);
            }
        }
        ::poll(fds.data(), nfds_t(fds.size()), wait);
        if (fds[0].revents) {
            uint64_t drained;
            ssize_t r = ::read(m_wakeFd, &drained, sizeof drained);
            (void)r;
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            short re = fds[i + 1].revents;
            auto [s, state] = polled[i];
            // A callback earlier in this loop may have changed or closed this socket, and its poll
            // result would then belong to a past state or descriptor.
            if (!re || s->m_nState.load() != state || s->m_nSocket.load() != fds[i + 1].fd) continue;
            // Errors and hang-ups count as ready, so that the owner's Recv or the SO_ERROR check
            // brings out the failure.
            bool ready = re & (POLLIN | POLLOUT | POLLERR | POLLHUP);
            if (!ready) continue;
            if (state == kSockWaitData) {
                s->Notify(kSockDataReady);
            } else if (state == kSockConnecting) {
                int error = 0;
                socklen_t len = sizeof error;
                bool ok = ::getsockopt(fds[i + 1].fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
                s->Notify(ok ? kSockConnected : kSockConnectFailed);
            } else if (state == kSockSending) {
                s->Notify(kSockWritten);
            } else if (state == kSockKeepAlive) {
                // Idle connections carry nothing: readable means the peer closed it or sent stray bytes.
                char byte;
                ssize_t n = ::recv(fds[i + 1].fd, &byte, 1, MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
                closeDescriptor(s);
                // No callback is made here: state 0 is enough for the next Create and Connect to
                // open a new connection.
                s->m_nState.store(kSockIdle);
            }
        }
        // The poll and the callbacks took time, so the earlier value would be stale for the
        // deadlines.
        now = VGetTickCount();
        // Resolving sockets have no branch here; connectSocket checks their deadline on each
        // retry.
        for (CVSocket* s : sockets) {
            if (s->m_nSocket.load() < 0) continue;
            int state = s->m_nState.load();
            uint32_t elapsed = now - s->m_nTick.load();
            uint32_t timeout = uint32_t(std::max(0, s->GetTimeout()));
            if (state == kSockConnecting && elapsed > timeout / 2) {
                s->Notify(kSockConnectFailed);
            } else if ((state == kSockDataReady || state == kSockWaitData) && elapsed > timeout) {
                s->Notify(kSockRecvFailed);
            } else if (state == kSockSending && elapsed > timeout) {
                s->Notify(kSockSendTimeout);
            } else if (state == kSockKeepAlive && elapsed >= kKeepAliveIdleMs) {
                closeDescriptor(s);
                s->m_nState.store(kSockIdle);
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_nRounds;
        }
        m_changed.notify_all();
    }
    t_socketThreadOf = nullptr;
}

}  // namespace zazengine

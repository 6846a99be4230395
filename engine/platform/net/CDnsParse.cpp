/*
 * Resolves host names on one worker thread, started by the first request, and puts the answers
 * into CDnsCache. AddRequest queues a name and wakes the worker, which looks it up without holding
 * a lock, stores a successful result, then calls the listeners whether or not it succeeded. Queue,
 * pending set, listeners and stop flag share m_lock; the instance pointer and the replaceable
 * lookup function have their own mutex.
 */
#include "engine/platform/net/CDnsParse.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "engine/platform/net/CDnsCache.h"

namespace zazengine {

namespace {
std::mutex g_instanceMutex;
CDnsParse* g_instance = nullptr;
CDnsParse::Lookup g_lookup;  // under g_instanceMutex

// One lookup starts at most this often. A name that fails at once (no network, an unknown host) is asked
// for again by the waiting socket as soon as the answer wakes it; unpaced, the two threads would spin.
constexpr auto kLookupPacing = std::chrono::milliseconds(100);

// The first IPv4 address of the host, in network order; false when it has none.
bool resolve(const char* host, unsigned* address) {
    // An address already in dotted form is converted directly, with no name lookup.
    in_addr numeric{};
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        *address = numeric.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
    bool found = false;
    for (addrinfo* a = list; a && !found; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        *address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        found = true;
    }
    freeaddrinfo(list);
    return found;
}
}  // namespace

void CDnsParse::SetLookup(Lookup lookup) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_lookup = std::move(lookup);
}

CDnsParse* CDnsParse::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new (std::nothrow) CDnsParse;
    return g_instance;
}

void CDnsParse::DestroyInstance() {
    CDnsParse* instance;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = g_instance;
        g_instance = nullptr;
    }
    // Deleted after the mutex is released: the destructor joins the worker, which may itself need
    // g_instanceMutex to copy the lookup function, and the two would wait for each other.
    delete instance;
}

CDnsParse::~CDnsParse() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStop = true;
        m_listeners.clear();
    }
    m_wake.notify_all();
    m_thread.Join();
}

void CDnsParse::AddRequest(const tag_DomainParam& request) {
    tag_DomainParam copy = request;
    copy.host[sizeof copy.host - 1] = 0;
    std::string host(copy.host);
    if (host.empty()) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bStop) return;
        if (!m_bStarted) {
            // A failed start returns before the host is marked pending, so a later request can try
            // again.
            if (!m_thread.CreateThread(&CDnsParse::ThreadProc, this)) return;
            m_bStarted = true;
        }
        // A host stays in the set until its answer has been handled, so asking again while its
        // lookup is running adds nothing.
        if (!m_pending.insert(host).second) return;
        m_requests.push_back(copy);
    }
    m_wake.notify_all();
}

void CDnsParse::AddListener(Listener listener, void* context) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_listeners.emplace_back(listener, context);
}

void CDnsParse::RemoveListener(Listener listener, void* context) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->first == listener && it->second == context) {
            m_listeners.erase(it);
            break;
        }
    }
}

int CDnsParse::GetPendingCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_pending.size());
}

void* CDnsParse::ThreadProc(void* self) {
    static_cast<CDnsParse*>(self)->run();
    return nullptr;
}

void CDnsParse::run() {
    for (;;) {
        tag_DomainParam request;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_bStop || !m_requests.empty(); });
            // The predicate tests only the stop flag: new requests do not shorten the pause, but
            // shutting down does.
            if (m_bLookedUp) m_wake.wait_until(lock, m_lastLookup + kLookupPacing, [&] { return m_bStop; });
            if (m_bStop) return;
            // Copied, not removed: the entry stays at the front during the lookup, and only this
            // thread pops it.
            request = m_requests.front();
            m_bLookedUp = true;
            m_lastLookup = std::chrono::steady_clock::now();
        }
        Lookup lookup;
        {
            std::lock_guard<std::mutex> lock(g_instanceMutex);
            lookup = g_lookup;
        }
        unsigned address = 0;
        bool ok = lookup ? lookup(request.host, &address) : resolve(request.host, &address);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // An answer that arrives after stopping is discarded.
            if (m_bStop) return;
            if (ok) {
                if (CDnsCache* cache = CDnsCache::GetInstance())
                    cache->Store(request.host, address, unsigned(request.port));
            }
            // A failed name is removed as well, so the listeners' wake-up can lead to a fresh
            // request for it.
            m_requests.pop_front();
            m_pending.erase(request.host);
            // Under the lock, so that a listener removed by RemoveListener is never called afterwards.
            // Listeners only signal a descriptor and take no lock of ours.
            for (auto& [fn, context] : m_listeners) fn(context);
        }
    }
}

}  // namespace zazengine

// The engine's name resolver: a singleton with its own thread that resolves one queued host at a time into
// CDnsCache, starting at most one lookup per 100 ms. Numeric hosts and "localhost" resolve like any other
// name. Listeners (the socket manager) are called on the resolver thread after each lookup, so that a
// socket waiting for the name is retried at once instead of at its next poll. DestroyInstance stops and
// joins the thread before the object goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/CVThread.h"

namespace zazengine {

struct tag_DomainParam {
    char host[128];  // zero-padded 8-bit host name
    int port;        // network byte order
};

class CDnsParse {
  public:
    using Listener = void (*)(void* context);
    /// Resolves a host to its IPv4 address (network order); false when it has none.
    using Lookup = std::function<bool(const char* host, unsigned* address)>;

    /// Replaces the system's lookup (tests; an empty one restores it). Any thread.
    static void SetLookup(Lookup lookup);

    static CDnsParse* GetInstance();
    /// Stops the thread (after the lookup in progress, if any), joins it and frees the instance.
    static void DestroyInstance();

    /// Queues the host unless it is already pending; starts the thread on first use.
    void AddRequest(const tag_DomainParam& request);
    void AddListener(Listener listener, void* context);
    void RemoveListener(Listener listener, void* context);
    /// Hosts queued or being resolved (tests).
    int GetPendingCount();

  private:
    CDnsParse() = default;
    ~CDnsParse();
    static void* ThreadProc(void* self);
    void run();

    std::mutex m_lock;  // "dnsparse_mutex": requests, pending hosts, listeners, stop flag
    std::condition_variable m_wake;
    std::deque<tag_DomainParam> m_requests;
    std::set<std::string> m_pending;
    std::vector<std::pair<Listener, void*>> m_listeners;
    bool m_bStop = false;
    bool m_bStarted = false;
    bool m_bLookedUp = false;
    std::chrono::steady_clock::time_point m_lastLookup;
    CVThread m_thread;
};

}  // namespace zazengine

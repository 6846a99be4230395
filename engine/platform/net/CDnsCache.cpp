/*
 * Keeps addresses and ports in two parallel arrays, with a map from host key to position. Lookup
 * and Store build the same kind of key and hold the instance's lock while they touch the map and
 * arrays, whereas creating and releasing the instance is guarded by a separate mutex. Storing a
 * known host overwrites its position in place; a new one is appended.
 */
#include "engine/platform/net/CDnsCache.h"

#include <cstdint>
#include <mutex>

namespace zazengine {

namespace {
std::mutex g_instanceMutex;
CDnsCache* g_instance = nullptr;

// Host names are ASCII (or dropped units): the key keeps them as UTF-16 units byte by byte.
CVString keyOf(const char* host) {
    // Only the first 128 bytes of a name form the key; a null host gives an empty one, which both
    // callers turn away.
    char16_t units[129];
    int n = 0;
    for (; host && host[n] && n < 128; ++n) units[n] = char16_t(static_cast<unsigned char>(host[n]));
    units[n] = 0;
    return CVString(units);
}
}  // namespace

CDnsCache* CDnsCache::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new (std::nothrow) CDnsCache;
    return g_instance;
}

void CDnsCache::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

int CDnsCache::Lookup(const char* host, unsigned* address, unsigned* port) {
    CVString key = keyOf(host);
    if (key.IsEmpty()) return 0;
    m_lock.Lock();
    void* slot = nullptr;
    int found = 0;
    if (m_hosts.Lookup(key, slot)) {
        intptr_t index = reinterpret_cast<intptr_t>(slot) - 1;
        if (index >= 0 && index < m_addresses.GetSize()) {
            if (address) *address = m_addresses[int(index)];
            if (port) *port = m_ports[int(index)];
            found = 1;
        } else {
            m_hosts.RemoveKey(key);
        }
    }
    m_lock.Unlock();
    return found;
}

int CDnsCache::Store(const char* host, unsigned address, unsigned port) {
    CVString key = keyOf(host);
    if (key.IsEmpty()) return 1;
    m_lock.Lock();
    void* slot = nullptr;
    intptr_t index = m_hosts.Lookup(key, slot) ? reinterpret_cast<intptr_t>(slot) - 1 : -1;
    if (index >= 0 && index < m_addresses.GetSize()) {
        m_addresses[int(index)] = address;
        m_ports[int(index)] = port;
    } else {
        int at = m_addresses.GetSize();
        // The host is mapped only after both arrays have grown, so a failed append leaves no entry
        // behind.
        if (m_addresses.SetAtGrow(at, address) && m_ports.SetAtGrow(at, port))
            m_hosts.SetAt(key, reinterpret_cast<void*>(intptr_t(at) + 1));
    }
    m_lock.Unlock();
    return 1;
}

}  // namespace zazengine

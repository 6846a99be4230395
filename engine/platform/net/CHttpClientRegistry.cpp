/*
 * Maps client ids to client pointers, so that code holding an id can reach the client or ask
 * whether one is busy. Without a main global manager or its map, lookups find nothing and Add
 * returns 0.
 */
#include <mutex>

#include "engine/base/CVGlobalMan.h"
#include "engine/platform/net/CHttpClient.h"

// The registry of clients by id, kept in the global manager's slot; one mutex, any thread.

namespace zazengine {

namespace {
std::mutex g_registryMutex;

CVMapWordToPtr* registryMap() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(VGetGlobalMan());
    return g ? g->m_pHttpClients : nullptr;
}
}  // namespace

int CHttpClientRegistry::Add(int id, CHttpClient* client) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    CVMapWordToPtr* map = registryMap();
    if (!map) return 0;
    void* existing = nullptr;
    // A taken id is refused, not overwritten. Keys are 16 bits wide, so 65537 and 1 name the same
    // entry.
    if (map->Lookup(uint16_t(id), existing)) return 0;
    return map->SetAt(uint16_t(id), client);
}

void CHttpClientRegistry::Remove(int id) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (CVMapWordToPtr* map = registryMap()) map->RemoveKey(uint16_t(id));
}

CHttpClient* CHttpClientRegistry::Find(int id) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    CVMapWordToPtr* map = registryMap();
    void* client = nullptr;
    if (!map || !map->Lookup(uint16_t(id), client)) return nullptr;
    return static_cast<CHttpClient*>(client);
}

int CHttpClientRegistry::IsAnyBusy() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    CVMapWordToPtr* map = registryMap();
    if (!map) return 0;
    for (int id = 0; id <= 12; ++id) {
        void* client = nullptr;
        // IsBusy runs with the registry mutex held, and std::mutex is not recursive, so it must
        // not call back into the registry.
        if (map->Lookup(uint16_t(id), client) && client && static_cast<CHttpClient*>(client)->IsBusy(nullptr)) return 1;
    }
    return 0;
}

}  // namespace zazengine

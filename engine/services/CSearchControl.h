// The engine's one search control, shared by every search object; the map app holds it. For now a stand-in
// with the members the map app and the message bridge call: its data messages and its caches.
#pragma once

#include <cstdint>

namespace zazengine {

class CSearchControl {
  public:
    virtual ~CSearchControl() = default;
    /// Network events of the search clients (0 and 3). Returns 0.
    virtual int OnDataMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Empties the reply caches (engine teardown).
    virtual void ClearCache();

    int m_nMessages = 0;
    int m_nCacheClears = 0;
};

}  // namespace zazengine

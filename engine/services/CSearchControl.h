// The engine's one search control, shared by every search object; the map app holds it. For now a stand-in
// with the members the map app and the message bridge call: its data messages and its caches.
#pragma once

#include <cstdint>

#include "engine/base/VTypes.h"

namespace zazengine {

class CSearchControl {
  public:
    virtual ~CSearchControl() = default;
    /// Network events of the search clients (0 and 3). Returns 0.
    virtual int OnDataMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Empties the reply caches (engine teardown).
    virtual void ClearCache();
    /// Asks which city the square (map units) at that level lies in; 1 when the request was taken.
    /// The stand-in takes nothing.
    virtual int RequestCurrentCity(const CVRect& /*square*/, int /*level*/) { return 0; }

    int m_nMessages = 0;
    int m_nCacheClears = 0;
};

/// Repeats the last search request when the network comes back. Stand-in.
class CSearchManager {
  public:
    virtual ~CSearchManager() = default;
    virtual int RepeatLastRequest();

    int m_nRepeats = 0;
};

}  // namespace zazengine

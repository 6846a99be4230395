// The location logic (polls the position sources on timer 1000, asks the location service, keeps the fix).
// For now a stand-in with the members the location control and the bridge call. Start, Stop and the mode
// on the main thread; OnTimer on the engine's timer thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/platform/VLocationTypes.h"

namespace zazengine {

class CAppLocation {
  public:
    virtual ~CAppLocation() = default;
    virtual int Start();
    virtual int Stop();
    /// Begins one location request cycle (the map app's start).
    virtual void StartRequestCycle();
    virtual void OnTimer();
    virtual int OnDataMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    void SetLocMode(int mode) { m_nMode = mode; }
    int GetLocMode() const { return m_nMode; }
    void GetLocation(tagGPSLocation* out) const;

    std::atomic<int> m_nTimerTicks{0};
    std::atomic<int> m_nDataMessages{0};
    int m_nStarts = 0;
    int m_nStops = 0;
    int m_nRequestCycles = 0;

  protected:
    int m_nMode = 0;
    tagGPSLocation m_location{};
};

}  // namespace zazengine

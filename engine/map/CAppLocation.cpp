#include "engine/map/CAppLocation.h"

namespace zazengine {

int CAppLocation::Start() {
    ++m_nStarts;
    return 1;
}

int CAppLocation::Stop() {
    ++m_nStops;
    return 1;
}

void CAppLocation::StartRequestCycle() { ++m_nRequestCycles; }
void CAppLocation::OnTimer() { ++m_nTimerTicks; }

int CAppLocation::OnDataMessage(uint32_t, uint32_t, int32_t) {
    ++m_nDataMessages;
    return 0;
}

void CAppLocation::GetLocation(tagGPSLocation* out) const {
    if (out) *out = m_location;
}

}  // namespace zazengine

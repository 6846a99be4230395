#include "engine/services/CSearchControl.h"

namespace zazengine {

int CSearchControl::OnDataMessage(uint32_t, uint32_t, int32_t) {
    ++m_nMessages;
    return 0;
}

void CSearchControl::ClearCache() { ++m_nCacheClears; }

}  // namespace zazengine

/*
 * Counts the messages the request client receives, answering each with 0.
 */
#include "engine/services/COLDataManager.h"

namespace zazengine {

int COLRequestClient::OnMessage(uint32_t, uint32_t, int32_t) {
    ++m_nMessages;
    return 0;
}

}  // namespace zazengine

#include "engine/services/CUrlTranslater.h"

namespace zazengine {

int CUrlTranslater::SetMapDomain(const CVArray<CVString, const CVString&>& domains, int tilePixelType,
                                 int trafficPixelType) {
    m_mapDomains.Copy(domains);
    m_nTilePixelType = tilePixelType;
    m_nTrafficPixelType = trafficPixelType;
    return 1;
}

}  // namespace zazengine

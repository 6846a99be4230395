// Builds every map-service address. For now a stand-in keeping what the map app hands it when the first map
// view is made: the map-image base addresses and the two pixel types chosen by the screen's dpi.
#pragma once

#include "engine/base/CVArray.h"
#include "engine/base/CVString.h"

namespace zazengine {

class CUrlTranslater {
  public:
    /// Keeps a copy of the domain list and the tile and traffic pixel types. Returns 1.
    int SetMapDomain(const CVArray<CVString, const CVString&>& domains, int tilePixelType, int trafficPixelType);

    CVArray<CVString, const CVString&> m_mapDomains;
    int m_nTilePixelType = 0;
    int m_nTrafficPixelType = 0;
};

}  // namespace zazengine

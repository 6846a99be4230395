// The layer kinds the map control's ShowLayer takes. Plain constants; any thread.
#pragma once

namespace zazengine {

enum : int {
    kLayerStreet = 1,
    kLayerSatellite = 2,
    kLayerTraffic = 3,
    kLayerVector1 = 4,
    kLayerVector1b = 5,
    kLayerVector5 = 6,
    kLayerLocation = 7,
    kLayerPoiBackground = 8,
    kLayerVector7 = 9,
};

}  // namespace zazengine

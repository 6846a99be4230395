// The service answers the map-overlays scene and its tests ask the fake relay for: driving routes
// ("qt=nav"), place searches in a city ("qt=con") and POI background data ("qt=bkg_data_ex", a few places
// in every grid asked for, named after the keyword), on any host. Handlers run on the relay's threads.
#pragma once

#include <string>

#include "fakes/maprelay/MapRelay.h"

namespace fakes::overlays {

/// The POI background answer for a request: `perGrid` items in each grid of its "xy" at its level "l".
std::string PoiBackgroundAnswer(const RelayRequest& request, int perGrid = 3);

/// Routes the three kinds of request to the answers above and the search answers' driving route and
/// place list.
void InstallOverlayAnswers(MapRelay& relay);

}  // namespace fakes::overlays

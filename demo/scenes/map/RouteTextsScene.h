// The "route-texts" demo scene: the step texts the map SDK's route results give for a transit plan (its first
// alternative: the walks' and the rides' tips), a driving route and a walking route (their steps), from the
// first merchant to the fifth through the relay, in a plain table. Main thread.
#pragma once

namespace mapscenes {

void registerRouteTextsScene();

}  // namespace mapscenes

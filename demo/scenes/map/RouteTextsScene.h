// The "route-texts" demo scene: the plain step texts that the engine's reply parsers write for a transit
// plan (its first alternative), a driving route and a walking route, in a plain table. The composition root
// hands it the replies (UTF-8 JSON of the fake map service). Main thread.
#pragma once

#include <functional>
#include <string>

namespace mapscenes {

/// `reply` gives the body of "transit", "driving" or "walking".
void registerRouteTextsScene(std::function<std::string(const std::string& kind)> reply);

}  // namespace mapscenes

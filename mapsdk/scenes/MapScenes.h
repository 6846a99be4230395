// The map engine's demo scenes; the program registers them.
#pragma once

namespace mapscenes {

/// "map-tiles": the generated map of the demo region at level 15 on the first merchant.
void registerMapScenes();
/// "map-engine": the map controller on the generated map; registered by registerMapScenes.
void registerMapEngineScene();

}  // namespace mapscenes

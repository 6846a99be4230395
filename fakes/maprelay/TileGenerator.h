// Generated map tiles for the fake relay's tile host. A fixed city model (a lake, a river, parks, named main
// roads, street blocks from level 15) in and around the demo region, plain land and a coarse road net
// elsewhere in China, nothing outside it. Tiles are cut from the model by grid, so neighbours and levels
// agree, and the same request always gives the same bytes. Its own spherical Mercator; no engine code.
// Any thread.
#pragma once

#include <optional>
#include <string>

namespace fakes {

/// "m256"/"m256H": PNG without alpha; "sate"/"sateH": JFIF JPEG; "tra"/"trahis": RGBA PNG that varies with
/// the day and time.
enum class TileKind { Map, Satellite, Traffic };

struct TileSpec {
    TileKind kind = TileKind::Map;
    int level = 15;
    int x = 0;
    int y = 0;
    int day = 0;
    int time = 0;
    bool label = false;     // draws "L/x/y" on the tile
    bool demoOnly = false;  // tiles away from the demo region are empty (offline packages stay small)
};

/// The kind a "type" parameter names; nullopt for unknown ones.
std::optional<TileKind> TileKindOf(const std::string& type);
/// True when the grid lies in China (where every grid has a picture); elsewhere the service has no tile.
bool TileHasData(int level, int x, int y);
/// The small region around the demo merchants that keeps its pictures with `demoOnly` (degrees).
void DemoRegion(double& lonMin, double& latMin, double& lonMax, double& latMax);
/// True when the grid touches that region.
bool TileInDemoRegion(int level, int x, int y);
/// The encoded picture; empty outside China, and away from the demo region with `demoOnly`.
std::string GenerateTile(const TileSpec& spec);
/// Map units of a longitude and latitude (the same projection the tiles are drawn in).
void TileMapUnits(double longitude, double latitude, double& x, double& y);

}  // namespace fakes

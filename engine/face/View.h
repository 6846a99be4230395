// The engine's face, part two: what the map shows and its geometry, as plain data. Offers the view's
// status record (GetMapStatus: centre, level, bounds, the tile grid, units per pixel) with the conversions
// between screen pixels and map units, the engine's point and rectangle records, and the conversions
// between longitude/latitude, Mercator map units and the offset system used inside China.
// The status record is written by the map controller on the main thread and read there; the coordinate
// conversions are pure and run on any thread (OffsetGpsCoord keeps the location logic's state: one caller).
#pragma once

#include "engine/base/VCoordTransform.h"
#include "engine/base/VTypes.h"
#include "engine/map/MapStatus.h"

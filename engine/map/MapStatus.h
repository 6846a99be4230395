// What the map shows: one process-wide record (centre, level, screen and window geometry, the visible
// bounds in map units, the grid of whole 256-pixel tiles covering the view, the scale), and the conversions
// between screen pixels and map units. Map units: 32-bit, origin at the world centre, y growing north.
// Written by the map controller on the main thread only; no lock.
#pragma once

#include <cstdint>

#include "engine/base/VTypes.h"

namespace zazengine {

struct MapStatus {
    _VRect viewBound;  // visible area: left, top, right, bottom
    int32_t level;     // 3..18
    _VRect gridBound;  // whole tiles covering the view
    int32_t screenWidth;
    int32_t screenHeight;
    _VRect windowRect;  // the map window inside the engine window, pixels
    _VPoint centre;
    _VPoint pixelOffset;  // view's top-left right of and below the grid's top-left, pixels
    int32_t unitsPerPixel;
    int32_t gridColumn;  // tile index of the grid's left column
    int32_t gridRow;     // tile index of the grid's top row
    _VPoint gridBottomLeft;
    _VPoint gridTopRight;
    // The grid last computed, as tile indices; IsOutOfBound tells when the view has left it.
    int32_t minColumn;
    int32_t maxColumn;
    int32_t minRow;
    int32_t maxRow;
    _VRect visibleGrids;  // the tile requests' last grid range: left, top, right, bottom columns and rows

    /// The view bounds from the centre, then (view left - grid left) / u and (grid top - view top) / u,
    /// truncating; nothing while u is 0.
    void UpdatePixelOffset();
    /// 1 when a view edge's tile lies outside the tile-index limits.
    int IsOutOfBound() const;
};

/// The one status record; zero until the map controller's Init.
MapStatus& GetMapStatus();

/// 2^(18 - level) in double precision, as an integer (saturating).
int32_t GetUnitsPerPixel(int32_t level);
/// Tile index of a map-unit edge: edge / tile truncated, minus 1 for a negative edge (exact multiples too).
int32_t TileIndexOf(int32_t edge, int64_t tileUnits);

/// Clamps the centre and recomputes view bounds, grid origin, corners, bounds and tile-index limits for a
/// controller covering `columns` x `rows` tiles. Only the clamp for a scale below one unit per pixel.
void UpdateMapStatus(MapStatus& status, int columns, int rows);

_VPoint ScreenToMap(const MapStatus& status, int32_t x, int32_t y);
_VPoint MapToScreenInt(const MapStatus& status, const _VPoint& point);
/// The point in hundredths of map units.
_VPoint MapToScreen(const MapStatus& status, const _VPoint& hundredths);
_VPoint MapToScreenDouble(const MapStatus& status, double x, double y);

/// Saturating conversions to 32 bits: out-of-range values give the nearest limit, NaN gives 0.
int32_t VSaturate32(double value);
int32_t VSaturate32(int64_t value);

}  // namespace zazengine

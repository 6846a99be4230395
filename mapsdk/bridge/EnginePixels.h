// Engine pixels and view points: the engine draws in pixels, twice the points when the screen
// metrics are 640 pixels wide. Used by the map view and its internal object. Main thread (the
// screen metrics are read at each call).
#pragma once

#include <cstdint>

#include "engine/face/View.h"

/// Engine pixels from view points: doubled when the screen metrics are 640 pixels wide (saturating).
zazengine::_VPoint PointsToPixels(int64_t x, int64_t y);
/// View points from engine pixels: halved (integer division) when the screen metrics are 640 wide.
zazengine::_VPoint PixelsToPoints(int32_t x, int32_t y);

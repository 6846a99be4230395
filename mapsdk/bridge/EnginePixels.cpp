/*
 * Converts between view points and engine pixels by a factor of 2 or 1, chosen anew at each call.
 */
#include "mapsdk/bridge/EnginePixels.h"

#include "engine/face/Platform.h"
#include "engine/face/View.h"

using namespace zazengine;

namespace {

bool metricsAre640() {
    tagScreenMetrics m{};
    return VGetScreenMetrics(&m) && m.width == 640;
}

}  // namespace

_VPoint PointsToPixels(int64_t x, int64_t y) {
    if (metricsAre640()) x *= 2, y *= 2;
    return {VSaturate32(x), VSaturate32(y)};
}

_VPoint PixelsToPoints(int32_t x, int32_t y) {
    // Division truncates toward zero: 7 gives 3 and -7 gives -3, so an odd pixel does not survive
    // a round trip.
    if (metricsAre640()) x /= 2, y /= 2;
    return {x, y};
}

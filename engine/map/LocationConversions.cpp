/*
 * Turns a GPS fix into map coordinates and builds the texts that describe a position.
 * GpsToMapCoord passes the fix through DatumOffset, then the polar transform and, on request, the
 * Mercator projection. The offset mode is shared by all callers, so one refused fix changes how
 * later ones are converted. The text builders keep no state.
 */
#include "engine/map/LocationConversions.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace zazengine {

namespace {

std::atomic<int> g_offsetMode{0};
std::mutex g_offsetLock;  // the offset transform keeps process-wide state

constexpr double kZero = 2.220446e-16;

uint32_t degreesToUnits(double degrees) {
    // Units of 1/3,686,400 degree; a negative or huge value is refused by the offset's box anyway.
    const double v = degrees * 3600.0 * 1024.0;
    // The negated test also catches NaN, and the upper bound keeps the cast defined: 116.5 degrees
    // gives 429465600, while anything past about 1165 degrees gives 0.
    if (!(v >= 0) || v > 4294967295.0) return 0;
    return uint32_t(v);
}

}  // namespace

int GetDatumOffsetMode() { return g_offsetMode.load(); }
void SetDatumOffsetModeForTesting(int mode) { g_offsetMode = mode; }

_VDPoint DatumOffset(double longitude, double latitude, uint32_t tick) {
    const float lon = float(longitude), lat = float(latitude);
    const uint32_t L = degreesToUnits(lon), B = degreesToUnits(lat);
    // Held over both tries and the mode switch, so no other conversion runs between a refusal and
    // its retry.
    std::lock_guard<std::mutex> lock(g_offsetLock);
    uint32_t outL = 0, outB = 0;
    int mode = g_offsetMode.load();
    int r = OffsetGpsCoord(mode, L, B, 0, 0, tick, &outL, &outB);
    if (r != 0 && mode == 0) {
        // The first refusal switches the process to the other mode, once.
        g_offsetMode = mode = 1;
        r = OffsetGpsCoord(mode, L, B, 0, 0, tick, &outL, &outB);
    }
    // Refused in the retry too, or already in mode 1: the input comes back unshifted, though
    // rounded to float.
    if (r != 0) return {double(lon), double(lat)};
    return {outL / 3686400.0, outB / 3686400.0};
}

_VDPoint GpsToMapCoord(double longitude, double latitude, uint32_t tick, int project) {
    _VDPoint offset = DatumOffset(longitude, latitude, tick);
    _VDPoint planar{};
    PolarOffsetTransform(offset, &planar);
    if (!project) return planar;
    _VDPoint map{};
    LatLonToMercator(map, planar);
    return map;
}

int IsValidGpsFix(const tagGPSLocation& fix) {
    if (fix.status != 3) return 0;
    const double lon = fix.longitude, lat = fix.latitude;
    if (!std::isfinite(lon) || !std::isfinite(lat)) return 0;
    return lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90 ? 1 : 0;
}

CVString FormatCellKey(const tagCellInfo& cell) {
    CVString key;
    if (cell.cellId != 0) key.Format(u"%d|%d|%d|%d", cell.mcc, cell.mnc, cell.lac, cell.cellId);
    return key;
}

CVString BuildLocQuery(const CVString& cellKey, const CVString& wifi, double x, double y, double speed,
                       double direction) {
    CVString q = CVString("&cl=") + cellKey;
    // Both must be near zero: x = 116 with y = 0 still writes its coordinates, while (0, 0) drops
    // speed and direction too.
    if (std::fabs(x) < kZero && std::fabs(y) < kZero) return q + "&wf=" + wifi;
    CVString ll;
    ll.Format(u"&ll=%f|%f&s=%f&d=%f&wf=", x, y, speed, direction);
    return q + ll + wifi;
}

}  // namespace zazengine

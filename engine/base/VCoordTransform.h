// Conversions between geographic longitude/latitude (degrees), the engine's planar Mercator map units
// (metres), and the offset geographic system used inside China. All doubles; LatLonToMercator,
// MercatorToLatLon and PolarOffsetTransform are pure, OffsetGpsCoord keeps one process-wide state that
// only the location logic touches (one caller at a time).
#pragma once

#include <cstdint>

namespace zazengine {

struct _VDPoint {
    double x;
    double y;
};

/// (longitude, latitude) to Mercator (x, y) by per-latitude-band polynomials; no latitude clamping.
void LatLonToMercator(_VDPoint& out, const _VDPoint& lonLat);
/// Mercator (x, y), clamped to +-20037508.342, to (longitude, latitude).
void MercatorToLatLon(_VDPoint& out, const _VDPoint& xy);
/// One band row (10 coefficients) applied to a pair.
void EvalMercatorBand(_VDPoint& out, const _VDPoint& in, const double* row);

/// The planar offset applied to an offset position before projection. 1; 0 for a null output.
int PolarOffsetTransform(const _VDPoint& in, _VDPoint* out);

/// Sine by series after reducing whole turns (the offset transform's own, not the C library's).
double SeriesSin(double a);
double OffsetGpsDeltaX(double x, double y);
double OffsetGpsDeltaY(double x, double y);

inline constexpr int kOffsetGpsRefused = -27137;

/// flag 0 initialises the state from this fix; any other flag transforms it. Longitude and latitude in
/// units of 1/3,686,400 degree. 0, or kOffsetGpsRefused (both outputs 0) outside the served box, above
/// 5000 m or at an implausible speed.
int OffsetGpsCoord(int flag, uint32_t lng, uint32_t lat, int32_t height, uint32_t week, uint32_t time, uint32_t* outLng,
                   uint32_t* outLat);

}  // namespace zazengine

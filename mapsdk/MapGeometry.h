// The SDK's places: coordinates (degrees), points of the flat world map (origin at the world's top-left,
// y growing down) and engine map units (origin at the world's centre, y growing up); the world constants
// and the conversions between them. Pure functions; any thread.
#pragma once

#include "engine/face/View.h"

struct ZAZCoordinate {
    double latitude;
    double longitude;
};

struct ZAZCoordSpan {
    double latitudeDelta;
    double longitudeDelta;
};

struct ZAZCoordRegion {
    ZAZCoordinate center;
    ZAZCoordSpan span;
};

struct ZAZFlatPoint {
    double x;
    double y;
};

struct ZAZFlatSize {
    double width;
    double height;
};

struct ZAZFlatRect {
    ZAZFlatPoint origin;
    ZAZFlatSize size;
};

/// The Mercator span of longitude -180..180 and latitude -85..85.
ZAZFlatSize ComputeWorldMapSize();
/// Made on first use.
const ZAZFlatSize& worldMapSize();
const ZAZFlatRect& worldMapRect();
/// Origin at +infinity, size 0: placed nowhere.
const ZAZFlatRect& nullMapRect();

/// Engine units saturate at the 32-bit limits; NaN gives 0.
zazengine::_VPoint MapPointToEnginePoint(const ZAZFlatPoint& point);
ZAZFlatPoint EnginePointToMapPoint(const zazengine::_VPoint& point);
zazengine::_VRect MapRectToEngineRect(const ZAZFlatRect& rect);
ZAZFlatRect EngineRectToMapRect(const zazengine::_VRect& rect);
ZAZFlatRect RegionToMapRect(const ZAZCoordRegion& region);
ZAZCoordRegion MapRectToRegion(const ZAZFlatRect& rect);

ZAZFlatPoint MapPointForCoordinate(const ZAZCoordinate& coordinate);
ZAZCoordinate CoordinateForMapPoint(const ZAZFlatPoint& point);
ZAZFlatRect MapRectOffset(const ZAZFlatRect& rect, double dx, double dy);
bool MapRectContainsPoint(const ZAZFlatRect& rect, const ZAZFlatPoint& point);
bool MapRectIntersectsRect(const ZAZFlatRect& a, const ZAZFlatRect& b);
/// The rect common to both (edges that only touch give a rect of no width or height); the null map rect
/// when they do not meet or either is null.
ZAZFlatRect MapRectIntersection(const ZAZFlatRect& a, const ZAZFlatRect& b);
ZAZCoordRegion RegionForMapRect(const ZAZFlatRect& rect);

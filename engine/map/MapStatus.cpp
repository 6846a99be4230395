#include "engine/map/MapStatus.h"

#include <cmath>
#include <limits>

namespace zazengine {

namespace {

constinit MapStatus g_status{};

constexpr int32_t kCentreLimitX = 29360128;
constexpr int32_t kCentreLimitY = 40683700;
constexpr int64_t kGridLimit = 31812864;

int32_t clamp32(int32_t v, int32_t limit) { return v < -limit ? -limit : v > limit ? limit : v; }

// One map-unit difference in pixels: truncating for d >= 0, -1 - (-d / u) below (exact multiples too).
int64_t toPixels(int64_t d, int64_t u) { return d >= 0 ? d / u : -1 - (-d / u); }

_VPoint toScreen(const MapStatus& s, int64_t dx, int64_t dy) {
    int64_t u = s.unitsPerPixel;
    if (u <= 0) return {0, 0};
    return {VSaturate32(toPixels(dx, u) - (int64_t(s.pixelOffset.x) - s.windowRect.left)),
            VSaturate32(toPixels(dy, u) - (int64_t(s.pixelOffset.y) - s.windowRect.top))};
}

int64_t truncated(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lim = 9.0e18;
    return v <= -lim ? int64_t(-lim) : v >= lim ? int64_t(lim) : int64_t(v);
}

}  // namespace

MapStatus& GetMapStatus() { return g_status; }

int32_t VSaturate32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

int32_t VSaturate32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

int32_t GetUnitsPerPixel(int32_t level) {
    int e = 18 - int(level < -64 ? -64 : level > 64 ? 64 : level);
    return VSaturate32(std::ldexp(1.0, e));
}

int32_t TileIndexOf(int32_t edge, int64_t tileUnits) {
    if (tileUnits <= 0) return 0;
    int64_t i = int64_t(edge) / tileUnits;
    return int32_t(edge < 0 ? i - 1 : i);
}

void MapStatus::UpdatePixelOffset() {
    if (unitsPerPixel == 0) return;
    // The view bounds follow the centre first: a step of an animated move or a fling changes only the
    // centre, and an offset taken from the bounds of the last full recompute would leave the picture where
    // it was until the move ends.
    const int64_t u = unitsPerPixel, hw = screenWidth / 2, hh = screenHeight / 2;
    viewBound.left = VSaturate32(centre.x - u * hw);
    viewBound.right = VSaturate32(centre.x + u * hw);
    viewBound.top = VSaturate32(centre.y + hh * u);
    viewBound.bottom = VSaturate32(centre.y - hh * u);
    pixelOffset.x = VSaturate32((int64_t(viewBound.left) - gridBottomLeft.x) / unitsPerPixel);
    pixelOffset.y = VSaturate32((int64_t(gridTopRight.y) - viewBound.top) / unitsPerPixel);
}

int MapStatus::IsOutOfBound() const {
    int64_t tile = int64_t(256) * unitsPerPixel;
    return TileIndexOf(viewBound.left, tile) < minColumn || TileIndexOf(viewBound.right, tile) > maxColumn ||
                   TileIndexOf(viewBound.bottom, tile) < minRow || TileIndexOf(viewBound.top, tile) > maxRow
               ? 1
               : 0;
}

void UpdateMapStatus(MapStatus& s, int columns, int rows) {
    s.centre.x = clamp32(s.centre.x, kCentreLimitX);
    s.centre.y = clamp32(s.centre.y, kCentreLimitY);
    const int64_t u = s.unitsPerPixel > 0 ? s.unitsPerPixel : GetUnitsPerPixel(s.level);
    if (u <= 0) return;  // a level past 18 has no whole units per pixel: nothing to lay out
    const int64_t T = 256 * u;
    const int64_t hw = s.screenWidth / 2, hh = s.screenHeight / 2;
    int64_t cy = s.centre.y;

    s.viewBound.left = VSaturate32(s.centre.x - u * hw);
    s.viewBound.right = VSaturate32(s.centre.x + u * hw);
    s.viewBound.top = VSaturate32(cy + hh * u);
    s.viewBound.bottom = VSaturate32(cy - hh * u);

    int64_t column = TileIndexOf(s.viewBound.left, T);
    int64_t row = TileIndexOf(s.viewBound.top, T);
    int64_t bottomY = truncated(double(row - (rows - 1)) * double(T));
    int64_t topY = truncated(double(row) * double(T) + double(T));
    const int64_t leftX = truncated(double(column) * double(T));
    const int64_t rightX = truncated(double(column + columns) * double(T));

    // Bottom tile limit: the grid never reaches below it, and the view's lower half stays above it.
    const int64_t q = -kGridLimit / T;
    if (bottomY < (q - 1) * T) {
        bottomY = (q - 1) * T;
        if (cy - (q - 1) * T < hh * u) cy = (q - 1) * T + hh * u;
        topY = (q - 1 + rows) * T;
        row = q + rows - 2;
    }
    // Top tile limit. Only a grid reaching above it moves: a view of the southern half (a grid top below
    // y = 0) keeps its place.
    const int64_t q2 = kGridLimit / T, limit = (q2 + 1) * T;
    if (topY > limit) {
        topY = limit;
        bottomY = (q2 + 1 - rows) * T;
        if (limit - cy < hh * u) cy = limit - hh * u;
        row = q2;
    }

    s.centre.y = VSaturate32(cy);
    s.gridColumn = VSaturate32(column);
    s.gridRow = VSaturate32(row);
    s.gridBottomLeft = {VSaturate32(leftX), VSaturate32(bottomY)};
    s.gridTopRight = {VSaturate32(rightX), VSaturate32(topY)};
    s.gridBound = {s.gridBottomLeft.x, s.gridTopRight.y, s.gridTopRight.x, s.gridBottomLeft.y};
    s.minColumn = s.gridColumn;
    s.maxColumn = VSaturate32(column + columns - 1);
    s.maxRow = s.gridRow;
    s.minRow = VSaturate32(row - (rows - 1));
}

_VPoint ScreenToMap(const MapStatus& s, int32_t x, int32_t y) {
    int64_t u = s.unitsPerPixel;
    return {VSaturate32(s.centre.x + u * (int64_t(x) - s.screenWidth / 2 - s.windowRect.left)),
            VSaturate32(s.centre.y - u * (int64_t(y) - s.screenHeight / 2 - s.windowRect.top))};
}

_VPoint MapToScreenInt(const MapStatus& s, const _VPoint& p) {
    return toScreen(s, int64_t(p.x) - s.gridBound.left, int64_t(s.gridBound.top) - p.y);
}

_VPoint MapToScreen(const MapStatus& s, const _VPoint& hundredths) {
    return MapToScreenInt(s, {hundredths.x / 100, hundredths.y / 100});
}

_VPoint MapToScreenDouble(const MapStatus& s, double x, double y) {
    return toScreen(s, truncated(x - s.gridBound.left), truncated(double(s.gridBound.top) - y));
}

}  // namespace zazengine

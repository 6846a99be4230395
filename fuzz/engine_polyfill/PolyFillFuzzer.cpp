// Random paths into a small bitmap through every rasteriser: the 24.8 filler, polygons with whole-pixel
// points anywhere in the 32-bit range, thick polylines, ellipses and one-pixel and dotted lines. The first
// bytes pick the clip rectangle, the pen and the scale of the coordinates.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/platform/draw/VGraphics.h"

using namespace zazengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > (1 << 16)) return 0;
    static tagVDC* dc = [] {
        tagVDC* d = CreateDC();
        tagVBitmap* b = CreateBitmap(48, 40, 32, nullptr);
        DeleteBitmap(SelectBitmap(d, b));
        DeleteBitmap(b);
        return d;
    }();
    dc->clip = {data[0] % 24, data[1] % 20, 24 + data[0] % 25, 20 + data[1] % 21};
    int width = data[2] % 12;
    int shift = data[3] % 32;  // how far coordinates reach: up to the full 32-bit range
    int opacity = data[4];
    int kind = data[5] % 6;
    data += 6, size -= 6;
    std::vector<_VPoint> pts;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        int16_t x, y;
        std::memcpy(&x, data + i, 2);
        std::memcpy(&y, data + i + 2, 2);
        pts.push_back({int32_t(uint32_t(int32_t(x)) << shift >> 8), int32_t(uint32_t(int32_t(y)) << shift >> 8)});
    }
    if (pts.empty()) return 0;
    int n = int(pts.size());
    switch (kind) {
        case 0:
            FillPolygonAA(dc, pts.data(), n, 0xFF336699, opacity);
            break;
        case 1:
            Polygon(dc, pts.data(), n, opacity);
            break;
        case 2:
            DrawThickPolyline(dc, pts.data(), n, width, 0xFFFFFFFF, opacity);
            break;
        case 3:
            Ellipse(dc, {pts[0].x, pts[0].y, pts[n - 1].x, pts[n - 1].y}, opacity);
            break;
        case 4:
            for (int i = 1; i < n; ++i) RasterLine(dc, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, 0xFF00FF00);
            break;
        default:
            for (int i = 1; i < n; ++i)
                RasterDottedLine(dc, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, 0xFF00FF00);
            break;
    }
    return 0;
}

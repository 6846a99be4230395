// One-pixel anti-aliased lines: region-code clipping in 12.20 fixed point (single-precision floats for
// segments taller than 2046 pixels, where the fixed-point slope would overflow), and a stepper that spreads
// each step's colour over two pixels across the minor axis in 1/1024 pixel.
#include <cstdlib>
#include <utility>

#include "engine/platform/draw/VGraphics.h"

namespace zazengine {

namespace {

// One bit for each edge the point lies beyond: 1 left, 2 right, 8 above, 4 below. Points exactly
// on right or bottom count as inside, unlike in Target::blend.
int regionCode(int64_t x, int64_t y, int left, int top, int right, int bottom) {
    int code = 0;
    if (x < left)
        code = 1;
    else if (x > right)
        code = 2;
    if (y < top)
        code |= 8;
    else if (y > bottom)
        code |= 4;
    return code;
}

int regionCodeF(float x, float y, int left, int top, int right, int bottom) {
    int code = 0;
    if (x < float(left))
        code = 1;
    else if (x > float(right))
        code = 2;
    if (y < float(top))
        code |= 8;
    else if (y > float(bottom))
        code |= 4;
    return code;
}

// Picks one edge to clip against at a time, side edges before top and bottom: code 9, left and
// above, gives 1.
int lowestBit(int code) { return code & -code; }

// Moves the first end from edge to edge until it is inside, then the second. From (-10, 0) to (10,
// 20) with left 0, k is 1 << 20 and the first end becomes (0, 10).
int clipFixed(int left, int top, int right, int bottom, int64_t x1, int64_t y1, int64_t x2, int64_t y2, _VPoint* p1,
              _VPoint* p2) {
    // Slope from the given ends, once: (dy << 20) / dx fits 32 bits because |dy| <= 2046.
    int64_t k = x1 != x2 ? ((y1 - y2) * (int64_t(1) << 20)) / (x1 - x2) : 0;
    bool vertical = x1 == x2;
    int c1 = regionCode(x1, y1, left, top, right, bottom);
    int c2 = regionCode(x2, y2, left, top, right, bottom);
    for (int steps = 0;; ++steps) {
        if (c1 == 0 && c2 == 0) {
            *p1 = {int(x1), int(y1)};
            *p2 = {int(x2), int(y2)};
            return 1;
        }
        if (c1 & c2) return 0;
        // There are four edges, so a line still outside after four moves is given up, which also
        // bounds the loop.
        if (steps == 4) return 0;
        bool first = c1 != 0;
        int bit = lowestBit(first ? c1 : c2);
        int64_t x, y;
        if (bit == 1 || bit == 2) {
            if (vertical) return 0;
            x = bit == 1 ? left : right;
            y = (((x - x2) * k) >> 20) + y2;
        } else {
            y = bit == 8 ? top : bottom;
            // A very flat line can round k to 0, for example dy 1 over dx 2,000,000; the 1 avoids
            // dividing by zero.
            x = vertical ? x2 : ((y - y2) * (int64_t(1) << 20)) / (k != 0 ? k : 1) + x2;
        }
        if (first) {
            x1 = x, y1 = y;
            c1 = regionCode(x1, y1, left, top, right, bottom);
        } else {
            x2 = x, y2 = y;
            c2 = regionCode(x2, y2, left, top, right, bottom);
        }
    }
}

// The same walk as clipFixed, but the ends stay fractional between moves and are truncated to
// whole pixels on success.
int clipFloat(int left, int top, int right, int bottom, float x1, float y1, float x2, float y2, _VPoint* p1,
              _VPoint* p2) {
    bool vertical = x1 == x2;
    float slope = vertical ? 0.0f : (y1 - y2) / (x1 - x2);
    int c1 = regionCodeF(x1, y1, left, top, right, bottom);
    int c2 = regionCodeF(x2, y2, left, top, right, bottom);
    for (int steps = 0;; ++steps) {
        if (c1 == 0 && c2 == 0) {
            *p1 = {int(x1), int(y1)};
            *p2 = {int(x2), int(y2)};
            return 1;
        }
        if (c1 & c2) return 0;
        if (steps == 4) return 0;
        bool first = c1 != 0;
        int bit = lowestBit(first ? c1 : c2);
        float x, y;
        if (bit == 1 || bit == 2) {
            if (vertical) return 0;
            x = float(bit == 1 ? left : right);
            y = y2 + (x - x2) * slope;
        } else {
            y = float(bit == 8 ? top : bottom);
            x = vertical || slope == 0.0f ? x2 : x2 + (y - y2) / slope;
        }
        if (first) {
            x1 = x, y1 = y;
            c1 = regionCodeF(x1, y1, left, top, right, bottom);
        } else {
            x2 = x, y2 = y;
            c2 = regionCodeF(x2, y2, left, top, right, bottom);
        }
    }
}

struct Target {
    uint8_t* pixels;
    int stride;
    _VRect clip;
    uint32_t colour;

    // Mixes `weight` parts in 1024 of the colour with the old pixel and stores the result opaque:
    // 512 of white over black gives 255 * 512 >> 10 = 127. Only the clip rectangle is tested, so
    // it has to lie within the bitmap.
    void blend(int x, int y, uint32_t weight) const {
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
        auto* p = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(stride)) + x;
        uint32_t t = *p, inv = 1024 - weight;
        uint32_t b = ((colour & 0xFF) * weight + (t & 0xFF) * inv) >> 10;
        uint32_t g = (((colour >> 8) & 0xFF) * weight + ((t >> 8) & 0xFF) * inv) >> 10;
        uint32_t r = (((colour >> 16) & 0xFF) * weight + ((t >> 16) & 0xFF) * inv) >> 10;
        *p = 0xFF000000u | r << 16 | g << 8 | b;
    }
};

// Shared stepper of the solid and dotted lines; `drawn(step, M)` says whether a step writes its pixels.
template <class Drawn>
void rasterise(tagVDC* dc, int x1, int y1, int x2, int y2, uint32_t colour, Drawn drawn) {
    if (!dc || !dc->bitmap || dc->bitmap->bits != 32) return;
    tagVBitmap* bm = dc->bitmap;
    _VPoint a, b;
    // An end may come back on x = width or y = height, one past the last pixel; blend drops such
    // pixels. The context's clip is applied there too, so it never shifts the line.
    if (!ClipLine(0, 0, bm->width, bm->height, x1, y1, x2, y2, &a, &b)) return;
    if (b.x < a.x) std::swap(a, b);
    int dx = b.x - a.x, dy = b.y - a.y;
    bool xMajor = std::abs(dy) <= dx;
    int M = xMajor ? dx : std::abs(dy);
    int minor = xMajor ? std::abs(dy) : dx;
    if (M == 0) M = 1;  // coinciding ends
    // Drift across the minor axis per step, at most 1024: dx 8 and dy 2 give 256.
    int s = int((int64_t(minor) * 1024) / M);
    // Minor direction: y +/- 1 for x-major lines, x + 1 for y-major ones.
    int mx = xMajor ? 0 : 1, my = xMajor ? (dy < 0 ? -1 : 1) : 0;
    int stepX = xMajor ? 1 : 0, stepY = xMajor ? 0 : (dy < 0 ? -1 : 1);
    Target t{VBitmapPixels(bm), bm->stride, dc->clip, colour};
    // f is the place inside the current pixel, 512 being its centre. With s = 256 the steps see
    // 512, 768, 0, 256, 512: a full pixel, 256 parts to the next row, then 512 and 256 parts to
    // the previous one, then full again.
    int x = a.x, y = a.y, f = 512;
    for (int step = 0; step <= M; ++step) {
        if (drawn(step, M, xMajor)) {
            uint32_t w = 0;
            if (f > 512) {
                w = uint32_t(f - 512);
                t.blend(x + mx, y + my, w);
            } else if (f < 512) {
                w = uint32_t(512 - f);
                t.blend(x - mx, y - my, w);
            }
            t.blend(x, y, 1024 - w);
        }
        // The position advances on skipped steps too, so the gaps of a dotted line keep its slope.
        x += stepX, y += stepY;
        f += s;
        // f was below 1024 and s is at most 1024, so one subtraction brings f back into range.
        if (f >= 1024) {
            f -= 1024;
            x += mx, y += my;
        }
    }
}

}  // namespace

int ClipLine(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, _VPoint* p1, _VPoint* p2) {
    if (!p1 || !p2) return 0;
    // The difference is taken in 64 bits because two int ends can be further apart than an int
    // holds.
    if (std::llabs(int64_t(y2) - y1) <= 2046) return clipFixed(left, top, right, bottom, x1, y1, x2, y2, p1, p2);
    return clipFloat(left, top, right, bottom, float(x1), float(y1), float(x2), float(y2), p1, p2);
}

void RasterLine(tagVDC* dc, int x1, int y1, int x2, int y2, uint32_t colour) {
    rasterise(dc, x1, y1, x2, y2, colour, [](int, int, bool) { return true; });
}

// With M = 10 an x-major line draws steps 0, 3, 6, 9 and a y-major one steps 1, 4, 7, 10. The
// result is 1 even when nothing was drawn.
int RasterDottedLine(tagVDC* dc, int x1, int y1, int x2, int y2, uint32_t colour) {
    // x-major lines count steps from the start; y-major ones count down to the end, which is always drawn.
    rasterise(dc, x1, y1, x2, y2, colour,
              [](int step, int M, bool xMajor) { return (xMajor ? step : M - step) % 3 == 0; });
    return 1;
}

}  // namespace zazengine

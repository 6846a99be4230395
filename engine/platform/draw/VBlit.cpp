// Blits between bitmaps: plain and alpha-masked copies, nearest-neighbour stretches (filled symmetrically
// from both edges inwards), raw device-independent rows, and the clipping of source and target
// rectangles against both bitmaps.
#include <algorithm>
#include <cstring>

#include "engine/platform/draw/VGraphics.h"

namespace zazengine {

namespace {

// Target origin, size and source origin of an unscaled copy, in pixels. The row loops do no bounds
// checks, so a Blit has to be clipped before it reaches them.
struct Blit {
    int x, y, w, h, sx, sy;
};

// Mixes each colour channel as (t * (255 - a) + s * a) >> 8 and sets the top byte to 0xFF. With t
// = 100, s = 200 and a = 128 the sum is 12700 + 25600 = 38300, which gives 149. The sum is at most
// 255 * 255, so a channel cannot spill into the next.
inline uint32_t blend8(uint32_t t, uint32_t s, uint32_t a) {
    uint32_t na = 255 - a;
    uint32_t b = (((t & 0xFF) * na + (s & 0xFF) * a) >> 8);
    uint32_t g = ((((t >> 8) & 0xFF) * na + ((s >> 8) & 0xFF) * a) >> 8);
    uint32_t r = ((((t >> 16) & 0xFF) * na + ((s >> 16) & 0xFF) * a) >> 8);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The stride is in bytes and y must not be negative, as it is widened to size_t before the
// multiplication. Callers add the column afterwards, in pixels.
inline uint32_t* row32(uint8_t* base, int stride, int y) {
    return reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(stride));
}
inline const uint32_t* row32(const uint8_t* base, int stride, int y) {
    return reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(stride));
}

// Cuts what lies outside either bitmap; a cut on one side moves the other side's origin with it.
bool clipBlt(Blit& b, int srcW, int srcH, int dstW, int dstH) {
    // 64-bit copies keep the negations and differences below from overflowing on extreme int
    // coordinates.
    int64_t x = b.x, y = b.y, sx = b.sx, sy = b.sy, w = b.w, h = b.h;
    // The larger overhang of the two left edges is cut from both sides. With x = -10, sx = 5 and w
    // = 50 the cut is 10, giving x = 0, sx = 15 and w = 40.
    int64_t cutX = std::max<int64_t>({0, -x, -sx});
    int64_t cutY = std::max<int64_t>({0, -y, -sy});
    x += cutX, sx += cutX, w -= cutX;
    y += cutY, sy += cutY, h -= cutY;
    w = std::min<int64_t>({w, dstW - x, srcW - sx});
    h = std::min<int64_t>({h, dstH - y, srcH - sy});
    if (w <= 0 || h <= 0) return false;
    b = {int(x), int(y), int(w), int(h), int(sx), int(sy)};
    return true;
}

void copyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, const Blit& b, int bytesPerPixel) {
    for (int r = 0; r < b.h; ++r)
        std::memcpy(dst + size_t(b.y + r) * dstStride + size_t(b.x) * bytesPerPixel,
                    src + size_t(b.sy + r) * srcStride + size_t(b.sx) * bytesPerPixel, size_t(b.w) * bytesPerPixel);
}

void alphaMaskBlt(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, const uint8_t* alpha, int alphaRow,
                  const Blit& b) {
    for (int r = 0; r < b.h; ++r) {
        uint32_t* t = row32(dst, dstStride, b.y + r) + b.x;
        const uint32_t* s = row32(src, srcStride, b.sy + r) + b.sx;
        const uint8_t* m = alpha + size_t(b.sy + r) * alphaRow + b.sx;
        for (int i = 0; i < b.w; ++i) {
            // The mask has one byte per source pixel and is indexed by source coordinates, not
            // target ones.
            uint32_t a = m[i];
            // Skipping keeps the target pixel exact; blending with a = 0 would still turn a
            // channel of 200 into 200 * 255 >> 8 = 199.
            if (a == 0) continue;
            t[i] = blend8(t[i], s[i], a);
        }
    }
}

// Walks one axis of a stretch from both ends inwards: calls visit(targetLow, sourceLow, targetHigh,
// sourceHigh) per pair; for an odd extent the middle one comes last with targetLow == targetHigh.
template <class Visit>
void walkSymmetric(int tLow, int tExtent, int sLow, int sExtent, bool scaled, Visit visit) {
    int tHigh = tLow + tExtent - 1;
    int sHigh = sLow + sExtent - 1;
    int sMin = sLow, sMax = sHigh;
    int64_t term = 0;
    while (tLow <= tHigh) {
        // An unscaled walk moves one source pixel per step and can run out of a shorter source,
        // hence the clamp. With 5 target and 2 source pixels from 0, the third visit has sLow = 2,
        // which becomes 1.
        visit(tLow, std::clamp(sLow, sMin, sMax), tHigh, std::clamp(sHigh, sMin, sMax));
        ++tLow, --tHigh;
        if (scaled) {
            // Integer error term: the source moves on once for each full tExtent collected.
            // Stretching 2 pixels to 4 reads sources 0, 0, 1, 1; shrinking 4 to 2 reads 0 and 3.
            // The loop condition ensures tExtent is at least 1 here, so the inner loop ends.
            term += sExtent;
            while (term >= tExtent) {
                term -= tExtent;
                ++sLow, --sHigh;
            }
        } else {
            ++sLow, --sHigh;
        }
    }
}

// Nests a column walk in a row walk, so each visit covers up to four mirrored pixels. The
// inequality tests keep the middle row or column of an odd extent from being handled twice, which
// would blend it twice when op mixes with the target.
template <class PixelOp>
void stretchPixels(const _VRect& s, const _VRect& t, bool widthScaled, bool heightScaled, PixelOp op) {
    int sw = s.right - s.left, sh = s.bottom - s.top;
    int tw = t.right - t.left, th = t.bottom - t.top;
    walkSymmetric(t.top, th, s.top, sh, heightScaled, [&](int ty0, int sy0, int ty1, int sy1) {
        walkSymmetric(t.left, tw, s.left, sw, widthScaled, [&](int tx0, int sx0, int tx1, int sx1) {
            op(tx0, ty0, sx0, sy0);
            if (tx1 != tx0) op(tx1, ty0, sx1, sy0);
            if (ty1 != ty0) {
                op(tx0, ty1, sx0, sy1);
                if (tx1 != tx0) op(tx1, ty1, sx1, sy1);
            }
        });
    });
}

// Tells whether one memcpy can replace the row loop. It does not compare bit counts, so callers do
// that first.
bool sameWholeBitmap(const tagVBitmap* dst, const tagVBitmap* src, int x, int y, int w, int h, int sx, int sy) {
    return x == 0 && y == 0 && sx == 0 && sy == 0 && w == dst->width && h == dst->height && w == src->width &&
           h == src->height;
}

}  // namespace

// Edges that only touch count as intersecting: 0..10 and 10..20 return 1 with a width of 0, so
// callers needing area must check the size. On 0, out is left untouched.
int IntersectRect(_VRect* out, const _VRect& a, const _VRect& b) {
    if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom) return 0;
    if (out)
        *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return 1;
}

int BitBlt(tagVDC* dc, int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, uint32_t rop) {
    if (!dc || !dc->bitmap || !src || w <= 0 || h <= 0) return 0;
    tagVBitmap* dst = dc->bitmap;
    if (dst->bits != src->bits) return 0;
    const uint8_t* alpha = VBitmapAlpha(src);
    // A bitmap with an alpha plane may not take this shortcut, since its pixels must be blended.
    if (!alpha && rop == SRCCOPY && sameWholeBitmap(dst, src, x, y, w, h, sx, sy)) {
        std::memcpy(VBitmapPixels(dst), VBitmapPixels(src), size_t(dst->stride) * dst->height);
        return 1;
    }
    if (rop != SRCCOPY) return 0;  // the only raster operation there is, with or without a plane
    Blit b{x, y, w, h, sx, sy};
    // Returns 0 when nothing remains to draw, just as for bad arguments.
    if (!clipBlt(b, src->width, src->height, dst->width, dst->height)) return 0;
    if (alpha) {
        if (dst->bits != 32) return 0;
        alphaMaskBlt(VBitmapPixels(dst), dst->stride, VBitmapPixels(src), src->stride, alpha, src->width, b);
        return 1;
    }
    // Rounds bits up to whole bytes, so 24 bits give 3.
    copyRows(VBitmapPixels(dst), dst->stride, VBitmapPixels(src), src->stride, b, (dst->bits + 7) / 8);
    return 1;
}

int BitBltDC(tagVDC* dc, int x, int y, int w, int h, const tagVDC* src, int sx, int sy, uint32_t rop) {
    return src ? BitBlt(dc, x, y, w, h, src->bitmap, sx, sy, rop) : 0;
}

// Clips a stretch in two passes: the source against its bounds, shrinking the target in
// proportion, then the target against its bounds, shrinking the source. Both bounds are taken to
// start at 0. The outputs are optional and written only on success.
int ClipStretchBlt(const _VRect& src, const _VRect& dst, const _VRect& srcBounds, const _VRect& dstBounds,
                   _VRect* outSrc, _VRect* outDst) {
    int64_t sw = int64_t(src.right) - src.left, sh = int64_t(src.bottom) - src.top;
    int64_t tw = int64_t(dst.right) - dst.left, th = int64_t(dst.bottom) - dst.top;
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return 0;
    int64_t SW = srcBounds.right, SH = srcBounds.bottom, TW = dstBounds.right, TH = dstBounds.bottom;

    int64_t X = dst.left, W = tw;
    if (src.left < 0) {
        int64_t d = (tw * -int64_t(src.left)) / sw;
        X = dst.left + d;
        // Source -10..30 on a target 80 wide gives d = 80 * 10 / 40 = 20, so X moves by 20 and W
        // is 60. If the source bitmap is only 20 wide, both ends overhang and W is 20 * 80 / 40 =
        // 40.
        W = src.right > SW ? (SW * tw) / sw : tw - d;
    }
    int64_t Y = dst.top, H = th;
    if (src.top < 0) {
        int64_t d = (th * -int64_t(src.top)) / sh;
        Y = dst.top + d;
        H = src.bottom > SH ? (SH * th) / sh : th - d;
    }
    _VRect S;
    if (!IntersectRect(&S, src, srcBounds)) return 0;
    int64_t cw = int64_t(S.right) - S.left, ch = int64_t(S.bottom) - S.top;
    // Handles overhang on the right alone; a negative left edge has already been settled above.
    // Source 80..120 of a bitmap 100 wide keeps cw = 20 of 40, so W = 80 becomes 40.
    if (src.left >= 0 && src.right > SW) W = (W * cw) / sw;
    if (src.top >= 0 && src.bottom > SH) H = (H * ch) / sh;

    int64_t left = S.left, top = S.top;
    // W can round down to 0; the test avoids dividing by it, and the empty target is refused
    // further down.
    if (W != 0) {
        if (X >= 0 && X + W > TW) {
            cw = (cw * (TW - X)) / W;
        } else if (X < 0) {
            // With X = -20, W = 80 and cw = 40, d is 10: the source starts 10 pixels later and
            // keeps 30.
            int64_t d = (cw * -X) / W;
            left += d;
            cw = X + W > TW ? (cw * TW) / W : cw - d;
        }
    }
    if (H != 0) {
        if (Y >= 0 && Y + H > TH) {
            ch = (ch * (TH - Y)) / H;
        } else if (Y < 0) {
            int64_t d = (ch * -Y) / H;
            top += d;
            ch = Y + H > TH ? (ch * TH) / H : ch - d;
        }
    }
    // Also catches a target lying wholly past the far edge, where TW - X is zero or negative.
    if (cw < 1 || ch < 1) return 0;
    _VRect target{int(std::clamp<int64_t>(X, INT32_MIN, INT32_MAX)), int(std::clamp<int64_t>(Y, INT32_MIN, INT32_MAX)),
                  int(std::clamp<int64_t>(X + W, INT32_MIN, INT32_MAX)),
                  int(std::clamp<int64_t>(Y + H, INT32_MIN, INT32_MAX))};
    _VRect T;
    if (!IntersectRect(&T, target, dstBounds) || T.right - T.left < 1 || T.bottom - T.top < 1) return 0;
    if (outSrc) *outSrc = {int(left), int(top), int(left + cw), int(top + ch)};
    if (outDst) *outDst = T;
    return 1;
}

// Colour and mask are sampled at the same source pixel. Both rectangles must already be clipped.
void StretchBltAlpha(uint8_t* dst, const uint8_t* alpha, const uint8_t* src, const _VRect& s, const _VRect& t,
                     int dstStride, int srcStride, int alphaRow, bool widthScaled, bool heightScaled) {
    stretchPixels(s, t, widthScaled, heightScaled, [&](int tx, int ty, int sx, int sy) {
        uint32_t* p = row32(dst, dstStride, ty) + tx;
        uint32_t a = alpha[size_t(sy) * alphaRow + sx];
        *p = blend8(*p, row32(src, srcStride, sy)[sx], a);
    });
}

int StretchBlt(tagVDC* dc, int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, int sw, int sh,
               uint32_t rop) {
    if (!dc || !dc->bitmap || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return 0;
    tagVBitmap* dst = dc->bitmap;
    if (dst->bits != src->bits) return 0;
    const uint8_t* alpha = VBitmapAlpha(src);
    if (!alpha && rop == SRCCOPY && w == sw && h == sh && sameWholeBitmap(dst, src, x, y, w, h, sx, sy)) {
        std::memcpy(VBitmapPixels(dst), VBitmapPixels(src), size_t(dst->stride) * dst->height);
        return 1;
    }
    // From here on pixels are handled as 32-bit words; other depths only have the whole-bitmap
    // copy above.
    if (dst->bits != 32) return 0;
    _VRect S, T;
    // Far edges are added in 64 bits and capped, so a large origin plus extent cannot wrap to a
    // negative edge.
    _VRect srcRect{sx, sy, int(std::min<int64_t>(int64_t(sx) + sw, INT32_MAX)),
                   int(std::min<int64_t>(int64_t(sy) + sh, INT32_MAX))};
    _VRect dstRect{x, y, int(std::min<int64_t>(int64_t(x) + w, INT32_MAX)),
                   int(std::min<int64_t>(int64_t(y) + h, INT32_MAX))};
    if (!ClipStretchBlt(srcRect, dstRect, {0, 0, src->width, src->height}, {0, 0, dst->width, dst->height}, &S, &T))
        return 0;
    // Decided per axis from the requested sizes, before clipping, so an axis that is not stretched
    // keeps stepping one pixel at a time.
    bool widthScaled = sw != w, heightScaled = sh != h;
    uint8_t* d = VBitmapPixels(dst);
    const uint8_t* p = VBitmapPixels(src);
    if (alpha) {
        StretchBltAlpha(d, alpha, p, S, T, dst->stride, src->stride, src->width, widthScaled, heightScaled);
        return 1;
    }
    int cw = T.right - T.left, ch = T.bottom - T.top;
    if (!widthScaled && !heightScaled && rop == SRCCOPY) {
        // Takes the smaller extent on each axis, so the row copy stays inside both clipped
        // rectangles.
        Blit b{T.left, T.top, std::min(cw, S.right - S.left), std::min(ch, S.bottom - S.top), S.left, S.top};
        copyRows(d, dst->stride, p, src->stride, b, 4);
        return 1;
    }
    stretchPixels(S, T, widthScaled, heightScaled, [&](int tx, int ty, int sx2, int sy2) {
        row32(d, dst->stride, ty)[tx] = row32(p, src->stride, sy2)[sx2];
    });
    return 1;
}

int StretchBltDC(tagVDC* dc, int x, int y, int w, int h, const tagVDC* src, int sx, int sy, int sw, int sh,
                 uint32_t rop) {
    return src ? StretchBlt(dc, x, y, w, h, src->bitmap, sx, sy, sw, sh, rop) : 0;
}

int DrawDIBits(tagVDC* dc, int x, int y, int w, int h, int sx, int sy, const void* bits,
               const tagVBitmapInfoHeader* info) {
    if (!dc || !dc->bitmap || !bits || !info || w <= 0 || h <= 0) return 0;
    tagVBitmap* dst = dc->bitmap;
    // Only positive heights are accepted, and rows are read in stored order from the first. No
    // depth conversion takes place.
    if (info->biBitCount != dst->bits || info->biWidth <= 0 || info->biHeight <= 0) return 0;
    uint64_t stride = VStride(uint32_t(info->biWidth), info->biBitCount);
    uint64_t image = stride * uint64_t(info->biHeight);
    const auto* src = static_cast<const uint8_t*>(bits);
    // Requires biSizeImage to equal the row data exactly; a larger value may mean a mask follows,
    // which needs the blend below.
    if (x == 0 && y == 0 && sx == 0 && sy == 0 && w == dst->width && h == dst->height && w == info->biWidth &&
        h == info->biHeight && info->biSizeImage == image) {
        std::memcpy(VBitmapPixels(dst), src, image);
        return 1;
    }
    // The row helpers take the stride as an int.
    if (stride > INT32_MAX) return 0;
    Blit b{x, y, w, h, sx, sy};
    if (!clipBlt(b, info->biWidth, info->biHeight, dst->width, dst->height)) return 0;
    // The plane is there only when the header counts its width x height bytes too.
    if (info->biSizeImage > image && dst->bits == 32 &&
        info->biSizeImage - image >= uint64_t(info->biWidth) * uint64_t(info->biHeight)) {
        // The mask starts right after the rows, with biWidth bytes per row and no padding. For 10
        // x 10 pixels with a 40-byte stride, it begins at byte 400 and biSizeImage must be at
        // least 500.
        alphaMaskBlt(VBitmapPixels(dst), dst->stride, src, int(stride), src + image, info->biWidth, b);
        return 1;
    }
    copyRows(VBitmapPixels(dst), dst->stride, src, int(stride), b, (dst->bits + 7) / 8);
    return 1;
}

}  // namespace zazengine

// The engine's software graphics records and the plain functions over them: bitmaps, pens, brushes,
// fonts and drawing contexts, blits and stretches. Pixels are 0xAARRGGBB words stored little-endian, top
// row first. The engine draws on its main thread; the records carry no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/VTypes.h"

namespace zazengine {

inline constexpr uint32_t SRCCOPY = 0x00CC0020;

/// Device-independent info header: 40 bytes, laid out as stored in bitmap files.
struct tagVBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(tagVBitmapInfoHeader) == 40);

/// One allocation: this 68-byte header, the pixels, then the optional alpha plane. The three pointer
/// fields of the 32-bit layout hold byte offsets from the record's start on 64-bit (24, 68, and the alpha
/// plane's offset or 0), so the header keeps its size and field positions.
struct tagVBitmap {
    uint16_t width;
    uint16_t height;
    uint16_t stride;
    uint8_t useCount;
    uint8_t bits;
    uint32_t reserved;
    uint32_t infoOffset;
    uint32_t pixelsOffset;
    uint32_t alphaOffset;
    tagVBitmapInfoHeader info;
    uint32_t colorTable;
};
static_assert(sizeof(tagVBitmap) == 68);

inline uint8_t* VBitmapPixels(tagVBitmap* b) { return reinterpret_cast<uint8_t*>(b) + b->pixelsOffset; }
inline const uint8_t* VBitmapPixels(const tagVBitmap* b) {
    return reinterpret_cast<const uint8_t*>(b) + b->pixelsOffset;
}
/// The alpha plane (width x height bytes), or null when the bitmap has none.
inline uint8_t* VBitmapAlpha(tagVBitmap* b) {
    return b->alphaOffset ? reinterpret_cast<uint8_t*>(b) + b->alphaOffset : nullptr;
}
inline const uint8_t* VBitmapAlpha(const tagVBitmap* b) {
    return b->alphaOffset ? reinterpret_cast<const uint8_t*>(b) + b->alphaOffset : nullptr;
}

enum { VPS_SOLID = 0, VPS_DOT = 2, VPS_NULL = 5 };
enum { VBS_SOLID = 0, VBS_NULL = 1 };

struct tagVPen {
    int style;
    int width;
    int useCount;
    uint32_t colour;
};

struct tagVBrush {
    int style;
    int useCount;
    uint32_t colour;
};

struct tagVFont {
    int height;
    int width;
    int useCount;
    char face[32];
};

struct tagVDC {
    uint32_t textColour;
    uint32_t bkColour;
    tagVPen* pen;
    tagVBrush* brush;
    tagVFont* font;
    tagVBitmap* bitmap;
    _VPoint current;
    _VRect clip;
};

/// Bytes per row: ((bits x width + 31) / 8) rounded down to a multiple of 4.
inline uint32_t VStride(uint32_t width, uint32_t bits) { return ((bits * width + 31) / 8) & ~3u; }

// Bitmaps.
tagVBitmap* CreateBitmap(int width, int height, int bits, const void* pixels);
tagVBitmap* CreateBitmapEx(int width, int height, int bits, const void* pixels, const uint8_t* alpha);
/// A bottom-up device-independent bitmap (info header then bits, `size` bytes in all) as a new bitmap;
/// null below 9 bits per pixel or when the data are shorter than the header says.
tagVBitmap* CreateBitmapFromDIB(const void* dib, size_t size);
int GetBitmapInfo(const tagVBitmap* bitmap, void* out44);
int DeleteBitmap(tagVBitmap* bitmap);

// Pens, brushes, fonts.
tagVPen* CreatePen(int width, uint32_t colour, int style);
tagVBrush* CreateBrush(uint32_t colour, int style);
tagVFont* CreateFont(int height, int width, const char* face);
int DeletePen(tagVPen* pen);
int DeleteBrush(tagVBrush* brush);
int DeleteFont(tagVFont* font);

// Contexts.
tagVDC* CreateDC();
int DeleteDC(tagVDC* dc);
tagVPen* SelectPen(tagVDC* dc, tagVPen* pen);
tagVBrush* SelectBrush(tagVDC* dc, tagVBrush* brush);
tagVFont* SelectFont(tagVDC* dc, tagVFont* font);
tagVBitmap* SelectBitmap(tagVDC* dc, tagVBitmap* bitmap);
uint32_t SetTextColor(tagVDC* dc, uint32_t colour);
uint32_t SetBkColor(tagVDC* dc, uint32_t colour);
uint32_t GetTextColor(const tagVDC* dc);

// Drawing with the selected objects.
_VPoint MoveTo(tagVDC* dc, int x, int y);
int LineTo(tagVDC* dc, int x, int y);
int DrawLine(tagVDC* dc, int x1, int y1, int x2, int y2);
int Polyline(tagVDC* dc, const _VPoint* points, int count, int opacity = 255);
int Polygon(tagVDC* dc, const _VPoint* points, int count, int opacity = 255);
int Ellipse(tagVDC* dc, const _VRect& rect, int opacity = 255);
int FillSolidRect(tagVDC* dc, int left, int top, int right, int bottom, uint32_t colour);

// Rectangles and blits.
int IntersectRect(_VRect* out, const _VRect& a, const _VRect& b);
int BitBlt(tagVDC* dc, int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, uint32_t rop);
int BitBltDC(tagVDC* dc, int x, int y, int w, int h, const tagVDC* src, int sx, int sy, uint32_t rop);
int StretchBlt(tagVDC* dc, int x, int y, int w, int h, const tagVBitmap* src, int sx, int sy, int sw, int sh,
               uint32_t rop);
int StretchBltDC(tagVDC* dc, int x, int y, int w, int h, const tagVDC* src, int sx, int sy, int sw, int sh,
                 uint32_t rop);
/// Raw rows laid out as `info` says (an alpha plane follows when its image size exceeds stride x height).
int DrawDIBits(tagVDC* dc, int x, int y, int w, int h, int sx, int sy, const void* bits,
               const tagVBitmapInfoHeader* info);

/// Proportional clipping of a stretch: 1 with both rectangles clipped, 0 when nothing is to be drawn.
int ClipStretchBlt(const _VRect& src, const _VRect& dst, const _VRect& srcBounds, const _VRect& dstBounds,
                   _VRect* outSrc, _VRect* outDst);
/// Stretches a source through its alpha plane into the target (rectangles already clipped).
void StretchBltAlpha(uint8_t* dst, const uint8_t* alpha, const uint8_t* src, const _VRect& s, const _VRect& t,
                     int dstStride, int srcStride, int alphaRow, bool widthScaled, bool heightScaled);

// Lines (VLineRaster.cpp).
int ClipLine(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, _VPoint* p1, _VPoint* p2);
void RasterLine(tagVDC* dc, int x1, int y1, int x2, int y2, uint32_t colour);
int RasterDottedLine(tagVDC* dc, int x1, int y1, int x2, int y2, uint32_t colour);

// Anti-aliased area filling (VPolygonFill.cpp). Points in 24.8 fixed point.
struct VFixPoint {
    int64_t x;
    int64_t y;
};
int FillPolygonAA(tagVDC* dc, const _VPoint* points, int count, uint32_t colour, int opacity);
/// The same with 64-bit 24.8 coordinates: rings far beyond the 32-bit 24.8 range draw their on-screen part.
int FillPolygonAA64(tagVDC* dc, const VFixPoint* points, size_t count, uint32_t colour, int opacity);
int DrawThickPolyline(tagVDC* dc, const _VPoint* points, int count, int penWidth, uint32_t colour, int opacity);
int StrokeFixedRing(tagVDC* dc, const VFixPoint* points, int count, int penWidth, uint32_t colour, int opacity);

}  // namespace zazengine

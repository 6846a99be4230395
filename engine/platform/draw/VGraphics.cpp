// Graphics records: creation, reference counting, selection into contexts, and the drawing entry points
// that pick a rasteriser for the selected pen and brush.
//
// Use counts work as reference counts. Creation gives the creator's reference (1); selection adds the
// context's. A delete function frees a record holding one reference; for a record still selected it
// drops the caller's reference and refuses (0), so the context frees the record when it lets go of it.
// A context made by CreateDC holds the only references of its default objects. A record returned by a
// Select call is handed back to the caller, who releases it with its delete function.
#include "engine/platform/draw/VGraphics.h"

#include <cstring>
#include <new>

#include "engine/base/VMem.h"

namespace zazengine {

namespace {

constexpr uint32_t kHeaderSize = sizeof(tagVBitmap);
constexpr int kEngineBits = 32;

// The casts cut silently, so the caller must have checked the ranges first, as CreateBitmapEx
// does.
void initHeader(tagVBitmap* b, int width, int height, int bits, uint32_t stride, bool alpha) {
    std::memset(b, 0, kHeaderSize);
    b->width = uint16_t(width);
    b->height = uint16_t(height);
    b->stride = uint16_t(stride);
    b->useCount = 1;
    b->bits = uint8_t(bits);
    b->infoOffset = offsetof(tagVBitmap, info);
    b->pixelsOffset = kHeaderSize;
    // The alpha plane sits right behind the last row, and offset 0 means there is none. A 2 x 2
    // bitmap at 32 bits has stride 8, so its plane starts at 68 + 16 = 84.
    b->alphaOffset = alpha ? kHeaderSize + stride * uint32_t(height) : 0;
    b->info.biSize = 40;
    b->info.biWidth = width;
    b->info.biHeight = height;
    b->info.biPlanes = 1;
    b->info.biBitCount = uint16_t(bits);
    b->info.biSizeImage = stride * uint32_t(height);
}

// Takes one reference away but never frees, since the record goes back to the caller. A context's
// default pen drops from 1 to 0 here, and DeletePen still frees it.
template <class T>
T* dropRef(T* record) {
    if (record && record->useCount > 0) --record->useCount;
    return record;
}

// Returns 1 only when the block was freed; 0 covers both null and a record with another holder. A
// count of 0, as dropRef can leave, is freed too.
template <class T>
int releaseRecord(T* record) {
    if (!record) return 0;
    if (record->useCount > 1) {
        --record->useCount;
        return 0;
    }
    VFree(record);
    return 1;
}

// Frees a record the context let go of when nobody else holds it.
template <class T>
void releaseFromContext(T* record) {
    if (!record) return;
    if (record->useCount <= 1)
        VFree(record);
    else
        --record->useCount;
}

// The drawing functions below write whole 32-bit words into the rows, so they refuse other depths.
bool has32BitTarget(const tagVDC* dc) { return dc && dc->bitmap && dc->bitmap->bits == 32; }

}  // namespace

// Puts header, pixels and alpha plane into one block, so a single VFree releases them all.
// `pixels` must hold full rows of VStride bytes, padding included, while `alpha` is packed at
// width bytes a row.
tagVBitmap* CreateBitmapEx(int width, int height, int bits, const void* pixels, const uint8_t* alpha) {
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || bits < 1 || bits > 32) return nullptr;
    // At 32 bits a width of 16383 gives a stride of 65532 and passes; 16384 gives 65536 and is
    // refused below.
    uint32_t stride = VStride(uint32_t(width), uint32_t(bits));
    if (stride > 0xFFFF) return nullptr;  // the header keeps the stride in 16 bits
    size_t image = size_t(stride) * size_t(height);
    size_t plane = alpha ? size_t(width) * size_t(height) : 0;
    auto* b = static_cast<tagVBitmap*>(VMalloc(kHeaderSize + image + plane));
    if (!b) return nullptr;
    initHeader(b, width, height, bits, stride, alpha != nullptr);
    if (pixels)
        std::memcpy(VBitmapPixels(b), pixels, image);
    else
        std::memset(VBitmapPixels(b), 0, image);
    if (alpha) std::memcpy(VBitmapAlpha(b), alpha, plane);
    return b;
}

// The depth argument is ignored and the result is 32-bit, so `pixels` must hold width x height
// 32-bit words.
tagVBitmap* CreateBitmap(int width, int height, int /*bits*/, const void* pixels) {
    return CreateBitmapEx(width, height, kEngineBits, pixels, nullptr);
}

// Checks the header, makes a zeroed bitmap of the same depth, then copies the rows top first.
// Pixel data are taken to start right after the biSize header bytes, in rows of the record's
// stride.
tagVBitmap* CreateBitmapFromDIB(const void* dib, size_t size) {
    if (!dib || size < sizeof(tagVBitmapInfoHeader)) return nullptr;
    tagVBitmapInfoHeader info;
    std::memcpy(&info, dib, sizeof info);
    if (info.biBitCount < 9 || info.biBitCount > 32 || info.biSize < 40 || info.biSize > size) return nullptr;
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (info.biWidth < 1 || info.biHeight == 0 || info.biHeight == INT32_MIN) return nullptr;
    bool bottomUp = info.biHeight > 0;
    int height = bottomUp ? info.biHeight : -info.biHeight;
    tagVBitmap* b = CreateBitmapEx(info.biWidth, height, info.biBitCount, nullptr, nullptr);
    if (!b) return nullptr;
    size_t stride = b->stride;
    // Dividing the remaining bytes, not multiplying stride by height, avoids overflow; biSize <=
    // size was checked above, so the subtraction cannot wrap.
    if ((size - info.biSize) / stride < size_t(height)) {
        VFree(b);
        return nullptr;
    }
    const uint8_t* bits = static_cast<const uint8_t*>(dib) + info.biSize;
    uint8_t* out = VBitmapPixels(b);
    for (int row = 0; row < height; ++row) {
        // With height 3 and bottom-up data, output rows 0, 1, 2 come from input rows 2, 1, 0.
        int from = bottomUp ? height - 1 - row : row;
        std::memcpy(out + size_t(row) * stride, bits + size_t(from) * stride, stride);
    }
    if (info.biBitCount == 16) {
        // Rows arrive as 5-5-5; the engine's 16-bit bitmaps are 5-6-5.
        for (int row = 0; row < height; ++row) {
            uint8_t* p = out + size_t(row) * stride;
            for (int x = 0; x < info.biWidth; ++x) {
                uint16_t v;
                std::memcpy(&v, p + 2 * x, 2);
                // Red and green move up one bit, blue stays, and the new lowest green bit is 0:
                // white 0x7FFF becomes 0xFFDF.
                v = uint16_t(((v & 0x7FE0) << 1) | (v & 0x1F));
                std::memcpy(p + 2 * x, &v, 2);
            }
        }
    }
    return b;
}

// Copies the 40-byte info header and the 4-byte colorTable word behind it, so `out44` needs room
// for 44 bytes.
int GetBitmapInfo(const tagVBitmap* bitmap, void* out44) {
    if (!bitmap || !out44) return 0;
    std::memcpy(out44, reinterpret_cast<const uint8_t*>(bitmap) + bitmap->infoOffset, 44);
    return 1;
}

int DeleteBitmap(tagVBitmap* bitmap) { return releaseRecord(bitmap); }
int DeletePen(tagVPen* pen) { return releaseRecord(pen); }
int DeleteBrush(tagVBrush* brush) { return releaseRecord(brush); }
int DeleteFont(tagVFont* font) { return releaseRecord(font); }

tagVPen* CreatePen(int width, uint32_t colour, int style) {
    auto* p = static_cast<tagVPen*>(VMalloc(sizeof(tagVPen)));
    if (!p) return nullptr;
    p->style = style;
    p->width = width <= 0 ? 1 : width;
    p->useCount = 1;
    p->colour = colour;
    return p;
}

tagVBrush* CreateBrush(uint32_t colour, int style) {
    auto* b = static_cast<tagVBrush*>(VMalloc(sizeof(tagVBrush)));
    if (!b) return nullptr;
    b->style = style;
    b->useCount = 1;
    b->colour = colour;
    return b;
}

tagVFont* CreateFont(int height, int width, const char* face) {
    if (!face || !*face) return nullptr;
    // A missing dimension is taken from the other one: (16, 0) gives 16 x 16 and (0, 12) gives 12
    // x 12.
    if (height <= 0) height = width;
    if (width <= 0) width = height;
    auto* f = static_cast<tagVFont*>(VMalloc(sizeof(tagVFont)));
    if (!f) return nullptr;
    f->height = height;
    f->width = width;
    f->useCount = 1;
    std::strncpy(f->face, face, sizeof f->face - 1);
    f->face[sizeof f->face - 1] = 0;
    return f;
}

tagVDC* CreateDC() {
    auto* dc = static_cast<tagVDC*>(VMalloc(sizeof(tagVDC)));
    if (!dc) return nullptr;
    // DeleteDC may run on a half-built context and its releases skip null, so the pointers must be
    // zero before any creation can fail.
    std::memset(dc, 0, sizeof *dc);
    dc->textColour = 0xFF000000;
    dc->bkColour = 0xFFFFFFFF;
    dc->pen = CreatePen(1, 0xFF000000, VPS_SOLID);
    dc->brush = CreateBrush(0xFFFFFFFF, VBS_SOLID);
    dc->font = CreateFont(16, 16, "MSYH.TTF");
    // This placeholder fixes the context's depth: SelectBitmap accepts only the depth already
    // selected, so the context takes 32-bit bitmaps.
    dc->bitmap = CreateBitmap(1, 1, kEngineBits, nullptr);
    if (!dc->pen || !dc->brush || !dc->font || !dc->bitmap) {
        DeleteDC(dc);
        return nullptr;
    }
    dc->clip = {0, 0, 1, 1};
    return dc;
}

int DeleteDC(tagVDC* dc) {
    if (!dc) return 0;
    releaseFromContext(dc->pen);
    releaseFromContext(dc->brush);
    releaseFromContext(dc->font);
    releaseFromContext(dc->bitmap);
    VFree(dc);
    return 1;
}

// The returned pen may have a count of 0, held by nobody, so a caller who ignores the result can
// leak it. SelectBrush and SelectFont follow the same steps.
tagVPen* SelectPen(tagVDC* dc, tagVPen* pen) {
    if (!dc || !pen || dc->pen == pen) return nullptr;  // reselecting hands nothing back
    ++pen->useCount;
    tagVPen* old = dc->pen;
    dc->pen = pen;
    return dropRef(old);
}

tagVBrush* SelectBrush(tagVDC* dc, tagVBrush* brush) {
    if (!dc || !brush || dc->brush == brush) return nullptr;  // reselecting hands nothing back
    ++brush->useCount;
    tagVBrush* old = dc->brush;
    dc->brush = brush;
    return dropRef(old);
}

tagVFont* SelectFont(tagVDC* dc, tagVFont* font) {
    if (!dc || !font || dc->font == font) return nullptr;  // reselecting hands nothing back
    ++font->useCount;
    tagVFont* old = dc->font;
    dc->font = font;
    return dropRef(old);
}

tagVBitmap* SelectBitmap(tagVDC* dc, tagVBitmap* bitmap) {
    if (!dc || !bitmap || dc->bitmap == bitmap) return nullptr;  // reselecting hands nothing back
    if (dc->bitmap && dc->bitmap->bits != bitmap->bits) return nullptr;
    // useCount is 8 bits wide here; one more reference would wrap 255 to 0, and the next release
    // would free a bitmap still in use.
    if (bitmap->useCount == 0xFF) return nullptr;
    ++bitmap->useCount;
    tagVBitmap* old = dc->bitmap;
    dc->bitmap = bitmap;
    // The line code tests pixels against this rectangle alone, so it has to match the new bitmap;
    // an earlier clip is lost.
    dc->clip = {0, 0, bitmap->width, bitmap->height};
    return dropRef(old);
}

uint32_t SetTextColor(tagVDC* dc, uint32_t colour) {
    if (!dc) return 0xFFFFFFFF;
    uint32_t old = dc->textColour;
    dc->textColour = colour;
    return old;
}

uint32_t SetBkColor(tagVDC* dc, uint32_t colour) {
    if (!dc) return 0xFFFFFFFF;
    uint32_t old = dc->bkColour;
    dc->bkColour = colour;
    return old;
}

uint32_t GetTextColor(const tagVDC* dc) { return dc ? dc->textColour : 0xFFFFFFFF; }

_VPoint MoveTo(tagVDC* dc, int x, int y) {
    if (!dc) return {-1, -1};
    _VPoint old = dc->current;
    dc->current = {x, y};
    return old;
}

int DrawLine(tagVDC* dc, int x1, int y1, int x2, int y2) {
    if (!has32BitTarget(dc) || !dc->pen || dc->pen->width == 0) return 0;
    const tagVPen& pen = *dc->pen;
    // Dotted lines ignore the pen width, and the result is 1 even if the line missed the bitmap.
    if (pen.style == VPS_DOT) return RasterDottedLine(dc, x1, y1, x2, y2, pen.colour), 1;
    if (pen.style != VPS_SOLID) return 0;
    if (pen.width == 1) {
        RasterLine(dc, x1, y1, x2, y2, pen.colour);
        return 1;
    }
    _VPoint pts[2] = {{x1, y1}, {x2, y2}};
    return DrawThickPolyline(dc, pts, 2, pen.width, pen.colour, 255);
}

int LineTo(tagVDC* dc, int x, int y) {
    if (!dc) return 0;
    int r = DrawLine(dc, dc->current.x, dc->current.y, x, y);
    // The position moves even when nothing was drawn, for example with a VPS_NULL pen, so a chain
    // of LineTo calls keeps its corners.
    dc->current = {x, y};
    return r;
}

int Polyline(tagVDC* dc, const _VPoint* points, int count, int opacity) {
    if (!has32BitTarget(dc) || !points || count < 2 || !dc->pen) return 0;
    const tagVPen& pen = *dc->pen;
    if (pen.style == VPS_NULL) return 0;
    // Only a thick solid pen honours `opacity`; one-pixel and dotted segments go through DrawLine,
    // which takes none.
    if (pen.width > 1 && pen.style == VPS_SOLID)
        return DrawThickPolyline(dc, points, count, pen.width, pen.colour, opacity);
    for (int i = 1; i < count; ++i) DrawLine(dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return 1;
}

// Fills first and outlines second, so the outline lies on top of the fill's edge.
int Polygon(tagVDC* dc, const _VPoint* points, int count, int opacity) {
    if (!has32BitTarget(dc) || !points || count < 3) return 0;
    bool fill = dc->brush && dc->brush->style != VBS_NULL;
    bool outline = dc->pen && dc->pen->style != VPS_NULL;
    if (!fill && !outline) return 0;
    if (fill) {
        // 64-bit 24.8 so that far-off vertices keep their place.
        auto* fixed = static_cast<VFixPoint*>(VMalloc(sizeof(VFixPoint) * size_t(count)));
        if (!fixed) return 0;
        for (int i = 0; i < count; ++i) fixed[i] = {int64_t(points[i].x) * 256, int64_t(points[i].y) * 256};
        FillPolygonAA64(dc, fixed, size_t(count), dc->brush->colour, opacity);
        VFree(fixed);
    }
    if (outline) {
        auto* ring = static_cast<_VPoint*>(VMalloc(sizeof(_VPoint) * (size_t(count) + 1)));
        // The fill may already be on the bitmap here, so 0 does not mean that nothing changed.
        if (!ring) return 0;
        std::memcpy(ring, points, sizeof(_VPoint) * size_t(count));
        // Polyline does not close its path, so the first point is repeated: a triangle is sent as
        // 4 points.
        ring[count] = points[0];
        Polyline(dc, ring, count + 1, opacity);
        VFree(ring);
    }
    return 1;
}

// Clips to the bitmap, not to the context's clip rectangle, and stores `colour` unblended, alpha
// byte included. Returns 0 when no part of the rectangle lies on the bitmap.
int FillSolidRect(tagVDC* dc, int left, int top, int right, int bottom, uint32_t colour) {
    if (!has32BitTarget(dc)) return 0;
    tagVBitmap* b = dc->bitmap;
    _VRect r;
    if (!IntersectRect(&r, {left, top, right, bottom}, {0, 0, b->width, b->height})) return 0;
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(VBitmapPixels(b) + size_t(y) * b->stride);
        for (int x = r.left; x < r.right; ++x) row[x] = colour;
    }
    return 1;
}

}  // namespace zazengine

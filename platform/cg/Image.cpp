/*
 * Holds pictures as cairo image surfaces and translates between their native pixel words and the
 * byte layouts callers use. A bitmap info is first decoded into byte offsets and flags, which then
 * steer the two row converters. Creation converts into a new surface, while reading a pixel or
 * copying all of them converts back out. Cropping copies the words unconverted, since source and
 * result share a format. Each image owns one cairo reference, released by its destructor. Direct
 * access to surface memory is bracketed by cairo's flush before, and by mark-dirty after a write.
 */
#include "platform/cg/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/cg/Log.h"

namespace cg {

namespace {
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. The result never exceeds
// `a`, and alpha 255 returns `c` itself.
inline uint8_t premul(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// Adding half the alpha rounds to nearest. The 100 that premul made from 200 at alpha 128 comes
// back as 25564 / 128 = 199, so a round trip can lose a step. Zero alpha has no colour to recover
// and would divide by zero; the cap handles a colour larger than its alpha.
inline uint8_t unpremul(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    unsigned v = (c * 255u + a / 2) / a;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}
}  // namespace

// `valid` starts false and is set only at the end, so each early return reports an unsupported
// layout. Callers must test it before using the offsets, which would otherwise all be 0. Bits
// outside the alpha and byte order masks are refused, not ignored.
PixelLayout PixelLayout::forBitmapInfo(uint32_t info) {
    PixelLayout l{};
    auto alpha = static_cast<AlphaInfo>(info & kBitmapAlphaInfoMask);
    uint32_t order = info & kBitmapByteOrderMask;
    if ((info & ~(kBitmapAlphaInfoMask | kBitmapByteOrderMask)) != 0) return l;
    if (order != kBitmapByteOrderDefault && order != kBitmapByteOrder32Little && order != kBitmapByteOrder32Big) {
        return l;
    }
    bool first;
    switch (alpha) {
        case AlphaInfo::PremultipliedFirst:
            first = true, l.premultiplied = true, l.hasAlpha = true;
            break;
        case AlphaInfo::First:
            first = true, l.premultiplied = false, l.hasAlpha = true;
            break;
        case AlphaInfo::NoneSkipFirst:
            // The skip layouts count as premultiplied so that the converters neither scale their
            // colours nor divide them by alpha.
            first = true, l.premultiplied = true, l.hasAlpha = false;
            break;
        case AlphaInfo::PremultipliedLast:
            first = false, l.premultiplied = true, l.hasAlpha = true;
            break;
        case AlphaInfo::Last:
            first = false, l.premultiplied = false, l.hasAlpha = true;
            break;
        case AlphaInfo::NoneSkipLast:
            first = false, l.premultiplied = true, l.hasAlpha = false;
            break;
        default:
            return l;
    }
    // Big-endian (memory) order first; a 32-bit little-endian word reverses it.
    int a = first ? 0 : 3, r = first ? 1 : 0, g = first ? 2 : 1, b = first ? 3 : 2;
    // PremultipliedFirst starts as a, r, g, b = 0, 1, 2, 3 and becomes 3, 2, 1, 0 here, which puts
    // blue first in memory.
    if (order == kBitmapByteOrder32Little) a = 3 - a, r = 3 - r, g = 3 - g, b = 3 - b;
    l.a = a, l.r = r, l.g = g, l.b = b;
    l.valid = true;
    return l;
}

bool PixelLayout::isNative() const {
    // Cairo's words are native-endian 0xAARRGGBB, premultiplied.
    if (!valid || !premultiplied) return false;
    // `hasAlpha` is not tested, so a skip-first layout in the native order also counts as native.
    return kLittleEndian ? (a == 3 && r == 2 && g == 1 && b == 0) : (a == 0 && r == 1 && g == 2 && b == 3);
}

static PixelLayout nativeLayout() {
    return PixelLayout::forBitmapInfo(static_cast<uint32_t>(AlphaInfo::PremultipliedFirst) |
                                      (kLittleEndian ? kBitmapByteOrder32Little : kBitmapByteOrder32Big));
}

// `from` must be valid, and both buffers must hold `height` rows at their own strides. Straight
// alpha takes the first loop, which writes whole words; other layouts go byte by byte through the
// native offsets.
void convertToNative(const uint8_t* src, std::size_t srcStride, const PixelLayout& from, uint8_t* dst,
                     std::size_t dstStride, std::size_t width, std::size_t height) {
    if (from.valid && from.hasAlpha && !from.premultiplied) {
        // What the decoders hand over: straight alpha, premultiplied here into whole native words,
        // with opaque pixels (most of any picture) only moved.
        for (std::size_t y = 0; y < height; ++y) {
            const uint8_t* s = src + y * srcStride;
            auto* d = reinterpret_cast<uint32_t*>(dst + y * dstStride);
            for (std::size_t x = 0; x < width; ++x, s += 4) {
                const uint32_t a = s[from.a];
                uint32_t r = s[from.r], g = s[from.g], b = s[from.b];
                // premul at alpha 255 would return the same values, so skipping it changes only
                // the cost.
                if (a != 255) r = premul(r, a), g = premul(g, a), b = premul(b, a);
                // Shifts build the value 0xAARRGGBB, so this path needs no byte order offsets.
                d[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        return;
    }
    PixelLayout n = nativeLayout();
    for (std::size_t y = 0; y < height; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (std::size_t x = 0; x < width; ++x, s += 4, d += 4) {
            // A skipped byte may hold anything, so it is replaced by 255 and the stored word is
            // fully opaque.
            uint8_t a = from.hasAlpha ? s[from.a] : 255;
            uint8_t r = s[from.r], g = s[from.g], b = s[from.b];
            if (!from.premultiplied) r = premul(r, a), g = premul(g, a), b = premul(b, a);
            if (from.premultiplied && from.hasAlpha) {
                // Premultiplied input may not exceed its alpha; clamp rather than overflow later.
                r = r > a ? a : r, g = g > a ? a : g, b = b > a ? a : b;
            }
            d[n.a] = a, d[n.r] = r, d[n.g] = g, d[n.b] = b;
        }
    }
}

void convertFromNative(const uint8_t* src, std::size_t srcStride, uint8_t* dst, std::size_t dstStride,
                       const PixelLayout& to, std::size_t width, std::size_t height, bool srcOpaque) {
    PixelLayout n = nativeLayout();
    for (std::size_t y = 0; y < height; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (std::size_t x = 0; x < width; ++x, s += 4, d += 4) {
            // In an RGB24 surface the top byte is unused and its content undefined, so `srcOpaque`
            // substitutes 255 rather than reading it.
            uint8_t a = srcOpaque ? 255 : s[n.a];
            uint8_t r = s[n.r], g = s[n.g], b = s[n.b];
            // For a target that skips alpha, the colours stay premultiplied and the spare byte
            // becomes 255, so translucent pixels come out as if drawn over black.
            if (!to.premultiplied) r = unpremul(r, a), g = unpremul(g, a), b = unpremul(b, a);
            d[to.a] = to.hasAlpha ? a : 255;
            d[to.r] = r, d[to.g] = g, d[to.b] = b;
        }
    }
}

// The sides are limited before they are multiplied, so the product cannot overflow. 8192 x 4096 is
// exactly 2^25 pixels and passes; 8192 x 4097 does not.
bool acceptableImageSize(std::size_t width, std::size_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// The checks build on each other: the size test makes `height - 1` and the division by
// `bytesPerRow` below well defined. `space` is only checked for its model and not kept.
ns::Ref<Image> Image::create(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                             std::size_t bitsPerPixel, std::size_t bytesPerRow, const ns::Ref<ColorSpace>& space,
                             uint32_t bitmapInfo, const uint8_t* data, std::size_t length) {
    PixelLayout layout = PixelLayout::forBitmapInfo(bitmapInfo);
    if (bitsPerComponent != 8 || bitsPerPixel != 32 || !layout.valid ||
        (space && space->model() != ColorSpaceModel::RGB)) {
        logLine("image: unsupported pixel format");
        return nullptr;
    }
    if (!acceptableImageSize(width, height) || bytesPerRow < width * 4 || !data) {
        logLine("image: invalid size " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    // The last row may omit its padding: width 2, height 3 and 12 bytes per row need 2 * 12 + 8 =
    // 32 bytes, not 36. The division comes first so that a huge `bytesPerRow` is refused before it
    // can overflow the multiplication.
    if (length / bytesPerRow < height - 1 || (height - 1) * bytesPerRow + width * 4 > length) {
        logLine("image: too little data for its size");
        return nullptr;
    }
    cairo_format_t fmt = layout.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* s = cairo_image_surface_create(fmt, static_cast<int>(width), static_cast<int>(height));
    // cairo reports failure through an error surface, not a null pointer, hence the status test.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        logLine("image: out of memory");
        return nullptr;
    }
    cairo_surface_flush(s);
    convertToNative(data, bytesPerRow, layout, cairo_image_surface_get_data(s),
                    static_cast<std::size_t>(cairo_image_surface_get_stride(s)), width, height);
    cairo_surface_mark_dirty(s);
    return std::make_shared<Image>(s, width, height, !layout.hasAlpha);
}

// The caller's reference is taken over in every case: the failure paths release it and success
// hands it to the image, so the caller must not destroy the surface afterwards.
ns::Ref<Image> Image::adoptSurface(cairo_surface_t* surface) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // cairo also reports zero width and height for a surface that is not an image surface, so
    // those are refused here too.
    if (w <= 0 || h <= 0) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    return std::make_shared<Image>(surface, static_cast<std::size_t>(w), static_cast<std::size_t>(h), opaque);
}

Image::~Image() { cairo_surface_destroy(surface_); }

std::size_t Image::bytesPerRow() const { return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)); }

uint32_t Image::bitmapInfo() const {
    return static_cast<uint32_t>(alphaInfo()) | (kLittleEndian ? kBitmapByteOrder32Little : kBitmapByteOrder32Big);
}

// An opaque format answers at once; otherwise pixels are scanned and the result is cached. Relaxed
// ordering is enough because the flag publishes no other data: two threads arriving together just
// do the same scan and store the same answer.
bool Image::isOpaqueInFact() const {
    int8_t known = opaqueInFact_.load(std::memory_order_relaxed);
    if (known >= 0) return known == 1;
    bool opaque = opaque_;
    if (!opaque) {
        cairo_surface_flush(surface_);
        const uint8_t* data = cairo_image_surface_get_data(surface_);
        const std::size_t stride = bytesPerRow();
        opaque = data != nullptr;
        for (std::size_t y = 0; opaque && y < height_; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            // ANDing a row keeps all eight top bits only if each pixel has alpha 255; one pixel
            // with alpha 0x80 leaves 0x80000000. The scan stops after the first row that fails.
            uint32_t all = 0xff000000u;
            for (std::size_t x = 0; x < width_; ++x) all &= row[x];
            opaque = all == 0xff000000u;
        }
    }
    opaqueInFact_.store(opaque ? 1 : 0, std::memory_order_relaxed);
    return opaque;
}

AlphaInfo Image::alphaInfo() const { return opaque_ ? AlphaInfo::NoneSkipFirst : AlphaInfo::PremultipliedFirst; }

const ns::Ref<ColorSpace>& Image::colorSpace() const {
    static auto rgb = ColorSpace::deviceRGB();
    return rgb;
}

ns::Ref<Image> Image::createWithImageInRect(const Rect& rect) const {
    // Tested before the conversions to int below, which are undefined for NaN or infinity.
    if (!isFinite(rect)) {
        logLine("image: sub-image of a rectangle that is not finite");
        return nullptr;
    }
    // Clipping to the image keeps the row copies inside the source. On an 8 x 8 image, a rectangle
    // at (-5, 0) of size 10 x 10 becomes (0, 0) of size 5 x 8.
    Rect r = rectIntersection(rectIntegral(rect), Rect(0, 0, double(width_), double(height_)));
    if (rectIsNull(r) || rectIsEmpty(r)) return nullptr;
    int x = static_cast<int>(r.origin.x), y = static_cast<int>(r.origin.y);
    int w = static_cast<int>(r.size.width), h = static_cast<int>(r.size.height);
    cairo_surface_t* s = cairo_image_surface_create(cairo_image_surface_get_format(surface_), w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(surface_);
    cairo_surface_flush(s);
    const uint8_t* src = cairo_image_surface_get_data(surface_);
    int sstride = cairo_image_surface_get_stride(surface_), dstride = cairo_image_surface_get_stride(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    for (int row = 0; row < h; ++row) {
        // Rows are copied one at a time because the two strides can differ. Both surface formats
        // use 4 bytes per pixel, hence `x * 4`.
        std::memcpy(dst + row * dstride, src + (y + row) * sstride + x * 4, static_cast<std::size_t>(w) * 4);
    }
    cairo_surface_mark_dirty(s);
    return adoptSurface(s);
}

RGBA8 Image::pixel(std::size_t x, std::size_t y) const {
    if (x >= width_ || y >= height_) return {0, 0, 0, 0};
    cairo_surface_flush(surface_);
    const uint8_t* p = cairo_image_surface_get_data(surface_) + y * bytesPerRow() + x * 4;
    RGBA8 out;
    // Last with the default byte order puts red, green, blue and alpha at offsets 0 to 3, matching
    // RGBA8.
    PixelLayout rgba = PixelLayout::forBitmapInfo(static_cast<uint32_t>(AlphaInfo::Last));
    convertFromNative(p, 4, out.data(), 4, rgba, 1, 1, opaque_);
    return out;
}

std::vector<uint8_t> Image::copyPixels(uint32_t bitmapInfo) const {
    PixelLayout to = PixelLayout::forBitmapInfo(bitmapInfo);
    // An unsupported layout gives an empty vector, so callers must check for that before indexing.
    if (!to.valid) return {};
    std::vector<uint8_t> out(width_ * height_ * 4);
    cairo_surface_flush(surface_);
    convertFromNative(cairo_image_surface_get_data(surface_), bytesPerRow(), out.data(), width_ * 4, to, width_,
                      height_, opaque_);
    return out;
}

}  // namespace cg

// A bitmap image: 8 bits per component, 32 bits per pixel, kept as premultiplied native-endian
// ARGB words (or the same words with the alpha byte skipped when the image is opaque). Images never
// change after they are made; any thread may draw or read them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/cg/Color.h"
#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

enum class AlphaInfo : uint32_t {
    None = 0,
    PremultipliedLast = 1,
    PremultipliedFirst = 2,
    Last = 3,
    First = 4,
    NoneSkipLast = 5,
    NoneSkipFirst = 6,
    Only = 7,
};

constexpr uint32_t kBitmapAlphaInfoMask = 0x1F;
constexpr uint32_t kBitmapByteOrderMask = 0x7000;
constexpr uint32_t kBitmapByteOrderDefault = 0;
constexpr uint32_t kBitmapByteOrder32Little = 2 << 12;
constexpr uint32_t kBitmapByteOrder32Big = 4 << 12;

/// Pixels beyond this count (or a side beyond kMaxImageSide) are refused as a lie about the size.
constexpr std::size_t kMaxImagePixels = std::size_t(1) << 25;
constexpr std::size_t kMaxImageSide = 32767;

/// How four bytes of a pixel sit in memory for a bitmap info (8 bits per component, 32 per pixel).
struct PixelLayout {
    int a, r, g, b;  // byte offsets
    bool premultiplied;
    bool hasAlpha;  // false: the alpha byte is skipped
    /// Nullopt-like: valid is false for layouts we do not draw in.
    bool valid = false;
    static PixelLayout forBitmapInfo(uint32_t bitmapInfo);
    /// The layout the images keep internally.
    bool isNative() const;
};

/// Unpremultiplied red, green, blue, alpha of one pixel.
using RGBA8 = std::array<uint8_t, 4>;

class Image final : public ns::Object {
  public:
    /// An image from raw pixels, copied: 8 bits per component, 32 bits per pixel, RGB colour space.
    /// Nil (and a log line) for other formats, absurd sizes or too little data.
    static ns::Ref<Image> create(std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                 std::size_t bitsPerPixel, std::size_t bytesPerRow, const ns::Ref<ColorSpace>& space,
                                 uint32_t bitmapInfo, const uint8_t* data, std::size_t length);
    /// Takes a reference to an image surface of format ARGB32 or RGB24 (used by contexts and decoders).
    static ns::Ref<Image> adoptSurface(cairo_surface_t* surface);

    ~Image() override;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bitsPerComponent() const { return 8; }
    std::size_t bitsPerPixel() const { return 32; }
    std::size_t bytesPerRow() const;
    uint32_t bitmapInfo() const;
    AlphaInfo alphaInfo() const;
    const ns::Ref<ColorSpace>& colorSpace() const;
    bool isOpaque() const { return opaque_; }
    /// True when every pixel is opaque, whatever the layout says (a picture with an alpha channel it
    /// never uses). Looked at once, on the first call.
    bool isOpaqueInFact() const;

    /// The part inside `rect` (pixels, top-left origin, made integral), or nil when it misses the image.
    ns::Ref<Image> createWithImageInRect(const Rect& rect) const;
    /// One pixel, unpremultiplied; zeros outside the image.
    RGBA8 pixel(std::size_t x, std::size_t y) const;
    /// Copies the pixels out in the layout of `bitmapInfo` (rows of width * 4 bytes).
    std::vector<uint8_t> copyPixels(uint32_t bitmapInfo) const;

    cairo_surface_t* surface() const { return surface_; }

    Image(cairo_surface_t* surface, std::size_t w, std::size_t h, bool opaque)
        : surface_(surface), width_(w), height_(h), opaque_(opaque) {}

  private:
    friend bool replaceImagePixels(Image&, const uint8_t*, std::size_t, uint32_t, std::size_t, std::size_t);
    cairo_surface_t* surface_;
    std::size_t width_, height_;
    bool opaque_;
    mutable std::atomic<int8_t> opaqueInFact_{-1};  // -1: not looked at yet
};

/// Converts rows between the native layout and another (both 4 bytes per pixel).
void convertToNative(const uint8_t* src, std::size_t srcStride, const PixelLayout& from, uint8_t* dst,
                     std::size_t dstStride, std::size_t width, std::size_t height);
void convertFromNative(const uint8_t* src, std::size_t srcStride, uint8_t* dst, std::size_t dstStride,
                       const PixelLayout& to, std::size_t width, std::size_t height, bool srcOpaque);

/// True when width and height are within the limits (and non-zero).
bool acceptableImageSize(std::size_t width, std::size_t height);

}  // namespace cg

/*
 * Overwrites an existing image's pixels through the same conversion that creation uses, after
 * checking that the new ones fit its surface.
 */
#include "platform/cg/ImageReuse.h"

#include <cairo.h>

namespace cg {

bool replaceImagePixels(Image& image, const uint8_t* data, std::size_t bytesPerRow, uint32_t bitmapInfo,
                        std::size_t width, std::size_t height) {
    const PixelLayout layout = PixelLayout::forBitmapInfo(bitmapInfo);
    cairo_surface_t* surface = image.surface();
    // The surface format was fixed at creation, so incoming pixels must have an alpha channel
    // exactly when the image is not opaque.
    if (!data || !surface || !layout.valid || width != image.width() || height != image.height() ||
        bytesPerRow < width * 4 || layout.hasAlpha == image.isOpaque())
        return false;
    cairo_surface_flush(surface);
    convertToNative(data, bytesPerRow, layout, cairo_image_surface_get_data(surface),
                    static_cast<std::size_t>(cairo_image_surface_get_stride(surface)), width, height);
    cairo_surface_mark_dirty(surface);
    // The cached scan described the old pixels; -1 makes isOpaqueInFact look again.
    image.opaqueInFact_.store(-1, std::memory_order_relaxed);
    return true;
}

}  // namespace cg

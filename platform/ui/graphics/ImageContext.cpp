/*
 * Keeps a stack of drawing contexts per thread and creates the bitmaps behind image contexts.
 * Pushed contexts and image contexts share the stack and are told apart by the entry's scale, so
 * each kind must be removed by its own call, in reverse order of pushing. An image is taken
 * between begin and end, while its entry is on top.
 */
#include "platform/ui/graphics/ImageContext.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/cg/Log.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/ScreenScale.h"

namespace ui {

namespace {
struct Entry {
    ns::Ref<cg::Context> ctx;
    double scale;  // > 0 for image contexts
};
thread_local std::vector<Entry> tStack;
}  // namespace

ns::Ref<cg::Context> graphicsGetCurrentContext() { return tStack.empty() ? nullptr : tStack.back().ctx; }

void graphicsPushContext(const ns::Ref<cg::Context>& ctx) {
    if (!ctx) return;
    // Scale 0 marks a borrowed context, which graphicsEndImageContext refuses to remove.
    tStack.push_back({ctx, 0});
}

void graphicsPopContext() {
    if (tStack.empty() || tStack.back().scale > 0) {
        cg::logLine("graphics: pop without a pushed context");
        return;
    }
    tStack.pop_back();
}

// Maps y to pixelHeight - scale * y: with 20 rows at scale 2, point y 0 goes to 20 and y 10 to 0.
cg::AffineTransform flippedTransform(double pixelHeight, double scale) { return {scale, 0, 0, -scale, 0, pixelHeight}; }

void graphicsBeginImageContextWithOptions(cg::Size size, bool opaque, double scale) {
    if (!std::isfinite(scale) || scale < 0) scale = 0;
    if (scale == 0) scale = mainScreenScale();
    if (!cg::isFinite(size) || size.width <= 0 || size.height <= 0) {
        cg::logLine("graphics: cannot begin an image context of size " + cg::stringFromSize(size));
        return;
    }
    // Part pixels round up, so 10.3 points at scale 2 need 21 pixels. The small subtraction keeps
    // a rounding error such as 20.0000000001 from adding a pixel.
    double pw = std::ceil(size.width * scale - 1e-9), ph = std::ceil(size.height * scale - 1e-9);
    // Capped before the cast, since converting a double too large for size_t is undefined.
    if (!cg::acceptableImageSize(static_cast<std::size_t>(std::min(pw, 1e9)),
                                 static_cast<std::size_t>(std::min(ph, 1e9)))) {
        cg::logLine("graphics: image context too large: " + cg::stringFromSize(size));
        return;
    }
    uint32_t info = static_cast<uint32_t>(opaque ? cg::AlphaInfo::NoneSkipFirst : cg::AlphaInfo::PremultipliedFirst) |
                    cg::kBitmapByteOrder32Little;
    auto ctx = cg::Context::createBitmap(nullptr, static_cast<std::size_t>(pw), static_cast<std::size_t>(ph), 8, 0,
                                         cg::ColorSpace::deviceRGB(), info);
    if (!ctx) return;
    auto flip = flippedTransform(ph, scale);
    ctx->concatCTM(flip);
    ctx->setBaseTransform(flip);
    tStack.push_back({ctx, scale});
}

void graphicsBeginImageContext(cg::Size size) { graphicsBeginImageContextWithOptions(size, false, 1.0); }

ns::Ref<Image> graphicsGetImageFromCurrentImageContext() {
    if (tStack.empty() || tStack.back().scale <= 0) return nullptr;
    auto cgImage = tStack.back().ctx->createImage();
    return Image::imageWithCGImage(cgImage, tStack.back().scale, ImageOrientation::Up);
}

void graphicsEndImageContext() {
    if (tStack.empty() || tStack.back().scale <= 0) {
        cg::logLine("graphics: end without an image context");
        return;
    }
    tStack.pop_back();
}

}  // namespace ui

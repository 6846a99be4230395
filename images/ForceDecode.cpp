/*
 * Produces upright images for display: one path redraws a picture into 32-bit native pixels unless
 * its alpha layout shows it already has them, the other makes an image from data or an existing
 * image and takes its screen scale from the key.
 */
#include "images/ForceDecode.h"

#include "platform/cg/Context.h"
#include "platform/ns/Data.h"
#include "platform/ns/Unicode.h"
#include "platform/ui/graphics/ScreenScale.h"

ns::Ref<ui::Image> decodedImageWithImage(const ns::Ref<ui::Image>& image) {
    if (!image || !image->cgImage()) return nullptr;
    const auto& source = image->cgImage();
    // Bitmaps here are decoded whole when they are made and kept as 32-bit native words, premultiplied
    // first: drawing one again would only copy its pixels.
    auto alpha = source->alphaInfo();
    if (alpha == cg::AlphaInfo::PremultipliedFirst || alpha == cg::AlphaInfo::NoneSkipFirst)
        return ui::Image::imageWithCGImage(source, image->scale(), ui::ImageOrientation::Up);
    std::size_t w = source->width(), h = source->height();
    auto ctx = cg::Context::createBitmap(nullptr, w, h, 8, w * 4, cg::ColorSpace::deviceRGB(),
                                         cg::kBitmapByteOrder32Little | uint32_t(cg::AlphaInfo::PremultipliedFirst));
    if (!ctx) return nullptr;
    ctx->drawImage(cg::Rect{{0, 0}, {double(w), double(h)}}, source);
    auto decoded = ctx->createImage();
    if (!decoded) return nullptr;
    return ui::Image::imageWithCGImage(decoded, image->scale(), ui::ImageOrientation::Up);
}

double scaleForKey(std::string_view key) {
    std::u16string units = ns::toUTF16(key);
    if (units.size() < 8) return 1.0;
    std::u16string_view window = std::u16string_view(units).substr(units.size() - 8, 5);
    return window.find(u"@2x.") != std::u16string_view::npos ? 2.0 : 1.0;
}

ns::Ref<ui::Image> scaledImageForKey(std::string_view key, const ns::Id& imageOrData) {
    ns::Ref<ui::Image> image;
    if (auto data = ns::asRef<ns::Data>(imageOrData))
        image = ui::Image::imageWithData(data);
    else
        image = ns::asRef<ui::Image>(imageOrData);
    if (!image) return nullptr;
    // The scale comes from the key alone; whatever scale or orientation the image had is replaced.
    return ui::Image::imageWithCGImage(image->cgImage(), scaleForKey(key), ui::ImageOrientation::Up);
}

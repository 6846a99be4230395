/*
 * Redraws pictures into new bitmaps to crop, scale, pad or round them. The resizing calls funnel
 * into the resizedImage overload that takes a transform, which checks the size and draws;
 * transformForOrientation supplies the matrix that turns the stored pixels upright. A thumbnail
 * chains the steps: aspect fill, central crop, optional margin, then rounded corners. Nil passes
 * from step to step, so a failure early in the chain comes out as nil at its end.
 */
#include "images/ImageResize.h"

#include <cmath>
#include <numbers>

#include "platform/cg/Image.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Format.h"

namespace {

using O = ui::ImageOrientation;

uint32_t alphaPremultipliedFirst() { return uint32_t(cg::AlphaInfo::PremultipliedFirst); }

ns::Ref<cg::Context> transparentContext(std::size_t width, std::size_t height) {
    return cg::Context::createBitmap(nullptr, width, height, 8, 0, cg::ColorSpace::deviceRGB(),
                                     alphaPremultipliedFirst());
}

// A side a bitmap can have: a finite positive number of pixels, at most the largest side. Checked
// before it becomes a pixel count, since converting an infinite, not-a-number or huge value to an
// integer is undefined.
bool drawableSide(double side) { return std::isfinite(side) && side > 0 && side <= double(cg::kMaxImageSide); }

ns::Ref<ui::Image> imageOf(const ns::Ref<cg::Context>& ctx) {
    return ctx ? ui::Image::imageWithCGImage(ctx->createImage()) : nullptr;
}

}  // namespace

// Works on stored pixels and does not consult the orientation, so the rectangle matches what is
// seen only for an upright image, such as the resized one thumbnailImage passes.
ns::Ref<ui::Image> croppedImage(const ns::Ref<ui::Image>& image, const cg::Rect& rect) {
    if (!image || !image->cgImage()) return nullptr;
    return ui::Image::imageWithCGImage(image->cgImage()->createWithImageInRect(rect));
}

ns::Ref<ui::Image> resizedImage(const ns::Ref<ui::Image>& image, cg::Size newSize, cg::InterpolationQuality quality) {
    if (!image) return nullptr;
    O o = image->imageOrientation();
    // These four orientations involve a quarter turn, so the stored bitmap has its sides swapped
    // compared with the picture as shown.
    bool transposed = o == O::Left || o == O::LeftMirrored || o == O::Right || o == O::RightMirrored;
    return resizedImage(image, newSize, transformForOrientation(image, newSize), transposed, quality);
}

ns::Ref<ui::Image> resizedImageWithContentMode(const ns::Ref<ui::Image>& image, ui::ViewContentMode mode,
                                               cg::Size bounds, cg::InterpolationQuality quality) {
    // Checked before the image, so an unsupported mode raises even when the image is nil.
    if (mode != ui::ViewContentMode::ScaleAspectFit && mode != ui::ViewContentMode::ScaleAspectFill)
        throw ns::Exception("NSInvalidArgumentException", ns::format("Unsupported content mode: %d", int(mode)));
    if (!image) return nullptr;
    cg::Size size = image->size();
    // An image with a zero side needs no check here: zero times the ratio is zero or not a number,
    // and resizedImage refuses both.
    double horizontal = bounds.width / size.width, vertical = bounds.height / size.height;
    // For a 400 by 200 image in 100 by 100 the ratios are 0.25 and 0.5: fit takes 0.25 and gives
    // 100 by 50, fill takes 0.5 and gives 200 by 100.
    double ratio =
        mode == ui::ViewContentMode::ScaleAspectFill ? std::max(horizontal, vertical) : std::min(horizontal, vertical);
    return resizedImage(image, {size.width * ratio, size.height * ratio}, quality);
}

ns::Ref<ui::Image> thumbnailImage(const ns::Ref<ui::Image>& image, double side, double borderSize, double cornerRadius,
                                  cg::InterpolationQuality quality) {
    auto resized = resizedImageWithContentMode(image, ui::ViewContentMode::ScaleAspectFill, {side, side}, quality);
    if (!resized) return nullptr;
    // A 200 by 100 fill with side 100 is cut at x = (200 - 100) / 2 = 50, y = 0. Rounding keeps
    // the origin on whole pixels.
    cg::Rect crop(std::round((resized->size().width - side) / 2), std::round((resized->size().height - side) / 2), side,
                  side);
    auto thumbnail = croppedImage(resized, crop);
    // The margin goes on before the corners are rounded, and the same width is passed on as the
    // inset, so the rounded shape follows the picture and not the margin's outer edge. With side
    // 100 and border 2 the result is 104 by 104.
    if (borderSize != 0) thumbnail = transparentBorderImage(thumbnail, borderSize);
    return roundedCornerImage(thumbnail, cornerRadius, borderSize);
}

ns::Ref<ui::Image> resizedImage(const ns::Ref<ui::Image>& image, cg::Size newSize, const cg::AffineTransform& transform,
                                bool drawTransposed, cg::InterpolationQuality quality) {
    if (!image || !image->cgImage()) return nullptr;
    if (!drawableSide(newSize.width) || !drawableSide(newSize.height)) return nullptr;
    // Fractional sides grow to whole pixels, so 100.5 becomes 101. The transform was built from
    // the size before this rounding.
    cg::Rect newRect = cg::rectIntegral(cg::Rect(0, 0, newSize.width, newSize.height));
    // A quarter turn swaps the axes, so the source is drawn into a height by width rectangle,
    // which the transform then lays over the whole width by height bitmap.
    cg::Rect transposedRect(0, 0, newRect.size.height, newRect.size.width);
    auto width = std::size_t(newRect.size.width), height = std::size_t(newRect.size.height);
    if (!cg::acceptableImageSize(width, height)) return nullptr;  // more pixels than a bitmap may have
    const auto& source = image->cgImage();
    auto ctx = cg::Context::createBitmap(nullptr, width, height, source->bitsPerComponent(), 0, source->colorSpace(),
                                         source->bitmapInfo());
    if (!ctx) return nullptr;
    // Has to come before the draw, since it affects only what is drawn after it.
    ctx->concatCTM(transform);
    ctx->setInterpolationQuality(quality);
    ctx->drawImage(drawTransposed ? transposedRect : newRect, source);
    return imageOf(ctx);
}

// Each helper puts its step in front of those already in the matrix, so a point is rotated first
// and then moved back into the bitmap. For Right, (x, y) becomes (y, h - x): with a new size of
// 100 by 50, the corner (50, 0) of the transposed rectangle lands on (0, 0) and (0, 100) on (100,
// 50).
cg::AffineTransform transformForOrientation(const ns::Ref<ui::Image>& image, cg::Size newSize) {
    cg::AffineTransform t = cg::kAffineTransformIdentity;
    if (!image) return t;
    double w = newSize.width, h = newSize.height;
    switch (image->imageOrientation()) {
        case O::Down:
        case O::DownMirrored:
            t = cg::affineTransformRotate(cg::affineTransformTranslate(t, w, h), std::numbers::pi);
            break;
        case O::Left:
        case O::LeftMirrored:
            t = cg::affineTransformRotate(cg::affineTransformTranslate(t, w, 0), std::numbers::pi / 2);
            break;
        case O::Right:
        case O::RightMirrored:
            t = cg::affineTransformRotate(cg::affineTransformTranslate(t, 0, h), -std::numbers::pi / 2);
            break;
        default:
            break;
    }
    // The mirroring is added last and so acts first, on the rectangle before any rotation.
    switch (image->imageOrientation()) {
        case O::UpMirrored:
        case O::DownMirrored:
            t = cg::affineTransformScale(cg::affineTransformTranslate(t, w, 0), -1, 1);
            break;
        case O::LeftMirrored:
        case O::RightMirrored:
            // Moves by h and not w, because the rectangle being flipped is the transposed one,
            // whose width is h: x becomes h - x.
            t = cg::affineTransformScale(cg::affineTransformTranslate(t, h, 0), -1, 1);
            break;
        default:
            break;
    }
    return t;
}

ns::Ref<ui::Image> transparentBorderImage(const ns::Ref<ui::Image>& image, double borderSize) {
    if (!image || !image->cgImage()) return nullptr;
    // Checked before the conversion, as for a resize; a negative border is none.
    if (std::isnan(borderSize) || borderSize > double(cg::kMaxImageSide)) return nullptr;
    // 1.4 rounds to a margin of 1 pixel, and -3 becomes 0.
    std::size_t border = std::size_t(std::max(0.0, std::round(borderSize)));
    const auto& source = image->cgImage();
    auto ctx = transparentContext(source->width() + 2 * border, source->height() + 2 * border);
    if (!ctx) return nullptr;
    ctx->drawImage(cg::Rect(double(border), double(border), double(source->width()), double(source->height())), source);
    return imageOf(ctx);
}

ns::Ref<ui::Image> roundedCornerImage(const ns::Ref<ui::Image>& image, double cornerSize, double borderSize) {
    if (!image || !image->cgImage()) return nullptr;
    const auto& source = image->cgImage();
    double w = double(source->width()), h = double(source->height());
    auto ctx = transparentContext(source->width(), source->height());
    if (!ctx) return nullptr;
    double x0 = borderSize, y0 = borderSize, x1 = w - borderSize, y1 = h - borderSize;
    // The radius is held to half the shorter inset side, so opposite corners never overlap: a 100
    // by 60 image with border 5 leaves 90 by 50, and a radius of 40 becomes 25. A negative one
    // becomes 0.
    double r = std::max(0.0, std::min({cornerSize, (x1 - x0) / 2, (y1 - y0) / 2}));
    ctx->beginPath();
    if (x1 > x0 && y1 > y0) {
        ctx->moveToPoint(x0, y0 + r);
        // Each arc takes the corner itself as its first tangent point, and the straight side
        // leading to it is added by the arc call, so no separate lines are needed.
        ctx->addArcToPoint(x0, y1, x0 + r, y1, r);
        ctx->addArcToPoint(x1, y1, x1, y1 - r, r);
        ctx->addArcToPoint(x1, y0, x1 - r, y0, r);
        ctx->addArcToPoint(x0, y0, x0, y0 + r, r);
        ctx->closePath();
    }
    ctx->clip();
    ctx->drawImage(cg::Rect(0, 0, w, h), source);
    return imageOf(ctx);
}

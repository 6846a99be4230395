// Cropping, resizing and square thumbnails that honour an image's orientation: results are upright,
// at scale 1. Also the transparent margin and rounded corners the thumbnails use. Any thread.
#pragma once

#include "platform/cg/Context.h"
#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

/// The part of the bitmap inside `rect` (pixels); nil when it misses.
ns::Ref<ui::Image> croppedImage(const ns::Ref<ui::Image>& image, const cg::Rect& rect);
/// Redrawn upright at `newSize`; nil for a nil image or an impossible size.
ns::Ref<ui::Image> resizedImage(const ns::Ref<ui::Image>& image, cg::Size newSize, cg::InterpolationQuality quality);
/// Aspect fit (content mode 1) or fill (2) of `bounds`; any other mode raises NSInvalidArgumentException.
ns::Ref<ui::Image> resizedImageWithContentMode(const ns::Ref<ui::Image>& image, ui::ViewContentMode mode,
                                               cg::Size bounds, cg::InterpolationQuality quality);
/// A square of side `thumbnailSize` cut from the middle of the aspect fill, with a transparent border
/// and rounded corners.
ns::Ref<ui::Image> thumbnailImage(const ns::Ref<ui::Image>& image, double thumbnailSize, double borderSize,
                                  double cornerRadius, cg::InterpolationQuality quality);

ns::Ref<ui::Image> resizedImage(const ns::Ref<ui::Image>& image, cg::Size newSize, const cg::AffineTransform& transform,
                                bool drawTransposed, cg::InterpolationQuality quality);
cg::AffineTransform transformForOrientation(const ns::Ref<ui::Image>& image, cg::Size newSize);

/// The image inside a transparent margin of `borderSize` pixels on every side.
ns::Ref<ui::Image> transparentBorderImage(const ns::Ref<ui::Image>& image, double borderSize);
/// The image with everything outside a rounded rectangle (inset by `borderSize`, corners of
/// `cornerSize`) made transparent.
ns::Ref<ui::Image> roundedCornerImage(const ns::Ref<ui::Image>& image, double cornerSize, double borderSize);

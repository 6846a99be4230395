// The current drawing context of the UI: a per-thread stack that views push while they draw and
// that image contexts (begin with a size, opaque flag and scale; take the image; end) live on.
// Image contexts use a y-down user space in points, as the UI draws.
#pragma once

#include "platform/cg/Context.h"

namespace ui {

class Image;

/// The context on top of the calling thread's stack, or nil.
ns::Ref<cg::Context> graphicsGetCurrentContext();
void graphicsPushContext(const ns::Ref<cg::Context>& ctx);
void graphicsPopContext();

/// Scale 0 means the main screen's. A size that is not finite or not positive pushes nothing and logs.
void graphicsBeginImageContextWithOptions(cg::Size size, bool opaque, double scale);
/// Scale 1, not opaque.
void graphicsBeginImageContext(cg::Size size);
/// The current image context's picture, or nil when the current context is not an image context.
ns::Ref<Image> graphicsGetImageFromCurrentImageContext();
/// Pops the current image context; logs and does nothing when the top is not one.
void graphicsEndImageContext();

/// Transform that makes a y-up bitmap of `pixelHeight` rows draw in y-down points at `scale`.
cg::AffineTransform flippedTransform(double pixelHeight, double scale);

}  // namespace ui

// Pictures (layer contents) resampled to the device, kept for the next frames. A scaled picture, or one
// between pixels, is filtered per pixel every frame it is drawn; a list scrolled in steps brings the same
// picture to the same place within a pixel again and again. Such a picture is sampled into a
// device-space copy that depends on the picture, its size and scale and its place within a pixel alone,
// and the copy is drawn unscaled at whole-pixel offsets: the same pixels wherever and whenever it is
// drawn, whether the copy was kept or just made. A few copies are kept, most recent first, up to a byte
// budget. Main thread only, like the layers.
#pragma once
#include <cstddef>

#include "platform/cg/Geometry.h"
#include "platform/cg/Image.h"

typedef struct _cairo cairo_t;

namespace ui {

class ScaledPictureCache {
  public:
    /// Fills `into` (user space of `cr`) with `image` spread over it, as the layer paints its contents,
    /// through its device copy; false, drawing nothing, when the transform turns or mirrors, the picture
    /// lands unscaled on whole pixels or is too large to copy: the caller then paints it itself.
    static bool paint(cairo_t* cr, const ns::Ref<cg::Image>& image, const cg::Rect& into);
    /// Drops every kept copy.
    static void clear();
    /// Copies kept now (tests read it).
    static std::size_t keptCopies();
};

}  // namespace ui

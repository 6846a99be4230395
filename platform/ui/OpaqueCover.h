// Where a layer's own drawing is certainly opaque: the whole device pixels that a square, fully
// opaque background (or a picture without a transparent pixel) of the layer or of a layer below it
// paints over completely. Whatever was painted there before (the layer's shadow, its superlayer's
// background) ends up hidden, pixel for pixel, so the renderer need not paint it there. Main thread
// only, like the layers.
#pragma once

#include <cairo.h>

namespace ui {

class Layer;

/// The region (device pixels, within `clip`) that `layer`, drawn under the transform `ctm` from its
/// bounds space, covers opaquely. Only what is known cheaply counts: translucent, hidden,
/// transitioning or rasterized subtrees, rounded or unaligned shapes and transforms that turn or
/// warp add nothing. The caller owns the region.
cairo_region_t* opaqueCover(const Layer& layer, const cairo_matrix_t& ctm, const cairo_rectangle_int_t& clip);
/// The same for what the layer's sublayers cover, drawn over its own background and contents (within
/// its clip when it masks to bounds); it may stop adding once `clip` is covered whole.
cairo_region_t* sublayersCover(const Layer& layer, const cairo_matrix_t& ctm, const cairo_rectangle_int_t& clip);

}  // namespace ui

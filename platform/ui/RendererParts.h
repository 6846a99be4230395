// The renderer's pieces that its files share: the drawing of a layer (Renderer.cpp) and the casting of
// its shadow (LayerShadow.cpp) call on each other. Not for use outside the renderer. Main thread only,
// like the layers.
#pragma once

#include <cairo.h>

#include <optional>

#include "platform/cg/Color.h"
#include "platform/cg/Geometry.h"

namespace ui {

class Layer;

/// Pixels per point of the current transform (the geometric mean of its axes).
double deviceScale(cairo_t* cr);
/// The clip in device pixels, as whole pixels.
void deviceClip(cairo_t* cr, double* x0, double* y0, double* x1, double* y1);
/// Sets a colour (or its pattern picture) as the source.
void setSourceColor(cairo_t* cr, const cg::Color& c);
/// What the layer can touch in its bounds space, when that is known cheaply.
std::optional<cg::Rect> drawnExtent(const Layer& layer, int depth = 0);
/// The layer's shadow (when `shadow`) and content at full strength, whatever its opacity.
void drawUnfaded(cairo_t* cr, Layer& layer, bool shadow);
/// The layer's shadow, cast from its shadow path or from the alpha of what it draws, below it.
void drawShadow(cairo_t* cr, Layer& layer);

}  // namespace ui

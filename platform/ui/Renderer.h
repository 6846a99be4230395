// Composites a layer tree (a view, a window, the whole screen) into an image at a scale: each
// layer's backing store is redrawn only when it was marked as needing display, then everything is
// composited; layers with perspective are drawn flat and warped. Also the PNG helpers of tests and
// scripts. Main thread only.
#pragma once
#include <string>

#include "platform/cg/Image.h"
#include "platform/ui/View.h"

namespace ui {

class Renderer {
  public:
    /// The layer (with its sublayers, at its own bounds, ignoring its position and transform) drawn
    /// at `scale` pixels per point on a transparent background; nil for an empty or absurd size.
    static ns::Ref<cg::Image> renderLayer(Layer& layer, double scale);
    /// What the layer draws in its bounds (background, contents, sublayers, border) without its
    /// opacity or shadow: the old picture a transition keeps.
    static ns::Ref<cg::Image> renderLayerContent(Layer& layer, double scale);
    static ns::Ref<cg::Image> renderView(View& view, double scale);
    /// Every visible window by level, over black, `size` points at `scale`.
    static ns::Ref<cg::Image> renderScreen(cg::Size size, double scale);
    /// Composites `layer` into a cairo context whose current transform maps the superlayer's space.
    static void compositeLayer(struct _cairo* cr, Layer& layer);
};

/// Writes the image as a PNG file; false (and a log line) on failure.
bool writePNG(const ns::Ref<cg::Image>& image, const std::string& path);
/// Reads a PNG file; nil when missing or not a PNG.
ns::Ref<cg::Image> readPNG(const std::string& path);
/// Compares two images: false when sizes differ or more than `maxBadFraction` of pixels differ in
/// some channel by more than `tolerance` (0..255). `worst` receives the largest channel difference.
bool imagesMatch(const cg::Image& a, const cg::Image& b, int tolerance, double maxBadFraction, int* worst = nullptr);

}  // namespace ui

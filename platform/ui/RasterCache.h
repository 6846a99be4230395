// The picture of a layer that asks to be rasterized: its body (background, contents, sublayers and
// border; no shadow, no opacity) drawn at the layer's rasterization scale and reused while nothing in
// the subtree changes. The model layer owns it; the renderer fills and paints it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cg/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Layer;

struct RasterCache {
    cairo_surface_t* surface = nullptr;  // owned
    cg::Rect extent{};                   // the part of the bounds space the picture covers
    double scale = 0;                    // pixels per point of the picture
    std::vector<uint64_t> signature;     // what the subtree looked like when it was drawn
    int renders = 0;                     // times the picture was drawn (tests read it)

    RasterCache() = default;
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;
    ~RasterCache();

    /// The up-to-date picture of `presentation`'s subtree, drawn again through `drawBody` (called with
    /// a context in the layer's bounds space) when something changed; null when the subtree is too
    /// large to keep as a picture (the caller then draws directly).
    static RasterCache* update(Layer& presentation, const std::function<void(cairo_t*)>& drawBody);
    /// Paints the picture into `cr` (in the layer's bounds space) with `alpha`.
    void paint(cairo_t* cr, double alpha) const;
};

/// True for key paths that move, fade or shade a layer without changing what it draws in its bounds
/// space ("position.x", "transform.rotation.y", "opacity", "shadowRadius", ...).
bool isPlacementKeyPath(const std::string& keyPath);
/// True when every animation on the layer animates placement key paths only (LayerAnimations.cpp).
bool animatesPlacementOnly(const Layer& layer);

}  // namespace ui

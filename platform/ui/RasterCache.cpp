/*
 * Keeps a rasterized layer's picture and decides when it must be drawn again. update() reduces the
 * subtree to a list of numbers, compares it with the list stored at the last drawing, and on a
 * difference measures the subtree, sizes the surface and has the caller draw into it. paint() then
 * maps the pixels back to points. The cache sits on the model layer, while bounds and extents are
 * read from the layers as shown, so animations count.
 */
#include "platform/ui/RasterCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ns/Clock.h"
#include "platform/ui/Layer.h"

namespace ui {

namespace {
// Pictures larger than this (pixels a side) are not kept: the layer is drawn directly instead.
constexpr double kMaxSide = 4096;

// Doubles are compared by their bit pattern, so one list can hold every kind of entry. 0.0 and
// -0.0 count as different, which costs at most a needless redraw.
uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
uint64_t address(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Every change of a sublayer counts, its position included; an animating one changes every frame.
void describeSubtree(const Layer& model, std::vector<uint64_t>& sig) {
    const Layer& shown = model.presentationLayer();
    sig.push_back(address(&model));
    sig.push_back(model.revision());
    sig.push_back(static_cast<uint64_t>(model.displayCount()));
    sig.push_back(model.needsDisplay());
    if (&shown != &model) sig.push_back(bits(ns::Clock::now()));
    // The count marks where the children end. Without it, a layer holding another and the same two
    // side by side would give the same run of entries.
    sig.push_back(model.sublayers().size());
    for (const auto& s : model.sublayers()) describeSubtree(*s, sig);
}

// The rasterized layer itself may move, turn, fade and cast its shadow without a new picture.
std::vector<uint64_t> describe(const Layer& shown) {
    const Layer& model = shown.modelLayer();
    std::vector<uint64_t> sig = {model.contentRevision(), static_cast<uint64_t>(model.displayCount()),
                                 model.needsDisplay(), bits(model.rasterizationScale())};
    // The time makes the signature differ as the clock moves on, forcing a redraw. It is left out
    // when the running animations touch placement only and the shown copy has not displayed
    // content of its own.
    if (&shown != &model && (!animatesPlacementOnly(model) || shown.displayCount() > 0))
        sig.push_back(bits(ns::Clock::now()));
    sig.push_back(model.sublayers().size());
    for (const auto& s : model.sublayers()) describeSubtree(*s, sig);
    return sig;
}

// What the subtree covers in `shown`'s bounds space: its bounds, and unless it clips, its visible
// sublayers with their shadows. False when part of it cannot be placed (behind the eye).
bool extentOf(const Layer& shown, cg::Rect* out) {
    cg::Rect r = shown.bounds();
    if (!shown.masksToBounds()) {
        for (const auto& s : shown.sublayers()) {
            const Layer& sub = s->presentationLayer();
            if (sub.isHidden()) continue;
            cg::Rect e;
            if (!extentOf(sub, &e)) return false;
            if (sub.shadowOpacity() > 0) {
                // A shadow of radius 4 with offset (0, 3) grows the rectangle by 4 * 1.5 + 2 + 3 =
                // 11 points on each side.
                double grow = sub.shadowRadius() * 1.5 + 2 +
                              std::max(std::fabs(sub.shadowOffset().width), std::fabs(sub.shadowOffset().height));
                e = cg::rectInset(e, -grow, -grow);
            }
            auto m = sub.toSuperlayer();
            // All four corners are mapped, since a turned sublayer's box can reach furthest at any
            // of them.
            cg::Point corners[4] = {{e.origin.x, e.origin.y},
                                    {e.origin.x + e.size.width, e.origin.y},
                                    {e.origin.x, e.origin.y + e.size.height},
                                    {e.origin.x + e.size.width, e.origin.y + e.size.height}};
            for (auto c : corners) {
                cg::Point o;
                if (!m.apply(c, &o)) return false;
                r = cg::rectUnion(r, cg::makeRect(o.x, o.y, 0, 0));
            }
        }
    }
    *out = r;
    return cg::isFinite(r);
}
}  // namespace

RasterCache::~RasterCache() {
    if (surface) cairo_surface_destroy(surface);
}

RasterCache* RasterCache::update(Layer& shown, const std::function<void(cairo_t*)>& drawBody) {
    auto& model = const_cast<Layer&>(shown.modelLayer());
    auto& slot = model.rasterCache();
    if (!slot) slot = std::make_shared<RasterCache>();
    RasterCache& c = *slot;
    auto sig = describe(shown);
    if (c.surface && sig == c.signature) return &c;

    double s = model.rasterizationScale();
    cg::Rect e;
    if (!extentOf(shown, &e)) return nullptr;
    // Rounded outwards to whole pixels: at scale 2, a span from 0.3 to 10.2 points becomes pixels
    // 0 to 21, so nothing at the edges is cut off.
    double x0 = std::floor(e.origin.x * s), y0 = std::floor(e.origin.y * s);
    double x1 = std::ceil((e.origin.x + e.size.width) * s), y1 = std::ceil((e.origin.y + e.size.height) * s);
    if (x1 - x0 < 1 || y1 - y0 < 1 || x1 - x0 > kMaxSide || y1 - y0 > kMaxSide) {
        // This can free the cache that `c` refers to, so `c` must not be used afterwards. An area
        // under one pixel ends here too, as does 3000 points at scale 2, which would need 6000
        // pixels.
        model.rasterCache().reset();
        return nullptr;
    }
    int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    if (c.surface &&
        (cairo_image_surface_get_width(c.surface) != w || cairo_image_surface_get_height(c.surface) != h)) {
        cairo_surface_destroy(c.surface);
        c.surface = nullptr;
    }
    if (!c.surface) c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(c.surface);
    // A reused surface still holds the last picture, and translucent parts would add up over it.
    // The operator goes back to OVER because drawBody draws with this context.
    if (c.renders > 0) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    // The shift is in pixels, so it comes before the scale: a point p lands at p * s - x0, which
    // puts the extent's left edge at pixel 0.
    cairo_translate(cr, -x0, -y0);
    cairo_scale(cr, s, s);
    drawBody(cr);
    cairo_destroy(cr);
    cairo_surface_flush(c.surface);
    // Computed from the rounded pixel edges, not from `e`, so that paint() puts each pixel back
    // exactly where it was drawn.
    c.extent = cg::makeRect(x0 / s, y0 / s, w / s, h / s);
    c.scale = s;
    ++c.renders;
    // Taken again after drawing: drawing clears the redraw marks it found.
    c.signature = describe(shown);
    return &c;
}

void RasterCache::paint(cairo_t* cr, double alpha) const {
    if (!surface) return;
    cairo_save(cr);
    cairo_translate(cr, extent.origin.x, extent.origin.y);
    // Undoes the rasterization scale, so one picture pixel covers 1 / scale points in the caller's
    // space.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

bool isPlacementKeyPath(const std::string& keyPath) {
    static const char* const keys[] = {"position",     "anchorPoint",  "zPosition",   "transform",
                                       "opacity",      "hidden",       "shadowColor", "shadowOpacity",
                                       "shadowRadius", "shadowOffset", "shadowPath"};
    // Only the part before the first dot counts: "transform.rotation.y" is looked up as
    // "transform". A path without a dot is taken whole, and "bounds.size" gives "bounds", which is
    // not listed.
    std::string head = keyPath.substr(0, keyPath.find('.'));
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return head == k; });
}

}  // namespace ui

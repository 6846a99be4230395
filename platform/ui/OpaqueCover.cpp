#include "platform/ui/OpaqueCover.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"

namespace ui {

namespace {

// The rectangle in device pixels when the transform keeps the axes and lands it on whole pixels;
// false otherwise.
bool alignedRect(const cg::Rect& b, const cairo_matrix_t& m, cairo_rectangle_int_t* out) {
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    double x0 = b.origin.x, y0 = b.origin.y, x1 = b.origin.x + b.size.width, y1 = b.origin.y + b.size.height;
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    for (double v : {x0, y0, x1, y1})
        if (!std::isfinite(v) || std::fabs(v) > 1e6 || std::fabs(v - std::round(v)) > 1e-6) return false;
    const int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    *out = {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0, static_cast<int>(std::lround(y1)) - iy0};
    return out->width > 0 && out->height > 0;
}

cairo_rectangle_int_t intersect(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void addSublayersCover(const Layer& layer, const cairo_matrix_t& m, cairo_rectangle_int_t clip, cairo_region_t* cover,
                       int depth, const cairo_rectangle_int_t* enough);

// Adds what `layer` (already its presentation) covers within `clip`, then what its sublayers cover.
// Everything composites over what is below, which never lowers an opaque pixel's alpha, so the order
// of drawing does not matter.
void addCover(const Layer& layer, const cairo_matrix_t& m, cairo_rectangle_int_t clip, cairo_region_t* cover,
              int depth) {
    if (depth > 64 || clip.width <= 0 || clip.height <= 0) return;
    // A group faded as a whole, a cross-dissolve or a kept picture is not known to be opaque.
    if (layer.isHidden() || layer.opacity() < 1 || layer.transitionFrame() || layer.shouldRasterize()) return;
    cairo_rectangle_int_t box;
    const bool aligned = alignedRect(layer.bounds(), m, &box);
    const auto& bg = layer.backgroundColor();
    // The background fills the bounds (clipped to them when masking) before anything else is drawn.
    if (aligned && bg && bg->alpha() >= 1 && layer.cornerRadius() <= 0 &&
        !(bg->patternImage() && !bg->patternImage()->isOpaque())) {
        const cairo_rectangle_int_t r = intersect(box, clip);
        if (r.width > 0 && r.height > 0) cairo_region_union_rectangle(cover, &r);
    }
    // A picture without a transparent pixel, spread over whole pixels (its edges padded, never faded).
    const auto& contents = layer.contents();
    cairo_rectangle_int_t area;
    if (contents && !(layer.masksToBounds() && (!aligned || layer.cornerRadius() > 0)) &&
        alignedRect(layer.contentsArea(), m, &area) && contents->isOpaqueInFact()) {
        cairo_rectangle_int_t r = intersect(area, clip);
        if (layer.masksToBounds()) r = intersect(r, box);
        if (r.width > 0 && r.height > 0) cairo_region_union_rectangle(cover, &r);
    }
    addSublayersCover(layer, m, clip, cover, depth, nullptr);
}

// Adds what the sublayers of `layer` cover within `clip`, stopping once `enough` (when given) is covered.
void addSublayersCover(const Layer& layer, const cairo_matrix_t& m, cairo_rectangle_int_t clip, cairo_region_t* cover,
                       int depth, const cairo_rectangle_int_t* enough) {
    if (layer.masksToBounds()) {
        // A rounded or unaligned clip leaves partly covered pixels along its edge.
        cairo_rectangle_int_t box;
        if (!alignedRect(layer.bounds(), m, &box) || layer.cornerRadius() > 0) return;
        clip = intersect(clip, box);
    }
    if (clip.width <= 0 || clip.height <= 0) return;
    for (const auto& s : layer.sublayers()) {
        const Layer& sub = s->presentationLayer();
        if (sub.isHidden() || sub.opacity() < 1 || !transform3DIsAffine(sub.transform())) continue;
        const Projective2D p = sub.toSuperlayer();
        cairo_matrix_t local, child;
        cairo_matrix_init(&local, p.m[0][0], p.m[1][0], p.m[0][1], p.m[1][1], p.m[0][2], p.m[1][2]);
        // Squashed to nothing, it is not drawn at all (nor is anything below it).
        if (std::fabs(local.xx * local.yy - local.xy * local.yx) < 1e-12) continue;
        cairo_matrix_multiply(&child, &local, &m);
        addCover(sub, child, clip, cover, depth + 1);
        if (enough && cairo_region_contains_rectangle(cover, enough) == CAIRO_REGION_OVERLAP_IN) return;
    }
}

}  // namespace

cairo_region_t* opaqueCover(const Layer& layer, const cairo_matrix_t& ctm, const cairo_rectangle_int_t& clip) {
    cairo_region_t* cover = cairo_region_create();
    addCover(layer, ctm, clip, cover, 0);
    return cover;
}

cairo_region_t* sublayersCover(const Layer& layer, const cairo_matrix_t& ctm, const cairo_rectangle_int_t& clip) {
    cairo_region_t* cover = cairo_region_create();
    addSublayersCover(layer, ctm, clip, cover, 0, &clip);
    return cover;
}

}  // namespace ui

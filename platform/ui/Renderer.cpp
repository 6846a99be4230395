#include "platform/ui/Renderer.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <typeinfo>

#include "platform/cg/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RasterCache.h"
#include "platform/ui/RendererParts.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// True when `v` is a whole number within rounding.
bool whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

// A repeating pattern resampled over a whole screen costs a filtered fetch per pixel, every frame. When
// the transform keeps the axes and one period of the pattern spans whole device pixels, with a step
// between pixels that the sampler holds exactly, the sampled picture repeats pixel for pixel: it is
// sampled once into a device-space tile of whole periods (the same transform, so the same samples) and
// the tile is repeated unscaled. Tiles are kept for the next frames (a few, by image, scale and phase).
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

struct PeriodicTile {
    ns::Ref<cg::Image> image;  // held so that the key's image stays the same one
    double tw, th, xx, yy, phaseX, phaseY;
    std::unique_ptr<cairo_surface_t, SurfaceRelease> tile;  // released with the thread's list
};

cairo_surface_t* periodicTile(const ns::Ref<cg::Image>& image, cairo_pattern_t* pattern, const cairo_matrix_t& ctm,
                              double tw, double th, double px, double py) {
    thread_local std::vector<PeriodicTile> tiles;  // most recent first
    const double phaseX = std::fmod(ctm.x0, px), phaseY = std::fmod(ctm.y0, py);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        auto& t = tiles[i];
        if (t.image == image && t.tw == tw && t.th == th && t.xx == ctm.xx && t.yy == ctm.yy && t.phaseX == phaseX &&
            t.phaseY == phaseY) {
            std::rotate(tiles.begin(), tiles.begin() + static_cast<std::ptrdiff_t>(i),
                        tiles.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return tiles.front().tile.get();
        }
    }
    // Whole periods, wide enough that repeating it is a few long copies per row rather than many short ones.
    const int w = static_cast<int>(std::lround(px * std::ceil(256 / px)));
    const int h = static_cast<int>(std::lround(py * std::ceil(64 / py)));
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* tc = cairo_create(tile);
    // Device pixels 0 to the tile's size, sampled as the target would sample them; a target whose
    // phase matches is offset by whole periods, which the repeat absorbs.
    cairo_set_matrix(tc, &ctm);
    cairo_set_source(tc, pattern);
    cairo_set_operator(tc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(tc);
    const bool ok = cairo_status(tc) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(tc);
    if (!ok) {
        cairo_surface_destroy(tile);
        return nullptr;
    }
    cairo_surface_flush(tile);
    constexpr std::size_t kKept = 8;
    if (tiles.size() == kKept) tiles.pop_back();
    tiles.insert(tiles.begin(), PeriodicTile{image, tw, th, ctm.xx, ctm.yy, phaseX, phaseY,
                                             std::unique_ptr<cairo_surface_t, SurfaceRelease>(tile)});
    return tile;
}

bool setPeriodicSource(cairo_t* cr, cairo_pattern_t* pattern, const ns::Ref<cg::Image>& image, double tw, double th) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xy != 0 || ctm.yx != 0 || ctm.xx <= 0 || ctm.yy <= 0) return false;
    const double px = tw * ctm.xx, py = th * ctm.yy;
    if (!whole(px) || !whole(py) || px < 1 || py < 1 || px > 256 || py > 256) return false;
    // Image pixels per device pixel, in the sampler's 16.16 fixed point.
    const double sx = static_cast<double>(image->width()) / px, sy = static_cast<double>(image->height()) / py;
    if (!whole(sx * 65536) || !whole(sy * 65536)) return false;
    cairo_surface_t* tile = periodicTile(image, pattern, ctm, tw, th, std::round(px), std::round(py));
    if (!tile) return false;
    // The tile is locked to device space: set it under the identity, then give the caller back its transform.
    cairo_identity_matrix(cr);
    cairo_pattern_t* repeat = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(repeat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(repeat, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, repeat);
    cairo_pattern_destroy(repeat);
    cairo_set_matrix(cr, &ctm);
    return true;
}

}  // namespace

// Layer.cpp's: a picture spread over a rectangle, faded.
void paintSurface(cairo_t* cr, cairo_surface_t* s, const cg::Rect& into, double pw, double ph, double alpha);

bool backingStoreIsBlank(cairo_surface_t* s);  // Layer.cpp

void setSourceColor(cairo_t* cr, const cg::Color& c) {
    if (c.patternImage()) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(c.patternImage()->surface());
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        double tw = c.patternTileWidth(), th = c.patternTileHeight();
        if (tw > 0 && th > 0) {
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, static_cast<double>(c.patternImage()->width()) / tw,
                                    static_cast<double>(c.patternImage()->height()) / th);
            cairo_pattern_set_matrix(p, &m);
            if (setPeriodicSource(cr, p, c.patternImage(), tw, th)) {
                cairo_pattern_destroy(p);
                return;
            }
        }
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        return;
    }
    double r, g, b, a;
    c.getRGBA(&r, &g, &b, &a);
    cairo_set_source_rgba(cr, std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0),
                          std::clamp(a, 0.0, 1.0));
}

// Pixels per point of the current transform (the geometric mean of its axes).
double deviceScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
    return det > 0 ? std::sqrt(det) : 1;
}

// The clip in device pixels, as whole pixels.
void deviceClip(cairo_t* cr, double* x0, double* y0, double* x1, double* y1) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, x0, y0, x1, y1);
    cairo_restore(cr);
    *x0 = std::floor(*x0), *y0 = std::floor(*y0), *x1 = std::ceil(*x1), *y1 = std::ceil(*y1);
}

namespace {

void drawBody(cairo_t* cr, Layer& layer, bool withShadow);
void composite(cairo_t* cr, Layer& layer);

void roundedRectPath(cairo_t* cr, const cg::Rect& r, double radius) {
    cairo_new_path(cr);
    if (radius > 0)
        cg::Path::withRoundedRect(r, std::min(radius, std::min(r.size.width, r.size.height) / 2),
                                  std::min(radius, std::min(r.size.width, r.size.height) / 2))
            ->appendTo(cr);
    else
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void clipToDrawnExtent(cairo_t* cr, const Layer& layer, bool withShadow = false);
std::optional<cg::Rect> contentExtent(const Layer& layer, int depth);

// What a layer draws in its own bounds space before opacity: background, contents, sublayers
// (clipped when it masks to bounds) and the border on top.
void drawContent(cairo_t* cr, Layer& layer) {
    const auto& b = layer.bounds();
    // Masking to bounds clips the layer's own contents as well as its sublayers (not its border).
    cairo_save(cr);
    if (layer.masksToBounds()) {
        roundedRectPath(cr, b, layer.cornerRadius());
        cairo_clip(cr);
    }
    layer.renderContent(cr);
    if (!layer.sublayers().empty()) {
        std::vector<Layer*> order;
        for (auto& s : layer.sublayers()) order.push_back(s.get());
        std::stable_sort(order.begin(), order.end(),
                         [](Layer* x, Layer* y) { return x->zPosition() < y->zPosition(); });
        for (auto* s : order) composite(cr, *s);
    }
    cairo_restore(cr);
    if (layer.borderWidth() > 0 && layer.borderColor() && layer.borderColor()->alpha() > 0) {
        double w = layer.borderWidth();
        // The border lies inside the bounds.
        cg::Rect inner = cg::rectInset(b, w / 2, w / 2);
        if (!cg::rectIsNull(inner)) {
            cairo_save(cr);
            roundedRectPath(cr, inner, std::max(0.0, layer.cornerRadius() - w / 2));
            setSourceColor(cr, *layer.borderColor());
            cairo_set_line_width(cr, w);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
    }
}

// The content, or during a transition the old picture and the new content composited together.
void drawShownContent(cairo_t* cr, Layer& layer) {
    if (const auto& frame = layer.transitionFrame()) {
        // The cross-dissolve's groups take the clip's size: a fading label's are kept to the label.
        cairo_save(cr);
        clipToDrawnExtent(cr, layer);
        frame->composite(cr, layer.bounds(), [&](cairo_t* c) { drawContent(c, layer); });
        cairo_restore(cr);
    } else {
        drawContent(cr, layer);
    }
}

}  // namespace

// What drawContent can touch in the layer's bounds space: the bounds, contents kept inside them, and
// the visible sublayers with their shadows unless the layer clips. Nothing when that is not known
// cheaply (a shape's path, perspective, a transition, contents placed by a gravity that can overflow).
std::optional<cg::Rect> drawnExtent(const Layer& layer, int depth) {
    if (depth > 64) return std::nullopt;
    const cg::Rect b = layer.bounds();
    if (const auto& frame = layer.transitionFrame()) {
        // The old picture fills the bounds; the new content is drawn where it always is, or, sliding,
        // up to one bounds away (and so is the old picture).
        auto e = contentExtent(layer, depth);
        if (!e) return std::nullopt;
        const cg::Rect both = cg::rectUnion(*e, b);
        const bool slides =
            frame->type == kTransitionMoveIn || frame->type == kTransitionPush || frame->type == kTransitionReveal;
        return slides ? cg::rectInset(both, -std::fabs(b.size.width), -std::fabs(b.size.height)) : both;
    }
    return contentExtent(layer, depth);
}

namespace {

// `e` grown by as far as the layer's shadow can reach.
cg::Rect withShadowReach(const Layer& layer, cg::Rect e) {
    if (layer.shadowPath() && !layer.shadowPath()->isEmpty()) e = cg::rectUnion(e, layer.shadowPath()->boundingBox());
    const double grow = layer.shadowRadius() * 1.5 + 2 +
                        std::max(std::fabs(layer.shadowOffset().width), std::fabs(layer.shadowOffset().height));
    return cg::rectInset(e, -grow, -grow);
}

// What drawContent itself can touch (drawnExtent without the layer's own transition).
std::optional<cg::Rect> contentExtent(const Layer& layer, int depth) {
    const cg::Rect b = layer.bounds();
    if (layer.masksToBounds()) return b;
    if (dynamic_cast<const ShapeLayer*>(&layer)) return std::nullopt;
    const auto& gravity = layer.contentsGravity();
    if (gravity != kGravityResize && gravity != kGravityResizeAspect &&
        (layer.contents() || layer.backingStore() || dynamic_cast<ImageView*>(layer.delegate())))
        return std::nullopt;
    cg::Rect r = b;
    for (const auto& s : layer.sublayers()) {
        const Layer& sub = s->presentationLayer();
        if (sub.isHidden() || sub.opacity() <= 0) continue;
        if (!transform3DIsAffine(sub.transform())) return std::nullopt;
        auto e = drawnExtent(sub, depth + 1);
        if (!e) return std::nullopt;
        if (sub.shadowOpacity() > 0) e = withShadowReach(sub, *e);
        const auto m = sub.toSuperlayer();
        const cg::Point corners[4] = {{e->origin.x, e->origin.y},
                                      {e->origin.x + e->size.width, e->origin.y},
                                      {e->origin.x, e->origin.y + e->size.height},
                                      {e->origin.x + e->size.width, e->origin.y + e->size.height}};
        for (auto c : corners) {
            cg::Point o;
            if (!m.apply(c, &o)) return std::nullopt;
            r = cg::rectUnion(r, cg::makeRect(o.x, o.y, 0, 0));
        }
    }
    if (!cg::isFinite(r)) return std::nullopt;
    return r;
}

// A translucent layer is drawn as a group, which cairo sizes to the clip: clipping first to whole
// device pixels around what the layer draws keeps a small faded view from costing two passes over the
// whole screen. Whole pixels, with a pixel to spare, leave every drawn pixel as it was.
void clipToDrawnExtent(cairo_t* cr, const Layer& layer, bool withShadow) {
    auto e = drawnExtent(layer);
    if (!e) return;
    if (withShadow) e = withShadowReach(layer, *e);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    const double xs[2] = {e->origin.x, e->origin.x + e->size.width},
                 ys[2] = {e->origin.y, e->origin.y + e->size.height};
    for (double x : xs)
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
        }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    x0 = std::floor(x0) - 1, y0 = std::floor(y0) - 1, x1 = std::ceil(x1) + 1, y1 = std::ceil(y1) + 1;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

// For a translucent layer whose whole drawing is one picture (contents or a backing store) filling its
// bounds and landing pixel for pixel on the device: paints it faded by the layer's opacity and returns
// true. The group it replaces would have held those very pixels, so the result is the same. False,
// drawing nothing, for anything else.
bool paintPictureFaded(cairo_t* cr, const Layer& layer) {
    if (typeid(layer) != typeid(Layer) || !layer.sublayers().empty() || layer.masksToBounds() ||
        layer.transitionFrame() || layer.contentsGravity() != kGravityResize)
        return false;
    if (layer.backgroundColor() && layer.backgroundColor()->alpha() > 0) return false;
    if (layer.borderWidth() > 0 && layer.borderColor() && layer.borderColor()->alpha() > 0) return false;
    cairo_surface_t* picture =
        layer.backingStore() && !backingStoreIsBlank(layer.backingStore()) ? layer.backingStore() : nullptr;
    if (layer.contents()) {
        if (picture) return false;
        picture = layer.contents()->surface();
    }
    if (!picture) return true;  // nothing drawn: the group would have stayed empty
    const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    const cg::Rect r = layer.bounds();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(r.size.width > 0) || !(r.size.height > 0)) return false;
    double x0 = r.origin.x, y0 = r.origin.y, x1 = r.origin.x + r.size.width, y1 = r.origin.y + r.size.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    if (x0 != std::round(x0) || y0 != std::round(y0) || x1 - x0 != pw || y1 - y0 != ph) return false;
    paintSurface(cr, picture, r, pw, ph, layer.opacity());
    return true;
}

// A rasterized layer's kept picture, its shadow below it, painted at `alpha`; false, drawing nothing,
// when the layer keeps no picture.
bool paintKeptPicture(cairo_t* cr, Layer& layer, bool shadow, double alpha) {
    if (!layer.shouldRasterize()) return false;
    auto* cache = RasterCache::update(layer, [&](cairo_t* c) { drawShownContent(c, layer); });
    if (!cache) return false;
    if (shadow) drawShadow(cr, layer);
    cache->paint(cr, alpha);
    return true;
}

}  // namespace

// The layer's shadow and content at full strength, for a group that fades them together.
void drawUnfaded(cairo_t* cr, Layer& layer, bool shadow) {
    if (paintKeptPicture(cr, layer, shadow, 1.0)) return;
    if (shadow) drawShadow(cr, layer);
    drawShownContent(cr, layer);
}

namespace {

// The layer in its own bounds space: shadow, then its content (as one group when translucent); a
// rasterized layer paints its kept picture instead of drawing its subtree.
void drawBody(cairo_t* cr, Layer& layer, bool withShadow) {
    layer.displayIfNeeded();
    bool shadow = withShadow && layer.shadowOpacity() > 0 && (!layer.shadowColor() || layer.shadowColor()->alpha() > 0);
    if (layer.opacity() >= 1) return drawUnfaded(cr, layer, shadow);
    if (shadow) {
        // The layer's opacity fades its shadow with it: shadow and content go into one group, so that a
        // box fading out takes its shadow along and the shadow does not show through the faded box.
        cairo_save(cr);
        clipToDrawnExtent(cr, layer, true);
        cairo_push_group(cr);
        drawUnfaded(cr, layer, true);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, layer.opacity());
        cairo_restore(cr);
        return;
    }
    if (paintKeptPicture(cr, layer, false, layer.opacity())) return;
    // A fading full-screen backdrop would otherwise cost a group the size of the screen every frame.
    if (paintPictureFaded(cr, layer)) return;
    cairo_save(cr);
    clipToDrawnExtent(cr, layer);
    cairo_push_group(cr);
    drawShownContent(cr, layer);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, layer.opacity());
    cairo_restore(cr);
}

// Draws a layer with perspective: flat into a padded surface, then warped with pixman's projective
// transform into a surface covering the projected quad, which cairo paints in device space.
void compositeWarped(cairo_t* cr, Layer& layer) {
    const auto& b = layer.bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    double s = deviceScale(cr);
    double extra = layer.shadowOpacity() > 0
                       ? layer.shadowRadius() * 1.5 + 2 +
                             std::max(std::fabs(layer.shadowOffset().width), std::fabs(layer.shadowOffset().height))
                       : 0;
    double pad = 2 + std::ceil(extra * s);
    double fw = std::ceil(b.size.width * s) + 2 * pad, fh = std::ceil(b.size.height * s) + 2 * pad;
    if (fw > 4096 || fh > 4096) {
        cg::logLine("layer: perspective layer too large to warp");
        return;
    }
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(fw), static_cast<int>(fh));
    cairo_t* fc = cairo_create(flat);
    cairo_translate(fc, pad, pad);
    cairo_scale(fc, s, s);
    cairo_translate(fc, -b.origin.x, -b.origin.y);
    drawBody(fc, layer, true);
    cairo_destroy(fc);
    cairo_surface_flush(flat);

    // Flat pixels -> bounds points -> superlayer points -> device pixels.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    Projective2D pixToPts = Projective2D::fromAffine(
        cg::affineTransformConcat(cg::affineTransformConcat(cg::affineTransformMakeTranslation(-pad, -pad),
                                                            cg::affineTransformMakeScale(1 / s, 1 / s)),
                                  cg::affineTransformMakeTranslation(b.origin.x, b.origin.y)));
    Projective2D toDevice = Projective2D::fromAffine({ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0});
    Projective2D forward = toDevice.after(layer.toSuperlayer()).after(pixToPts);
    double qx0 = INFINITY, qy0 = INFINITY, qx1 = -INFINITY, qy1 = -INFINITY;
    cg::Point corners[4] = {{0, 0}, {fw, 0}, {0, fh}, {fw, fh}};
    for (auto c : corners) {
        cg::Point d;
        if (!forward.apply(c, &d)) {
            cairo_surface_destroy(flat);
            return;  // part of the layer is behind the eye: nothing sensible to draw
        }
        qx0 = std::min(qx0, d.x), qx1 = std::max(qx1, d.x), qy0 = std::min(qy0, d.y), qy1 = std::max(qy1, d.y);
    }
    double cx0, cy0, cx1, cy1;
    deviceClip(cr, &cx0, &cy0, &cx1, &cy1);
    qx0 = std::max(std::floor(qx0), cx0), qy0 = std::max(std::floor(qy0), cy0);
    qx1 = std::min(std::ceil(qx1), cx1), qy1 = std::min(std::ceil(qy1), cy1);
    if (qx1 - qx0 < 1 || qy1 - qy0 < 1 || qx1 - qx0 > 8192 || qy1 - qy0 > 8192) {
        cairo_surface_destroy(flat);
        return;
    }
    int ow = static_cast<int>(qx1 - qx0), oh = static_cast<int>(qy1 - qy0);
    Projective2D outToFlat;
    Projective2D flatToOut = Projective2D::fromAffine(cg::affineTransformMakeTranslation(-qx0, -qy0)).after(forward);
    if (!flatToOut.invert(&outToFlat)) {
        cairo_surface_destroy(flat);
        return;
    }
    // Fixed-point matrices: normalise so that w is about 1 at the middle, then scale up a little for
    // precision while homogeneous values stay far below 32768.
    double mw = outToFlat.m[2][0] * ow / 2 + outToFlat.m[2][1] * oh / 2 + outToFlat.m[2][2];
    if (!(std::fabs(mw) > 1e-12)) {
        cairo_surface_destroy(flat);
        return;
    }
    double k = std::clamp(std::floor(16000 / std::max({fw, fh, static_cast<double>(ow), static_cast<double>(oh)})), 1.0,
                          16.0) /
               mw;
    pixman_f_transform ft;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ft.m[i][j] = outToFlat.m[i][j] * k;
    pixman_transform_t t;
    if (!pixman_transform_from_pixman_f_transform(&t, &ft)) {
        cg::logLine("layer: perspective transform out of range");
        cairo_surface_destroy(flat);
        return;
    }
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(fw), static_cast<int>(fh),
                                                   reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(flat)),
                                                   cairo_image_surface_get_stride(flat));
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, ow, oh,
                                                   reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out)),
                                                   cairo_image_surface_get_stride(out));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, ow, oh);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    cairo_surface_mark_dirty(out);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, out, qx0, qy0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(out);
    cairo_surface_destroy(flat);
}

void composite(cairo_t* cr, Layer& model) {
    Layer& layer = const_cast<Layer&>(model.presentationLayer());
    if (layer.isHidden() || layer.opacity() <= 0) return;
    if (!transform3DIsAffine(layer.transform())) return compositeWarped(cr, layer);
    Projective2D m = layer.toSuperlayer();
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.m[0][0], m.m[1][0], m.m[0][1], m.m[1][1], m.m[0][2], m.m[1][2]);
    // A layer squashed to nothing draws nothing (and cairo refuses singular matrices).
    if (std::fabs(cm.xx * cm.yy - cm.xy * cm.yx) < 1e-12) return;
    cairo_save(cr);
    cairo_transform(cr, &cm);
    drawBody(cr, layer, true);
    cairo_restore(cr);
}

ns::Ref<cg::Image> render(cg::Size size, double scale, const std::function<void(cairo_t*)>& draw) {
    if (!std::isfinite(scale) || scale <= 0 || !cg::isFinite(size)) {
        cg::logLine("render: refused scale or size");
        return nullptr;
    }
    double pw = std::ceil(size.width * scale - 1e-9), ph = std::ceil(size.height * scale - 1e-9);
    if (pw < 1 || ph < 1 ||
        !cg::acceptableImageSize(static_cast<std::size_t>(std::min(pw, 1e9)),
                                 static_cast<std::size_t>(std::min(ph, 1e9)))) {
        cg::logLine("render: refused size " + cg::stringFromSize(size));
        return nullptr;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return cg::Image::adoptSurface(surface);
}

}  // namespace

void Renderer::compositeLayer(cairo_t* cr, Layer& layer) { composite(cr, layer); }

ns::Ref<cg::Image> Renderer::renderLayer(Layer& model, double scale) {
    model.layoutIfNeeded();
    // What is on screen: running animations show here as they do in the screen's rendering.
    Layer& layer = const_cast<Layer&>(model.presentationLayer());
    auto b = layer.bounds();
    return render(b.size, scale, [&](cairo_t* cr) {
        cairo_translate(cr, -b.origin.x, -b.origin.y);
        if (!layer.isHidden()) drawBody(cr, layer, false);
    });
}

ns::Ref<cg::Image> Renderer::renderLayerContent(Layer& model, double scale) {
    model.layoutIfNeeded();
    Layer& layer = const_cast<Layer&>(model.presentationLayer());
    auto b = layer.bounds();
    return render(b.size, scale, [&](cairo_t* cr) {
        cairo_translate(cr, -b.origin.x, -b.origin.y);
        layer.displayIfNeeded();
        drawShownContent(cr, layer);
    });
}

ns::Ref<cg::Image> Renderer::renderView(View& view, double scale) { return renderLayer(*view.layer(), scale); }

ns::Ref<cg::Image> Renderer::renderScreen(cg::Size size, double scale) {
    auto windows = Window::visibleWindows();
    for (auto* w : windows) w->layoutIfNeeded();
    return render(size, scale, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        for (auto* w : windows) composite(cr, *w->layer());
    });
}

bool writePNG(const ns::Ref<cg::Image>& image, const std::string& path) {
    if (!image) {
        cg::logLine("render: no image to write to " + path);
        return false;
    }
    cairo_status_t st = cairo_surface_write_to_png(image->surface(), path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        cg::logLine("render: cannot write " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

ns::Ref<cg::Image> readPNG(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_RGB24) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return cg::Image::adoptSurface(s);
}

bool imagesMatch(const cg::Image& a, const cg::Image& b, int tolerance, double maxBadFraction, int* worst) {
    if (worst) *worst = 0;
    if (a.width() != b.width() || a.height() != b.height()) return false;
    uint32_t info = static_cast<uint32_t>(cg::AlphaInfo::PremultipliedLast) | cg::kBitmapByteOrder32Big;
    auto pa = a.copyPixels(info), pb = b.copyPixels(info);
    std::size_t bad = 0, n = a.width() * a.height();
    int most = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(pa[i * 4 + c]) - int(pb[i * 4 + c])));
        most = std::max(most, d);
        if (d > tolerance) ++bad;
    }
    if (worst) *worst = most;
    return static_cast<double>(bad) <= maxBadFraction * static_cast<double>(n);
}

}  // namespace ui

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cg/Blur.h"
#include "platform/ui/Layer.h"
#include "platform/ui/OpaqueCover.h"
#include "platform/ui/RendererParts.h"

namespace ui {

namespace {

// True when `v` is a whole number within rounding.
bool whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

// True when the layer's alpha is exactly 1 on whole device pixels of its bounds and 0 elsewhere: an
// opaque square background on pixel-aligned bounds, nothing drawn outside them, no fading. Its shadow
// is then cast from the bounds alone, without drawing its whole subtree a second time.
bool coversBoundsOpaquely(cairo_t* cr, const Layer& layer) {
    const auto& bg = layer.backgroundColor();
    if (!bg || bg->alpha() < 1 || layer.cornerRadius() > 0 || layer.opacity() < 1 || layer.transitionFrame())
        return false;
    if (bg->patternImage() && !bg->patternImage()->isOpaque()) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    const cg::Rect b = layer.bounds();
    double xs[2] = {b.origin.x, b.origin.x + b.size.width}, ys[2] = {b.origin.y, b.origin.y + b.size.height};
    for (int i = 0; i < 2; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        if (std::fabs(x - std::round(x)) > 1e-6 || std::fabs(y - std::round(y)) > 1e-6) return false;
    }
    auto e = drawnExtent(layer);
    return e && cg::rectEqualToRect(*e, b);
}

// A blurred shadow mask by what it was cast from: the shape, the transform (its translation as whole
// pixels apart from the part within a pixel), the mask's place from those whole pixels, its size and the
// blur. A layer moved by whole pixels casts the same mask again. Main thread only, like the layers.
struct ShadowKey {
    std::vector<cg::PathElement> shape;
    double xx, yx, xy, yy, fx, fy, rx, ry;
    int w, h;
    double sigma;
    bool operator==(const ShadowKey& o) const {
        if (xx != o.xx || yx != o.yx || xy != o.xy || yy != o.yy || fx != o.fx || fy != o.fy || rx != o.rx ||
            ry != o.ry || w != o.w || h != o.h || sigma != o.sigma || shape.size() != o.shape.size())
            return false;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if (shape[i].type != o.shape[i].type) return false;
            for (int k = 0; k < 3; ++k)
                if (shape[i].points[k].x != o.shape[i].points[k].x || shape[i].points[k].y != o.shape[i].points[k].y)
                    return false;
        }
        return true;
    }
};

struct KeptShadow {
    ShadowKey key;
    cairo_surface_t* mask;  // owned
};

std::vector<KeptShadow>& keptShadows() {
    // Surfaces outlive nothing that matters at exit: they are released with the list.
    thread_local struct List {
        std::vector<KeptShadow> items;  // most recent first
        ~List() {
            for (auto& k : items) cairo_surface_destroy(k.mask);
        }
    } list;
    return list.items;
}

cairo_surface_t* keptShadow(const ShadowKey& key) {
    auto& items = keptShadows();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].key == key) {
            std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                        items.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return items.front().mask;
        }
    return nullptr;
}

void keepShadow(ShadowKey key, cairo_surface_t* mask) {
    auto& items = keptShadows();
    constexpr std::size_t kKept = 16;
    if (items.size() == kKept) {
        cairo_surface_destroy(items.back().mask);
        items.pop_back();
    }
    items.insert(items.begin(), KeptShadow{std::move(key), cairo_surface_reference(mask)});
}

// A part of a shadow's mask cast on its own: its rectangle in device pixels before the offset, and
// the device rectangles (after the offset) it is painted through.
struct ShadowPiece {
    cairo_rectangle_int_t area;
    std::vector<cairo_rectangle_int_t> through;
};

cairo_rectangle_int_t intersectRect(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The pieces of the mask `whole` that the `visible` pixels need. A blurred pixel reads only the
// samples within `reach` of it and where the mask ends, so a piece spanning that much around its
// visible pixels, cut where the whole mask is cut, gives them exactly the values the whole mask would.
// Visible rectangles whose reaches overlap from top to bottom share a piece.
std::vector<ShadowPiece> visiblePieces(cairo_region_t* visible, int ox, int oy, int reach,
                                       const cairo_rectangle_int_t& whole) {
    std::vector<ShadowPiece> pieces;
    // The region keeps its rectangles in bands from the top.
    for (int i = 0, n = cairo_region_num_rectangles(visible); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(visible, i, &r);
        const cairo_rectangle_int_t need =
            intersectRect({r.x - ox - reach, r.y - oy - reach, r.width + 2 * reach, r.height + 2 * reach}, whole);
        if (pieces.empty() || need.y >= pieces.back().area.y + pieces.back().area.height) {
            pieces.push_back({need, {}});
        } else {
            auto& a = pieces.back().area;
            const int x0 = std::min(a.x, need.x), y0 = std::min(a.y, need.y);
            const int x1 = std::max(a.x + a.width, need.x + need.width);
            const int y1 = std::max(a.y + a.height, need.y + need.height);
            a = {x0, y0, x1 - x0, y1 - y0};
        }
        pieces.back().through.push_back(r);
    }
    return pieces;
}

// True when a sublayer that is drawn casts a shadow of its own. Such a shadow's mask is cut where the
// clip ends, so drawn over a piece of the surface it can differ near the piece's edges.
bool sublayersCastShadows(const Layer& layer, int depth = 0) {
    if (depth > 64) return true;
    for (const auto& s : layer.sublayers()) {
        const Layer& sub = s->presentationLayer();
        if (sub.isHidden() || sub.opacity() <= 0) continue;
        if (sub.shadowOpacity() > 0 || sublayersCastShadows(sub, depth + 1)) return true;
    }
    return false;
}

// The alpha of everything the layer draws over `area` (device pixels), blurred.
cairo_surface_t* castFromAlpha(Layer& layer, const cairo_matrix_t& ctm, const cairo_rectangle_int_t& area,
                               double sigma) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, area.width, area.height);
    cairo_t* mc = cairo_create(mask);
    cairo_translate(mc, -area.x, -area.y);
    cairo_transform(mc, &ctm);
    // At full strength: a translucent layer's opacity fades its shadow with the rest of it.
    drawUnfaded(mc, layer, false);
    cairo_destroy(mc);
    cairo_surface_flush(mask);
    if (sigma > 0.1)
        cg::blurAlphaMask(cairo_image_surface_get_data(mask), static_cast<std::size_t>(area.width),
                          static_cast<std::size_t>(area.height),
                          static_cast<std::size_t>(cairo_image_surface_get_stride(mask)), sigma);
    cairo_surface_mark_dirty(mask);
    return mask;
}

}  // namespace

// The layer's shadow, cast from its shadow path or from the alpha of everything it draws, blurred
// with our own blur and drawn below it.
void drawShadow(cairo_t* cr, Layer& layer) {
    // A shadow path may reach beyond the bounds (a shape layer of no size drawing its path): its box counts.
    const auto& path = layer.shadowPath();
    const cg::Rect b = path && !path->isEmpty() ? path->boundingBox() : layer.bounds();
    double s = deviceScale(cr);
    double blurPts = layer.shadowRadius();
    double spread = blurPts * 1.5 + 2;
    cg::Size off = layer.shadowOffset();
    // Device box of the bounds grown by the blur, and the offset.
    double ux0 = b.origin.x - spread, uy0 = b.origin.y - spread;
    double ux1 = b.origin.x + b.size.width + spread, uy1 = b.origin.y + b.size.height + spread;
    double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
    double dx0 = INFINITY, dy0 = INFINITY, dx1 = -INFINITY, dy1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        dx0 = std::min(dx0, x), dx1 = std::max(dx1, x), dy0 = std::min(dy0, y), dy1 = std::max(dy1, y);
    }
    double ox = off.width, oy = off.height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    double cx0, cy0, cx1, cy1;
    deviceClip(cr, &cx0, &cy0, &cx1, &cy1);
    // Only the part that can land inside the clip after the offset.
    dx0 = std::max(std::floor(dx0), cx0 - ox - 1), dy0 = std::max(std::floor(dy0), cy0 - oy - 1);
    dx1 = std::min(std::ceil(dx1), cx1 - ox + 1), dy1 = std::min(std::ceil(dy1), cy1 - oy + 1);
    if (dx1 - dx0 < 1 || dy1 - dy0 < 1 || dx1 - dx0 > 8192 || dy1 - dy0 > 8192) return;
    int w = static_cast<int>(dx1 - dx0), h = static_cast<int>(dy1 - dy0);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const double sigma = blurPts * s / 2;
    const auto& color = layer.shadowColor() ? layer.shadowColor() : cg::Color::makeRGB(0, 0, 0, 1);
    const auto shade = cg::Color::copyWithAlpha(color, color->alpha() * layer.shadowOpacity());
    // Under pixels the layer itself paints opaquely the shadow ends up hidden: with an offset of whole
    // pixels, only the rest of it is cast (nothing at all under a layer covering all it could show).
    std::vector<ShadowPiece> pieces;
    const double far = 1 << 24;
    if (whole(ox) && whole(oy) && std::fabs(dx0) < far && std::fabs(dy0) < far && std::fabs(cx0) < far &&
        std::fabs(cy0) < far && cx1 - cx0 < far && cy1 - cy0 < far) {
        const int iox = static_cast<int>(std::lround(ox)), ioy = static_cast<int>(std::lround(oy));
        const cairo_rectangle_int_t clip{static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1 - cx0),
                                         static_cast<int>(cy1 - cy0)};
        cairo_region_t* cover = opaqueCover(layer, ctm, clip);
        if (!cairo_region_is_empty(cover)) {
            const cairo_rectangle_int_t full{static_cast<int>(dx0), static_cast<int>(dy0), w, h};
            const cairo_rectangle_int_t shown = intersectRect({full.x + iox, full.y + ioy, w, h}, clip);
            cairo_region_t* visible = cairo_region_create_rectangle(&shown);
            cairo_region_subtract(visible, cover);
            const bool hidden = cairo_region_is_empty(visible);
            pieces = visiblePieces(visible, iox, ioy, cg::blurAlphaMaskReach(sigma > 0.1 ? sigma : 0), full);
            cairo_region_destroy(visible);
            if (hidden) {
                cairo_region_destroy(cover);
                return;
            }
        }
        cairo_region_destroy(cover);
    }
    // A shadow cast from a shape alone (its path, or bounds covered opaquely) is kept by that shape.
    ns::Ref<cg::Path> shapePath = layer.shadowPath();
    if (!shapePath && coversBoundsOpaquely(cr, layer)) shapePath = cg::Path::withRect(layer.bounds());
    if (!shapePath && !pieces.empty() && !sublayersCastShadows(layer)) {
        for (const auto& piece : pieces) {
            cairo_surface_t* mask = castFromAlpha(layer, ctm, piece.area, sigma);
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_new_path(cr);
            for (const auto& r : piece.through) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
            setSourceColor(cr, *shade);
            cairo_mask_surface(cr, mask, piece.area.x + ox, piece.area.y + oy);
            cairo_restore(cr);
            cairo_surface_destroy(mask);
        }
        return;
    }
    std::vector<cg::PathElement> shape;
    if (shapePath) shape = shapePath->elements();
    const double wx = std::floor(ctm.x0), wy = std::floor(ctm.y0);
    ShadowKey key{std::move(shape), ctm.xx,   ctm.yx,   ctm.xy, ctm.yy, ctm.x0 - wx,
                  ctm.y0 - wy,      dx0 - wx, dy0 - wy, w,      h,      sigma};
    cairo_surface_t* mask = shapePath ? keptShadow(key) : nullptr;
    if (mask) {
        cairo_surface_reference(mask);
    } else if (shapePath) {
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* mc = cairo_create(mask);
        cairo_translate(mc, -dx0, -dy0);
        cairo_transform(mc, &ctm);
        shapePath->appendTo(mc);
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        cairo_fill(mc);
        cairo_destroy(mc);
        cairo_surface_flush(mask);
        if (sigma > 0.1)
            cg::blurAlphaMask(cairo_image_surface_get_data(mask), static_cast<std::size_t>(w),
                              static_cast<std::size_t>(h),
                              static_cast<std::size_t>(cairo_image_surface_get_stride(mask)), sigma);
        cairo_surface_mark_dirty(mask);
        keepShadow(std::move(key), mask);
    } else {
        mask = castFromAlpha(layer, ctm, {static_cast<int>(dx0), static_cast<int>(dy0), w, h}, sigma);
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    setSourceColor(cr, *shade);
    cairo_mask_surface(cr, mask, dx0 + ox, dy0 + oy);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

}  // namespace ui

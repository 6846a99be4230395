/*
 * Draws paths, images and gradients into a bitmap through cairo, in a space whose origin is the
 * bottom left corner with y pointing up. The drawing state lives in two places: cairo holds the
 * path, matrix, clip, line style and operator, while the states_ stack holds colours, global
 * alpha, shadow and interpolation, so save and restore must move both together. Most drawing calls
 * check their input, set the caller's path aside, build their own and hand a paint callback to
 * paintWithShadow, which runs it once on a mask for the shadow and once on the real context. Bad
 * numbers are turned away before they reach cairo, because a cairo context that has met an error
 * stops drawing for good.
 */
#include "platform/cg/Context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/cg/Blur.h"
#include "platform/cg/Log.h"

namespace cg {

namespace {

// Both structs list their six numbers in the same order (x axis, y axis, translation), so they
// convert position by position.
cairo_matrix_t toCairo(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
AffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

bool finite(std::initializer_list<double> vs) {
    for (double v : vs) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

bool checkRect(const Rect& r, const char* what) {
    if (isFinite(r)) return true;
    logLine(std::string(what) + ": rectangle is not finite; nothing drawn");
    return false;
}

cairo_filter_t filterFor(InterpolationQuality q) {
    switch (q) {
        case InterpolationQuality::None:
            return CAIRO_FILTER_NEAREST;
        case InterpolationQuality::Low:
            return CAIRO_FILTER_FAST;
        case InterpolationQuality::High:
            return CAIRO_FILTER_BEST;
        default:
            return CAIRO_FILTER_GOOD;
    }
}

// Line style, fill rule and antialiasing from one cairo context to another.
void copyStyle(cairo_t* from, cairo_t* to) {
    // The target is a fresh context with cairo's defaults; without this a stroke's shadow would
    // have the wrong width, caps or dashes. Skipping an empty dash is enough because a fresh
    // context has none.
    cairo_set_line_width(to, cairo_get_line_width(from));
    cairo_set_line_cap(to, cairo_get_line_cap(from));
    cairo_set_line_join(to, cairo_get_line_join(from));
    cairo_set_miter_limit(to, cairo_get_miter_limit(from));
    cairo_set_fill_rule(to, cairo_get_fill_rule(from));
    cairo_set_antialias(to, cairo_get_antialias(from));
    int n = cairo_get_dash_count(from);
    if (n > 0) {
        std::vector<double> d(static_cast<std::size_t>(n));
        double off = 0;
        cairo_get_dash(from, d.data(), &off);
        cairo_set_dash(to, d.data(), n, off);
    }
}

// Keeps the current path aside while a drawing call builds its own.
class PathKeeper {
  public:
    // The path is not part of what cairo_save stores, so it has to be copied by hand. The copy is
    // in user space: the matrix must be the same when the keeper is destroyed as when it was made,
    // or the caller's path would come back moved.
    explicit PathKeeper(cairo_t* cr) : cr_(cr), saved_(cairo_copy_path(cr)) { cairo_new_path(cr); }
    ~PathKeeper() {
        // Drops whatever the drawing call left behind before the old path goes back.
        cairo_new_path(cr_);
        if (saved_->status == CAIRO_STATUS_SUCCESS && saved_->num_data > 0) cairo_append_path(cr_, saved_);
        cairo_path_destroy(saved_);
    }

  private:
    cairo_t* cr_;
    cairo_path_t* saved_;
};

}  // namespace

// Records the numbers only; createBitmap fills in the surface, the cairo context, the layout and
// the first state. Until then the pointers are null, which the destructor allows for.
Context::Context(std::size_t w, std::size_t h, std::size_t bpr, uint32_t info)
    : surface_(nullptr), cr_(nullptr), width_(w), height_(h), bytesPerRow_(bpr), bitmapInfo_(info) {}

// Chooses where the pixels live: in memory cairo allocates, in the caller's buffer, or in own_
// when the caller's layout has to be converted or its rows are padded. Returns null, with a log
// line, for any combination it cannot serve.
ns::Ref<Context> Context::createBitmap(void* data, std::size_t width, std::size_t height, std::size_t bpc,
                                       std::size_t bytesPerRow, const ns::Ref<ColorSpace>& space, uint32_t bitmapInfo) {
    PixelLayout layout = PixelLayout::forBitmapInfo(bitmapInfo);
    if (bpc != 8 || !space || space->model() != ColorSpaceModel::RGB || !layout.valid) {
        logLine("bitmap context: unsupported parameter combination: " + std::to_string(bpc) +
                " bits/component; bitmap info " + std::to_string(bitmapInfo));
        return nullptr;
    }
    if (!acceptableImageSize(width, height)) {
        logLine("bitmap context: invalid size " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    // Four bytes a pixel is the least a row can take, and up to 4096 bytes of padding may follow:
    // a width of 100 accepts 400 to 4496.
    if (bytesPerRow < width * 4 || bytesPerRow > width * 4 + 4096) {
        logLine("bitmap context: invalid bytes per row " + std::to_string(bytesPerRow));
        return nullptr;
    }
    auto ctx = std::make_shared<Context>(width, height, bytesPerRow, bitmapInfo);
    ctx->layout_ = layout;
    cairo_format_t fmt = layout.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    // Cairo can draw straight into the requested layout only if the pixel order is its own and the
    // row length is a multiple of four, which it demands of a stride.
    bool direct = layout.isNative() && bytesPerRow % 4 == 0;
    uint8_t* pixels;
    int stride;
    if (direct && !data && bytesPerRow == static_cast<std::size_t>(cairo_format_stride_for_width(fmt, w))) {
        // Cairo's own zeroed memory: fresh pages cost nothing until drawn on.
        ctx->surface_ = cairo_image_surface_create(fmt, w, h);
        pixels = nullptr;
        stride = 0;
    } else if (direct && data) {
        // Drawing lands directly in the caller's buffer, which must outlive the context because
        // cairo does not copy it.
        pixels = static_cast<uint8_t*>(data);
        stride = static_cast<int>(bytesPerRow);
    } else {
        // A native layout keeps the requested padding, so data() can hand these pixels out
        // unchanged; any other layout is drawn in tight native rows. For width 10 and 48 bytes per
        // row the stride is 48 in the first case and 40 in the second.
        stride = direct ? static_cast<int>(bytesPerRow) : w * 4;
        ctx->own_.assign(static_cast<std::size_t>(stride) * height, 0);
        pixels = ctx->own_.data();
        if (!direct && data) {
            // The caller's pixels are the starting picture.
            convertToNative(static_cast<const uint8_t*>(data), bytesPerRow, layout, pixels,
                            static_cast<std::size_t>(stride), width, height);
            // Remembered so that data() can write the result back into the same buffer in the
            // caller's layout.
            ctx->userData_ = data;
        }
    }
    if (!ctx->surface_) ctx->surface_ = cairo_image_surface_create_for_data(pixels, fmt, w, h, stride);
    // Cairo reports failure through the status, not a null pointer. Returning here drops ctx,
    // whose destructor releases the failed surface.
    if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) {
        logLine("bitmap context: cannot make the surface");
        return nullptr;
    }
    ctx->cr_ = cairo_create(ctx->surface_);
    // Flips y, since cairo's device counts rows downwards: with height 100, user y = 0 lands on
    // device y = 100 and user y = 100 on device y = 0.
    ctx->deviceFromDefault_ = {1, 0, 0, -1, 0, static_cast<double>(height)};
    cairo_matrix_t m = toCairo(ctx->deviceFromDefault_);
    cairo_set_matrix(ctx->cr_, &m);
    // The bottom entry of the state stack, opaque black for both fill and stroke. restoreGState
    // refuses to pop it, so there is a current state for as long as the context lives.
    GState gs;
    gs.fill = Color::makeGray(0, 1);
    gs.stroke = Color::makeGray(0, 1);
    ctx->states_.push_back(gs);
    return ctx;
}

// Runs before the members are destroyed, so own_ still exists while cairo lets go of the surface
// drawn on it.
Context::~Context() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

// For a native layout this is the live pixel memory. Otherwise it converts the whole picture on
// each call, into the caller's buffer if one was given and else into converted_, so later drawing
// shows up there only after another call. The flush makes cairo finish pending drawing before the
// pixels are read.
void* Context::data() {
    cairo_surface_flush(surface_);
    if (layout_.isNative() && bytesPerRow_ % 4 == 0) return cairo_image_surface_get_data(surface_);
    uint8_t* out = static_cast<uint8_t*>(userData_);
    if (!out) {
        converted_.resize(bytesPerRow_ * height_);
        out = converted_.data();
    }
    convertFromNative(cairo_image_surface_get_data(surface_),
                      static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)), out, bytesPerRow_, layout_,
                      width_, height_, !layout_.hasAlpha);
    return out;
}

// Copies the pixels, so later drawing does not change the image. Null if the copy cannot be
// allocated.
ns::Ref<Image> Context::createImage() {
    cairo_surface_flush(surface_);
    cairo_format_t fmt = cairo_image_surface_get_format(surface_);
    int w = static_cast<int>(width_), h = static_cast<int>(height_);
    cairo_surface_t* copy = cairo_image_surface_create(fmt, w, h);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_surface_flush(copy);
    const uint8_t* src = cairo_image_surface_get_data(surface_);
    uint8_t* dst = cairo_image_surface_get_data(copy);
    int ss = cairo_image_surface_get_stride(surface_), ds = cairo_image_surface_get_stride(copy);
    // Goes row by row because the strides may differ: a padded context of width 10 may have
    // 48-byte rows where the copy has 40.
    for (int y = 0; y < h; ++y) std::copy_n(src + y * ss, w * 4, dst + y * ds);
    cairo_surface_mark_dirty(copy);
    return Image::adoptSurface(copy);
}

// Cairo's stack and states_ grow by one each here and shrink by one each in restoreGState;
// changing one without the other would pair colours with the wrong clip and matrix.
void Context::saveGState() {
    cairo_save(cr_);
    states_.push_back(states_.back());
}

void Context::restoreGState() {
    // An unmatched cairo_restore would put the cairo context into its lasting error state, so the
    // call is dropped instead.
    if (states_.size() <= 1) {
        logLine("context: restore without a matching save");
        return;
    }
    cairo_restore(cr_);
    states_.pop_back();
}

// A null colour leaves the current one in place.
void Context::setFillColor(const ns::Ref<Color>& c) {
    if (c) g().fill = c;
}
void Context::setStrokeColor(const ns::Ref<Color>& c) {
    if (c) g().stroke = c;
}

void Context::setLineWidth(double w) {
    if (!std::isfinite(w) || w < 0) {
        logLine("context: invalid line width");
        return;
    }
    cairo_set_line_width(cr_, w);
}
double Context::lineWidth() const { return cairo_get_line_width(cr_); }

void Context::setLineCap(LineCap c) {
    cairo_set_line_cap(cr_, c == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : c == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin j) {
    cairo_set_line_join(cr_, j == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : j == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                    : CAIRO_LINE_JOIN_MITER);
}
void Context::setMiterLimit(double limit) {
    if (std::isfinite(limit)) cairo_set_miter_limit(cr_, limit);
}

// Null or zero lengths turn dashing off. Cairo treats a negative length, or a pattern whose
// lengths are all zero, as an error that sticks to the context, so both are caught here and give a
// solid line.
void Context::setLineDash(double phase, const double* lengths, std::size_t count) {
    if (!lengths || count == 0) {
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    double total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(lengths[i]) || lengths[i] < 0) {
            logLine("context: invalid dash length; dashing off");
            cairo_set_dash(cr_, nullptr, 0, 0);
            return;
        }
        total += lengths[i];
    }
    if (total <= 0 || !std::isfinite(phase)) {
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(cr_, lengths, static_cast<int>(std::min<std::size_t>(count, 1024)), phase);
}

// NaN is tested first because clamp would pass it through; it counts as fully opaque.
void Context::setAlpha(double a) { g().alpha = std::isnan(a) ? 1.0 : std::clamp(a, 0.0, 1.0); }

void Context::setBlendMode(BlendMode m) {
    // Modes without a case below draw as plain source-over.
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (m) {
        case BlendMode::Multiply:
            op = CAIRO_OPERATOR_MULTIPLY;
            break;
        case BlendMode::Screen:
            op = CAIRO_OPERATOR_SCREEN;
            break;
        case BlendMode::Overlay:
            op = CAIRO_OPERATOR_OVERLAY;
            break;
        case BlendMode::Clear:
            op = CAIRO_OPERATOR_CLEAR;
            break;
        case BlendMode::Copy:
            op = CAIRO_OPERATOR_SOURCE;
            break;
        default:
            break;
    }
    cairo_set_operator(cr_, op);
}

void Context::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Context::setInterpolationQuality(InterpolationQuality q) { g().interpolation = q; }

void Context::setShadow(Size offset, double blur) { setShadowWithColor(offset, blur, Color::makeGray(0, 1.0 / 3.0)); }

// A null colour switches the shadow off. A negative blur counts as 0, a hard-edged shadow. Offset
// and blur are in the base space, so the current matrix does not affect them.
void Context::setShadowWithColor(Size offset, double blur, const ns::Ref<Color>& color) {
    if (!isFinite(offset) || !std::isfinite(blur)) {
        logLine("context: shadow values are not finite; shadow off");
        g().shadowColor = nullptr;
        return;
    }
    g().shadowOffset = offset;
    g().shadowBlur = std::max(0.0, blur);
    g().shadowColor = color;
}

// A fully transparent shadow counts as none, which spares paintWithShadow the mask and the blur.
bool Context::hasShadow() const { return g().shadowColor && g().shadowColor->alpha() > 0; }

void Context::translateCTM(double tx, double ty) {
    if (finite({tx, ty})) cairo_translate(cr_, tx, ty);
}
void Context::scaleCTM(double sx, double sy) {
    // A zero scale would make the matrix singular and stop cairo for good: refuse it.
    if (finite({sx, sy}) && sx != 0 && sy != 0) {
        cairo_scale(cr_, sx, sy);
    } else {
        logLine("context: invalid scale ignored");
    }
}
void Context::rotateCTM(double angle) {
    if (std::isfinite(angle)) cairo_rotate(cr_, angle);
}
// A transform that flattens the plane cannot be inverted, and cairo would fail for good on it: {1,
// 2, 2, 4} has determinant 1*4 - 2*2 = 0 and is ignored. Otherwise t applies to points before the
// existing matrix does.
void Context::concatCTM(const AffineTransform& t) {
    double det = t.a * t.d - t.b * t.c;
    if (!finite({t.a, t.b, t.c, t.d, t.tx, t.ty}) || det == 0) {
        logLine("context: singular or non-finite transform ignored");
        return;
    }
    cairo_matrix_t m = toCairo(t);
    cairo_transform(cr_, &m);
}

// Cairo's matrix includes the flip set up in createBitmap; taking it off again leaves user space
// to default space. A fresh context gives the identity, and after translateCTM(10, 20) the
// translation reads (10, 20).
AffineTransform Context::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return affineTransformConcat(fromCairo(m), affineTransformInvert(deviceFromDefault_));
}

// Leaves the current matrix alone: it sets the space that anchors pattern tiles and measures
// shadow offset and blur. It lies outside the state stack, so restoreGState does not undo it.
void Context::setBaseTransform(const AffineTransform& baseToDefault) { baseToDefault_ = baseToDefault; }

void Context::beginPath() { cairo_new_path(cr_); }
void Context::moveToPoint(double x, double y) {
    if (finite({x, y})) cairo_move_to(cr_, x, y);
}
void Context::addLineToPoint(double x, double y) {
    if (finite({x, y})) cairo_line_to(cr_, x, y);
}
// Cairo has only cubic curves, so the quadratic is raised to a cubic with both control points two
// thirds of the way from an end to the given control point. From (0, 0) by (3, 3) to (6, 0) they
// are (2, 2) and (4, 2). Without a current point the curve starts at the control point.
void Context::addQuadCurveToPoint(double cpx, double cpy, double x, double y) {
    if (!finite({cpx, cpy, x, y})) return;
    double x0 = cpx, y0 = cpy;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x),
                   y + 2.0 / 3 * (cpy - y), x, y);
}
void Context::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    if (finite({c1x, c1y, c2x, c2y, x, y})) cairo_curve_to(cr_, c1x, c1y, c2x, c2y, x, y);
}

// Arcs and tangent arcs go through a path object so that both share one geometry. The object
// starts at the context's current point, and goes on with the context's sub-path from there.
namespace {
template <typename Add>
void appendFromCurrentPoint(cairo_t* cr, Add add) {
    Path p;
    bool continuing = cairo_has_current_point(cr);
    if (continuing) {
        double cx, cy;
        cairo_get_current_point(cr, &cx, &cy);
        p.moveToPoint(cx, cy);
    }
    add(p);
    p.appendTo(cr, continuing);
}
}  // namespace
void Context::addArc(double x, double y, double radius, double a0, double a1, bool clockwise) {
    appendFromCurrentPoint(cr_, [&](Path& p) { p.addArc(x, y, radius, a0, a1, clockwise); });
}
void Context::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    appendFromCurrentPoint(cr_, [&](Path& p) { p.addArcToPoint(x1, y1, x2, y2, radius); });
}
void Context::addRect(const Rect& r) {
    if (isFinite(r)) cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void Context::addEllipseInRect(const Rect& r) {
    Path p;
    p.addEllipseInRect(r);
    p.appendTo(cr_);
}
void Context::addPath(const Path& p) { p.appendTo(cr_); }
void Context::closePath() {
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}
// Cairo is asked for a copy of the path just to see its length. A failed copy has length 0 and so
// counts as empty.
bool Context::isPathEmpty() const {
    cairo_path_t* p = cairo_copy_path(cr_);
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}
// Gives (0, 0) when there is no current point, which a caller cannot tell from a real point there.
Point Context::getPathCurrentPoint() const {
    double x = 0, y = 0;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
    return {x, y};
}

// Sets the source on cr, which is either the real context or the shadow mask, so the matrix has to
// come from cr and not from cr_.
void Context::applyColorSource(cairo_t* cr, const ns::Ref<Color>& c) const {
    double alpha = g().alpha;
    if (c && c->patternImage()) {
        const auto& img = c->patternImage();
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(img->surface());
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
        // Tiles sit upright on the device, anchored at the base space's origin.
        AffineTransform baseToDevice = affineTransformConcat(baseToDefault_, deviceFromDefault_);
        Point origin = pointApplyAffineTransform({0, 0}, baseToDevice);
        // Lengths of the base axes on the device. Being positive, they drop any flip or rotation,
        // which is what keeps the tiles upright.
        double sx = std::hypot(baseToDevice.a, baseToDevice.b), sy = std::hypot(baseToDevice.c, baseToDevice.d);
        // Scales image pixels to device pixels: a 20-pixel image with 10-unit tiles under a base
        // scale of 2 gives 2 * 10 / 20 = 1, one image pixel per device pixel.
        AffineTransform patternToDevice{sx * c->patternTileWidth() / double(img->width()),   0,        0,
                                        sy * c->patternTileHeight() / double(img->height()), origin.x, origin.y};
        cairo_matrix_t userToDevice;
        cairo_get_matrix(cr, &userToDevice);
        cairo_matrix_t deviceToPattern = toCairo(affineTransformInvert(patternToDevice));
        cairo_matrix_t m;
        // Cairo wants the matrix from user space to the pattern, so this goes from user to device
        // and then from device to image pixels. The user matrix cancels out, and scaling the
        // context does not scale the tiles.
        cairo_matrix_multiply(&m, &userToDevice, &deviceToPattern);
        cairo_pattern_set_matrix(pat, &m);
        // Patterns ignore the global alpha: nothing fades a patterned background.
        cairo_set_source(cr, pat);
        // The context holds its own reference once the source is set.
        cairo_pattern_destroy(pat);
        return;
    }
    // A missing colour draws as opaque black. Global alpha multiplies the colour's own: 0.5 and
    // 0.5 give 0.25.
    double r = 0, gg = 0, b = 0, a = 1;
    if (c) c->getRGBA(&r, &gg, &b, &a);
    cairo_set_source_rgba(cr, r, gg, b, a * alpha);
}

void Context::applyFillSource(cairo_t* cr) const { applyColorSource(cr, g().fill); }
void Context::applyStrokeSource(cairo_t* cr) const { applyColorSource(cr, g().stroke); }

// The callback must draw on the context it is given, because with a shadow it runs twice: first on
// an alpha mask, which is blurred and tinted, then on cr_. The shadow goes first so that the
// drawing covers it.
void Context::paintWithShadow(const std::function<void(cairo_t*)>& paint) {
    if (hasShadow()) {
        AffineTransform baseToDevice = affineTransformConcat(baseToDefault_, deviceFromDefault_);
        // The offset passes through the base space and not the current matrix, so shadows keep
        // their direction when the drawing is rotated. With the identity as base, (0, -3) becomes
        // (0, 3) on the device, which is downwards.
        Size off = sizeApplyAffineTransform(g().shadowOffset, baseToDevice);
        // The square root of the determinant is the average scale of both axes. A base scale of 2
        // gives 2, so a blur of 10 becomes sigma 10 * 2 / 2 = 10. The cap at 100 bounds the
        // padding and with it the size of the mask.
        double scale = std::sqrt(std::fabs(baseToDevice.a * baseToDevice.d - baseToDevice.b * baseToDevice.c));
        double sigma = std::min(g().shadowBlur * scale / 2.0, 100.0);
        // Room on each side for the blur to spread, and for shapes just off the bitmap whose
        // shadow reaches in. Sigma 2 gives a pad of 7, so a 100 x 50 bitmap gets a 114 x 64 mask.
        int pad = static_cast<int>(std::ceil(3 * sigma)) + 1;
        int mw = static_cast<int>(width_) + 2 * pad, mh = static_cast<int>(height_) + 2 * pad;
        // A shadow thrown this far is left out; the drawing itself still goes ahead below.
        if (std::fabs(off.width) < 4 * kMaxImageSide && std::fabs(off.height) < 4 * kMaxImageSide) {
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
            cairo_t* m = cairo_create(mask);
            cairo_matrix_t userToDevice, shift, mm;
            cairo_get_matrix(cr_, &userToDevice);
            // Puts the offset into the mask itself: device (x, y) lands on mask (x + pad +
            // off.width, y + pad + off.height). Laying the mask at (-pad, -pad) later leaves just
            // the offset.
            cairo_matrix_init_translate(&shift, pad + off.width, pad + off.height);
            cairo_matrix_multiply(&mm, &userToDevice, &shift);
            // Clip the mask as the context is clipped, where the clip is made of rectangles.
            cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr_);
            // The rectangles are in user space, so they need the same shifted matrix as the
            // drawing. Other clip shapes report a failure status and leave the mask unclipped; the
            // context's own clip still bounds the shadow when it is laid down.
            if (clips->status == CAIRO_STATUS_SUCCESS) {
                cairo_set_matrix(m, &mm);
                for (int i = 0; i < clips->num_rectangles; ++i) {
                    const auto& r = clips->rectangles[i];
                    cairo_rectangle(m, r.x, r.y, r.width, r.height);
                }
                cairo_clip(m);
            }
            cairo_rectangle_list_destroy(clips);
            cairo_set_matrix(m, &mm);
            copyStyle(cr_, m);
            // Comes after the clip, which uses up the mask's path. The copy holds user
            // coordinates, so it lands shifted like everything else drawn under mm.
            cairo_path_t* path = cairo_copy_path(cr_);
            if (path->status == CAIRO_STATUS_SUCCESS && path->num_data > 0) cairo_append_path(m, path);
            cairo_path_destroy(path);
            paint(m);
            cairo_destroy(m);
            // The blur works on the raw bytes behind cairo's back: the flush finishes cairo's
            // drawing first, and marking the surface dirty afterwards tells it that the pixels
            // changed.
            cairo_surface_flush(mask);
            blurAlphaMask(cairo_image_surface_get_data(mask), static_cast<std::size_t>(mw),
                          static_cast<std::size_t>(mh), static_cast<std::size_t>(cairo_image_surface_get_stride(mask)),
                          sigma);
            cairo_surface_mark_dirty(mask);
            double r, gg, b, a;
            g().shadowColor->getRGBA(&r, &gg, &b, &a);
            cairo_save(cr_);
            // The mask is already in device pixels, so the user matrix must not apply to it again.
            cairo_identity_matrix(cr_);
            cairo_set_source_rgba(cr_, r, gg, b, a * g().alpha);
            cairo_mask_surface(cr_, mask, -pad, -pad);
            cairo_restore(cr_);
            cairo_surface_destroy(mask);
        }
    }
    paint(cr_);
}

// Uses up the path, as the final cairo_new_path shows; callers that must keep the user's path hold
// a PathKeeper around this. The fill rule is put back because it belongs to the context and not to
// this call.
void Context::drawPath(PathDrawingMode mode) {
    if (isPathEmpty()) return;
    bool eo = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    bool fill = mode != PathDrawingMode::Stroke;
    bool stroke =
        mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke || mode == PathDrawingMode::EOFillStroke;
    cairo_fill_rule_t saved = cairo_get_fill_rule(cr_);
    cairo_set_fill_rule(cr_, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    paintWithShadow([&](cairo_t* t) {
        cairo_set_fill_rule(t, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // Fill comes before stroke so that the inner half of the line stays visible. Both keep the
        // path, since the stroke needs the one the fill used.
        if (fill) {
            applyFillSource(t);
            cairo_fill_preserve(t);
        }
        if (stroke) {
            applyStrokeSource(t);
            cairo_stroke_preserve(t);
        }
    });
    cairo_set_fill_rule(cr_, saved);
    cairo_new_path(cr_);
}

// The keeper is needed because drawPath clears the path; the user may be in the middle of building
// one.
void Context::fillRect(const Rect& r) {
    if (!checkRect(r, "fill rect")) return;
    PathKeeper keep(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    drawPath(PathDrawingMode::Fill);
}

void Context::strokeRect(const Rect& r) {
    if (!checkRect(r, "stroke rect")) return;
    PathKeeper keep(cr_);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    drawPath(PathDrawingMode::Stroke);
}

// The saved state brings the old line width back. An invalid width is refused by setLineWidth, so
// the rectangle is then stroked with the current one.
void Context::strokeRectWithWidth(const Rect& r, double width) {
    saveGState();
    setLineWidth(width);
    strokeRect(r);
    restoreGState();
}

void Context::fillEllipseInRect(const Rect& r) {
    if (!checkRect(r, "fill ellipse")) return;
    PathKeeper keep(cr_);
    addEllipseInRect(r);
    drawPath(PathDrawingMode::Fill);
}

void Context::strokeEllipseInRect(const Rect& r) {
    if (!checkRect(r, "stroke ellipse")) return;
    PathKeeper keep(cr_);
    addEllipseInRect(r);
    drawPath(PathDrawingMode::Stroke);
}

// Takes the points in pairs, so five points give two segments and the last is ignored. Writing the
// test as i + 1 < count also handles a count of 0 without wrapping. The segments form one path and
// share one stroke and one shadow.
void Context::strokeLineSegments(const Point* points, std::size_t count) {
    if (!points) return;
    PathKeeper keep(cr_);
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        if (!isFinite(points[i]) || !isFinite(points[i + 1])) continue;
        cairo_move_to(cr_, points[i].x, points[i].y);
        cairo_line_to(cr_, points[i + 1].x, points[i + 1].y);
    }
    drawPath(PathDrawingMode::Stroke);
}

// Fills directly instead of going through drawPath, so no shadow appears around the hole. The clip
// still applies, and the restore brings back the user's blend mode.
void Context::clearRect(const Rect& r) {
    if (!checkRect(r, "clear rect")) return;
    PathKeeper keep(cr_);
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// Intersects the clip with the path and clears the path. A clip can only shrink; restoreGState is
// the way back to a larger one.
void Context::clip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void Context::eoClip() {
    cairo_fill_rule_t saved = cairo_get_fill_rule(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, saved);
}

void Context::clipToRect(const Rect& r) {
    PathKeeper keep(cr_);
    if (!isFinite(r)) {
        // Clipping to nothing usable leaves nothing visible, the safe reading.
        logLine("context: clip rectangle is not finite; everything clipped");
        cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
        cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    }
    cairo_clip(cr_);
}

// In user space, so under a rotation the box is larger than the clip itself. An empty clip gives
// kRectNull.
Rect Context::getClipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    if (x2 <= x1 || y2 <= y1) return kRectNull;
    return {x1, y1, x2 - x1, y2 - y1};
}

void Context::drawImage(const Rect& rect, const ns::Ref<Image>& image) {
    if (!image) return;
    if (!checkRect(rect, "draw image")) return;
    // The matrix below divides by both sides.
    if (rect.size.width == 0 || rect.size.height == 0) return;
    double iw = double(image->width()), ih = double(image->height());
    // User space to image pixels: the image's first row lands at the rectangle's max y.
    cairo_matrix_t m = {iw / rect.size.width,
                        0,
                        0,
                        -ih / rect.size.height,
                        -rect.origin.x * iw / rect.size.width,
                        (rect.origin.y + rect.size.height) * ih / rect.size.height};
    PathKeeper keep(cr_);
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_filter_t filter = filterFor(g().interpolation);
    double alpha = g().alpha;
    paintWithShadow([&](cairo_t* t) {
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(image->surface());
        cairo_pattern_set_matrix(pat, &m);
        cairo_pattern_set_filter(pat, filter);
        // Repeats the edge pixels outwards; otherwise a scaled image would blend with transparency
        // along its border.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_save(t);
        // The rectangle serves as the clip and is used up by it. The mask has its own copy, and
        // the keeper restores the user's path on the real context.
        cairo_clip(t);
        cairo_set_source(t, pat);
        cairo_paint_with_alpha(t, alpha);
        cairo_restore(t);
        cairo_pattern_destroy(pat);
    });
}

namespace {
// Global alpha is worked into the stops because cairo_fill takes no alpha of its own.
void addStops(cairo_pattern_t* pat, const Gradient& g, double alpha) {
    for (const auto& s : g.stops()) cairo_pattern_add_color_stop_rgba(pat, s.location, s.r, s.g, s.b, s.a * alpha);
}
}  // namespace

void Context::drawLinearGradient(const ns::Ref<Gradient>& gr, Point start, Point end, unsigned options) {
    if (!gr || !isFinite(start) || !isFinite(end)) return;
    double dx = end.x - start.x, dy = end.y - start.y, len = std::hypot(dx, dy);
    // Without a direction there is nothing to draw, and the unit vector below would divide by
    // zero.
    if (len == 0) return;
    bool before = options & kGradientDrawsBeforeStartLocation, after = options & kGradientDrawsAfterEndLocation;
    PathKeeper keep(cr_);
    // The painted band: between the ends, widened on each side that extends.
    double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    // Far enough to pass the visible area from anywhere on the axis: the clip's diagonal plus the
    // distance from the start to its corner plus the length. With a clip of 100 x 100 at the
    // origin and a gradient from (0, 0) to (100, 0) it is about 141.4 + 0 + 100 + 1 = 242.4.
    double big = std::hypot(x2 - x1, y2 - y1) + std::hypot(start.x - x1, start.y - y1) + len + 1;
    // Distances along the axis, measured from the start. In that example the band runs from 0 to
    // 100, or to 342.4 when the end extends.
    double lo = before ? -big : 0, hi = after ? len + big : len;
    cairo_move_to(cr_, start.x + ux * lo + nx * big, start.y + uy * lo + ny * big);
    cairo_line_to(cr_, start.x + ux * hi + nx * big, start.y + uy * hi + ny * big);
    cairo_line_to(cr_, start.x + ux * hi - nx * big, start.y + uy * hi - ny * big);
    cairo_line_to(cr_, start.x + ux * lo - nx * big, start.y + uy * lo - ny * big);
    cairo_close_path(cr_);
    double alpha = g().alpha;
    paintWithShadow([&](cairo_t* t) {
        cairo_pattern_t* pat = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        addStops(pat, *gr, alpha);
        // Carries the end colours past both ends; the band's shape decides on which side that
        // shows.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        cairo_set_source(t, pat);
        cairo_fill_preserve(t);
        cairo_pattern_destroy(pat);
    });
}

void Context::drawRadialGradient(const ns::Ref<Gradient>& gr, Point c0, double r0, Point c1, double r1,
                                 unsigned options) {
    if (!gr || !isFinite(c0) || !isFinite(c1) || !finite({r0, r1}) || r0 < 0 || r1 < 0) return;
    bool before = options & kGradientDrawsBeforeStartLocation, after = options & kGradientDrawsAfterEndLocation;
    PathKeeper keep(cr_);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    double alpha = g().alpha;
    paintWithShadow([&](cairo_t* t) {
        cairo_save(t);
        // Cairo extends a gradient on both sides or on neither, so a single side needs a clip. For
        // circles of radius 10 and 50 about one centre, extending before the start paints the disc
        // of radius 50.
        if (before && !after) {
            cairo_new_path(t);
            cairo_arc(t, c1.x, c1.y, r1, 0, 2 * M_PI);
            cairo_clip(t);
        } else if (after && !before) {
            cairo_new_path(t);
            // Even-odd turns the start circle into a hole in a rectangle around the visible area,
            // so in the same example everything outside radius 10 is painted.
            cairo_set_fill_rule(t, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_rectangle(t, x1 - 1, y1 - 1, x2 - x1 + 2, y2 - y1 + 2);
            cairo_arc(t, c0.x, c0.y, r0, 0, 2 * M_PI);
            cairo_clip(t);
        }
        cairo_pattern_t* pat = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
        addStops(pat, *gr, alpha);
        cairo_pattern_set_extend(pat, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        cairo_set_source(t, pat);
        cairo_paint(t);
        cairo_pattern_destroy(pat);
        // Undoes the clip and the fill rule set above, which would otherwise stay on the user's
        // context.
        cairo_restore(t);
    });
}

}  // namespace cg

/*
 * Keeps a tree of layers with their properties, backing stores, layout, hit testing and coordinate
 * conversion. Most property setters share one order: refuse bad values, call willChange to fetch
 * an action while the old value is still in place, store the new one, then call didChange to raise
 * the counters and run the action. Drawing and layout are put off by flags that displayIfNeeded
 * and layoutIfNeeded act on. The frame, the conversions and hit tests build on toSuperlayer.
 * Presentation copies, which have model_ set, take values without running actions.
 */
#include "platform/ui/Layer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/cg/Log.h"
#include "platform/ui/OpaqueCover.h"
#include "platform/ui/RasterCache.h"
#include "platform/ui/RendererParts.h"
#include "platform/ui/ScaledPictureCache.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

const char* const kGravityCenter = "center";
const char* const kGravityTop = "top";
const char* const kGravityBottom = "bottom";
const char* const kGravityLeft = "left";
const char* const kGravityRight = "right";
const char* const kGravityTopLeft = "topLeft";
const char* const kGravityTopRight = "topRight";
const char* const kGravityBottomLeft = "bottomLeft";
const char* const kGravityBottomRight = "bottomRight";
const char* const kGravityResize = "resize";
const char* const kGravityResizeAspect = "resizeAspect";
const char* const kGravityResizeAspectFill = "resizeAspectFill";
const char* const kFillRuleNonZero = "non-zero";
const char* const kFillRuleEvenOdd = "even-odd";

namespace {
// A function-local static is built on first use, so the hook can be set during static
// initialisation in any file.
Layer::ChangeHook& defaultHook() {
    static Layer::ChangeHook hook;
    return hook;
}

bool finite(double v) { return std::isfinite(v); }

bool acceptRect(const cg::Rect& r, const char* what) {
    if (!cg::isFinite(r) || r.size.width < 0 || r.size.height < 0) {
        cg::logLine(std::string("layer: refused ") + what + " " + cg::stringFromRect(r));
        return false;
    }
    return true;
}

bool acceptValue(double v, const char* what) {
    if (!finite(v)) {
        cg::logLine(std::string("layer: refused a non-finite ") + what);
        return false;
    }
    return true;
}

bool finiteTransform(const Transform3D& t) {
    // Reads the matrix as an array, which relies on Transform3D being sixteen doubles in a row
    // starting at m11.
    const double* p = &t.m11;
    for (int i = 0; i < 16; ++i)
        if (!finite(p[i])) return false;
    return true;
}
}  // namespace

// Hands back the previous hook, so a caller can put it back later.
Layer::ChangeHook Layer::setDefaultActionHook(ChangeHook hook) { return std::exchange(defaultHook(), std::move(hook)); }

// Sublayers may be owned elsewhere and outlive this layer, so their plain back pointer is cleared.
// The check for this leaves alone a sublayer that already names another parent.
Layer::~Layer() {
    // A presentation copy shares the model's sublayers without owning them.
    if (!model_)
        for (auto& s : sublayers_)
            if (s->superlayer_ == this) s->superlayer_ = nullptr;
}

// The delegate is asked first and the shared hook second. A null from the delegate passes the
// question on; to stop the search without an animation it has to return some object that is not an
// Action, which didChange then ignores.
ns::Id Layer::actionForKey(const std::string& key) {
    if (delegate_) {
        if (auto a = delegate_->actionForLayer(*this, key)) return a;
    }
    if (defaultHook()) return defaultHook()(*this, key);
    return nullptr;
}

bool Layer::needsDisplayForKey(const std::string&) const { return false; }

// Has to run before the member is written, so that the action is looked up while the layer still
// holds the old value. There is one pending slot, so each call must be followed by didChange with
// the same key.
void Layer::willChange(const std::string& key) {
    // Presentation copies take values without actions.
    if (model_) return;
    pendingKey_ = key;
    pendingAction_ = actionForKey(key);
}

namespace {
// Shared by all layers: property changes, display requests, tree edits and new layout requests
// raise it, so comparing two readings tells whether anything happened in between.
std::uint64_t changes = 0;
}  // namespace

std::uint64_t Layer::changeCount() { return changes; }

void Layer::didChange(const std::string& key) {
    if (needsDisplayForKey(key)) setNeedsDisplay();
    if (model_) return;
    ++revision_;
    ++changes;
    // Keys that isPlacementKeyPath accepts raise revision_ but not contentRevision_, so the two
    // can be told apart by whoever compares them.
    if (!isPlacementKeyPath(key)) ++contentRevision_;
    ns::Id action;
    // The action is moved out and the slot emptied before it runs, because it may set properties
    // on this layer and so fill the slot again. When a nested change has already used the slot,
    // the keys differ and no action runs here.
    if (pendingKey_ == key) action = std::move(pendingAction_);
    pendingKey_.clear();
    pendingAction_ = nullptr;
    if (auto* a = dynamic_cast<Action*>(action.get())) a->runActionForKey(key, *this);
}

void Layer::setBounds(const cg::Rect& r) {
    if (!acceptRect(r, "bounds")) return;
    // Equal bounds return before an action is looked up or a counter raised; setPosition has no
    // such check.
    if (r == bounds_) return;
    bool sizeChanged = r.size != bounds_.size;
    willChange("bounds");
    bounds_ = r;
    // A change of origin alone shifts the coordinate space and needs no new layout; only a new
    // size does.
    if (sizeChanged) {
        if (needsDisplayOnBoundsChange_) setNeedsDisplay();
        setNeedsLayout();
    }
    didChange("bounds");
}

void Layer::setPosition(cg::Point p) {
    if (!cg::isFinite(p)) {
        cg::logLine("layer: refused position " + cg::stringFromPoint(p));
        return;
    }
    willChange("position");
    position_ = p;
    didChange("position");
}

void Layer::setAnchorPoint(cg::Point p) {
    if (!cg::isFinite(p)) {
        cg::logLine("layer: refused anchor point " + cg::stringFromPoint(p));
        return;
    }
    willChange("anchorPoint");
    anchor_ = p;
    didChange("anchorPoint");
}

void Layer::setZPosition(double z) {
    if (!acceptValue(z, "z position")) return;
    willChange("zPosition");
    zPosition_ = z;
    didChange("zPosition");
}

void Layer::setTransform(const Transform3D& t) {
    if (!finiteTransform(t)) {
        cg::logLine("layer: refused a transform with non-finite values");
        return;
    }
    willChange("transform");
    transform_ = t;
    didChange("transform");
}

// The smallest upright box around the four transformed corners. Bounds of 100 x 50 turned by 90
// degrees about a centre at (200, 200) give (175, 150, 50, 100). If a corner cannot be mapped, the
// result is the null rectangle.
cg::Rect Layer::frame() const {
    cg::Rect local = bounds_;
    auto m = toSuperlayer();
    cg::Point corners[4] = {{local.origin.x, local.origin.y},
                            {local.origin.x + local.size.width, local.origin.y},
                            {local.origin.x, local.origin.y + local.size.height},
                            {local.origin.x + local.size.width, local.origin.y + local.size.height}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (auto c : corners) {
        cg::Point o;
        if (!m.apply(c, &o)) return cg::kRectNull;
        minX = std::min(minX, o.x), maxX = std::max(maxX, o.x);
        minY = std::min(minY, o.y), maxY = std::max(maxY, o.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void Layer::setFrame(const cg::Rect& r) {
    if (!acceptRect(r, "frame")) return;
    cg::Rect b = bounds_;
    b.size = r.size;
    // Finds the position that puts the anchor at its share of the frame: (10, 20, 100, 40) with an
    // anchor of (0.5, 0.5) gives (60, 40). The bounds keep their origin. The transform takes no
    // part, so with one set, frame() can return a different rectangle.
    setPosition({r.origin.x + anchor_.x * r.size.width, r.origin.y + anchor_.y * r.size.height});
    setBounds(b);
}

void Layer::setOpacity(double o) {
    if (!acceptValue(o, "opacity")) return;
    willChange("opacity");
    // The finite check above matters here: std::clamp would let NaN through, since every
    // comparison with it is false.
    opacity_ = std::clamp(o, 0.0, 1.0);
    didChange("opacity");
}

void Layer::setHidden(bool h) {
    willChange("hidden");
    hidden_ = h;
    didChange("hidden");
}

void Layer::setBackgroundColor(const ns::Ref<cg::Color>& c) {
    willChange("backgroundColor");
    background_ = c;
    didChange("backgroundColor");
}

void Layer::setMasksToBounds(bool m) {
    willChange("masksToBounds");
    masksToBounds_ = m;
    didChange("masksToBounds");
}

void Layer::setCornerRadius(double r) {
    if (!acceptValue(r, "corner radius")) return;
    willChange("cornerRadius");
    cornerRadius_ = std::max(0.0, r);
    didChange("cornerRadius");
}

void Layer::setBorderWidth(double w) {
    if (!acceptValue(w, "border width")) return;
    willChange("borderWidth");
    borderWidth_ = std::max(0.0, w);
    didChange("borderWidth");
}

void Layer::setBorderColor(const ns::Ref<cg::Color>& c) {
    willChange("borderColor");
    borderColor_ = c;
    didChange("borderColor");
}

void Layer::setShadowColor(const ns::Ref<cg::Color>& c) {
    willChange("shadowColor");
    shadowColor_ = c;
    didChange("shadowColor");
}

void Layer::setShadowOpacity(double o) {
    if (!acceptValue(o, "shadow opacity")) return;
    willChange("shadowOpacity");
    shadowOpacity_ = std::clamp(o, 0.0, 1.0);
    didChange("shadowOpacity");
}

void Layer::setShadowRadius(double r) {
    if (!acceptValue(r, "shadow radius")) return;
    willChange("shadowRadius");
    shadowRadius_ = std::max(0.0, r);
    didChange("shadowRadius");
}

void Layer::setShadowOffset(cg::Size s) {
    if (!cg::isFinite(s)) {
        cg::logLine("layer: refused shadow offset " + cg::stringFromSize(s));
        return;
    }
    willChange("shadowOffset");
    shadowOffset_ = s;
    didChange("shadowOffset");
}

void Layer::setShadowPath(const ns::Ref<cg::Path>& p) {
    willChange("shadowPath");
    shadowPath_ = p;
    didChange("shadowPath");
}

void Layer::setContents(const ns::Ref<cg::Image>& image) {
    willChange("contents");
    contents_ = image;
    didChange("contents");
}

void Layer::setContentsGravity(const std::string& g) {
    willChange("contentsGravity");
    gravity_ = g;
    didChange("contentsGravity");
}

void Layer::setContentsScale(double s) {
    if (!finite(s) || s <= 0) {
        cg::logLine("layer: refused contents scale");
        return;
    }
    if (s == contentsScale_) return;
    willChange("contentsScale");
    contentsScale_ = s;
    // A store drawn at the old scale has the wrong pixel size; without a store there is nothing to
    // redo.
    if (backing_) setNeedsDisplay();
    didChange("contentsScale");
}

void Layer::setShouldRasterize(bool r) {
    // Set without willChange and didChange, so no action runs and no counter moves. Switching it
    // off drops the cached picture at once.
    shouldRasterize_ = r;
    if (!r) rasterCache_.reset();
}

void Layer::setRasterizationScale(double s) {
    if (!finite(s) || s <= 0) {
        cg::logLine("layer: refused rasterization scale");
        return;
    }
    rasterizationScale_ = s;
}

// Drawing.

void Layer::setNeedsDisplay() {
    needsDisplay_ = true;
    ++changes;
}
// The rectangle is ignored, since display() clears and redraws the whole store.
void Layer::setNeedsDisplayInRect(const cg::Rect&) { setNeedsDisplay(); }

void Layer::displayIfNeeded() {
    if (needsDisplay_) display();
}

bool Layer::drawsContent() { return delegate_ && delegate_->drawsLayerContent(*this); }

void Layer::invalidateBacking() {
    // backing_ is borrowed from the context's cairo target, so the two are dropped together; kept
    // alone, it would point at a freed surface.
    backing_ = nullptr;
    backingContext_ = nullptr;
}

namespace {
// Marks a backing store that holds only zero bytes, on the surface itself: the mark goes with the
// surface and is set again by every redraw, which is the only writer of a backing store.
const cairo_user_data_key_t kBlankStore{};

// ORs each row eight bytes at a time and finishes with single bytes: a row 3 pixels wide is 12
// bytes, one word and four singles. The padding up to the stride is not read. In premultiplied
// pixels all zeros means fully transparent, so leaving such a store unpainted changes nothing on
// screen. A surface without data counts as not blank.
bool allBytesZero(cairo_surface_t* s) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (!data) return false;
    const int h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
    const std::size_t rowBytes = static_cast<std::size_t>(cairo_image_surface_get_width(s)) * 4;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        uint64_t any = 0;
        std::size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, row + i, sizeof word);
            any |= word;
        }
        for (; i < rowBytes; ++i) any |= row[i];
        if (any) return false;
    }
    return true;
}
}  // namespace

// Any non-null user data is the mark: display() stores the key's own address for a blank store and
// null, which removes the mark, for the rest.
bool backingStoreIsBlank(cairo_surface_t* s) { return s && cairo_surface_get_user_data(s, &kBlankStore) != nullptr; }

void Layer::display() {
    // Cleared before drawing, so that a setNeedsDisplay made while drawing is kept for the next
    // pass.
    needsDisplay_ = false;
    if (!drawsContent()) {
        invalidateBacking();
        return;
    }
    double s = contentsScale_;
    // Part pixels round up, but the small allowance keeps rounding noise from adding one:
    // 100.0000000001 gives 100 pixels, while 100.2 gives 101.
    double pw = std::ceil(bounds_.size.width * s - 1e-9), ph = std::ceil(bounds_.size.height * s - 1e-9);
    // The sizes are capped at 1e9 before the casts, because converting a double too large for the
    // integer type is undefined.
    if (pw < 1 || ph < 1 ||
        !cg::acceptableImageSize(static_cast<std::size_t>(std::min(pw, 1e9)),
                                 static_cast<std::size_t>(std::min(ph, 1e9)))) {
        invalidateBacking();
        // Nothing could be drawn at this size: the layer draws once it has a size it can draw at
        // (a view made at zero size and placed later).
        needsDisplay_ = true;
        return;
    }
    auto w = static_cast<std::size_t>(pw), h = static_cast<std::size_t>(ph);
    // The same pixel size reuses the store (cleared); another size makes a new one.
    if (!backingContext_ || backingContext_->width() != w || backingContext_->height() != h || backingScale_ != s) {
        uint32_t info = static_cast<uint32_t>(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little;
        auto ctx = cg::Context::createBitmap(nullptr, w, h, 8, 0, cg::ColorSpace::deviceRGB(), info);
        if (!ctx) {
            invalidateBacking();
            return;
        }
        // Applied once, when the context is made. The reuse branch relies on it still being there,
        // which the save and restore pairs around each drawing ensure.
        auto flip = flippedTransform(ph, s);
        ctx->concatCTM(flip);
        ctx->setBaseTransform(flip);
        backingContext_ = ctx;
        backingScale_ = s;
    } else {
        cairo_t* raw = backingContext_->cairo();
        cairo_save(raw);
        // CLEAR sets every pixel to transparent, and dropping the clip makes it reach the whole
        // store. The save and restore bring back the operator and clip for the drawing that
        // follows.
        cairo_set_operator(raw, CAIRO_OPERATOR_CLEAR);
        cairo_reset_clip(raw);
        cairo_paint(raw);
        cairo_restore(raw);
    }
    auto ctx = backingContext_;  // drawing may drop the layer's own reference
    ctx->saveGState();
    // Moves the bounds origin to the store's corner: with an origin of (0, 50), what is drawn at y
    // = 50 lands on the top row.
    ctx->translateCTM(-bounds_.origin.x, -bounds_.origin.y);
    // Makes this the context that graphicsGetCurrentContext returns, which drawing code such as
    // Label's depends on. The pop must match it, or later drawing would land in this store.
    graphicsPushContext(ctx);
    drawInContext(*ctx);
    graphicsPopContext();
    ctx->restoreGState();
    ++displayCount_;
    // The delegate may have found it does not draw after all (a view without drawRect).
    if (!drawsContent()) {
        invalidateBacking();
        return;
    }
    ctx->data();
    backing_ = cairo_get_target(ctx->cairo());
    cairo_surface_flush(backing_);
    // Restores the owner in case drawing dropped it; backing_ needs this context alive.
    backingContext_ = ctx;
    // An empty label or a custom button keeps a store it drew nothing into: painting it (resampled at
    // every fractional scroll offset) would cost a pass over its whole size for no pixel.
    cairo_surface_set_user_data(backing_, &kBlankStore,
                                allBytesZero(backing_) ? const_cast<cairo_user_data_key_t*>(&kBlankStore) : nullptr,
                                nullptr);
}

void Layer::drawInContext(cg::Context& ctx) {
    if (delegate_) delegate_->drawLayerInContext(*this, ctx);
}

namespace {
// The rectangle (bounds space) an image of `size` points fills under a gravity.
cg::Rect gravityRect(const std::string& g, const cg::Rect& b, cg::Size size) {
    double w = size.width, h = size.height;
    // An image without size has no proportions to keep, and dividing by it below would fail, so it
    // gets the whole bounds.
    if (g == kGravityResize || w <= 0 || h <= 0) return b;
    if (g == kGravityResizeAspect || g == kGravityResizeAspectFill) {
        double sx = b.size.width / w, sy = b.size.height / h;
        // The smaller ratio fits the image inside, the larger covers the bounds. A 200 x 100 image
        // in 100 x 100 has ratios 0.5 and 1: fitting gives 100 x 50, set 25 down, and filling
        // gives 200 x 100, starting 50 to the left.
        double k = g == kGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        w *= k, h *= k;
        return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
    }
    // The starting point is centred at the image's own size, which also serves the center gravity
    // and unknown names. The tests below then move x or y to an edge.
    double x = b.origin.x + (b.size.width - w) / 2, y = b.origin.y + (b.size.height - h) / 2;
    // Leaving out the first letter lets one test match both "left" and "topLeft"; the next line
    // does the same for right.
    if (g.find("eft") != std::string::npos) x = b.origin.x;
    if (g.find("ight") != std::string::npos) x = b.origin.x + b.size.width - w;
    if (g == kGravityTop || g == kGravityTopLeft || g == kGravityTopRight) y = b.origin.y;
    if (g == kGravityBottom || g == kGravityBottomLeft || g == kGravityBottomRight) y = b.origin.y + b.size.height - h;
    return {x, y, w, h};
}
}  // namespace

cg::Rect Layer::contentsArea() const {
    if (!contents_) return bounds_;
    // Pixels become points through the contents scale: an image 200 pixels wide at scale 2 counts
    // as 100 points.
    return gravityRect(gravity_, bounds_,
                       {static_cast<double>(contents_->width()) / contentsScale_,
                        static_cast<double>(contents_->height()) / contentsScale_});
}

void setSourceColor(cairo_t* cr, const cg::Color& c);

// Paints `s`, its pw x ph pixels spread over `into`, faded by `alpha`; the renderer's faded pictures too.
void paintSurface(cairo_t* cr, cairo_surface_t* s, const cg::Rect& into, double pw, double ph, double alpha) {
    // An empty size would divide by zero below or give a matrix that cairo cannot invert.
    if (pw <= 0 || ph <= 0 || into.size.width <= 0 || into.size.height <= 0) return;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, into.origin.x, into.origin.y, into.size.width, into.size.height);
    cairo_matrix_t m;  // pattern space: the image's pixels spread over `into`
    // A pattern matrix goes from user space to image pixels, the reverse of placing the image. For
    // 200 pixels over 100 points starting at x = 10, it takes 10 to 0 and 110 to 200.
    cairo_matrix_init_scale(&m, pw / into.size.width, ph / into.size.height);
    cairo_matrix_translate(&m, -into.origin.x, -into.origin.y);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    // Repeats the edge pixels outward, so that the filter does not blend transparency into the
    // picture's border.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pat);
    // The context holds its own reference after cairo_set_source, so ours can go now.
    cairo_pattern_destroy(pat);
    if (alpha < 1) {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    } else {
        // Filling the rectangle is cheaper than clipping to it and painting.
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Fills the (rounded) bounds with the current source. A layer that masks to bounds is drawn inside a
// clip of exactly that shape, so painting the clip gives the same picture without rasterising the
// rounded outline a second time. Also the gradient layer's.
void fillBounds(cairo_t* cr, const Layer& l) {
    if (l.masksToBounds()) {
        cairo_paint(cr);
        return;
    }
    const auto& b = l.bounds();
    if (l.cornerRadius() > 0)
        cg::Path::withRoundedRect(b, l.cornerRadius(), l.cornerRadius())->appendTo(cr);
    else
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_fill(cr);
}

namespace {

// The whole device pixels around `r` (user space) within the clip; nothing when they miss it or lie
// too far out to count in integers.
std::optional<cairo_rectangle_int_t> deviceBoxInClip(cairo_t* cr, const cg::Rect& r) {
    double x0, y0, x1, y1;
    deviceClip(cr, &x0, &y0, &x1, &y1);
    // All four corners are mapped, because under a rotation any of them can be the outermost one.
    double xs[4] = {r.origin.x, r.origin.x + r.size.width, r.origin.x, r.origin.x + r.size.width};
    double ys[4] = {r.origin.y, r.origin.y, r.origin.y + r.size.height, r.origin.y + r.size.height};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    x0 = std::max(x0, std::floor(*std::min_element(xs, xs + 4)));
    x1 = std::min(x1, std::ceil(*std::max_element(xs, xs + 4)));
    y0 = std::max(y0, std::floor(*std::min_element(ys, ys + 4)));
    y1 = std::min(y1, std::ceil(*std::max_element(ys, ys + 4)));
    // Written as a negated test so that NaN, which fails every comparison, also ends in nullopt.
    // The 1e6 limits keep the casts to int in range.
    if (!(x1 > x0 && y1 > y0) || std::fabs(x0) > 1e6 || std::fabs(y0) > 1e6 || x1 - x0 > 1e6 || y1 - y0 > 1e6)
        return std::nullopt;
    return cairo_rectangle_int_t{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                                 static_cast<int>(y1 - y0)};
}

// Fills the background, leaving out what the sublayers paint over opaquely afterwards: a screen-sized
// background under a screen-sized opaque view would otherwise cost a whole extra fill every frame. The
// cover is looked for only on larger fills, where it pays for the look at the sublayers.
void fillBackground(cairo_t* cr, const Layer& l) {
    constexpr long kWorthLooking = 128 * 128;  // device pixels
    const auto area = l.sublayers().empty() ? std::nullopt : deviceBoxInClip(cr, l.bounds());
    // Widened to long before multiplying, since two sides of up to a million pixels would overflow
    // an int.
    if (!area || long(area->width) * area->height < kWorthLooking) return fillBounds(cr, l);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_region_t* cover = sublayersCover(l, ctm, *area);
    cairo_region_t* shown = cairo_region_create_rectangle(&*area);
    // What remains is the part no sublayer hides. With an area of 300 x 200 and a cover over its
    // lower 150 rows, only the top 300 x 50 is filled; when the cover takes it all, nothing is
    // painted.
    cairo_region_subtract(shown, cover);
    if (cairo_region_is_empty(cover)) {
        fillBounds(cr, l);
    } else if (!cairo_region_is_empty(shown)) {
        cairo_save(cr);
        // The region is in device pixels, so its rectangles are added under the identity matrix.
        // The clip stays in place when the old matrix returns, which fillBounds needs for its
        // user-space shape.
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        for (int i = 0, n = cairo_region_num_rectangles(shown); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(shown, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
        cairo_set_matrix(cr, &ctm);
        fillBounds(cr, l);
        cairo_restore(cr);
    }
    // Both regions are owned here, and every branch above reaches these calls.
    cairo_region_destroy(cover);
    cairo_region_destroy(shown);
}

}  // namespace

// Paints back to front: background, contents image, then the layer's own drawing. Sublayers are
// not painted here, and a background with zero alpha is skipped.
void Layer::renderContent(cairo_t* cr) {
    if (background_ && background_->alpha() > 0) {
        setSourceColor(cr, *background_);
        fillBackground(cr, *this);
    }
    if (contents_) {
        double pw = static_cast<double>(contents_->width()), ph = static_cast<double>(contents_->height());
        const auto r = contentsArea();
        // The cache says whether it painted the picture; if not, the image is drawn directly.
        if (!ScaledPictureCache::paint(cr, contents_, r)) paintSurface(cr, contents_->surface(), r, pw, ph, 1);
    }
    if (backing_ && !backingStoreIsBlank(backing_)) {
        double pw = cairo_image_surface_get_width(backing_), ph = cairo_image_surface_get_height(backing_);
        // The store was rounded up to whole pixels, so its size in points can pass the bounds a
        // little: 10.3 points at scale 2 is 21 pixels, or 10.5 points. The gravity decides how
        // that is placed.
        auto r = gravityRect(gravity_, bounds_, {pw / contentsScale_, ph / contentsScale_});
        paintSurface(cr, backing_, r, pw, ph, 1);
    }
}

// Layout.

void Layer::setNeedsLayout() {
    // Laying out happens as the screen is drawn: a screen drawn before must be drawn again.
    if (!needsLayout_ && !model_) ++changes;
    needsLayout_ = true;
}

void Layer::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared first, so that a layout request made during layoutSublayers stays for the next
        // pass.
        needsLayout_ = false;
        layoutSublayers();
    }
    // A copy, because a sublayer's layout may add or remove siblings and so invalidate iterators
    // over the live list. Taken after layoutSublayers, it includes layers added there.
    auto subs = sublayers_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void Layer::layoutSublayers() {
    if (delegate_) delegate_->layoutSublayersOfLayer(*this);
}

// The tree.

bool Layer::isAncestorOf(const Layer* other) const {
    // Starts at other itself, so a layer counts as its own ancestor; refuse() uses this to catch
    // adding a layer to itself.
    for (auto* l = other; l; l = l->superlayer_)
        if (l == this) return true;
    return false;
}

bool Layer::refuse(const ns::Ref<Layer>& l) const {
    if (!l) {
        cg::logLine("layer: refused a nil sublayer");
        return true;
    }
    // Such an insertion would close a loop in the tree, and walks up the superlayers would never
    // end.
    if (l->isAncestorOf(this)) {
        cg::logLine("layer: refused a sublayer that is the layer itself or one of its ancestors");
        return true;
    }
    return false;
}

void Layer::addSublayerUnchecked(const ns::Ref<Layer>& l, std::size_t index) {
    // l may be a reference into the very list erased from below; this copy keeps the layer alive
    // and the reference valid.
    ns::Ref<Layer> keep = l;
    if (keep->superlayer_) {
        auto& sibs = keep->superlayer_->sublayers_;
        auto it = std::find(sibs.begin(), sibs.end(), keep);
        if (it != sibs.end()) {
            std::size_t at = static_cast<std::size_t>(it - sibs.begin());
            sibs.erase(it);
            // Removing an earlier entry of the same list moves the target down by one. Placing A
            // above B in A, B, C asks for index 2; after the removal it becomes 1, giving B, A, C.
            if (keep->superlayer_ == this && at < index) --index;
        }
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = this;
    ++changes;
    setNeedsLayout();
}

void Layer::addSublayer(const ns::Ref<Layer>& l) {
    if (refuse(l)) return;
    addSublayerUnchecked(l, sublayers_.size());
}

void Layer::insertSublayerAtIndex(const ns::Ref<Layer>& l, std::size_t index) {
    if (refuse(l)) return;
    addSublayerUnchecked(l, index);
}

void Layer::insertSublayerBelow(const ns::Ref<Layer>& l, const Layer* sibling) {
    if (refuse(l)) return;
    for (std::size_t i = 0; i < sublayers_.size(); ++i)
        if (sublayers_[i].get() == sibling) return addSublayerUnchecked(l, i);
    // A sibling that is not in the list puts the layer at the very back; insertSublayerAbove puts
    // it at the very front.
    addSublayerUnchecked(l, 0);
}

void Layer::insertSublayerAbove(const ns::Ref<Layer>& l, const Layer* sibling) {
    if (refuse(l)) return;
    for (std::size_t i = 0; i < sublayers_.size(); ++i)
        if (sublayers_[i].get() == sibling) return addSublayerUnchecked(l, i + 1);
    addSublayerUnchecked(l, sublayers_.size());
}

void Layer::removeFromSuperlayer() {
    if (!superlayer_) return;
    // The superlayer's list may hold the last reference; without this one the layer would be
    // destroyed before superlayer_ is cleared. It requires the layer to be owned by a shared
    // pointer.
    auto keep = std::static_pointer_cast<Layer>(shared_from_this());
    auto& sibs = superlayer_->sublayers_;
    sibs.erase(std::remove(sibs.begin(), sibs.end(), keep), sibs.end());
    superlayer_ = nullptr;
    ++changes;
}

// Coordinates.

Projective2D Layer::toSuperlayer() const {
    // bounds space -> anchor-relative -> transform -> superlayer space at the position.
    cg::AffineTransform pre = cg::affineTransformMakeTranslation(-bounds_.origin.x - anchor_.x * bounds_.size.width,
                                                                 -bounds_.origin.y - anchor_.y * bounds_.size.height);
    // With bounds of 100 x 50, a centred anchor, no transform and position (200, 100), the bounds
    // corner (0, 0) moves to (-50, -25) and then to (150, 75).
    cg::AffineTransform post = cg::affineTransformMakeTranslation(position_.x, position_.y);
    if (transform3DIsAffine(transform_)) {
        auto a =
            cg::affineTransformConcat(cg::affineTransformConcat(pre, transform3DGetAffineTransform(transform_)), post);
        return Projective2D::fromAffine(a);
    }
    // Reads from the bottom up: the anchor shift first, then the full transform with perspective,
    // then the position. Another order would turn the layer about the wrong point.
    return Projective2D::fromAffine(post)
        .after(Projective2D::fromTransform3D(transform_))
        .after(Projective2D::fromAffine(pre));
}

cg::Point Layer::convertPointToSuperlayer(cg::Point p) const {
    cg::Point o;
    // Failure is reported as NaN coordinates, which callers have to test for;
    // convertPointFromSuperlayer returns false instead.
    if (!toSuperlayer().apply(p, &o)) return {NAN, NAN};
    return o;
}

bool Layer::convertPointFromSuperlayer(cg::Point p, cg::Point* out) const {
    Projective2D inv;
    // A transform that flattens the layer, such as a scale of zero, has no inverse, so no point
    // can be carried back.
    if (!toSuperlayer().invert(&inv)) return false;
    return inv.apply(p, out);
}

namespace {
// The map from `l`'s space to the space of its root (the topmost superlayer).
Projective2D toRoot(const Layer* l) {
    Projective2D m;
    // Each step puts the next superlayer's map after those gathered so far. The root's own
    // transform is left out, as it has no superlayer to map into.
    for (; l && l->superlayer(); l = l->superlayer()) m = l->toSuperlayer().after(m);
    return m;
}
}  // namespace

cg::Point Layer::convertPointToLayer(cg::Point p, const Layer* other) const {
    // Goes up to the root and then down into other through the inverse of its map. A null other
    // leaves the point in root space. The result means something only when both layers share a
    // root.
    auto m = toRoot(this);
    if (other) {
        Projective2D inv;
        if (!toRoot(other).invert(&inv)) return {NAN, NAN};
        m = inv.after(m);
    }
    cg::Point o;
    if (!m.apply(p, &o)) return {NAN, NAN};
    return o;
}

cg::Point Layer::convertPointFromLayer(cg::Point p, const Layer* other) const {
    // The same route in the other direction: up from other, or from root space when it is null,
    // then down into this layer.
    auto m = other ? toRoot(other) : Projective2D{};
    Projective2D inv;
    if (!toRoot(this).invert(&inv)) return {NAN, NAN};
    m = inv.after(m);
    cg::Point o;
    if (!m.apply(p, &o)) return {NAN, NAN};
    return o;
}

namespace {
// Maps the corners through f and takes the upright box around them, so a rotated rectangle comes
// back larger. A null rectangle stays null, and one corner that fails to convert makes the whole
// result null.
cg::Rect boxOf(const cg::Rect& r, const std::function<cg::Point(cg::Point)>& f) {
    if (cg::rectIsNull(r)) return r;
    cg::Point cs[4] = {{r.origin.x, r.origin.y},
                       {r.origin.x + r.size.width, r.origin.y},
                       {r.origin.x, r.origin.y + r.size.height},
                       {r.origin.x + r.size.width, r.origin.y + r.size.height}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (auto c : cs) {
        auto o = f(c);
        if (!cg::isFinite(o)) return cg::kRectNull;
        minX = std::min(minX, o.x), maxX = std::max(maxX, o.x);
        minY = std::min(minY, o.y), maxY = std::max(maxY, o.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}
}  // namespace

cg::Rect Layer::convertRectToLayer(const cg::Rect& r, const Layer* other) const {
    return boxOf(r, [&](cg::Point p) { return convertPointToLayer(p, other); });
}

cg::Rect Layer::convertRectFromLayer(const cg::Rect& r, const Layer* other) const {
    return boxOf(r, [&](cg::Point p) { return convertPointFromLayer(p, other); });
}

bool Layer::containsPoint(cg::Point p) const { return cg::rectContainsPoint(bounds_, p); }

// Takes a point in the superlayer's space. A hidden or fully transparent layer rejects its whole
// subtree, as does a masking layer when the point is outside its bounds. Without masking,
// sublayers reaching beyond the bounds can still be hit. They are asked last to first, so later
// siblings win, and the layer itself answers only when none of them does.
Layer* Layer::hitTest(cg::Point p) {
    if (hidden_ || opacity_ <= 0) return nullptr;
    cg::Point local;
    if (!convertPointFromSuperlayer(p, &local)) return nullptr;
    if (masksToBounds_ && !containsPoint(local)) return nullptr;
    for (auto it = sublayers_.rbegin(); it != sublayers_.rend(); ++it)
        if (auto* hit = (*it)->hitTest(local)) return hit;
    return containsPoint(local) ? this : nullptr;
}

}  // namespace ui

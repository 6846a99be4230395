/*
 * Keeps a tree of views in step with a tree of layers, each view being the delegate of its own
 * layer. Frame, opacity and similar state live in the layer, which ensureLayer creates on first
 * need, so the setters call it first while the getters give defaults without one. Insertions and
 * reorderings go through insertUnchecked, which updates both trees and sends the move callbacks. A
 * size change flows from setFrame or setBounds through boundsSizeChanged to the subviews, whose
 * own setFrame carries it further down. Drawing and layout requests go to the layer and come back
 * through the delegate methods.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <typeindex>
#include <unordered_map>

#include "platform/cg/Log.h"
#include "platform/ns/ThreadContract.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/ImageContext.h"
#include "platform/ui/graphics/ScreenScale.h"

namespace ui {

// Redraw stretches like ScaleToFill; what sets it apart is the new display that boundsSizeChanged
// requests. The return after the switch covers values outside the enum.
const char* gravityForContentMode(ViewContentMode mode) {
    switch (mode) {
        case ViewContentMode::ScaleToFill:
        case ViewContentMode::Redraw:
            return kGravityResize;
        case ViewContentMode::ScaleAspectFit:
            return kGravityResizeAspect;
        case ViewContentMode::ScaleAspectFill:
            return kGravityResizeAspectFill;
        case ViewContentMode::Center:
            return kGravityCenter;
        case ViewContentMode::Top:
            return kGravityTop;
        case ViewContentMode::Bottom:
            return kGravityBottom;
        case ViewContentMode::Left:
            return kGravityLeft;
        case ViewContentMode::Right:
            return kGravityRight;
        case ViewContentMode::TopLeft:
            return kGravityTopLeft;
        case ViewContentMode::TopRight:
            return kGravityTopRight;
        case ViewContentMode::BottomLeft:
            return kGravityBottomLeft;
        case ViewContentMode::BottomRight:
            return kGravityBottomRight;
    }
    return kGravityResize;
}

namespace {
// Zero sizes pass; negative or non-finite ones are logged and refused, and the callers then keep
// the old geometry.
bool acceptable(const cg::Rect& r, const char* what) {
    if (!cg::isFinite(r) || r.size.width < 0 || r.size.height < 0) {
        cg::logLine(std::string("view: refused ") + what + " " + cg::stringFromRect(r));
        return false;
    }
    return true;
}
}  // namespace

View::~View() {
    // superview_ is a plain pointer, so it is cleared in subviews that outlive this view. A
    // subview that is its own window keeps its window_.
    for (auto& s : subviews_) {
        s->superview_ = nullptr;
        // Subviews kept alive elsewhere must not point at a window that is going away.
        if (s->window_ && s->window_ != s.get()) s->moveToWindow(nullptr);
    }
    // The layer may outlive the view, and its delegate may have been replaced, so it is cleared
    // only while it still points here.
    if (layer_ && layer_->delegate() == this) layer_->setDelegate(nullptr);
}

void View::ensureLayer() {
    // Every mutator of a view's geometry, drawing or layout passes here.
    NS_ASSERT_MAIN_THREAD("View");
    if (layer_) return;
    // makeLayer may give null, in which case a plain layer is used. The delegate is set before any
    // drawing is requested, as drawing and layout reach the view through it.
    layer_ = makeLayer();
    if (!layer_) layer_ = Layer::layer();
    layer_->setDelegate(this);
    layer_->setContentsScale(mainScreenScale());
}

void View::initWithFrame(const cg::Rect& frame) {
    ensureLayer();
    if (acceptable(frame, "frame")) layer_->setFrame(frame);
    // The first display finds out whether this class draws at all.
    layer_->setNeedsDisplay();
}

// The coder is not read: the view starts with a zero frame and then gets awakeFromNib.
void View::initWithCoder(const ns::Id&) {
    initWithFrame(cg::kRectZero);
    awakeFromNib();
}

// Geometry.

cg::Rect View::frame() const { return layer_ ? layer_->frame() : cg::kRectZero; }

void View::setFrame(const cg::Rect& f) {
    ensureLayer();
    if (!acceptable(f, "frame")) return;
    cg::Size old = layer_->bounds().size;
    layer_->setFrame(f);
    // The bounds size is compared rather than the frame, so a pure move neither resizes subviews
    // nor asks for layout.
    if (layer_->bounds().size != old) boundsSizeChanged(old);
}

cg::Rect View::bounds() const {
    // During drawLayerInContext this is the layer being drawn, so drawRect sees the size of the
    // animated frame; frame() still reads the view's own layer.
    if (drawingLayer_) return drawingLayer_->bounds();
    return layer_ ? layer_->bounds() : cg::kRectZero;
}

void View::setBounds(const cg::Rect& b) {
    ensureLayer();
    if (!acceptable(b, "bounds")) return;
    cg::Size old = layer_->bounds().size;
    layer_->setBounds(b);
    if (b.size != old) boundsSizeChanged(old);
}

cg::Point View::center() const { return layer_ ? layer_->position() : cg::kPointZero; }

void View::setCenter(cg::Point c) {
    ensureLayer();
    if (!cg::isFinite(c)) {
        cg::logLine("view: refused centre " + cg::stringFromPoint(c));
        return;
    }
    layer_->setPosition(c);
}

cg::AffineTransform View::transform() const {
    return layer_ ? layer_->affineTransform() : cg::kAffineTransformIdentity;
}

void View::setTransform(const cg::AffineTransform& t) {
    ensureLayer();
    layer_->setAffineTransform(t);
}

double View::contentScaleFactor() const { return layer_ ? layer_->contentsScale() : 1; }
void View::setContentScaleFactor(double s) {
    ensureLayer();
    layer_->setContentsScale(s);
}

void View::boundsSizeChanged(cg::Size oldSize) {
    // Autoresizing runs at once, while layout is only marked as needed, so a later layoutSubviews
    // has the last word on the subviews' frames.
    if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
    setNeedsLayout();
    if (contentMode_ == ViewContentMode::Redraw) setNeedsDisplay();
}

void View::resizeSubviewsWithOldSize(cg::Size oldSize) {
    // Iterates over a copy, because resizing a subview can run code that changes subviews_.
    auto subs = subviews_;
    for (auto& s : subs) s->resizeWithOldSuperviewSize(oldSize);
}

namespace {
// One axis of the autoresizing rule: the change is shared among the flexible parts (margin, size,
// margin) in proportion to their current lengths, evenly when they are all zero.
void resizeAxis(double oldSuper, double newSuper, bool flexLead, bool flexSize, bool flexTrail, double* origin,
                double* size) {
    double delta = newSuper - oldSuper;
    int count = flexLead + flexSize + flexTrail;
    if (delta == 0 || count == 0) return;
    double lead = *origin, len = *size, trail = oldSuper - *origin - *size;
    double total = (flexLead ? lead : 0) + (flexSize ? len : 0) + (flexTrail ? trail : 0);
    auto share = [&](bool flex, double part) {
        if (!flex) return 0.0;
        return total > 0 ? delta * part / total : delta / count;
    };
    double dLead = share(flexLead, lead), dSize = share(flexSize, len);
    *origin += dLead;
    *size = std::max(0.0, *size + dSize);
}
}  // namespace

// The superview must already have its new bounds, since only the old size is passed in. With no
// flexible flag on an axis, that axis keeps its origin and size.
void View::resizeWithOldSuperviewSize(cg::Size oldSize) {
    if (!superview_ || autoresizingMask_ == ViewAutoresizingNone) return;
    cg::Size now = superview_->bounds().size;
    cg::Rect f = frame();
    unsigned m = autoresizingMask_;
    resizeAxis(oldSize.width, now.width, m & ViewAutoresizingFlexibleLeftMargin, m & ViewAutoresizingFlexibleWidth,
               m & ViewAutoresizingFlexibleRightMargin, &f.origin.x, &f.size.width);
    resizeAxis(oldSize.height, now.height, m & ViewAutoresizingFlexibleTopMargin, m & ViewAutoresizingFlexibleHeight,
               m & ViewAutoresizingFlexibleBottomMargin, &f.origin.y, &f.size.height);
    setFrame(f);
}

// Appearance.

double View::alpha() const { return layer_ ? layer_->opacity() : 1; }
void View::setAlpha(double a) {
    ensureLayer();
    layer_->setOpacity(a);
}
bool View::isHidden() const { return layer_ && layer_->isHidden(); }
void View::setHidden(bool h) {
    ensureLayer();
    layer_->setHidden(h);
}
void View::setBackgroundColor(const ns::Ref<Color>& c) {
    ensureLayer();
    background_ = c;
    layer_->setBackgroundColor(c ? c->CGColor() : nullptr);
}
bool View::isOpaque() const { return layer_ && layer_->isOpaque(); }
void View::setOpaque(bool o) {
    ensureLayer();
    layer_->setOpaque(o);
}
bool View::clipsToBounds() const { return layer_ && layer_->masksToBounds(); }
void View::setClipsToBounds(bool c) {
    ensureLayer();
    layer_->setMasksToBounds(c);
}
void View::setContentMode(ViewContentMode m) {
    ensureLayer();
    contentMode_ = m;
    layer_->setContentsGravity(gravityForContentMode(m));
}

ns::Ref<Color> View::tintColor() const {
    // The nearest tint up the tree wins, this view's own first; the system blue applies when no
    // view in the chain has one.
    for (const View* v = this; v; v = v->superview_)
        if (v->tint_) return v->tint_;
    static auto systemBlue = Color::colorWithRed(0, 122.0 / 255, 1, 1);
    return systemBlue;
}

void View::setTintColor(const ns::Ref<Color>& c) {
    tint_ = c;
    notifyTintChanged();
}

// A subview with its own tint stops the walk, as nothing it or its inheriting subviews show has
// changed.
void View::notifyTintChanged() {
    tintColorDidChange();
    for (auto& s : subviews_)
        if (!s->tint_) s->notifyTintChanged();
}

// Depth first with this view tested before its subviews, so with duplicate tags the first match in
// subview order is returned.
View* View::viewWithTag(long tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (auto* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// Setting null removes the entry, so a lookup gives null both for a removed key and for one that
// was not set.
void View::setAssociatedObject(const std::string& key, ns::Id object) {
    if (object)
        associated_[key] = std::move(object);
    else
        associated_.erase(key);
}

ns::Id View::associatedObject(const std::string& key) const {
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : it->second;
}

// The tree.

Window* View::window() const { return window_; }

// A view counts as its own descendant; refuseSubview relies on this to refuse adding a view to
// itself.
bool View::isDescendantOfView(const View* v) const {
    for (const View* p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

bool View::refuseSubview(const ns::Ref<View>& v) const {
    NS_ASSERT_MAIN_THREAD("View");
    if (!v) {
        cg::logLine("view: refused a nil subview");
        return true;
    }
    // Asks whether this view lies inside v. Accepting such a v would close a loop in the superview
    // chain, and walks such as tintColor's would not end.
    if (isDescendantOfView(v.get())) {
        cg::logLine("view: refused to add a view to itself or to one of its own subviews");
        return true;
    }
    return false;
}

// The will callbacks run from the top down and the did callbacks from the leaves up. The early
// return also skips the whole subtree, so subviews must share their parent's window beforehand.
// The list is copied because the callbacks may change it.
void View::moveToWindow(Window* w) {
    if (window_ == w) return;
    willMoveToWindow(w);
    window_ = w;
    auto subs = subviews_;
    for (auto& s : subs) s->moveToWindow(w);
    didMoveToWindow();
    if (viewController_) viewController_->viewDidMoveToWindow();
}

Responder* View::nextResponder() const {
    if (viewController_) return viewController_;
    return superview_;
}

// Callers must have passed refuseSubview or found v among the subviews, since nothing is checked
// here. A move within the same parent only changes the order and sends no move callbacks; a new
// parent gets the full sequence, with the window changed before didMoveToSuperview.
void View::insertUnchecked(const ns::Ref<View>& v, std::size_t index) {
    ensureLayer();
    v->ensureLayer();
    // Holds the view through the erase below, which may drop the last other reference.
    ns::Ref<View> keep = v;
    bool sameParent = keep->superview_ == this;
    if (!sameParent) keep->willMoveToSuperview(this);
    if (keep->superview_) {
        auto& sibs = keep->superview_->subviews_;
        auto it = std::find(sibs.begin(), sibs.end(), keep);
        if (it != sibs.end()) {
            std::size_t at = static_cast<std::size_t>(it - sibs.begin());
            if (!sameParent) keep->superview_->willRemoveSubview(keep.get());
            sibs.erase(it);
            // Erasing an earlier entry shifts the rest down by one. Moving A to index 3 in [A, B,
            // C] leaves [B, C], so the target becomes 2 and the result is [B, C, A].
            if (sameParent && at < index) --index;
        }
    }
    index = std::min(index, subviews_.size());
    // The layer goes just below the layer of the view it is placed under, so that sublayers added
    // directly keep their places.
    if (index < subviews_.size())
        layer_->insertSublayerBelow(keep->layer_, subviews_[index]->layer_.get());
    else if (!subviews_.empty())
        layer_->insertSublayerAbove(keep->layer_, subviews_.back()->layer_.get());
    else
        layer_->addSublayer(keep->layer_);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = this;
    if (!sameParent) {
        keep->moveToWindow(window_);
        keep->didMoveToSuperview();
        didAddSubview(keep.get());
        // An inheriting view may now see another tint through its new superviews, so it is told
        // after superview_ is set.
        if (!keep->tint_) keep->notifyTintChanged();
    }
    setNeedsLayout();
}

void View::addSubview(const ns::Ref<View>& v) {
    if (refuseSubview(v)) return;
    insertUnchecked(v, subviews_.size());
}

void View::insertSubviewAtIndex(const ns::Ref<View>& v, std::size_t index) {
    if (refuseSubview(v)) return;
    insertUnchecked(v, index);
}

// An unknown sibling puts the view in front of all the others; insertSubviewBelowSubview puts it
// behind them instead.
void View::insertSubviewAboveSubview(const ns::Ref<View>& v, const View* sibling) {
    if (refuseSubview(v)) return;
    for (std::size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) return insertUnchecked(v, i + 1);
    insertUnchecked(v, subviews_.size());
}

void View::insertSubviewBelowSubview(const ns::Ref<View>& v, const View* sibling) {
    if (refuseSubview(v)) return;
    for (std::size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == sibling) return insertUnchecked(v, i);
    insertUnchecked(v, 0);
}

void View::bringSubviewToFront(const View* v) {
    for (auto& s : subviews_)
        if (s.get() == v) {
            // Copied because s refers to an element of the vector that insertUnchecked changes. A
            // view that is not a subview is ignored.
            auto keep = s;
            return insertUnchecked(keep, subviews_.size());
        }
}

void View::sendSubviewToBack(const View* v) {
    for (auto& s : subviews_)
        if (s.get() == v) {
            auto keep = s;
            return insertUnchecked(keep, 0);
        }
}

void View::exchangeSubviewAtIndex(std::size_t a, std::size_t b) {
    if (a >= subviews_.size() || b >= subviews_.size() || a == b) return;
    // Ordering the indices makes the two moves work out. For [A, B, C] with 0 and 2, the first
    // gives [C, A, B]; the second moves A to index 3, which becomes 2 once A is taken out, giving
    // [C, B, A].
    if (a > b) std::swap(a, b);
    auto va = subviews_[a], vb = subviews_[b];
    insertUnchecked(vb, a);      // vb now at a, va at a + 1
    insertUnchecked(va, b + 1);  // after vb's old place
}

void View::removeFromSuperview() {
    NS_ASSERT_MAIN_THREAD("View");
    if (!superview_) return;
    // The parent may hold the last reference, so this one keeps the view alive to the end of the
    // method. It needs the view to be owned by a shared pointer.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    View* parent = superview_;
    willMoveToSuperview(nullptr);
    // The will callbacks and the window change run while the view is still in the parent's list
    // and superview_ is set, so they can still look at the old tree.
    parent->willRemoveSubview(this);
    moveToWindow(nullptr);
    auto& sibs = parent->subviews_;
    sibs.erase(std::remove(sibs.begin(), sibs.end(), keep), sibs.end());
    layer_->removeFromSuperlayer();
    superview_ = nullptr;
    didMoveToSuperview();
    if (!tint_) notifyTintChanged();
}

// Coordinates.

cg::Point View::convertPointToView(cg::Point p, const View* v) const {
    return layer_->convertPointToLayer(p, v ? v->layer_.get() : nullptr);
}
cg::Point View::convertPointFromView(cg::Point p, const View* v) const {
    return layer_->convertPointFromLayer(p, v ? v->layer_.get() : nullptr);
}
cg::Rect View::convertRectToView(const cg::Rect& r, const View* v) const {
    return layer_->convertRectToLayer(r, v ? v->layer_.get() : nullptr);
}
cg::Rect View::convertRectFromView(const cg::Rect& r, const View* v) const {
    return layer_->convertRectFromLayer(r, v ? v->layer_.get() : nullptr);
}

// Hit testing.

bool View::pointInside(cg::Point p, Event*) const { return cg::rectContainsPoint(bounds(), p); }

// p is in this view's own bounds space. A point outside the bounds ends the search before the
// subviews are asked, so a part of a subview that sticks out is not hit unless pointInside is
// overridden.
View* View::hitTest(cg::Point p, Event* event) {
    if (isHidden() || !userInteraction_ || alpha() < 0.01) return nullptr;
    if (!pointInside(p, event)) return nullptr;
    // The last subview is frontmost, so the search runs backwards and the first hit wins. A
    // subview whose conversion fails is skipped.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        cg::Point local;
        if (!(*it)->layer_->convertPointFromSuperlayer(p, &local)) continue;
        if (auto* hit = (*it)->hitTest(local, event)) return hit;
    }
    return this;
}

// Drawing and layout.

void View::setNeedsDisplay() {
    ensureLayer();
    layer_->setNeedsDisplay();
}

void View::setNeedsDisplayInRect(const cg::Rect& r) {
    ensureLayer();
    layer_->setNeedsDisplayInRect(r);
}

// Reaching this base version is the signal that the class does not draw; drawLayerInContext reads
// the flag after the call.
void View::drawRect(const cg::Rect&) { drawRectIsDefault_ = true; }

namespace {
// Whether a class overrides drawRect, learnt from its first drawing: views that do not draw keep
// no backing store.
std::unordered_map<std::type_index, bool>& drawsByClass() {
    static std::unordered_map<std::type_index, bool> map;
    return map;
}
}  // namespace

bool View::drawsLayerContent(Layer&) {
    // A class not seen yet counts as drawing, otherwise its first drawing would not happen and
    // nothing could be learnt. The key is the dynamic type, so each subclass is judged on its own.
    auto it = drawsByClass().find(typeid(*this));
    return it == drawsByClass().end() || it->second;
}

void View::drawLayerInContext(Layer& layer, cg::Context&) {
    drawRectIsDefault_ = false;
    // A presentation copy redrawn while its size animates (animated content): the drawing sees the
    // size of that frame, as if the property moved step by step.
    const Layer* was = drawingLayer_;
    drawingLayer_ = &layer == layer_.get() ? nullptr : &layer;
    drawRect(bounds());
    // Restores the earlier value rather than null, so that a nested drawing leaves the outer one's
    // size in place.
    drawingLayer_ = was;
    drawsByClass()[typeid(*this)] = !drawRectIsDefault_;
}

void View::layoutSublayersOfLayer(Layer&) { layoutSubviews(); }

void View::setNeedsLayout() {
    ensureLayer();
    layer_->setNeedsLayout();
}

void View::layoutIfNeeded() {
    ensureLayer();
    layer_->layoutIfNeeded();
}

// The default asks for the current size, so sizeToFit changes the size only for views that
// override this.
cg::Size View::sizeThatFits(cg::Size) const { return bounds().size; }

void View::sizeToFit() {
    cg::Rect f = frame();
    cg::Size s = sizeThatFits(bounds().size);
    // An unusable answer leaves the frame as it was, without the log line setFrame would write.
    if (!cg::isFinite(s) || s.width < 0 || s.height < 0) return;
    f.size = s;
    setFrame(f);
}

// The view's gesture recognizers.

void View::addGestureRecognizer(const ns::Ref<GestureRecognizer>& g) {
    if (!g) return;
    // A recognizer belongs to one view at a time: it leaves its old view first, and adding it
    // again to the same view does nothing.
    if (auto* old = g->view()) {
        if (old == this) return;
        old->removeGestureRecognizer(g.get());
    }
    gestureRecognizers_.push_back(g);
    g->attachToView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [g](const auto& r) { return r.get() == g; });
    if (it == gestureRecognizers_.end()) return;
    auto keep = *it;  // it may be in the middle of its own callback
    // Taken off the list before detaching, so code run by detachFromView no longer finds it here.
    gestureRecognizers_.erase(it);
    keep->detachFromView();
}

}  // namespace ui

// The layer's side of the animations: presentation copies, the animation list, key-value access to
// animatable properties, implicit actions, and the animator that ticks them on ns::Clock.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Number.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/AnimatableValues.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/RasterCache.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Value.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

// Created by the first addAnimation and owned by the model layer alone, since the copying
// constructor leaves anim_ out. It holds the running and kept animations together with the cached
// presentation copy built from them. Being a friend of Layer, it also lends the free functions
// below the two private fields they need.
struct LayerAnimationState {
    struct Entry {
        std::string key;
        ns::Ref<Animation> animation;
        // Clock time at which the animation's own time is 0: presentationLayer hands passTime the
        // difference now - begin, which is negative before the start.
        double begin = 0;
        // Set once by tick when begin is reached, so the start callback is queued a single time.
        bool started = false;
        // Set by tick when the duration is over. The entry may stay in the list afterwards
        // (removedOnCompletion false), and this flag keeps a later removal from reporting a second
        // stop.
        bool stopped = false;
    };
    Layer* owner = nullptr;
    std::vector<Entry> entries;
    ns::Ref<Layer> presentation, previous;
    // NAN compares unequal to every clock time, so the cache test cannot match before a copy has
    // been built.
    double builtAt = NAN;
    unsigned builtRevision = 0;

    // The animator keeps raw layer pointers, so the layer has to leave its list no later than this
    // state goes away. Only the address is compared there; the owner is not dereferenced, which
    // matters because this runs while the layer is being destroyed.
    ~LayerAnimationState() { Animator::unregisterLayer(owner); }
    // Makes the cached presentation copy stale. contentRevision is left alone, because the end of
    // an animation does not alter what the model draws.
    static void touch(Layer& l) { ++l.revision_; }
    static bool wasDrawn(const Layer& l) { return l.presented_; }
};

// The copy.

Layer::Layer(const Layer& o)
    : ns::Object(),
      bounds_(o.bounds_),
      position_(o.position_),
      anchor_(o.anchor_),
      zPosition_(o.zPosition_),
      transform_(o.transform_),
      opacity_(o.opacity_),
      hidden_(o.hidden_),
      opaque_(o.opaque_),
      masksToBounds_(o.masksToBounds_),
      background_(o.background_),
      cornerRadius_(o.cornerRadius_),
      borderWidth_(o.borderWidth_),
      borderColor_(o.borderColor_),
      shadowColor_(o.shadowColor_),
      shadowOpacity_(o.shadowOpacity_),
      shadowRadius_(o.shadowRadius_),
      shadowOffset_(o.shadowOffset_),
      shadowPath_(o.shadowPath_),
      contents_(o.contents_),
      gravity_(o.gravity_),
      contentsScale_(o.contentsScale_),
      shouldRasterize_(o.shouldRasterize_),
      rasterizationScale_(o.rasterizationScale_),
      needsDisplayOnBoundsChange_(o.needsDisplayOnBoundsChange_),
      needsDisplay_(false),
      needsLayout_(false),
      backing_(o.backing_),
      backingContext_(o.backingContext_),
      backingScale_(o.backingScale_),
      displayCount_(0),
      superlayer_(o.superlayer_),
      sublayers_(o.sublayers_),
      delegate_(o.delegate_),
      name_(o.name_),
      customValues_(o.customValues_),
      model_(o.model_ ? o.model_ : &o) {}

// Uses new because make_shared could not reach the protected copying constructor. The copy has
// model_ set, which is how the other methods recognise a presentation.
ns::Ref<Layer> Layer::makePresentationCopy() const { return ns::Ref<Layer>(new Layer(*this)); }

// Rebuilds the copy only when the clock, the revision, the sublayer list or a pending redraw says
// the cached one is out of date; otherwise repeated calls within one frame get the same object. A
// presentation copy and a layer without animations answer with themselves.
const Layer& Layer::presentationLayer() const {
    // Set before the early return, so a layer that has no animations still counts as drawn and its
    // later changes can animate implicitly.
    presented_ = true;
    if (model_ || !anim_ || anim_->entries.empty()) return *this;
    double now = ns::Clock::now();
    auto& st = *anim_;
    if (st.presentation && st.builtAt == now && st.builtRevision == revision_ && !needsDisplay_ &&
        st.presentation->sublayers_ == sublayers_)
        return *st.presentation;
    // The copy shares the model's drawing: bring it up to date first.
    if (needsDisplay_) const_cast<Layer*>(this)->displayIfNeeded();
    // Copied after the redraw above, because the copy takes over the backing store pointer and
    // context as they are at this moment.
    auto pres = makePresentationCopy();
    bool redraw = false;
    // A copy of the list, so the loop keeps its own references to the animations and stays valid
    // if the layer's list is altered meanwhile.
    auto entries = st.entries;
    for (const auto& e : entries) {
        if (!e.animation->appliesTo(*this)) continue;
        double t;
        // When passTime answers false, the animation has no effect at this time and the copy keeps
        // the model's value for it.
        if (!e.animation->passTime(now - e.begin, &t)) continue;
        // Animations are applied in the order they were added, all to the same copy, so a later
        // one works on what the earlier ones left there.
        e.animation->applyAt(t, *pres, *this);
        redraw = redraw || e.animation->redrawsContent(*this);
    }
    if (redraw) {
        // The copy draws into a store of its own: the model's is reused in place when it redraws.
        pres->backing_ = nullptr;
        pres->backingContext_ = nullptr;
        pres->setNeedsDisplay();
    }
    st.previous = std::move(st.presentation);  // a reference from the last call survives one rebuild
    st.presentation = pres;
    st.builtAt = now;
    // Read at the end, so a revision bump made while bringing the drawing up to date does not make
    // the new copy stale at once.
    st.builtRevision = revision_;
    return *pres;
}

// The animation list.

namespace {
// Callbacks waiting for the next tick. A static inside a function is built on first use, so it
// does not depend on the initialization order between source files.
std::vector<std::function<void()>>& queue() {
    static std::vector<std::function<void()>> q;
    return q;
}

// Queues the stop instead of calling out directly, so delegates and completions do not run in the
// middle of a loop over a layer's entries. The captured reference keeps the animation alive until
// then, even if its entry has been erased.
void notifyStop(const ns::Ref<Animation>& a, bool finished) {
    Animator::enqueue([a, finished] {
        if (a->delegate) a->delegate->animationDidStop(*a, finished);
        // The list is taken off the animation before any check() runs, so code called from there
        // cannot make the same animation count down its trackers twice.
        auto trackers = std::move(a->trackers);
        a->trackers.clear();
        for (auto& t : trackers) {
            --t->running;
            // One unfinished animation makes the whole tracker unfinished for good. With running
            // 2, a normal end leaves 1 and true; a removal of the other then leaves 0 and false.
            t->allFinished = t->allFinished && finished;
            t->check();
        }
    });
}
}  // namespace

// The order matters: a transition captures the old picture first, then the animation under the
// same key is stopped, and only then is the new entry added and the animator started. Presentation
// copies ignore the call without a log line.
void Layer::addAnimation(const ns::Ref<Animation>& animation, const std::string& key) {
    if (!animation) {
        cg::logLine("layer: refused a nil animation");
        return;
    }
    if (model_) return;
    // Only the effect is ignored. The entry is still added and runs its time, so its delegate and
    // trackers are told about the end; presentationLayer skips it by asking appliesTo again.
    if (!animation->appliesTo(*this)) {
        auto* p = dynamic_cast<PropertyAnimation*>(animation.get());
        cg::logLine("animation: unknown key path '" + (p ? p->keyPath : std::string()) + "' on " + className() +
                    ", ignored");
    }
    // A transition keeps the old state as a picture: taken now, before a transition it replaces
    // stops showing and before the changes it is meant to show.
    if (auto* transition = dynamic_cast<Transition*>(animation.get())) transition->captureOldState(*this);
    if (!anim_) {
        anim_ = std::make_shared<LayerAnimationState>();
        anim_->owner = this;
    }
    // Removing first keeps at most one entry per non-empty key, which animationForKey and
    // removeAnimationForKey rely on when they stop at the first match. The replaced animation is
    // reported as not finished.
    if (!key.empty()) removeAnimationForKey(key);
    // Animations added inside a transaction with a completion block join it.
    Transaction::adopt(animation);
    LayerAnimationState::Entry e;
    e.key = key;
    e.animation = animation;
    // A positive beginTime is an absolute clock time. With the clock at 10 and beginTime 12,
    // passTime is given -2 now and 0 two seconds later; with beginTime 0 the animation begins at
    // 10.
    e.begin = animation->beginTime > 0 ? animation->beginTime : ns::Clock::now();
    anim_->entries.push_back(std::move(e));
    // Needed even though the clock may not have moved: without it, a copy built earlier in the
    // same frame would be handed out without this animation.
    ++revision_;
    Animator::registerLayer(this);
}

ns::Ref<Animation> Layer::animationForKey(const std::string& key) const {
    if (!anim_ || key.empty()) return nullptr;
    for (const auto& e : anim_->entries)
        if (e.key == key) return e.animation;
    return nullptr;
}

// The stop is queued with finished false and delivered by a later tick. The layer may stay
// registered with the animator until that tick finds nothing running on it.
void Layer::removeAnimationForKey(const std::string& key) {
    if (!anim_) return;
    auto& es = anim_->entries;
    for (auto it = es.begin(); it != es.end(); ++it) {
        if (it->key != key) continue;
        // The entry is copied out because erase destroys it, while the animation is still needed
        // for the stop.
        auto e = *it;
        es.erase(it);
        ++revision_;
        if (!e.stopped) notifyStop(e.animation, false);
        return;
    }
}

// Empties the list before queueing the stops. Entries that already ended on their own but were
// kept are dropped without a second report.
void Layer::removeAllAnimations() {
    if (!anim_) return;
    auto es = std::move(anim_->entries);
    anim_->entries.clear();
    ++revision_;
    for (auto& e : es)
        if (!e.stopped) notifyStop(e.animation, false);
}

// Keys come in the order the animations were added and include those that have ended but stay in
// the list; keyless ones are left out.
std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    if (anim_)
        for (const auto& e : anim_->entries)
            if (!e.key.empty()) keys.push_back(e.key);
    return keys;
}

// Key-value access.

namespace {
// Answers 0 for nil and for a value that is not a number; `ok` tells that apart from a real 0, so
// the setters below can ignore a value of the wrong type.
double num(const ns::Id& v, bool* ok) {
    auto* n = ns::as<ns::Number>(v);
    *ok = n != nullptr;
    return n ? n->doubleValue() : 0;
}
ns::Id boxed(double v) { return ns::Number::numberWithDouble(v); }

// A transform acting in the x-y plane only (the common case): its rotation is about z alone.
bool isPlanar(const Transform3D& t) {
    // The comparisons are exact, so a matrix with even a tiny leftover in these cells takes the
    // route through Euler angles instead.
    return t.m13 == 0 && t.m23 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 && transform3DIsAffine(t);
}
// Rotation about one axis (0 x, 1 y, 2 z) of the transform's rotation part.
double rotationAbout(const Transform3D& t, int axis) {
    // In the plane the first row is (sx cos a, sx sin a), so a positive scale cancels out: m11 = 0
    // and m12 = 2 give a quarter turn.
    if (axis == 2 && isPlanar(t)) return std::atan2(t.m12, t.m11);
    double a[3];
    transform3DEulerAngles(t, &a[0], &a[1], &a[2]);
    return a[axis];
}
double rotationZ(const Transform3D& t) { return rotationAbout(t, 2); }
// A scale is the length of a row, which rotation does not alter: the row (0, 2, 0) of a quarter
// turn still reads as 2. The sign is lost, so a mirrored m11 = -1 reads as 1.
double scaleX(const Transform3D& t) { return std::hypot(t.m11, t.m12, t.m13); }
double scaleY(const Transform3D& t) { return std::hypot(t.m21, t.m22, t.m23); }
double scaleZ(const Transform3D& t) { return std::hypot(t.m31, t.m32, t.m33); }

// Declared ahead because withRotation takes this shorter route for planar transforms.
Transform3D withRotationZ(const Transform3D& t, double angle);
// The transform with its rotation about one axis replaced, the other rotations, scale and the rest kept.
Transform3D withRotation(const Transform3D& t, int axis, double angle) {
    if (axis == 2 && isPlanar(t)) return withRotationZ(t, angle);
    double a[3];
    // All three angles are read so that the two not being set go back unchanged into the rebuilt
    // transform.
    transform3DEulerAngles(t, &a[0], &a[1], &a[2]);
    a[axis] = angle;
    return transform3DWithEulerAngles(t, a[0], a[1], a[2]);
}
// The transform with its rotation about z replaced, scale and the rest kept.
Transform3D withRotationZ(const Transform3D& t, double angle) {
    Transform3D r = t;
    // The scales are measured on `t` before the rows of `r` are overwritten. With scales 2 and 3
    // and a quarter turn, the rows become (0, 2, 0) and (-3, 0, 0); the third row and the
    // translation stay as copied.
    double sx = scaleX(t), sy = scaleY(t), c = std::cos(angle), s = std::sin(angle);
    r.m11 = sx * c, r.m12 = sx * s, r.m13 = 0;
    r.m21 = -sy * s, r.m22 = sy * c, r.m23 = 0;
    return r;
}
// `row` must point at three values that lie next to each other in the transform. The row keeps its
// direction and gets the length `to`; a negative `to` turns it around.
void scaleRow(double* row, double to) {
    double len = std::hypot(row[0], row[1], row[2]);
    // A row without length has no direction to keep, and dividing by it would give infinities or
    // NaN.
    if (len < 1e-12) {
        row[0] = row[1] = row[2] = 0;
        return;
    }
    // The row (3, 4, 0) has length 5; with `to` = 10 the factor is 2 and it becomes (6, 8, 0).
    for (int i = 0; i < 3; ++i) row[i] *= to / len;
}
// Rows of a transform start at m11, m21, m31 (four values apart).
Transform3D withScale(const Transform3D& t, double sx, double sy, double sz) {
    Transform3D r = t;
    // A row collapsed by an earlier scale of 0 gets its own axis back, otherwise the layer could
    // never grow again. Setting scale x to 2 on a zero first row gives (1, 0, 0) and then (2, 0,
    // 0); the rotation that row once had is not recovered.
    if (std::hypot(r.m11, r.m12, r.m13) < 1e-12) r.m11 = 1;
    if (std::hypot(r.m21, r.m22, r.m23) < 1e-12) r.m22 = 1;
    if (std::hypot(r.m31, r.m32, r.m33) < 1e-12) r.m33 = 1;
    scaleRow(&r.m11, sx);
    scaleRow(&r.m21, sy);
    scaleRow(&r.m31, sz);
    return r;
}

// A custom key counts once the class asks for redraw on it or a value has been stored under it.
// Dotted names are excluded because setValueForKeyPath refuses to store them.
bool isCustomKey(const Layer& l, const std::string& key) {
    return key.find('.') == std::string::npos && (l.needsDisplayForKey(key) || l.valueForKeyPath(key));
}

// Keep this list in step with the branches of valueForKeyPath and setValueForKeyPath: a key path
// listed here is accepted as animatable without asking whether they handle it.
const char* const kKnownKeys[] = {"position",
                                  "position.x",
                                  "position.y",
                                  "bounds",
                                  "bounds.origin",
                                  "bounds.size",
                                  "bounds.size.width",
                                  "bounds.size.height",
                                  "anchorPoint",
                                  "zPosition",
                                  "opacity",
                                  "cornerRadius",
                                  "borderWidth",
                                  "borderColor",
                                  "backgroundColor",
                                  "shadowColor",
                                  "shadowOpacity",
                                  "shadowRadius",
                                  "shadowOffset",
                                  "shadowPath",
                                  "transform",
                                  "transform.rotation",
                                  "transform.rotation.x",
                                  "transform.rotation.y",
                                  "transform.rotation.z",
                                  "transform.scale",
                                  "transform.scale.x",
                                  "transform.scale.y",
                                  "transform.scale.z",
                                  "transform.translation",
                                  "transform.translation.x",
                                  "transform.translation.y",
                                  "transform.translation.z",
                                  "hidden",
                                  "contents"};
// These names are properties of shape layers only; on any other layer they are ordinary custom
// keys.
const char* const kShapeKeys[] = {"path", "fillColor", "strokeColor", "lineWidth"};
}  // namespace

bool isAnimatableKeyPath(const Layer& layer, const std::string& keyPath) {
    for (const char* k : kKnownKeys)
        if (keyPath == k) return true;
    if (dynamic_cast<const ShapeLayer*>(&layer))
        for (const char* k : kShapeKeys)
            if (keyPath == k) return true;
    return isCustomKey(layer, keyPath);
}

// Reads this object's own fields, so asking a presentation copy gives the animated value and
// asking the model gives the final one. Colors, paths and images are returned as held, nil when
// unset; an unknown name also ends in nil.
ns::Id Layer::valueForKeyPath(const std::string& k) const {
    if (k == "position") return Value::valueWithPoint(position_);
    if (k == "position.x") return boxed(position_.x);
    if (k == "position.y") return boxed(position_.y);
    if (k == "bounds") return Value::valueWithRect(bounds_);
    if (k == "bounds.origin") return Value::valueWithPoint(bounds_.origin);
    if (k == "bounds.size") return Value::valueWithSize(bounds_.size);
    if (k == "bounds.size.width") return boxed(bounds_.size.width);
    if (k == "bounds.size.height") return boxed(bounds_.size.height);
    if (k == "anchorPoint") return Value::valueWithPoint(anchor_);
    if (k == "zPosition") return boxed(zPosition_);
    if (k == "opacity") return boxed(opacity_);
    if (k == "hidden") return ns::Number::numberWithBool(hidden_);
    if (k == "cornerRadius") return boxed(cornerRadius_);
    if (k == "borderWidth") return boxed(borderWidth_);
    if (k == "borderColor") return borderColor_;
    if (k == "backgroundColor") return background_;
    if (k == "shadowColor") return shadowColor_;
    if (k == "shadowOpacity") return boxed(shadowOpacity_);
    if (k == "shadowRadius") return boxed(shadowRadius_);
    if (k == "shadowOffset") return Value::valueWithSize(shadowOffset_);
    if (k == "shadowPath") return shadowPath_;
    if (k == "contents") return contents_;
    if (k == "transform") return Value::valueWithTransform3D(transform_);
    if (k == "transform.rotation" || k == "transform.rotation.z") return boxed(rotationZ(transform_));
    if (k == "transform.rotation.x") return boxed(rotationAbout(transform_, 0));
    if (k == "transform.rotation.y") return boxed(rotationAbout(transform_, 1));
    // Only x and y travel as a size; the depth has its own key, transform.translation.z.
    if (k == "transform.translation") return Value::valueWithSize({transform_.m41, transform_.m42});
    // A single number has to stand for both axes: scales of 2 and 4 read as 3. Writing the key
    // sets both axes to the same value.
    if (k == "transform.scale") return boxed((scaleX(transform_) + scaleY(transform_)) / 2);
    if (k == "transform.scale.x") return boxed(scaleX(transform_));
    if (k == "transform.scale.y") return boxed(scaleY(transform_));
    if (k == "transform.scale.z") return boxed(scaleZ(transform_));
    if (k == "transform.translation.x") return boxed(transform_.m41);
    if (k == "transform.translation.y") return boxed(transform_.m42);
    if (k == "transform.translation.z") return boxed(transform_.m43);
    if (auto* shape = dynamic_cast<const ShapeLayer*>(this)) {
        if (k == "path") return shape->path();
        if (k == "fillColor") return shape->fillColor();
        if (k == "strokeColor") return shape->strokeColor();
        if (k == "lineWidth") return boxed(shape->lineWidth());
    }
    auto it = customValues_.find(k);
    return it == customValues_.end() ? nullptr : it->second;
}

// Goes through the property setters, so a change made by key is treated like a direct one.
// Numbers, points, sizes, rectangles and transforms of the wrong type are ignored without a log
// line.
void Layer::setValueForKeyPath(const ns::Id& v, const std::string& k) {
    auto c = Components::of(v);
    using K = Components::Kind;
    bool ok = false;
    double d = num(v, &ok);
    // Working copies of bounds and transform: the partial keys change one component and hand the
    // whole value back to the setter.
    auto b = bounds_;
    auto t = transform_;
    if (k == "position") {
        if (c.kind == K::Point) setPosition({c.v[0], c.v[1]});
    } else if (k == "position.x") {
        if (ok) setPosition({d, position_.y});
    } else if (k == "position.y") {
        if (ok) setPosition({position_.x, d});
    } else if (k == "bounds") {
        if (c.kind == K::Rect) setBounds({c.v[0], c.v[1], c.v[2], c.v[3]});
    } else if (k == "bounds.origin") {
        if (c.kind == K::Point) b.origin = {c.v[0], c.v[1]}, setBounds(b);
    } else if (k == "bounds.size") {
        // setBounds refuses negative sizes, so they are clamped here first: a width that
        // overshoots to -2 during an animation becomes 0 instead of leaving the old width in
        // place.
        if (c.kind == K::Size) b.size = {std::max(0.0, c.v[0]), std::max(0.0, c.v[1])}, setBounds(b);
    } else if (k == "bounds.size.width") {
        if (ok) b.size.width = std::max(0.0, d), setBounds(b);
    } else if (k == "bounds.size.height") {
        if (ok) b.size.height = std::max(0.0, d), setBounds(b);
    } else if (k == "anchorPoint") {
        if (c.kind == K::Point) setAnchorPoint({c.v[0], c.v[1]});
    } else if (k == "zPosition") {
        if (ok) setZPosition(d);
    } else if (k == "opacity") {
        if (ok) setOpacity(d);
    } else if (k == "hidden") {
        if (ok) setHidden(d != 0);
    } else if (k == "cornerRadius") {
        if (ok) setCornerRadius(d);
    } else if (k == "borderWidth") {
        if (ok) setBorderWidth(d);
    } else if (k == "borderColor") {
        // Object-valued keys have no type test here: nil is passed on to the setter, unlike the
        // numeric keys, where nil changes nothing.
        setBorderColor(ns::asRef<cg::Color>(v));
    } else if (k == "backgroundColor") {
        setBackgroundColor(ns::asRef<cg::Color>(v));
    } else if (k == "shadowColor") {
        setShadowColor(ns::asRef<cg::Color>(v));
    } else if (k == "shadowOpacity") {
        if (ok) setShadowOpacity(d);
    } else if (k == "shadowRadius") {
        if (ok) setShadowRadius(d);
    } else if (k == "shadowOffset") {
        if (c.kind == K::Size) setShadowOffset({c.v[0], c.v[1]});
    } else if (k == "shadowPath") {
        setShadowPath(ns::asRef<cg::Path>(v));
    } else if (k == "contents") {
        setContents(ns::asRef<cg::Image>(v));
    } else if (k == "transform") {
        // The kind is tested before `v` is dereferenced as a Value.
        if (c.kind == K::Transform) setTransform(ns::as<Value>(v)->transform3DValue());
    } else if (k == "transform.rotation" || k == "transform.rotation.z") {
        if (ok) setTransform(withRotation(t, 2, d));
    } else if (k == "transform.rotation.x") {
        if (ok) setTransform(withRotation(t, 0, d));
    } else if (k == "transform.rotation.y") {
        if (ok) setTransform(withRotation(t, 1, d));
    } else if (k == "transform.translation") {
        if (c.kind == K::Size) t.m41 = c.v[0], t.m42 = c.v[1], setTransform(t);
    } else if (k == "transform.scale") {
        // The overall scale covers x and y; the z scale is read and written back unchanged,
        // matching what valueForKeyPath averages.
        if (ok) setTransform(withScale(t, d, d, scaleZ(t)));
    } else if (k == "transform.scale.x") {
        if (ok) setTransform(withScale(t, d, scaleY(t), scaleZ(t)));
    } else if (k == "transform.scale.y") {
        if (ok) setTransform(withScale(t, scaleX(t), d, scaleZ(t)));
    } else if (k == "transform.scale.z") {
        if (ok) setTransform(withScale(t, scaleX(t), scaleY(t), d));
    } else if (k == "transform.translation.x") {
        if (ok) t.m41 = d, setTransform(t);
    } else if (k == "transform.translation.y") {
        if (ok) t.m42 = d, setTransform(t);
    } else if (k == "transform.translation.z") {
        if (ok) t.m43 = d, setTransform(t);
    } else if (auto* shape = dynamic_cast<ShapeLayer*>(this);
               shape && (k == "path" || k == "fillColor" || k == "strokeColor" || k == "lineWidth")) {
        if (k == "path") shape->setPath(ns::asRef<cg::Path>(v));
        if (k == "fillColor") shape->setFillColor(ns::asRef<cg::Color>(v));
        if (k == "strokeColor") shape->setStrokeColor(ns::asRef<cg::Color>(v));
        if (k == "lineWidth" && ok) shape->setLineWidth(d);
    } else if (k.empty() || k.find('.') != std::string::npos) {
        cg::logLine("layer: no key path '" + k + "'");
    } else {
        // willChange has to run before the value is stored, because the action it looks up may
        // read the old value as its starting point; didChange follows once the new one is in
        // place.
        willChange(k);
        customValues_[k] = v;
        didChange(k);
    }
}

// Looks at custom keys only: a built-in name such as "opacity" gives 0 here, while valueForKeyPath
// answers it.
double Layer::doubleForKey(const std::string& key) const {
    auto it = customValues_.find(key);
    if (it == customValues_.end()) return 0;
    bool ok;
    return num(it->second, &ok);
}

// Implicit actions: view-backed layers animate inside view animations only; other layers animate
// changes once they have been drawn, unless the transaction disables actions.
namespace {
// Installed as the default action hook and asked while the old value is still in place. Nil means
// that the change shows at once; hidden and contents can be animated explicitly but get no
// implicit action.
ns::Id implicitAction(Layer& layer, const std::string& key) {
    if (layer.isPresentation() || !isAnimatableKeyPath(layer, key) || key == "hidden" || key == "contents")
        return nullptr;
    // Disabled actions hold for view layers too, even inside a view animation.
    if (Transaction::disableActions()) return nullptr;
    if (ViewAnimation::isViewLayer(layer)) return ViewAnimation::actionForLayer(layer, key);
    // A layer that has not been on screen or has no superlayer has no visible old state to start
    // from.
    if (!LayerAnimationState::wasDrawn(layer) || !layer.superlayer()) return nullptr;
    auto a = BasicAnimation::animationWithKeyPath(key);
    // Starts from what is on screen, not from the model. If opacity is on its way from 1 to 0 and
    // is set back at 0.5, the new animation begins at 0.5 and nothing jumps.
    a->fromValue = layer.presentationLayer().valueForKeyPath(key);
    a->duration = Transaction::animationDuration();
    a->timingFunction = Transaction::animationTimingFunction();
    if (!a->timingFunction) a->timingFunction = TimingFunction::functionWithName(kTimingFunctionDefault);
    return a;
}

// The variable exists only for its initializer, which installs the hook during static
// initialization.
const bool installed = [] {
    Layer::setDefaultActionHook(implicitAction);
    return true;
}();
}  // namespace

// Rasterized layers keep their picture while only their placement animates.
namespace {
// Groups are searched recursively and qualify only if every child does; nil children and an empty
// group do not count against it.
bool placementOnly(const Animation& a) {
    if (auto* p = dynamic_cast<const PropertyAnimation*>(&a))
        return isPlacementKeyPath(p->keyPath) && !p->redrawEachFrame;
    if (auto* g = dynamic_cast<const AnimationGroup*>(&a))
        return std::all_of(g->animations.begin(), g->animations.end(),
                           [](const ns::Ref<Animation>& c) { return !c || placementOnly(*c); });
    return false;  // transitions and anything else change the picture
}
}  // namespace

// True as well for a layer without animations. Entries that ended but were kept still count, since
// they can still affect the presentation.
bool animatesPlacementOnly(const Layer& layer) {
    auto* st = layer.animationState();
    if (!st) return true;
    return std::all_of(st->entries.begin(), st->entries.end(),
                       [](const LayerAnimationState::Entry& e) { return placementOnly(*e.animation); });
}

// The animator.

namespace {
struct AnimatorState {
    // Not owned. The destructor of LayerAnimationState takes a layer out, which keeps these
    // pointers usable.
    std::vector<Layer*> layers;
    ns::Ref<ns::Timer> timer;
    std::function<void()> frameHandler;
    ns::Activity::Token running;  // while Animator::isRunning(): a run waits for the animations to end
    bool ticking = false;         // the token is settled once the tick is over
};
AnimatorState& animator() {
    static AnimatorState s;
    return s;
}

// Brings the activity token in line with isRunning and may be called at any time: a token already
// held is kept. Inside a tick it does nothing, and the outermost tick settles the token at its
// end.
void holdWhileRunning() {
    auto& a = animator();
    if (a.ticking) return;
    if (!Animator::isRunning())
        a.running.reset();
    else if (!a.running)
        a.running = ns::Activity::begin("animations running", ns::Activity::Pace::OnTheClock);
}

// The repeating timer is made on demand, and tick removes it when nothing is left to do. The frame
// handler runs after the tick, so it sees layers whose finished animations are already gone, and
// it is looked up again because a callback may have changed it.
void ensureTimer() {
    auto& a = animator();
    if (a.timer && a.timer->isValid()) return;
    a.timer = ns::Timer::timerWithTimeInterval(1.0 / 60, true, [](ns::Timer&) {
        Animator::tick();
        if (animator().frameHandler) animator().frameHandler();
    });
    ns::RunLoop::main()->addTimer(a.timer, ns::kRunLoopCommonModes);
}
}  // namespace

void Animator::registerLayer(Layer* layer) {
    auto& ls = animator().layers;
    // A layer is listed once however many animations it has, as tick goes through all entries of
    // each listed layer.
    if (std::find(ls.begin(), ls.end(), layer) == ls.end()) ls.push_back(layer);
    ensureTimer();
    holdWhileRunning();
}

// Leaves the timer running: tick stops it, after it has delivered the callbacks still queued.
void Animator::unregisterLayer(Layer* layer) {
    auto& ls = animator().layers;
    ls.erase(std::remove(ls.begin(), ls.end(), layer), ls.end());
    holdWhileRunning();
}

// Starts the timer too, because a stop queued by a removal needs a tick to deliver it even when no
// layer is animating.
void Animator::enqueue(std::function<void()> fn) {
    queue().push_back(std::move(fn));
    ensureTimer();
    holdWhileRunning();
}

void Animator::tick() {
    // Read once, so that all layers are judged against the same moment.
    double now = ns::Clock::now();
    Transaction::endImplicit();
    // The token ends after the stops and completions it stands for, not halfway through them.
    struct Ticking {
        // Initialized before the constructor body sets the flag. A callback may advance the clock
        // and so tick again; the inner tick then sees true here and leaves the token to the outer
        // one.
        const bool outermost = !animator().ticking;
        Ticking() { animator().ticking = true; }
        ~Ticking() {
            if (!outermost) return;
            animator().ticking = false;
            holdWhileRunning();
        }
    } ticking;
    // A snapshot, because unregisterLayer below erases from the animator's own list during the
    // loop.
    auto layers = animator().layers;
    for (Layer* l : layers) {
        // A callback may have destroyed the layer: only layers still registered are touched.
        auto& live = animator().layers;
        if (std::find(live.begin(), live.end(), l) == live.end()) continue;
        auto* st = l->animationState();
        if (!st) continue;
        bool changed = false;
        for (auto& e : st->entries) {
            // The start is tested before the end, so one large clock step past a short animation
            // still queues its start callback ahead of its stop.
            if (!e.started && now >= e.begin) {
                e.started = true;
                auto a = e.animation;
                if (a->delegate) enqueue([a] { a->delegate->animationDidStart(*a); });
            }
            // An animation that begins at 2 and lasts 0.5 in total ends on the first tick at or
            // after 2.5. The callbacks are only queued here, so they cannot change the entries
            // under this loop.
            if (!e.stopped && now >= e.begin + e.animation->totalDuration()) {
                e.stopped = true;
                notifyStop(e.animation, true);
                changed = true;
            }
        }
        if (changed) {
            auto& es = st->entries;
            // Ended animations with removedOnCompletion false stay in the list and go on being
            // offered to presentationLayer.
            es.erase(std::remove_if(es.begin(), es.end(),
                                    [](const auto& e) { return e.stopped && e.animation->removedOnCompletion; }),
                     es.end());
            LayerAnimationState::touch(*l);
        }
        // Kept but ended entries do not count as running, otherwise they would hold the timer and
        // the activity token indefinitely.
        bool running = std::any_of(st->entries.begin(), st->entries.end(), [](const auto& e) { return !e.stopped; });
        if (!running) unregisterLayer(l);
    }
    // Callbacks may queue more (a stop completes a transaction): run until none are left.
    for (int round = 0; round < 100 && !queue().empty(); ++round) {
        // The batch is taken out first, since a callback may append to the queue while it runs;
        // what it adds waits for the next round. After 100 rounds the rest stays queued, which
        // keeps isRunning true and the timer alive for the next tick.
        auto q = std::move(queue());
        queue().clear();
        for (auto& fn : q) fn();
    }
    // Tested after the callbacks, because they may have added animations. A later registerLayer or
    // enqueue makes a new timer.
    if (!isRunning() && animator().timer) {
        animator().timer->invalidate();
        animator().timer = nullptr;
    }
}

// However large the step, it is a single tick: each animation whose end has been passed stops in
// it. The frame handler is not called, as it belongs to the timer.
void Animator::advance(double seconds) {
    ns::Clock::advance(seconds);
    tick();
}

// Undelivered callbacks count as running, so the timer and the token outlast the last animation
// until its completion has been called.
bool Animator::isRunning() { return !animator().layers.empty() || !queue().empty(); }

void Animator::setFrameHandler(std::function<void()> handler) { animator().frameHandler = std::move(handler); }

// Queued callbacks are dropped without being called. Layers keep their own animation entries but
// are no longer ticked until they are registered again.
void Animator::resetForTesting() {
    auto& a = animator();
    a.layers.clear();
    queue().clear();
    if (a.timer) a.timer->invalidate();
    a.timer = nullptr;
    a.frameHandler = nullptr;
    a.ticking = false;
    a.running.reset();
    Transaction::resetForTesting();
    ViewAnimation::resetForTesting();
}

}  // namespace ui

TD_RESET_HOOK("ui::Animator", &ui::Animator::resetForTesting);

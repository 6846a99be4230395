// The layer behind every view: geometry (position, anchor point, bounds, z position, 3D transform),
// appearance (background, contents image with gravity, corner radius, border, shadow, opacity) and
// sublayers, with a cached drawing that is redrawn only after setNeedsDisplay. Main thread only.
//
// Property setters report each change through actionForKey / the change hook, so that implicit
// animations can attach later; presentationLayer() answers what is on screen (the model until
// animations exist).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cg/Color.h"
#include "platform/cg/Context.h"
#include "platform/cg/Image.h"
#include "platform/cg/Path.h"
#include "platform/ui/Transform3D.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Layer;
class Animation;
struct LayerAnimationState;
struct RasterCache;
struct TransitionFrame;

/// What a layer asks its owner (a view) for: drawing, layout, and actions for property changes.
class LayerDelegate {
  public:
    virtual ~LayerDelegate() = default;
    /// True when drawLayerInContext draws something (the layer then keeps a backing store).
    virtual bool drawsLayerContent(Layer&) { return false; }
    /// Draws into a y-down context in the layer's bounds space; the context is also the current one.
    virtual void drawLayerInContext(Layer&, cg::Context&) {}
    virtual void layoutSublayersOfLayer(Layer&) {}
    /// An action to run for a change of `key`; nil means the layer's own default.
    virtual ns::Id actionForLayer(Layer&, const std::string& /*key*/) { return nullptr; }
};

/// Something that runs when a layer property changes (an animation, later).
class Action {
  public:
    virtual ~Action() = default;
    virtual void runActionForKey(const std::string& key, Layer& layer) = 0;
};

// Contents gravity names.
extern const char* const kGravityCenter;
extern const char* const kGravityTop;
extern const char* const kGravityBottom;
extern const char* const kGravityLeft;
extern const char* const kGravityRight;
extern const char* const kGravityTopLeft;
extern const char* const kGravityTopRight;
extern const char* const kGravityBottomLeft;
extern const char* const kGravityBottomRight;
extern const char* const kGravityResize;
extern const char* const kGravityResizeAspect;
extern const char* const kGravityResizeAspectFill;

extern const char* const kFillRuleNonZero;
extern const char* const kFillRuleEvenOdd;

class Layer : public ns::Object {
  public:
    static ns::Ref<Layer> layer() { return std::make_shared<Layer>(); }
    Layer() = default;
    ~Layer() override;
    std::string className() const override { return "CALayer"; }

    // Geometry. Non-finite values and negative sizes are refused with a log line.
    cg::Rect bounds() const { return bounds_; }
    void setBounds(const cg::Rect& r);
    cg::Point position() const { return position_; }
    void setPosition(cg::Point p);
    cg::Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(cg::Point p);
    double zPosition() const { return zPosition_; }
    void setZPosition(double z);
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& t);
    cg::AffineTransform affineTransform() const { return transform3DGetAffineTransform(transform_); }
    void setAffineTransform(const cg::AffineTransform& t) { setTransform(transform3DMakeAffineTransform(t)); }
    /// The bounding box of the transformed bounds in the superlayer's space.
    cg::Rect frame() const;
    /// Sets bounds size and position as if the transform were the identity.
    void setFrame(const cg::Rect& r);

    // Appearance.
    double opacity() const { return opacity_; }
    void setOpacity(double o);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    const ns::Ref<cg::Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(const ns::Ref<cg::Color>& c);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    const ns::Ref<cg::Color>& borderColor() const { return borderColor_; }
    void setBorderColor(const ns::Ref<cg::Color>& c);
    /// Black by default; opacity 0 means no shadow.
    const ns::Ref<cg::Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(const ns::Ref<cg::Color>& c);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r);
    /// y grows downwards: (0, -3) by default casts the shadow upwards.
    cg::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(cg::Size s);
    const ns::Ref<cg::Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(const ns::Ref<cg::Path>& p);

    // Contents.
    const ns::Ref<cg::Image>& contents() const { return contents_; }
    void setContents(const ns::Ref<cg::Image>& image);
    const std::string& contentsGravity() const { return gravity_; }
    void setContentsGravity(const std::string& g);
    /// The rectangle (bounds space) the contents image is spread over under the gravity.
    cg::Rect contentsArea() const;
    /// Pixels per point of the contents and of the backing store.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s);
    bool shouldRasterize() const { return shouldRasterize_; }
    /// A rasterized layer draws its subtree once at the rasterization scale and reuses that picture
    /// until something in the subtree changes; turning it off drops the picture.
    void setShouldRasterize(bool r);
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double s);
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool b) { needsDisplayOnBoundsChange_ = b; }

    // Drawing.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const cg::Rect& r);
    bool needsDisplay() const { return needsDisplay_; }
    /// Redraws the backing store now when needed (the renderer calls it on every visible layer).
    void displayIfNeeded();
    /// Redraws the backing store now.
    virtual void display();
    /// Draws the layer's own content (y-down, bounds space); the default asks the delegate.
    virtual void drawInContext(cg::Context& ctx);
    /// True for layers that draw through drawInContext (a subclass or a drawing delegate).
    virtual bool drawsContent();
    /// The backing store drawn by display(), or null.
    cairo_surface_t* backingStore() const { return backing_; }
    /// Counts redraws of the backing store (tests check that unchanged layers are not redrawn).
    int displayCount() const { return displayCount_; }
    /// Draws the layer's own appearance (background, contents, backing store; no sublayers, no border)
    /// on a cairo context already in the layer's bounds space, clipped to the (rounded) bounds when the
    /// layer masks to bounds. Subclasses with their own look extend it.
    virtual void renderContent(struct _cairo* cr);

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSublayers();

    // The tree.
    Layer* superlayer() const { return superlayer_; }
    const std::vector<ns::Ref<Layer>>& sublayers() const { return sublayers_; }
    /// Refuses (with a log line) a nil layer, the layer itself or one of its ancestors.
    void addSublayer(const ns::Ref<Layer>& l);
    void insertSublayerAtIndex(const ns::Ref<Layer>& l, std::size_t index);
    void insertSublayerBelow(const ns::Ref<Layer>& l, const Layer* sibling);
    void insertSublayerAbove(const ns::Ref<Layer>& l, const Layer* sibling);
    void removeFromSuperlayer();
    /// True when `other` is this layer or below it.
    bool isAncestorOf(const Layer* other) const;

    LayerDelegate* delegate() const { return delegate_; }
    /// Not retained: the owner (the view) outlives its layer's use of it and clears it when it goes.
    void setDelegate(LayerDelegate* d) { delegate_ = d; }
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }

    // Coordinates (the superlayer's space to and from this layer's bounds space, through the transform).
    cg::Point convertPointToSuperlayer(cg::Point p) const;
    /// False when the point is not on the layer's plane as seen from the superlayer (behind the eye).
    bool convertPointFromSuperlayer(cg::Point p, cg::Point* out) const;
    /// The projective map from this layer's bounds space to the superlayer's space.
    Projective2D toSuperlayer() const;
    cg::Point convertPointToLayer(cg::Point p, const Layer* other) const;
    cg::Point convertPointFromLayer(cg::Point p, const Layer* other) const;
    cg::Rect convertRectToLayer(const cg::Rect& r, const Layer* other) const;
    cg::Rect convertRectFromLayer(const cg::Rect& r, const Layer* other) const;
    bool containsPoint(cg::Point p) const;
    /// The deepest visible sublayer under `p` (in the superlayer's space), or null.
    Layer* hitTest(cg::Point p);

    // Hooks for animation.
    /// What the screen shows: a copy with the running animations applied at the clock's time, or the
    /// model itself while nothing animates. The copy stays valid until the next call after the clock
    /// moves or the model changes. Defined with the animations (LayerAnimations.cpp).
    virtual const Layer& presentationLayer() const;
    /// The layer a presentation copy was made from (the layer itself for a model).
    const Layer& modelLayer() const { return model_ ? *model_ : *this; }
    bool isPresentation() const { return model_ != nullptr; }
    /// A copy of the layer for presentation; subclasses with state of their own override it with
    /// `return ns::Ref<Layer>(new Sub(*this));` (presentation copies of custom layers keep their class).
    virtual ns::Ref<Layer> makePresentationCopy() const;

    // Animations (LayerAnimations.cpp). An empty key adds an animation that cannot be looked up; a
    // key in use replaces (and stops) the animation under it.
    void addAnimation(const ns::Ref<Animation>& animation, const std::string& key);
    ns::Ref<Animation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    LayerAnimationState* animationState() const { return anim_.get(); }

    // Internal, for the renderer's caches: counters bumped by every change of the layer (`revision`)
    // and by changes of what it draws in its own bounds space (`contentRevision`: not position,
    // transform, opacity, visibility or shadow), the cached picture of a rasterized layer, and the
    // transition frame a presentation copy shows.
    unsigned revision() const { return revision_; }
    unsigned contentRevision() const { return contentRevision_; }
    std::shared_ptr<RasterCache>& rasterCache() { return rasterCache_; }
    const std::shared_ptr<const TransitionFrame>& transitionFrame() const { return transitionFrame_; }
    void setTransitionFrame(std::shared_ptr<const TransitionFrame> f) { transitionFrame_ = std::move(f); }

    // Key-value access to animatable properties by key path ("position.x", "transform.scale", ...)
    // and to custom keys of subclasses (kept in the layer; nil when never set).
    ns::Id valueForKeyPath(const std::string& keyPath) const;
    void setValueForKeyPath(const ns::Id& value, const std::string& keyPath);
    ns::Id valueForKey(const std::string& key) const { return valueForKeyPath(key); }
    void setValueForKey(const ns::Id& value, const std::string& key) { setValueForKeyPath(value, key); }
    /// A custom key's value as a number (0 when unset or not a number).
    double doubleForKey(const std::string& key) const;
    /// The action run when `key` changes: the delegate's, else the hook's; nil for none.
    virtual ns::Id actionForKey(const std::string& key);
    /// True when a change of `key` needs the content redrawn (custom animatable keys of subclasses).
    virtual bool needsDisplayForKey(const std::string& key) const;
    using ChangeHook = std::function<ns::Id(Layer&, const std::string& key)>;
    /// One process-wide hook consulted after the delegate (the animation system installs it).
    /// Returns the hook it replaces, so that a caller can put it back.
    static ChangeHook setDefaultActionHook(ChangeHook hook);
    /// Moves on every change of any model layer (a property, the tree, a request for redraw): a screen
    /// that drew at one count needs no redraw until it moves (or animations run).
    static std::uint64_t changeCount();

  protected:
    /// A copy for presentation (no tree ownership, no animations); see makePresentationCopy.
    Layer(const Layer& model);
    /// Called before every property change: looks up the action for the key while the old values
    /// are still in place.
    void willChange(const std::string& key);
    /// Called after every property change: asks for redraw and runs the action for the key.
    void didChange(const std::string& key);

  private:
    void invalidateBacking();
    void addSublayerUnchecked(const ns::Ref<Layer>& l, std::size_t index);
    bool refuse(const ns::Ref<Layer>& l) const;

    cg::Rect bounds_{};
    cg::Point position_{};
    cg::Point anchor_{0.5, 0.5};
    double zPosition_ = 0;
    Transform3D transform_{};
    double opacity_ = 1;
    bool hidden_ = false;
    bool opaque_ = false;
    bool masksToBounds_ = false;
    ns::Ref<cg::Color> background_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    ns::Ref<cg::Color> borderColor_;
    ns::Ref<cg::Color> shadowColor_;
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    cg::Size shadowOffset_{0, -3};
    ns::Ref<cg::Path> shadowPath_;
    ns::Ref<cg::Image> contents_;
    std::string gravity_ = "resize";
    double contentsScale_ = 1;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1;
    bool needsDisplayOnBoundsChange_ = false;
    bool needsDisplay_ = false;
    bool needsLayout_ = false;
    cairo_surface_t* backing_ = nullptr;   // the target of backingContext_, or null
    ns::Ref<cg::Context> backingContext_;  // kept and reused while the pixel size stays
    double backingScale_ = 0;
    int displayCount_ = 0;
    Layer* superlayer_ = nullptr;
    std::vector<ns::Ref<Layer>> sublayers_;
    LayerDelegate* delegate_ = nullptr;
    std::string name_;
    // Animation state (LayerAnimations.cpp): custom key values are copied into presentations,
    // the rest belongs to the model only.
    std::map<std::string, ns::Id> customValues_;
    std::shared_ptr<LayerAnimationState> anim_;
    const Layer* model_ = nullptr;
    unsigned revision_ = 0;                                   // bumped by every change: presentations rebuild after it
    unsigned contentRevision_ = 0;                            // bumped by changes of what is drawn in bounds space
    std::shared_ptr<RasterCache> rasterCache_;                // model only
    std::shared_ptr<const TransitionFrame> transitionFrame_;  // presentation copies only
    mutable bool presented_ = false;  // drawn at least once: only then do changes animate implicitly
    std::string pendingKey_;
    ns::Id pendingAction_;

    friend struct LayerAnimationState;
};

}  // namespace ui

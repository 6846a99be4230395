// The view: a rectangle of the screen with its layer, subviews, autoresizing, coordinate conversion,
// hit testing, drawing through drawRect and layout through layoutSubviews. Views are made with
// ui::makeView<T>(frame) (or initWithCoder) so that the layer is ready before anything is set.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/graphics/Color.h"

namespace ui {

class Window;
class GestureRecognizer;
class ViewController;
struct AccessibilityRecord;

enum class ViewContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Autoresizing mask bits.
enum : unsigned {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1 << 0,
    ViewAutoresizingFlexibleWidth = 1 << 1,
    ViewAutoresizingFlexibleRightMargin = 1 << 2,
    ViewAutoresizingFlexibleTopMargin = 1 << 3,
    ViewAutoresizingFlexibleHeight = 1 << 4,
    ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

/// The layer gravity that draws content the way a content mode asks.
const char* gravityForContentMode(ViewContentMode mode);

class View : public Responder, public LayerDelegate {
  public:
    View() = default;
    ~View() override;
    std::string className() const override { return "UIView"; }

    /// Post-construction set-up; subclasses that override it call the base first.
    virtual void initWithFrame(const cg::Rect& frame);
    /// The archive path: sets up with a zero frame (no interface files here), then awakeFromNib.
    virtual void initWithCoder(const ns::Id& coder);
    virtual void awakeFromNib() {}
    /// The layer made for each view; subclasses return their own kind.
    virtual ns::Ref<Layer> makeLayer() { return Layer::layer(); }
    const ns::Ref<Layer>& layer() const { return layer_; }

    // Geometry (points). Frames with NaN, infinities or negative sizes are refused with a log line.
    cg::Rect frame() const;
    void setFrame(const cg::Rect& f);
    cg::Rect bounds() const;
    void setBounds(const cg::Rect& b);
    cg::Point center() const;
    void setCenter(cg::Point c);
    cg::AffineTransform transform() const;
    void setTransform(const cg::AffineTransform& t);
    double contentScaleFactor() const;
    void setContentScaleFactor(double s);

    // Appearance.
    double alpha() const;
    void setAlpha(double a);
    bool isHidden() const;
    void setHidden(bool h);
    const ns::Ref<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(const ns::Ref<Color>& c);
    bool isOpaque() const;
    void setOpaque(bool o);
    bool clipsToBounds() const;
    void setClipsToBounds(bool c);
    ViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(ViewContentMode m);
    /// The view's own tint, else the nearest ancestor's, else the system blue.
    ns::Ref<Color> tintColor() const;
    void setTintColor(const ns::Ref<Color>& c);
    /// Called when the effective tint changes (own or inherited).
    virtual void tintColorDidChange() {}

    // Identity and input.
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    /// This view or the first descendant (depth first) with the tag.
    View* viewWithTag(long tag);
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }

    /// An object that code outside the view keeps with it, by key (nil removes it); released with the view.
    void setAssociatedObject(const std::string& key, ns::Id object);
    ns::Id associatedObject(const std::string& key) const;
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }

    // Gesture recognizers (GestureRecognizer.cpp): they see this view's touches, and those of its
    // subviews, before the view does. Adding one that is on another view moves it here.
    void addGestureRecognizer(const ns::Ref<GestureRecognizer>& g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<ns::Ref<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
    /// Asked of the view a touch hit before a recognizer of another view begins with that touch;
    /// false makes the recognizer fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

    // Accessibility (Accessibility.cpp): what assistive technology reads for this view. Unset
    // values come from the kind of view (a label's text, a button's title and traits).
    bool isAccessibilityElement() const;
    void setIsAccessibilityElement(bool e);
    std::optional<std::string> accessibilityLabel() const;
    void setAccessibilityLabel(const std::optional<std::string>& l);
    std::optional<std::string> accessibilityHint() const;
    void setAccessibilityHint(const std::optional<std::string>& h);
    std::optional<std::string> accessibilityValue() const;
    void setAccessibilityValue(const std::optional<std::string>& v);
    std::uint64_t accessibilityTraits() const;
    void setAccessibilityTraits(std::uint64_t t);
    /// Elements this view stands for in place of its subviews (a container); empty by default.
    std::vector<ns::Id> accessibilityElements() const;
    void setAccessibilityElements(const std::vector<ns::Id>& elements);

    // Autoresizing.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // The tree. Adding a view to itself or to one of its own subviews is refused with a log line.
    View* superview() const { return superview_; }
    const std::vector<ns::Ref<View>>& subviews() const { return subviews_; }
    /// The window the view is in, or null.
    Window* window() const;
    void addSubview(const ns::Ref<View>& v);
    /// An index beyond the end appends.
    void insertSubviewAtIndex(const ns::Ref<View>& v, std::size_t index);
    void insertSubviewAboveSubview(const ns::Ref<View>& v, const View* sibling);
    void insertSubviewBelowSubview(const ns::Ref<View>& v, const View* sibling);
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    void exchangeSubviewAtIndex(std::size_t a, std::size_t b);
    void removeFromSuperview();
    /// True when this view is `v` or below it.
    bool isDescendantOfView(const View* v) const;

    // Callbacks of the tree.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // Coordinates. A null view means the window's (screen's) space.
    cg::Point convertPointToView(cg::Point p, const View* v) const;
    cg::Point convertPointFromView(cg::Point p, const View* v) const;
    cg::Rect convertRectToView(const cg::Rect& r, const View* v) const;
    cg::Rect convertRectFromView(const cg::Rect& r, const View* v) const;

    // Hit testing (point in this view's bounds space).
    /// The deepest view under the point that takes touches: skips hidden views, views with interaction
    /// off or alpha below 0.01, and subviews outside a clipping parent.
    virtual View* hitTest(cg::Point p, Event* event);
    virtual bool pointInside(cg::Point p, Event* event) const;

    // Drawing and layout.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const cg::Rect& r);
    /// Draws the view's content into the current context (y-down, bounds space). A view that does
    /// not override it keeps no backing store.
    virtual void drawRect(const cg::Rect& rect);
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual cg::Size sizeThatFits(cg::Size size) const;
    void sizeToFit();

    // The responder chain: the view's controller when it has one, else the superview.
    Responder* nextResponder() const override;
    /// The controller whose view this is (set by the controller), or null.
    ViewController* viewController() const { return viewController_; }
    void setViewController(ViewController* c) { viewController_ = c; }

    // LayerDelegate.
    bool drawsLayerContent(Layer&) override;
    void drawLayerInContext(Layer&, cg::Context& ctx) override;
    void layoutSublayersOfLayer(Layer&) override;

  protected:
    /// Applies this view's autoresizing mask for a superview whose bounds size went from old to new.
    virtual void resizeWithOldSuperviewSize(cg::Size oldSize);
    void resizeSubviewsWithOldSize(cg::Size oldSize);

  private:
    void ensureLayer();
    bool refuseSubview(const ns::Ref<View>& v) const;
    void insertUnchecked(const ns::Ref<View>& v, std::size_t index);
    void moveToWindow(Window* w);
    void notifyTintChanged();
    void boundsSizeChanged(cg::Size oldSize);

    ns::Ref<Layer> layer_;
    View* superview_ = nullptr;
    std::vector<ns::Ref<View>> subviews_;
    ns::Ref<Color> background_;
    ns::Ref<Color> tint_;
    ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
    long tag_ = 0;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    unsigned autoresizingMask_ = ViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool drawRectIsDefault_ = false;
    const Layer* drawingLayer_ = nullptr;  // the presentation copy being drawn, if any
    Window* window_ = nullptr;
    std::vector<ns::Ref<GestureRecognizer>> gestureRecognizers_;
    std::shared_ptr<AccessibilityRecord> accessibility_;
    ViewController* viewController_ = nullptr;
    std::map<std::string, ns::Id> associated_;

    friend class Window;
};

/// Makes a view of type T and sets it up with the frame.
template <class T = View, class... Args>
ns::Ref<T> makeView(const cg::Rect& frame, Args&&... args) {
    auto v = std::make_shared<T>(std::forward<Args>(args)...);
    v->initWithFrame(frame);
    return v;
}

}  // namespace ui

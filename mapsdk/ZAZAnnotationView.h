// The views that stand for annotations on the map: the base view (an image with a centre offset, a
// selected state, an optional callout and optional dragging) and the pin in three colours. The map view
// places, reuses and selects them; they reach it only through three notifications:
// "NotificationSelectAnnotationView" on a tap, "NotificationClearPaopao" when a drag starts and
// "NotificationUptateAnnotationCoordinate" when it ends. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/cg/Geometry.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

class ZAZMapViewInternal;
class ActionPaopaoView;

/// Drag states of an annotation view.
enum : int {
    ZAZAnnotationViewDragStateNone = 0,
    ZAZAnnotationViewDragStateStarting = 1,
    ZAZAnnotationViewDragStateDragging = 2,
    ZAZAnnotationViewDragStateCanceling = 3,
    ZAZAnnotationViewDragStateEnding = 4,
};

/// The state of an annotation view, one record per view.
class ZAZAnnotationViewInternal : public ns::Object {
  public:
    std::string className() const override { return "ZAZAnnotationViewInternal"; }
    ns::Id annotation;
    std::optional<std::string> reuseIdentifier;
    ns::Ref<ui::Image> image;
    cg::Point centerOffset{0, 0};
    cg::Point calloutOffset{0, 0};
    bool enabled = true;
    bool highlighted = false;
    bool selected = false;
    bool singleTap = false;
    bool canShowCallout = true;
    ns::Ref<ui::View> leftCalloutAccessoryView;
    ns::Ref<ui::View> rightCalloutAccessoryView;
    ns::Ref<ActionPaopaoView> paopaoView;
    bool draggable = false;
    int dragState = ZAZAnnotationViewDragStateNone;
    ns::Weak<ns::Object> mapViewDelegate;
};

class ZAZAnnotationView : public ui::View {
  public:
    /// A zero frame, transparent, holding the annotation and the reuse identifier.
    static ns::Ref<ZAZAnnotationView> create(const ns::Id& annotation,
                                             const std::optional<std::string>& reuseIdentifier);
    ~ZAZAnnotationView() override;
    std::string className() const override { return "ZAZAnnotationView"; }
    /// Sets up a view made with makeView (subclasses call it first from their own set-up).
    virtual void initWithAnnotation(const ns::Id& annotation, const std::optional<std::string>& reuseIdentifier);

    ZAZAnnotationViewInternal& internal() const { return *_internal; }
    const std::optional<std::string>& reuseIdentifier() const { return _internal->reuseIdentifier; }
    void setReuseIdentifier(const std::optional<std::string>& identifier) { _internal->reuseIdentifier = identifier; }
    const ns::Id& annotation() const { return _internal->annotation; }
    void setAnnotation(const ns::Id& annotation) { _internal->annotation = annotation; }
    const ns::Ref<ui::Image>& image() const { return _internal->image; }
    /// Sizes the frame to the image's bitmap (pixels halved on a retina screen) at the origin; nil: a zero
    /// frame. The map view moves it afterwards.
    void setImage(const ns::Ref<ui::Image>& image);
    cg::Point centerOffset() const { return _internal->centerOffset; }
    void setCenterOffset(cg::Point offset) { _internal->centerOffset = offset; }
    cg::Point calloutOffset() const { return _internal->calloutOffset; }
    void setCalloutOffset(cg::Point offset) { _internal->calloutOffset = offset; }
    bool isEnabled() const { return _internal->enabled; }
    void setEnabled(bool enabled) { _internal->enabled = enabled; }
    bool isHighlighted() const { return _internal->highlighted; }
    void setHighlighted(bool highlighted) { _internal->highlighted = highlighted; }
    bool isSelected() const { return _internal->selected; }
    void setSelected(bool selected) { _internal->selected = selected; }
    void setSelected(bool selected, bool /*animated*/) { setSelected(selected); }
    bool canShowCallout() const { return _internal->canShowCallout; }
    void setCanShowCallout(bool can) { _internal->canShowCallout = can; }
    const ns::Ref<ui::View>& leftCalloutAccessoryView() const { return _internal->leftCalloutAccessoryView; }
    void setLeftCalloutAccessoryView(const ns::Ref<ui::View>& v) { _internal->leftCalloutAccessoryView = v; }
    const ns::Ref<ui::View>& rightCalloutAccessoryView() const { return _internal->rightCalloutAccessoryView; }
    void setRightCalloutAccessoryView(const ns::Ref<ui::View>& v) { _internal->rightCalloutAccessoryView = v; }
    const ns::Ref<ActionPaopaoView>& paopaoView() const { return _internal->paopaoView; }
    void setPaopaoView(const ns::Ref<ActionPaopaoView>& v) { _internal->paopaoView = v; }
    int dragState() const { return _internal->dragState; }
    void setDragState(int state) { _internal->dragState = state; }
    void setDragState(int state, bool /*animated*/) { setDragState(state); }
    bool isDraggable() const { return _internal->draggable; }
    /// YES attaches a one-finger pan recognizer that drags the view; NO detaches it.
    void setDraggable(bool draggable);
    /// The map view's internal object (set by the map view when it places the view).
    ZAZMapViewInternal* mapviewinternal() const { return _mapviewinternal.lock().get(); }
    void setMapviewinternal(const ns::Weak<ZAZMapViewInternal>& internal) { _mapviewinternal = internal; }

    /// Before the view serves another annotation: no annotation, not selected, no callout.
    virtual void prepareForReuse();

    void drawRect(const cg::Rect& rect) override;
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;
    /// A tap on an enabled, unselected view: asks the map to select it, then pops its callout.
    void handleSingleTap();
    void handleSingleDrag(ui::PanGestureRecognizer& recognizer);

    static constexpr const char* kPaopaoAnimationKey = "paopaoAnimation";

  private:
    ns::Ref<ZAZAnnotationViewInternal> _internal = std::make_shared<ZAZAnnotationViewInternal>();
    ns::Weak<ZAZMapViewInternal> _mapviewinternal;
    ns::Ref<ui::PanGestureRecognizer> _dragRecognizer;
};

/// Pin colours.
enum : int { ZAZPinAnnotationColorRed = 0, ZAZPinAnnotationColorGreen = 1, ZAZPinAnnotationColorPurple = 2 };

/// A pin whose foot marks the point: the bundle image "pin_red", "pin_green" or "pin_purple".
class ZAZPinAnnotationView : public ZAZAnnotationView {
  public:
    static ns::Ref<ZAZPinAnnotationView> create(const ns::Id& annotation,
                                                const std::optional<std::string>& reuseIdentifier);
    std::string className() const override { return "ZAZPinAnnotationView"; }
    void initWithAnnotation(const ns::Id& annotation, const std::optional<std::string>& reuseIdentifier) override;

    int pinColor() const { return m_pinColor; }
    /// 0 red, 1 green, 2 purple; other values change nothing.
    void setPinColor(int color);
    /// Read by the map view when the pin is added.
    bool animatesDrop() const { return m_animatesDrop; }
    void setAnimatesDrop(bool animates) { m_animatesDrop = animates; }

  private:
    int m_pinColor = ZAZPinAnnotationColorRed;
    bool m_animatesDrop = false;
};

/// The SDK bundle's picture of that name (the retina variant on a retina screen); nil when missing.
ns::Ref<ui::Image> BundleImage(const std::string& name);

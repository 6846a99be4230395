// The base of controls: tracks one touch from touch-down to lift and turns it into control events
// (down, drag inside/outside/enter/exit, up inside/outside, cancel), which run the actions added for
// them (target-action). Enabled, highlighted and selected make up its state; subclasses redraw in
// controlStateDidChange. Main thread only.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "platform/ns/Selector.h"
#include "platform/ui/View.h"

namespace ui {

// Control events (bits).
enum : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

// Control states (bits; normal is none of them).
enum : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

class Control : public View {
  public:
    /// Called with the control (the sender) and the touch event, or null when sent by hand.
    using Action = std::function<void(Control& sender, Event* event)>;
    std::string className() const override { return "UIControl"; }

    /// Adds `fn` for every event in `events`. The target is not kept: once it is gone its actions
    /// no longer run; a nil target always runs. The same target and selector added again for other
    /// events widens the events of the one entry.
    void addTarget(const ns::Id& target, const ns::Selector& action, unsigned events, Action fn);
    /// Removes `events` from the entries of `target` (all targets when nil) and `action` (all when
    /// none); entries left with no events go.
    void removeTarget(const ns::Object* target, const std::optional<ns::Selector>& action, unsigned events);
    /// The selectors added for the target and event.
    std::vector<ns::Selector> actionsForTarget(const ns::Object* target, unsigned event) const;
    unsigned allControlEvents() const;
    /// Runs the actions of each event in `events`, in the order they were added, event by event.
    void sendActionsForControlEvents(unsigned events, Event* event = nullptr);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    /// How far outside its bounds a finger still counts as inside while tracking.
    static constexpr double kTrackingMargin = 70;

    // Tracking hooks: returning false from begin or continue stops tracking.
    virtual bool beginTrackingWithTouch(Touch& touch, Event* event);
    virtual bool continueTrackingWithTouch(Touch& touch, Event* event);
    virtual void endTrackingWithTouch(Touch* touch, Event* event);
    virtual void cancelTrackingWithEvent(Event* event);

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    /// Controls keep their single taps from tap recognizers of the views around them.
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;

  protected:
    virtual void controlStateDidChange() {}

  private:
    struct Entry {
        ns::Weak<ns::Object> target;
        bool hasTarget;
        ns::Selector action;
        unsigned events;
        Action fn;
    };
    bool insideForTracking(const Touch& t) const;

    std::vector<Entry> entries_;
    bool enabled_ = true, highlighted_ = false, selected_ = false;
    bool tracking_ = false, touchInside_ = false;
    const Touch* tracked_ = nullptr;
};

}  // namespace ui

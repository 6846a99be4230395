/*
 * Turns the touches a view receives into control events and runs the actions stored for them. The
 * touch handlers follow one touch, held in tracked_, and pass moves, lifts and cancels that do not
 * include it on to View. They update the inside flag and the highlight before sending events, so
 * actions read the new state. The state setters call controlStateDidChange only when a value
 * really changes.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Event.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace ui {

void Control::addTarget(const ns::Id& target, const ns::Selector& action, unsigned events, Action fn) {
    if (!fn || !events) return;
    for (auto& e : entries_) {
        // hasTarget tells an entry added with no target from one whose target has died, as both
        // lock to null. On a match only the event bits grow, say 0x01 and 0x40 to 0x41; the fn
        // already stored stays.
        if (e.hasTarget == (target != nullptr) && e.target.lock() == target && e.action == action) {
            e.events |= events;
            return;
        }
    }
    entries_.push_back({target, target != nullptr, action, events, std::move(fn)});
}

void Control::removeTarget(const ns::Object* target, const std::optional<ns::Selector>& action, unsigned events) {
    for (auto& e : entries_) {
        // Bits are cleared first and empty entries erased afterwards: 0x41 less 0x01 keeps the
        // entry with 0x40.
        if (target && (!e.hasTarget || e.target.lock().get() != target)) continue;
        if (action && e.action != *action) continue;
        e.events &= ~events;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
                   entries_.end());
}

std::vector<ns::Selector> Control::actionsForTarget(const ns::Object* target, unsigned event) const {
    std::vector<ns::Selector> out;
    // A null target here picks only the entries added without one, unlike in removeTarget, where
    // it matches all.
    for (auto& e : entries_)
        if ((e.events & event) && (target ? e.target.lock().get() == target : !e.hasTarget)) out.push_back(e.action);
    return out;
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (auto& e : entries_) all |= e.events;
    return all;
}

void Control::sendActionsForControlEvents(unsigned events, Event* event) {
    // Keeps the control alive should an action release the last other reference to it.
    auto keep = std::static_pointer_cast<Control>(weak_from_this().lock());
    // Goes from the lowest bit up, so touch-down (1) precedes its repeat (2); the loop ends when
    // the shift pushes the bit out and leaves 0.
    for (unsigned bit = 1; bit; bit <<= 1) {
        if (!(events & bit)) continue;
        // Copied anew for each bit: an entry removed by an action still runs for this event but
        // not for the next one.
        auto entries = entries_;  // actions may add or remove targets
        for (auto& e : entries) {
            if (!(e.events & bit)) continue;
            // Holds the target for the length of the call; an entry whose target is gone is
            // skipped.
            ns::Id holder;
            if (e.hasTarget && !(holder = e.target.lock())) continue;
            e.fn(*this, event);
        }
    }
}

void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // Set directly, not through setHighlighted, so that the hook runs once for both changes.
    if (!e) highlighted_ = false;
    controlStateDidChange();
}

void Control::setHighlighted(bool h) {
    if (highlighted_ == h) return;
    highlighted_ = h;
    controlStateDidChange();
}

void Control::setSelected(bool s) {
    if (selected_ == s) return;
    selected_ = s;
    controlStateDidChange();
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

bool Control::beginTrackingWithTouch(Touch&, Event*) { return true; }
bool Control::continueTrackingWithTouch(Touch&, Event*) { return true; }
void Control::endTrackingWithTouch(Touch*, Event*) {}
void Control::cancelTrackingWithEvent(Event*) {}

bool Control::insideForTracking(const Touch& t) const {
    // Negative insets grow the area: a control of 100 by 40 points follows the finger within 240
    // by 180.
    auto area = cg::rectInset(bounds(), -kTrackingMargin, -kTrackingMargin);
    return cg::rectContainsPoint(area, t.locationInView(this));
}

void Control::touchesBegan(const TouchSet& touches, Event* event) {
    if (!enabled_ || tracking_) return View::touchesBegan(touches, event);
    auto keep = std::static_pointer_cast<Control>(weak_from_this().lock());
    auto& touch = *touches.front();
    tracked_ = &touch;
    touchInside_ = true;
    // A false result only ends the tracking hooks. tracked_ stays set, so the drag and up events
    // are still sent.
    tracking_ = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    unsigned events = ControlEventTouchDown;
    if (touch.tapCount() > 1) events |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
    auto it = std::find_if(touches.begin(), touches.end(), [this](const auto& t) { return t.get() == tracked_; });
    if (it == touches.end()) return View::touchesMoved(touches, event);
    auto keep = std::static_pointer_cast<Control>(weak_from_this().lock());
    Touch& touch = **it;
    // Kept from the last move, to tell a crossing of the margin from a drag on one side of it.
    const bool was = touchInside_;
    touchInside_ = insideForTracking(touch);
    setHighlighted(touchInside_);
    if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
    // A crossing sends enter or exit first, then the inside or outside drag.
    if (touchInside_ != was)
        sendActionsForControlEvents(touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit, event);
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside, event);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
    auto it = std::find_if(touches.begin(), touches.end(), [this](const auto& t) { return t.get() == tracked_; });
    if (it == touches.end()) return View::touchesEnded(touches, event);
    auto keep = std::static_pointer_cast<Control>(weak_from_this().lock());
    Touch& touch = **it;
    touchInside_ = insideForTracking(touch);
    if (tracking_) endTrackingWithTouch(&touch, event);
    tracking_ = false;
    // Tracking is cleared before the actions run, while touchInside_ lasts until after them
    // because it chooses the event.
    tracked_ = nullptr;
    setHighlighted(false);
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
    touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet& touches, Event* event) {
    auto it = std::find_if(touches.begin(), touches.end(), [this](const auto& t) { return t.get() == tracked_; });
    if (it == touches.end()) return View::touchesCancelled(touches, event);
    auto keep = std::static_pointer_cast<Control>(weak_from_this().lock());
    if (tracking_) cancelTrackingWithEvent(event);
    tracking_ = false;
    tracked_ = nullptr;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel, event);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& g) {
    // Refuses only a one-tap, one-finger recognizer attached to another view. A double tap, or a
    // tap recognizer on the control itself, may begin.
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&g);
    if (tap && g.view() != this && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1)
        return false;
    return true;
}

}  // namespace ui

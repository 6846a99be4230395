/*
 * Turns raw finger changes into touch objects and hands them to gesture recognizers and views.
 * Each batch first updates the shared finger state, then goes out in the order began, moved,
 * ended, cancelled, with recognizers before views in each phase. cancelTouchesForViews marks
 * touches so that deliver skips their views from then on. Finished touches leave the shared set
 * only after delivery, so activeTouches still reports them to handlers.
 */
#include "platform/ui/TouchDispatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/cg/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// What is remembered between batches: the touches in progress, the fingers to ignore quietly and
// the latest lift, against which the next press is measured. A last tap infinitely long ago makes
// the first press count as 1.
struct Fingers {
    TouchSet down;
    std::vector<int> dead;  // went down where no view takes touches
    double lastTapTime = -std::numeric_limits<double>::infinity();
    cg::Point lastTapPoint{0, 0};
    unsigned lastTapCount = 0;
};
Fingers& fingers() {
    static Fingers f;
    return f;
}

// Recovers shared ownership from the raw pointers that hit testing and Touch give out. The result
// is null for a null pointer or an object that no shared pointer owns any more.
template <class T>
ns::Ref<T> strongRef(T* o) {
    return o ? std::static_pointer_cast<T>(o->weak_from_this().lock()) : nullptr;
}

ns::Ref<Touch> findFinger(int finger) {
    for (auto& t : fingers().down)
        if (t->finger() == finger) return t;
    return nullptr;
}

bool isDead(int finger) {
    auto& d = fingers().dead;
    return std::find(d.begin(), d.end(), finger) != d.end();
}

ns::Ref<Touch> beginTouch(const TouchInput& in, double time) {
    auto& f = fingers();
    // A new press clears the mark that an earlier press of this finger may have left.
    f.dead.erase(std::remove(f.dead.begin(), f.dead.end(), in.finger), f.dead.end());
    auto view = strongRef(Window::hitTestScreen(in.location, nullptr));
    if (!view) {
        f.dead.push_back(in.finger);
        return nullptr;
    }
    unsigned taps = 1;
    // Time runs from the last lift to this press, and both limits are inclusive. After a lift at
    // 1.00 s, a press at 1.30 s within 45 points raises a count of 1 to 2; at 1.40 s it starts
    // again at 1.
    if (time - f.lastTapTime <= TouchDispatcher::kMultiTapInterval &&
        std::hypot(in.location.x - f.lastTapPoint.x, in.location.y - f.lastTapPoint.y) <=
            TouchDispatcher::kMultiTapDistance)
        taps = f.lastTapCount + 1;
    auto touch = std::make_shared<Touch>(in.finger, view, strongRef(view->window()), in.location, time, taps);
    // Recognizers of the hit view first, then of each ancestor.
    for (View* v = view.get(); v; v = v->superview()) {
        // A copy, so a delegate that changes the view's recognizers doesn't disturb the loop.
        auto list = v->gestureRecognizers();
        for (auto& g : list) {
            if (!g->takesNewTouches()) continue;
            if (auto* d = g->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*g, *touch)) continue;
            touch->mutableGestureRecognizers().push_back(g);
        }
    }
    f.down.push_back(touch);
    return touch;
}

// Groups touches so that each receiver is called once per phase: if g watches A and B and h
// watches only A, g gets both in one call and h gets A. Views are grouped after the recognizers
// have run, because those calls may have cancelled touches for their views.
void deliver(TouchPhase phase, const TouchSet& touches, Event* event) {
    if (touches.empty()) return;
    // Recognizers first, each with the touches it watches, in the order they were met.
    std::vector<std::pair<ns::Ref<GestureRecognizer>, TouchSet>> groups;
    for (auto& t : touches) {
        for (auto& g : t->gestureRecognizers()) {
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& p) { return p.first == g; });
            if (it == groups.end()) {
                groups.push_back({g, {}});
                it = groups.end() - 1;
            }
            it->second.push_back(t);
        }
    }
    for (auto& [g, set] : groups) g->deliver(phase, set, event);
    // Then the views, unless a recognizer took the touch.
    std::vector<std::pair<View*, TouchSet>> views;
    for (auto& t : touches) {
        if (t->cancelledForView() || !t->view()) continue;
        auto it = std::find_if(views.begin(), views.end(), [&](const auto& p) { return p.first == t->view(); });
        if (it == views.end()) {
            views.push_back({t->view(), {}});
            it = views.end() - 1;
        }
        it->second.push_back(t);
    }
    for (auto& [v, set] : views) {
        // Keeps the view alive until its handler returns, whatever the handler removes.
        auto keep = strongRef(v);
        switch (phase) {
            case TouchPhase::Began:
                v->touchesBegan(set, event);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                v->touchesMoved(set, event);
                break;
            case TouchPhase::Ended:
                v->touchesEnded(set, event);
                break;
            case TouchPhase::Cancelled:
                v->touchesCancelled(set, event);
                break;
        }
    }
}
}  // namespace

void TouchDispatcher::sendTouches(const std::vector<TouchInput>& changes, double timestamp) {
    GestureRecognizer::settleAll();
    // Lives until the function returns, so it spans all four deliveries.
    GestureScope scope;
    auto& f = fingers();
    TouchSet began, moved, ended, cancelled;
    for (auto& in : changes) {
        auto touch = findFinger(in.finger);
        if (in.phase == TouchPhase::Began) {
            if (touch) {
                cg::logLine("touch: finger " + std::to_string(in.finger) + " went down twice; ignored");
                continue;
            }
            if (auto t = beginTouch(in, timestamp)) began.push_back(t);
            continue;
        }
        if (!touch) {
            // Moves of a finger that pressed where no view was hit are expected, so they aren't
            // logged. Its lift or cancellation then clears the mark.
            if (!isDead(in.finger)) cg::logLine("touch: finger " + std::to_string(in.finger) + " is not down; ignored");
            if (in.phase == TouchPhase::Ended || in.phase == TouchPhase::Cancelled)
                f.dead.erase(std::remove(f.dead.begin(), f.dead.end(), in.finger), f.dead.end());
            continue;
        }
        TouchPhase phase = in.phase == TouchPhase::Stationary ? TouchPhase::Moved : in.phase;
        // The whole batch is applied before anything is delivered, so handlers see the newest
        // place of each finger.
        touch->update(phase, in.location, timestamp);
        if (phase == TouchPhase::Moved) moved.push_back(touch);
        if (phase == TouchPhase::Ended) {
            ended.push_back(touch);
            // Only a lift counts as a tap; a cancelled touch leaves the earlier record in place.
            f.lastTapTime = timestamp;
            f.lastTapPoint = in.location;
            f.lastTapCount = touch->tapCount();
        }
        if (phase == TouchPhase::Cancelled) cancelled.push_back(touch);
    }
    auto event = std::make_shared<Event>(f.down, timestamp);
    deliver(TouchPhase::Began, began, event.get());
    deliver(TouchPhase::Moved, moved, event.get());
    deliver(TouchPhase::Ended, ended, event.get());
    deliver(TouchPhase::Cancelled, cancelled, event.get());
    auto gone = [&](const ns::Ref<Touch>& t) {
        return std::find(ended.begin(), ended.end(), t) != ended.end() ||
               std::find(cancelled.begin(), cancelled.end(), t) != cancelled.end();
    };
    f.down.erase(std::remove_if(f.down.begin(), f.down.end(), gone), f.down.end());
}

void TouchDispatcher::cancelTouchesForViews(const TouchSet& touches) {
    std::vector<std::pair<View*, TouchSet>> views;
    for (auto& t : touches) {
        if (t->cancelledForView() || !t->view()) continue;
        // Marked before any view is called, so a nested call made from touchesCancelled won't
        // cancel the same touch again.
        t->setCancelledForView();
        auto it = std::find_if(views.begin(), views.end(), [&](const auto& p) { return p.first == t->view(); });
        if (it == views.end()) {
            views.push_back({t->view(), {}});
            it = views.end() - 1;
        }
        it->second.push_back(t);
    }
    if (views.empty()) return;
    // touches.front() exists here, since views can only be filled from touches.
    auto event = std::make_shared<Event>(fingers().down, touches.front()->timestamp());
    for (auto& [v, set] : views) {
        auto keep = strongRef(v);
        v->touchesCancelled(set, event.get());
    }
}

TouchSet TouchDispatcher::activeTouches() { return fingers().down; }

void TouchDispatcher::resetForTesting() {
    fingers() = Fingers{};
    GestureRecognizer::resetForTesting();
}

}  // namespace ui

TD_RESET_HOOK("ui::TouchDispatcher", &ui::TouchDispatcher::resetForTesting);

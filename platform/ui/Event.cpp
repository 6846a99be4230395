/*
 * Filters the event's touches by view, window or recognizer, returning new lists that share the
 * touches and keep their order.
 */
#include "platform/ui/Event.h"

#include <algorithm>

namespace ui {

std::vector<ns::Ref<Touch>> Event::touchesForView(const View* v) const {
    std::vector<ns::Ref<Touch>> out;
    for (auto& t : touches_)
        if (t->view() == v) out.push_back(t);
    return out;
}

std::vector<ns::Ref<Touch>> Event::touchesForWindow(const Window* w) const {
    std::vector<ns::Ref<Touch>> out;
    for (auto& t : touches_)
        if (t->window() == w) out.push_back(t);
    return out;
}

std::vector<ns::Ref<Touch>> Event::touchesForGestureRecognizer(const GestureRecognizer* g) const {
    std::vector<ns::Ref<Touch>> out;
    for (auto& t : touches_) {
        auto& gs = t->gestureRecognizers();
        // A touch may list several recognizers, so the same touch can be returned for more than
        // one of them.
        if (std::any_of(gs.begin(), gs.end(), [g](const auto& r) { return r.get() == g; })) out.push_back(t);
    }
    return out;
}

}  // namespace ui

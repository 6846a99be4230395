#include "platform/ui/Transition.h"

#include <algorithm>

namespace ui {

const char* const kTransitionFade = "fade";
const char* const kTransitionMoveIn = "moveIn";
const char* const kTransitionPush = "push";
const char* const kTransitionReveal = "reveal";
const char* const kTransitionFromRight = "fromRight";
const char* const kTransitionFromLeft = "fromLeft";
const char* const kTransitionFromTop = "fromTop";
const char* const kTransitionFromBottom = "fromBottom";
const char* const kTransition = "transition";

void Transition::applyAt(double t, Layer& p, const Layer&) const {
    double a = std::clamp(startProgress, 0.0, 1.0), b = std::clamp(endProgress, 0.0, 1.0);
    double f = a + (b - a) * shownFraction(t);
    if (type == kTransitionFade) {
        p.setOpacity(p.opacity() * f);
        return;
    }
    if (type == kTransitionReveal) {
        // The new state is uncovered in place.
        p.setOpacity(p.opacity() * f);
        return;
    }
    // Move-in and push: the new state slides in from the side the subtype names.
    auto size = p.bounds().size;
    double dx = 0, dy = 0;
    if (subtype == kTransitionFromLeft)
        dx = -size.width;
    else if (subtype == kTransitionFromTop)
        dy = -size.height;
    else if (subtype == kTransitionFromBottom)
        dy = size.height;
    else
        dx = size.width;
    auto pos = p.position();
    p.setPosition({pos.x + dx * (1 - f), pos.y + dy * (1 - f)});
}

}  // namespace ui

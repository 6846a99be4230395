/*
 * Shows a layer's switch from an old picture to its new content. captureOldState has to run before
 * the layer changes, as it renders the picture that later frames reuse; applyAt then wraps that
 * picture, the type, the subtype and the current progress in a TransitionFrame on the presentation
 * layer. composite does the painting from that frame alone, calling back for the new content.
 */
#include "platform/ui/Transition.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Renderer.h"
#include "platform/ui/graphics/ScreenScale.h"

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

void Transition::captureOldState(Layer& layer) {
    auto size = layer.presentationLayer().bounds().size;
    // Written as a negated test so that a NaN size also takes this branch.
    if (!(size.width > 0 && size.height > 0)) {
        old_ = nullptr;  // nothing shows: the new state simply arrives
        return;
    }
    // At least the screen's resolution, so that a plain layer's old state is not blurred on screen.
    old_ = Renderer::renderLayerContent(layer, std::max(layer.contentsScale(), mainScreenScale()));
}

void Transition::applyAt(double t, Layer& p, const Layer&) const {
    // Non-finite bounds fall back to the full run. With 0.25 and 0.75, a shown fraction of 0.5
    // gives progress 0.25 + 0.5 * 0.5 = 0.5; a start above the end runs backwards.
    auto unit = [](double v, double fallback) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : fallback; };
    double a = unit(startProgress, 0), b = unit(endProgress, 1);
    auto frame = std::make_shared<TransitionFrame>();
    frame->old = old_;
    frame->type = type;
    frame->subtype = subtype;
    frame->progress = a + (b - a) * shownFraction(t);
    p.setTransitionFrame(std::move(frame));
}

void TransitionFrame::composite(cairo_t* cr, const cg::Rect& b, const std::function<void(cairo_t*)>& drawNew) const {
    double f = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
    auto paintOld = [&](double dx, double dy, double alpha) {
        if (!old || old->width() == 0 || old->height() == 0) return;
        cairo_save(cr);
        cairo_translate(cr, b.origin.x + dx, b.origin.y + dy);
        // The picture is in pixels, so it is scaled to the bounds: 200 pixels over a width of 100
        // gives 0.5. Translating first keeps dx and dy in bounds units.
        cairo_scale(cr, b.size.width / static_cast<double>(old->width()),
                    b.size.height / static_cast<double>(old->height()));
        cairo_set_source_surface(cr, old->surface(), 0, 0);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    };
    auto drawNewAt = [&](double dx, double dy) {
        cairo_save(cr);
        cairo_translate(cr, dx, dy);
        drawNew(cr);
        cairo_restore(cr);
    };
    bool slides = type == kTransitionMoveIn || type == kTransitionPush || type == kTransitionReveal;
    if (!slides) {
        // Cross-dissolve: old * (1 - f) + new * f, added in one group so that neither shows through
        // the other as it would when painted over.
        cairo_push_group(cr);
        paintOld(0, 0, 1 - f);
        cairo_push_group(cr);
        drawNew(cr);
        cairo_pop_group_to_source(cr);
        // With both states opaque at f = 0.5, adding gives alpha 0.5 + 0.5 = 1, where painting
        // over would give 0.75. The operator is set inside the outer group, so popping that group
        // restores the caller's operator before the final paint.
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        cairo_paint_with_alpha(cr, f);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        return;
    }
    // The new state starts one bounds away on the subtype's side.
    double w = b.size.width, h = b.size.height, dx = w, dy = 0;
    if (subtype == kTransitionFromLeft)
        dx = -w;
    else if (subtype == kTransitionFromTop)
        dx = 0, dy = -h;
    else if (subtype == kTransitionFromBottom)
        dx = 0, dy = h;
    if (type == kTransitionMoveIn) {
        paintOld(0, 0, 1);
        drawNewAt(dx * (1 - f), dy * (1 - f));
    } else if (type == kTransitionPush) {
        // Both move by the same amount and stay edge to edge: from the right with width 100 and f
        // = 0.25, the old state covers -25 to 75 and the new one starts at 75.
        paintOld(-dx * f, -dy * f, 1);
        drawNewAt(dx * (1 - f), dy * (1 - f));
    } else {
        drawNewAt(0, 0);
        paintOld(-dx * f, -dy * f, 1);
    }
}

}  // namespace ui

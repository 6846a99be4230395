/*
 * Draws a progress ring and eases it to new values. The view hands a value to its layer, which
 * stores it under one key; a change or animation step of that key asks for a redraw, and drawing
 * reads the value back from the layer being drawn. The layer gives the key an implicit animation,
 * while the view switches that off and adds its own so that it can report the end.
 */
#include "widgets/hud/ZMRadialProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/Number.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/graphics/ScreenScale.h"

namespace {
constexpr const char* kProgress = "progress";

struct CompletionDelegate : ui::AnimationDelegate {
    ZMRadialProgressView::Completion done;
    void animationDidStop(ui::Animation&, bool finished) override {
        // Moving the callback into a local keeps it alive during the call, even if it causes this
        // delegate to be released.
        if (auto d = std::move(done)) d(finished);
    }
};
}  // namespace

ns::Ref<ui::Layer> ZMRadialProgressLayer::makePresentationCopy() const {
    return ns::Ref<ui::Layer>(new ZMRadialProgressLayer(*this));
}

void ZMRadialProgressLayer::setProgress(double p) {
    setValueForKey(ns::Number::numberWithDouble(std::isfinite(p) ? p : 0), kProgress);
}

bool ZMRadialProgressLayer::needsDisplayForKey(const std::string& key) const {
    return key == kProgress || ui::Layer::needsDisplayForKey(key);
}

ns::Id ZMRadialProgressLayer::actionForKey(const std::string& key) {
    if (key != kProgress) return ui::Layer::actionForKey(key);
    auto a = ui::BasicAnimation::animationWithKeyPath(kProgress);
    // No end value is set, so the animation runs from what is on screen to the layer's new value.
    a->fromValue = ns::Number::numberWithDouble(presentationLayer().doubleForKey(kProgress));
    a->timingFunction = ui::TimingFunction::functionWithName(ui::kTimingFunctionEaseOut);
    return a;
}

void ZMRadialProgressLayer::drawInContext(cg::Context& ctx) {
    double p = progress();
    if (!std::isfinite(p)) p = 0;
    p = std::clamp(p, 0.0, 1.0);
    double s = 1 / ui::mainScreenScale();
    cg::Rect r = cg::rectInset(cg::rectInset(cg::rectIntegral(bounds()), 1, 1), s, s);
    if (r.size.width <= 0 || r.size.height <= 0) return;
    cg::Rect inner = cg::rectInset(r, r.size.width / 5, r.size.height / 5);
    ctx.saveGState();
    ctx.beginPath();
    ctx.addEllipseInRect(r);
    ctx.addEllipseInRect(inner);
    // Even-odd leaves only the band between the two ellipses. The wedge's radius may reach past
    // the ring, as this clip trims it.
    ctx.eoClip();
    ctx.setRGBFillColor(1, 1, 1, 0.2);
    ctx.fillRect(r);
    if (p > 0) {
        cg::Point c{cg::rectGetMidX(r), cg::rectGetMidY(r)};
        double radius = std::trunc(std::min(c.x, c.y)) + (contentsScale() > 1 ? 0.5 : 0);
        // At p = 0.25 the end angle is 0, so the wedge covers 12 to 3 o'clock.
        ctx.beginPath();
        ctx.moveToPoint(c.x, c.y);
        // Clockwise on screen: y points down in this context, so angles grow clockwise.
        ctx.addArc(c.x, c.y, radius, -M_PI / 2, p * 2 * M_PI - M_PI / 2, false);
        ctx.closePath();
        ctx.setRGBFillColor(1, 1, 1, 1);
        ctx.fillPath();
    }
    // The outlines straddle the band's edges, so the clip must go before they are stroked.
    ctx.restoreGState();
    ctx.setRGBStrokeColor(1, 1, 1, 0.5);
    ctx.strokeEllipseInRect(r);
    ctx.strokeEllipseInRect(inner);
}

void ZMRadialProgressView::initWithFrame(const cg::Rect& frame) {
    ui::View::initWithFrame(frame);
    setBackgroundColor(ui::Color::clearColor());
    layer()->setContentsScale(ui::mainScreenScale());
    layer()->setNeedsDisplay();
}

void ZMRadialProgressView::setProgressAnimatedWithCompletion(double p, bool animated, Completion completion) {
    if (!std::isfinite(p)) p = 0;
    auto& l = radialLayer();
    // Read before the new value is stored: a ring still moving goes on from where it is seen, not
    // from its old target.
    double from = l.presentationLayer().doubleForKey(kProgress);
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    l.setProgress(p);
    ui::Transaction::commit();
    // Nothing to animate: the callback runs before this method returns.
    if (!animated || from == p) {
        l.removeAnimationForKey(kProgress);
        if (completion) completion(true);
        return;
    }
    auto a = ui::BasicAnimation::animationWithKeyPath(kProgress);
    a->fromValue = ns::Number::numberWithDouble(from);
    a->toValue = ns::Number::numberWithDouble(p);
    a->duration = kAnimationDuration;
    a->timingFunction = ui::TimingFunction::functionWithName(ui::kTimingFunctionEaseOut);
    auto d = std::make_shared<CompletionDelegate>();
    d->done = std::move(completion);
    a->delegate = d;
    l.addAnimation(a, kProgress);
}

/*
 * Draws a ring of fading strokes and turns it by asking for a redraw about twelve times a second.
 * The timer carries no position: drawing works out the leading spoke from the clock and the stored
 * start time, so a late tick does not slow the turn. The view must be held by a shared pointer
 * before it is started, because the timer's callback reaches it through weak_from_this.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

namespace {
constexpr int kSpokes = 12;
double sideFor(ActivityIndicatorViewStyle s) { return s == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }
}  // namespace

ns::Ref<ActivityIndicatorView> ActivityIndicatorView::withStyle(ActivityIndicatorViewStyle style) {
    double side = sideFor(style);
    auto v = std::make_shared<ActivityIndicatorView>();
    v->style_ = style;
    v->initWithFrame(cg::makeRect(0, 0, side, side));
    return v;
}

ActivityIndicatorView::~ActivityIndicatorView() {
    // The run loop may still hold the timer, so letting go of the pointer alone would not stop it.
    if (timer_) timer_->invalidate();
}

void ActivityIndicatorView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setHidden(hidesWhenStopped_ && !animating_);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    // The frame is left alone: after a change to the large style the caller resizes the view, for
    // which sizeThatFits gives 37 by 37.
    setNeedsDisplay();
}

ns::Ref<Color> ActivityIndicatorView::color() const {
    if (color_) return color_;
    return style_ == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
}

void ActivityIndicatorView::setColor(const ns::Ref<Color>& c) {
    color_ = c;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // While animating only the flag changes; stopAnimating applies it later.
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    // A second start would reset the phase and replace timer_ without invalidating the running
    // one.
    if (animating_) return;
    animating_ = true;
    start_ = ns::Clock::now();
    setHidden(false);
    // Held weakly, so that the repeating timer does not keep the view alive and its destructor can
    // run.
    std::weak_ptr<ActivityIndicatorView> weak =
        std::static_pointer_cast<ActivityIndicatorView>(weak_from_this().lock());
    timer_ = ns::Timer::timerWithTimeInterval(1.0 / kSpokes, true, [weak](ns::Timer&) {
        if (auto self = weak.lock()) self->setNeedsDisplay();
    });
    // The common modes keep the spinner turning while the loop tracks touches, as during a scroll.
    ns::RunLoop::current()->addTimer(timer_, ns::kRunLoopCommonModes);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::currentStep() const {
    if (!animating_) return 0;
    double turns = ns::Clock::now() - start_;  // one turn a second
    // After 1.5 s this is 18 % 12 = 6. The small addend stops a product just under a whole number
    // from showing the previous step.
    return int(std::floor(turns * kSpokes + 1e-9)) % kSpokes;
}

cg::Size ActivityIndicatorView::sizeThatFits(cg::Size) const {
    double side = sideFor(style_);
    return {side, side};
}

void ActivityIndicatorView::drawRect(const cg::Rect&) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx) return;
    auto b = bounds();
    double r = std::min(b.size.width, b.size.height) / 2;
    if (r <= 0) return;
    double cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    double red = 1, green = 1, blue = 1, alpha = 1;
    color()->getRed(&red, &green, &blue, &alpha);
    ctx->saveGState();
    ctx->setLineWidth(r * 0.2);
    ctx->setLineCap(cg::LineCap::Round);
    const int lead = currentStep();
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke is brightest; those behind it fade.
        int behind = (lead - i + kSpokes) % kSpokes;
        // With lead 2, spoke 2 has the full alpha, spoke 1 about 0.94 of it, and spoke 3, being 11
        // behind, 0.3.
        double a = alpha * (1.0 - 0.7 * behind / (kSpokes - 1));
        double angle = -M_PI / 2 + i * 2 * M_PI / kSpokes;
        ctx->setRGBStrokeColor(red, green, blue, a);
        ctx->beginPath();
        ctx->moveToPoint(cx + std::cos(angle) * r * 0.45, cy + std::sin(angle) * r * 0.45);
        ctx->addLineToPoint(cx + std::cos(angle) * r * 0.85, cy + std::sin(angle) * r * 0.85);
        ctx->strokePath();
    }
    ctx->restoreGState();
}

}  // namespace ui

#include "platform/ui/TextCaret.h"

#include <cmath>

#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/graphics/Color.h"

namespace ui {

bool TextCaret::litAfter(double elapsed) {
    if (elapsed < kSteady) return true;
    // Off first, then on: each phase half a second.
    return static_cast<long long>(std::floor((elapsed - kSteady) / kBlink)) % 2 == 1;
}

// The bar stays among its host's subviews: the caret is a part of its host and goes with it.
TextCaret::~TextCaret() {
    if (timer_) timer_->invalidate();
}

void TextCaret::place(View& host, const cg::Rect& rect) {
    if (!bar_) {
        bar_ = makeView<View>(cg::Rect{});
        bar_->setBackgroundColor(Color::colorWithRed(0.26, 0.42, 0.95, 1));
        bar_->setUserInteractionEnabled(false);
    }
    if (bar_->superview() != &host) host.addSubview(bar_);
    bar_->setFrame(cg::makeRect(std::round(rect.origin.x - kWidth / 2), rect.origin.y, kWidth, rect.size.height));
    bar_->setHidden(false);
    placed_ = true;
    movedAt_ = ns::Clock::now();
    // The first change comes when the steady time ends; later ones every half second.
    if (!timer_ || !timer_->isValid()) {
        timer_ = std::make_shared<ns::Timer>(movedAt_ + kSteady, kBlink, true, [this](ns::Timer&) { blink(); });
        ns::RunLoop::main()->addTimer(timer_, ns::kRunLoopCommonModes);
    } else {
        timer_->setFireDate(movedAt_ + kSteady);
    }
}

void TextCaret::remove() {
    placed_ = false;
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
    if (bar_) bar_->setHidden(true);
}

bool TextCaret::isLit() const { return placed_ && bar_ && !bar_->isHidden(); }

void TextCaret::blink() {
    if (!placed_ || !bar_) return;
    // Read from the clock, not toggled: a jump of the clock that skips firings keeps the rhythm.
    bar_->setHidden(!litAfter(ns::Clock::now() - movedAt_ + 1e-9));
}

}  // namespace ui

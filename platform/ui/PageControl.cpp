/*
 * Draws a centred row of page dots and turns a tap into a step of one page. Two indexes carry the
 * state: current_ is the page chosen, displayed_ the dot drawn bright, and
 * updateCurrentPageDisplay() copies the first to the second. A tap moves current_ and leaves the
 * copy to the caller when deferral is on; setCurrentPage() makes it at once. Drawing and tap
 * handling use the same layout sums, which must stay in step.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/cg/Context.h"
#include "platform/ui/Touch.h"
#include "platform/ui/graphics/ImageContext.h"

namespace ui {

void PageControl::initWithFrame(const cg::Rect& frame) {
    Control::initWithFrame(frame);
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    // drawRect() dereferences both colours unchecked, so they are set here, and the tint setters
    // replace null by these same defaults.
    dotColour_ = Color::colorWithWhite(1, 0.3);
    currentColour_ = Color::whiteColor();
}

void PageControl::setNumberOfPages(long n) {
    pages_ = std::max(0L, n);
    // Clamps the page again under the new count: page 4 of 5 becomes page 2 when the count drops
    // to 3.
    setCurrentPage(current_);
    if (hidesForSinglePage_) setHidden(pages_ <= 1);
    setNeedsDisplay();
}

void PageControl::setCurrentPage(long page) {
    // The inner max keeps the upper bound at 0 when there are no pages; std::clamp is undefined if
    // its bounds cross.
    current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1));
    updateCurrentPageDisplay();  // only taps wait for updateCurrentPageDisplay
}

void PageControl::setHidesForSinglePage(bool h) {
    hidesForSinglePage_ = h;
    if (h) setHidden(pages_ <= 1);
}

void PageControl::updateCurrentPageDisplay() {
    if (displayed_ == current_) return;
    displayed_ = current_;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(const ns::Ref<Color>& c) {
    dotColour_ = c ? c : Color::colorWithWhite(1, 0.3);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const ns::Ref<Color>& c) {
    currentColour_ = c ? c : Color::whiteColor();
    setNeedsDisplay();
}

cg::Size PageControl::sizeForNumberOfPages(long pages) {
    pages = std::max(0L, pages);
    // Gaps lie only between dots: 3 pages take 3 * 7 + 2 * 9 = 39 points.
    return {pages > 0 ? pages * kDotSize + (pages - 1) * kDotSpacing : 0, 36};
}

void PageControl::drawRect(const cg::Rect&) {
    auto ctx = graphicsGetCurrentContext();
    if (!ctx || pages_ <= 0) return;
    const cg::Rect b = bounds();
    const double width = sizeForNumberOfPages(pages_).width;
    double x = (b.size.width - width) / 2;
    const double y = (b.size.height - kDotSize) / 2;
    for (long i = 0; i < pages_; ++i, x += kDotSize + kDotSpacing) {
        ctx->setFillColor((i == displayed_ ? currentColour_ : dotColour_)->CGColor());
        ctx->fillEllipseInRect(cg::makeRect(x, y, kDotSize, kDotSize));
    }
}

void PageControl::endTrackingWithTouch(Touch* touch, Event* event) {
    Control::endTrackingWithTouch(touch, event);
    if (!touch || !isTouchInside() || pages_ <= 1) return;
    // Left of the current dot goes back a page, right of it forward.
    const cg::Rect b = bounds();
    const double width = sizeForNumberOfPages(pages_).width;
    // Centre of the bright dot: 100 points wide, 3 pages, dot 1 gives 30.5 + 16 + 3.5 = 50. It
    // follows displayed_, what the user sees, while the step is taken from current_.
    const double dot = (b.size.width - width) / 2 + displayed_ * (kDotSize + kDotSpacing) + kDotSize / 2;
    const long next = std::clamp(current_ + (touch->locationInView(this).x < dot ? -1 : 1), 0L, pages_ - 1);
    // A tap past either end changes nothing and sends no event.
    if (next == current_) return;
    current_ = next;
    if (!defers_) updateCurrentPageDisplay();
    sendActionsForControlEvents(ControlEventValueChanged, event);
}

}  // namespace ui

/*
 * Keeps a page count and two page numbers, the current one and the one drawn as current, and
 * paints the row straight from them. Setters store a value and ask for a redraw where it shows; a
 * changed diameter or shared image first renews the measured indicator size. Row width, offsets,
 * drawing and tap handling all derive from that size and the margin, so they agree on where the
 * row lies. Taps and scroll positions both end in setCurrentPage, which does the range check.
 */
#include "widgets/controls/ZNPageControl.h"

#include <algorithm>
#include <cmath>

#include "platform/cg/Log.h"
#include "platform/ui/Touch.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

// Zero passes; negative values, infinities and NaN are logged and refused, which keeps them out of
// the offset arithmetic.
bool usableLength(double v, const char* what) {
    if (std::isfinite(v) && v >= 0) return true;
    cg::logLine(std::string("page control: refused ") + what + " that is not a finite length");
    return false;
}

}  // namespace

void ZNPageControl::initWithFrame(const cg::Rect& frame) {
    Control::initWithFrame(frame);
    initialize();
}

void ZNPageControl::awakeFromNib() {
    Control::awakeFromNib();
    initialize();
}

// Runs on both creation paths and puts the layout values back to their defaults. The current page,
// the tint colours and the shared indicator images are not reset here.
void ZNPageControl::initialize() {
    numberOfPages_ = 0;
    setBackgroundColor(ui::Color::clearColor());
    indicatorDiameter_ = 6;
    measuredIndicatorWidth_ = measuredIndicatorHeight_ = 6;
    indicatorMargin_ = 10;
    alignment_ = AlignCenter;
    verticalAlignment_ = AlignMiddle;
    pageImages_.clear();
    currentPageImages_.clear();
    // Size changes through the view's own setters redraw too.
    layer()->setNeedsDisplayOnBoundsChange(true);
}

void ZNPageControl::setNumberOfPages(int n) {
    n = std::max(n, 0);
    if (n == numberOfPages_) return;
    numberOfPages_ = n;
    setNeedsDisplay();
}

void ZNPageControl::setCurrentPage(int page, bool sendEvent, bool canDefer) {
    if (page < 0 || page >= numberOfPages_) return;
    currentPage_ = page;
    // Display is held back only if the control defers and the caller allows it. The one-argument
    // overload passes false, so pages set that way show at once even on a deferring control.
    if (!(defersCurrentPageDisplay_ && canDefer)) {
        displayedPage_ = page;
        setNeedsDisplay();
    }
    // Sent after the page is stored, so a handler that asks for currentPage gets the new one.
    if (sendEvent) sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void ZNPageControl::updateCurrentPageDisplay() {
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

void ZNPageControl::setIndicatorDiameter(double d) {
    if (d == indicatorDiameter_ || !usableLength(d, "a diameter")) return;
    indicatorDiameter_ = d;
    updateMeasuredIndicatorSizes();
    setNeedsDisplay();
}

void ZNPageControl::setIndicatorMargin(double m) {
    if (m == indicatorMargin_ || !usableLength(m, "a margin")) return;
    indicatorMargin_ = m;
    setNeedsDisplay();
}

void ZNPageControl::setPageIndicatorImage(const ns::Ref<ui::Image>& image) {
    // Equal images are skipped only when both exist; a null image passes on and clears the stored
    // one.
    if (image && pageIndicatorImage_ && image->isEqual(*pageIndicatorImage_)) return;
    pageIndicatorImage_ = image;
    updateMeasuredIndicatorSizes();
    setNeedsDisplay();
}

void ZNPageControl::setCurrentPageIndicatorImage(const ns::Ref<ui::Image>& image) {
    if (image && currentPageIndicatorImage_ && image->isEqual(*currentPageIndicatorImage_)) return;
    currentPageIndicatorImage_ = image;
    updateMeasuredIndicatorSizes();
    setNeedsDisplay();
}

// An image can enlarge a slot but not shrink it below the diameter: with diameter 6, a 10 x 4 page
// image alone gives a slot of 10 x 6.
void ZNPageControl::updateMeasuredIndicatorSizes() {
    double w = indicatorDiameter_, h = indicatorDiameter_;
    if (pageIndicatorImage_ && currentPageIndicatorImage_) w = h = 0;
    // The current-page image, when set, replaces what the other one measured.
    for (const auto* image : {&pageIndicatorImage_, &currentPageIndicatorImage_}) {
        if (!*image) continue;
        const cg::Size s = (*image)->size();
        w = std::max(indicatorDiameter_, s.width);
        h = std::max(indicatorDiameter_, s.height);
    }
    measuredIndicatorWidth_ = w;
    measuredIndicatorHeight_ = h;
}

void ZNPageControl::setImageForPage(const ns::Ref<ui::Image>& image, int page, bool current) {
    // Entries are not erased when the page count drops; they are merely out of range, and show
    // again if the count grows back.
    if (page < 0 || page >= numberOfPages_) return;
    auto& images = current ? currentPageImages_ : pageImages_;
    if (image) {
        images[page] = image;
    } else {
        images.erase(page);
    }
}

ns::Ref<ui::Image> ZNPageControl::imageForPage(int page, bool current) const {
    if (page < 0 || page >= numberOfPages_) return nullptr;
    const auto& images = current ? currentPageImages_ : pageImages_;
    auto it = images.find(page);
    return it == images.end() ? nullptr : it->second;
}

// Margins lie only between indicators: five pages of width 6 with margin 10 take 5 * 6 + 4 * 10 =
// 70. The max keeps zero pages at width 0 instead of -10.
cg::Size ZNPageControl::sizeForNumberOfPages(int n) const {
    return {n * measuredIndicatorWidth_ + std::max(n - 1, 0) * indicatorMargin_, measuredIndicatorHeight_};
}

// In bounds 320 wide at origin 0, a row of 70 starts at 125 when centred and at 250 when
// right-aligned. Any other alignment value gives 0.
double ZNPageControl::leftOffset() const {
    const cg::Rect b = bounds();
    const double row = sizeForNumberOfPages(numberOfPages_).width;
    if (alignment_ == AlignRight) return cg::rectGetMaxX(b) - row;
    if (alignment_ == AlignCenter) return cg::rectGetMidX(b) - row * 0.5;
    return 0;
}

// With bounds 36 high and indicators 6 high, middle gives 15 and bottom 30.
double ZNPageControl::topOffset() const {
    const cg::Rect b = bounds();
    if (verticalAlignment_ == AlignBottom) return cg::rectGetMaxY(b) - sizeForNumberOfPages(numberOfPages_).height;
    if (verticalAlignment_ == AlignMiddle) return cg::rectGetMidY(b) - measuredIndicatorHeight_ * 0.5;
    return 0;
}

cg::Rect ZNPageControl::rectForPageIndicator(int page) const {
    if (page < 0 || page >= numberOfPages_) return cg::Rect{};
    // The row up to and including this page, less one indicator, is the slot's left edge: for page
    // 2 that is 38 - 6 = 32 past the row's start.
    const double x = leftOffset() + sizeForNumberOfPages(page + 1).width - measuredIndicatorWidth_;
    return cg::makeRect(x, 0, measuredIndicatorWidth_, measuredIndicatorWidth_);
}

void ZNPageControl::sizeToFit() {
    const cg::Size s = sizeForNumberOfPages(numberOfPages_);
    cg::Rect f = frame();
    // Never lower than 36 points, however small the dots; the origin stays.
    f.size = {s.width, std::max(s.height, 36.0)};
    setFrame(f);
}

void ZNPageControl::updatePageNumberForScrollView(ui::ScrollView& scrollView) {
    const double width = scrollView.frame().size.width;
    const double page = std::floor(scrollView.contentOffset().x / width);
    // Testing after the division is fine, as a floating-point zero width yields infinity or NaN
    // rather than a trap. The 1e9 limit keeps the conversion to int in range.
    if (!(width > 0) || !std::isfinite(page) || std::abs(page) > 1e9) {
        cg::logLine("page control: no page for a scroll view without width");
        return;
    }
    // Offset 650 at width 320 gives page 2. An offset dragged below zero gives -1, which
    // setCurrentPage ignores. No event is sent.
    setCurrentPage(int(page));
}

void ZNPageControl::setFrame(const cg::Rect& frame) {
    Control::setFrame(frame);
    setNeedsDisplay();
}

void ZNPageControl::drawRect(const cg::Rect& rect) {
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx || numberOfPages_ == 0 || (numberOfPages_ < 2 && hidesForSinglePage_)) return;
    const double step = measuredIndicatorWidth_ + indicatorMargin_;
    const double x0 = leftOffset(), y = topOffset();
    // Only slots that reach into the rectangle are drawn, so a count in the millions costs nothing extra;
    // with no step at all every slot lies on the first and the last one drawn is what shows.
    long first = 0, last = numberOfPages_ - 1;
    if (step > 0) {
        // One spare slot on either side covers rounding at the edges. With x0 125, step 16 and a
        // rectangle from 160 to 180, slots 1 to 5 are chosen, then cut to the last page.
        first = std::clamp<long>(long(std::floor((cg::rectGetMinX(rect) - x0) / step)) - 1, 0, last);
        last = std::clamp<long>(long(std::ceil((cg::rectGetMaxX(rect) - x0) / step)) + 1, 0, last);
    } else {
        first = last;
    }
    for (long i = first; i <= last; ++i) {
        const double x = x0 + double(i) * step;
        const bool current = i == displayedPage_;
        ns::Ref<ui::Color> colour;
        // The page's own image comes first, then the shared one, then a filled ellipse. The
        // displayed page looks only among the current-page images, so an image set for its
        // ordinary state is not used while it is marked.
        ns::Ref<ui::Image> image = imageForPage(int(i), current);
        if (current) {
            colour = currentPageIndicatorTintColor_ ? currentPageIndicatorTintColor_ : ui::Color::whiteColor();
            if (!image) image = currentPageIndicatorImage_;
        } else {
            colour = pageIndicatorTintColor_ ? pageIndicatorTintColor_ : ui::Color::colorWithWhite(1, 0.3);
            if (!image) image = pageIndicatorImage_;
        }
        colour->setFill();
        if (image) {
            image->drawAtPoint({x, y});
        } else {
            ctx->beginPath();
            ctx->addEllipseInRect(cg::makeRect(x, y, measuredIndicatorWidth_, measuredIndicatorHeight_));
            ctx->fillPath();
        }
    }
}

void ZNPageControl::touchesEnded(const ui::TouchSet& touches, ui::Event*) {
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    // For a row of 70 starting at 125 the middle is 160; a tap exactly there steps forward. At
    // either end the step falls out of range, so nothing changes and no event goes out.
    const double middle = leftOffset() + sizeForNumberOfPages(numberOfPages_).width * 0.5;
    setCurrentPage(p.x < middle ? currentPage_ - 1 : currentPage_ + 1, true, true);
}

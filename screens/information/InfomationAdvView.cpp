/*
 * Shows n records as n + 2 pages in a paging scroll view and turns them by swipe and by timer.
 * While scrolling, pageForOffset gives the page from which dot and title are set, and the end of a
 * swipe jumps from a copy to the real page; the timer advances the dot and lets turnPage scroll to
 * it. Both ways share the page control's current page: scrolling writes it and the timer counts on
 * from it.
 */
#include "screens/information/InfomationAdvView.h"

#include <cmath>

#include "images/WebCache.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"
#include "screens/common/ListPaging.h"
#include "widgets/controls/ZNPageControl.h"

// Two steps, because build calls shared_from_this, which works only once a shared pointer owns the
// banner; a constructor could not do it.
ns::Ref<InfomationAdvView> InfomationAdvView::initWithFrameRect(const cg::Rect& frame,
                                                                const ns::Ref<ns::Array>& imageArray,
                                                                const ns::Ref<ns::Array>& titleArray) {
    auto banner = ui::makeView<InfomationAdvView>(frame);
    banner->build(frame, imageArray, titleArray);
    return banner;
}

InfomationAdvView::~InfomationAdvView() {
    if (scrollView_) scrollView_->setDelegate(ns::Weak<ui::ScrollViewDelegate>());
    if (timer_) timer_->invalidate();  // off the main loop now, not at its next firing
}

long InfomationAdvView::numberOfRecords() const { return imageArray_ ? long(imageArray_->count()) : 0; }

// With 3 records, the copy of record 2 lies at x 0, records 0 to 2 at 320, 640 and 960 and the
// copy of record 0 at 1280, in a content 1600 wide. Paging stops at multiples of the scroll view's
// width, so the pages line up only in a frame kPageSpacing wide.
void InfomationAdvView::build(const cg::Rect& frame, const ns::Ref<ns::Array>& imageArray,
                              const ns::Ref<ns::Array>& titleArray) {
    setUserInteractionEnabled(true);
    imageArray_ = imageArray ? imageArray : ns::Array::array();
    titleArray_ = titleArray ? titleArray : ns::Array::array();
    viewSize_ = frame;
    const double width = frame.size.width, height = frame.size.height;
    const long n = numberOfRecords();

    scrollView_ = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, width, height));
    scrollView_->setBounces(true);
    scrollView_->setPagingEnabled(true);
    auto self = std::static_pointer_cast<InfomationAdvView>(shared_from_this());
    scrollView_->setDelegate(ns::Weak<ui::ScrollViewDelegate>(std::shared_ptr<ui::ScrollViewDelegate>(self, this)));
    scrollView_->setUserInteractionEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    addSubview(scrollView_);

    for (long i = 0; i < n; ++i) scrollView_->addSubview(pictureView(i, kPageSpacing + kPageSpacing * double(i), true));
    if (n > 0) {
        scrollView_->addSubview(pictureView(n - 1, 0, false));
        scrollView_->addSubview(pictureView(0, kPageSpacing + kPageSpacing * double(n), false));
    }
    scrollView_->setContentSize({2 * kPageSpacing + kPageSpacing * double(n), height});
    scrollView_->setContentOffset({0, 0});
    scrollView_->scrollRectToVisible(cg::makeRect(kPageSpacing, 0, width, height), false);

    auto strip = ui::makeView<ui::ImageView>(cg::makeRect(0, kPictureHeight, 320, 20));
    strip->setImage(ui::Image::imageNamed("titleImageView"));
    strip->setBackgroundColor(ui::Color::clearColor());
    addSubview(strip);
    const cg::Size s = strip->frame().size;
    noteTitle_ = ui::makeView<ui::Label>(cg::makeRect(10, 0, s.width, s.height));
    noteTitle_->setText(titleOf(0));
    noteTitle_->setTextAlignment(ui::TextAlignment::Left);
    noteTitle_->setTextColor(ui::Color::colorWithRed(69 / 255.0, 129 / 255.0, 184 / 255.0, 1));
    noteTitle_->setBackgroundColor(ui::Color::clearColor());
    noteTitle_->setFont(ui::Font::systemFontOfSize(14));
    strip->addSubview(noteTitle_);
    advPageControl_ = ui::makeView<ZNPageControl>(cg::makeRect(0, 0, 315, 20));
    advPageControl_->setAlignment(3);
    advPageControl_->setBackgroundColor(ui::Color::clearColor());
    advPageControl_->setNumberOfPages(int(n));
    advPageControl_->setCurrentPage(0);
    advPageControl_->setPageIndicatorImage(ui::Image::imageNamed("pageDot"));
    advPageControl_->setCurrentPageIndicatorImage(ui::Image::imageNamed("pageDotCurrent"));
    strip->addSubview(advPageControl_);

    // The timer keeps paging whether or not the banner is on screen; the banner ends it when it goes.
    std::weak_ptr<InfomationAdvView> weak = self;
    timer_ = ns::Timer::timerWithTimeInterval(kTimerInterval, true, [weak](ns::Timer& timer) {
        if (auto banner = weak.lock())
            banner->handleTimer();
        else
            timer.invalidate();
    });
    // In the common modes the timer also fires while a finger is dragging, when timers of the
    // default mode wait.
    ns::RunLoop::main()->addTimer(timer_, ns::kRunLoopCommonModes);
}

// The tag carries the record's id to imagePressed, which sees only the tapped view. The copies
// take no taps. A record without a showpic text gets an empty address and the loading image.
ns::Ref<ui::ImageView> InfomationAdvView::pictureView(long record, double x, bool real) {
    auto r = screens::recordAt(imageArray_, std::size_t(record));
    auto view = ui::makeView<ui::ImageView>(cg::makeRect(x, 0, viewSize_.size.width, kPictureHeight));
    const auto address = r->optionalTextForKey("showpic");
    setImageWithURL(*view, address ? WebImageURL(*address) : WebImageURL(),
                    ui::Image::imageNamed("advLoadingImage.png"));
    view->setTag(r->intForKey("infomationid"));
    view->setUserInteractionEnabled(real);
    if (real) {
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->setNumberOfTapsRequired(1);
        tap->setNumberOfTouchesRequired(1);
        std::weak_ptr<InfomationAdvView> weak = std::static_pointer_cast<InfomationAdvView>(shared_from_this());
        tap->addTarget(nullptr, "imagePressed:", [weak](ui::GestureRecognizer& g) {
            auto banner = weak.lock();
            if (banner && g.view()) banner->imagePressed(*g.view());
        });
        view->addGestureRecognizer(tap);
    }
    return view;
}

std::string InfomationAdvView::titleOf(long record) const {
    return screens::recordAt(titleArray_, std::size_t(record))->stringForKey("title");
}

// A page takes over w / (n + 2) points after the previous one's resting place. With w 320 and 3
// records that is 64: x 320 gives floor(0.8) + 1 = 1, x 384 gives 2, and x 0 gives floor(-0.2) + 1
// = 0. Truncating instead of floor would make that last one page 1 and hide the copy.
long InfomationAdvView::pageForOffset(double x) const {
    const double w = scrollView_ ? scrollView_->frame().size.width : 0;
    if (!(w > 0)) return 0;
    const double n = double(numberOfRecords());
    return long(std::floor((x - w / (n + 2)) / w)) + 1;
}

void InfomationAdvView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (!advPageControl_ || !noteTitle_) return;  // the first scroll comes while the strip is being built
    const long n = numberOfRecords();
    const long p = pageForOffset(scrollView.contentOffset().x);
    advPageControl_->setCurrentPage(int(p - 1));
    // On the copies p - 1 falls outside the records, so the title's index is clamped: with 3
    // records, page 0 reads record 0 and page 4 record 2. The inner max keeps the upper bound from
    // dropping to -1 without records, which std::clamp doesn't allow.
    const long record = std::clamp(p - 1, 0L, std::max(0L, n - 1));
    noteTitle_->setText(titleOf(record));
}

// Swaps a copy for its original without animation, so the same picture stays in view and the next
// swipe has a neighbour on both sides. With 3 records, page 0 jumps to x 960 and page 4 to x 320.
void InfomationAdvView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const long n = numberOfRecords();
    const long p = pageForOffset(scrollView.contentOffset().x);
    const cg::Size size = viewSize_.size;
    if (p == 0)
        scrollView.scrollRectToVisible(cg::makeRect(kPageSpacing * double(n), 0, size.width, size.height), false);
    else if (p == n + 1)
        scrollView.scrollRectToVisible(cg::makeRect(kPageSpacing, 0, size.width, size.height), false);
}

void InfomationAdvView::imagePressed(ui::View& tapped) {
    if (auto d = delegate_.lock()) d->ZScrollerViewDidClicked(tapped.tag());
}

void InfomationAdvView::handleTimer() {
    const long n = numberOfRecords();
    if (n == 0) return;  // nothing to page
    // Unsigned arithmetic: with 3 records, 2 is followed by 3, which exceeds 2 and becomes 0.
    // Without records n - 1 would wrap to a huge number, hence the return above.
    const unsigned long next = static_cast<unsigned long>(advPageControl_->currentPage()) + 1;
    advPageControl_->setCurrentPage(next > static_cast<unsigned long>(n - 1) ? 0 : int(next));
    turnPage();
}

// Reads the dot, so the caller sets it first: dot 2 is page 3 at x 960. After the last record this
// goes straight back to x 320, not through the copy.
void InfomationAdvView::turnPage() {
    const cg::Size size = viewSize_.size;
    scrollView_->scrollRectToVisible(
        cg::makeRect(kPageSpacing + kPageSpacing * double(advPageControl_->currentPage()), 0, size.width, size.height),
        false);
}

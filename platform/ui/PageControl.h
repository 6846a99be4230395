// A row of dots, one per page, the current one brighter. A tap on either side of the current dot
// moves one page that way and sends ValueChanged; with defersCurrentPageDisplay the dots wait for
// updateCurrentPageDisplay. Main thread only.
#pragma once
#include "platform/ui/Control.h"

namespace ui {

class PageControl : public Control {
  public:
    std::string className() const override { return "UIPageControl"; }
    void initWithFrame(const cg::Rect& frame) override;

    long numberOfPages() const { return pages_; }
    /// Negative counts become 0; the current page is held inside the new count.
    void setNumberOfPages(long n);
    long currentPage() const { return current_; }
    /// Held between 0 and the last page.
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h);
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool d) { defers_ = d; }
    /// Shows the current page when the display was deferred.
    void updateCurrentPageDisplay();
    /// The page the dots show (differs from currentPage only while deferred).
    long displayedPage() const { return displayed_; }

    const ns::Ref<Color>& pageIndicatorTintColor() const { return dotColour_; }
    void setPageIndicatorTintColor(const ns::Ref<Color>& c);
    const ns::Ref<Color>& currentPageIndicatorTintColor() const { return currentColour_; }
    void setCurrentPageIndicatorTintColor(const ns::Ref<Color>& c);

    /// The smallest size that shows `pages` dots.
    static cg::Size sizeForNumberOfPages(long pages);
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

    void drawRect(const cg::Rect& rect) override;
    void endTrackingWithTouch(Touch* touch, Event* event) override;

  private:
    long pages_ = 0, current_ = 0, displayed_ = 0;
    bool hidesForSinglePage_ = false, defers_ = false;
    ns::Ref<Color> dotColour_, currentColour_;
};

}  // namespace ui

// A row of page indicators, one per page, with the current page marked: dots of a settable diameter
// and spacing, or images for every page or single pages, placed by a horizontal and vertical alignment
// inside the bounds. It draws itself (no subviews). A tap steps one page towards the side of the row's
// middle it lands on and sends the value-changed event; with deferred display the marked page waits for
// updateCurrentPageDisplay. Main thread only.
#pragma once
#include <map>

#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"

class ZNPageControl : public ui::Control {
  public:
    enum : unsigned { AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };
    enum : unsigned { AlignTop = 1, AlignMiddle = 2, AlignBottom = 3 };

    std::string className() const override { return "ZNPageControl"; }
    void initWithFrame(const cg::Rect& frame) override;
    void awakeFromNib() override;

    int numberOfPages() const { return numberOfPages_; }
    /// A negative count is stored as 0; the current page is left as it is.
    void setNumberOfPages(int n);
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page) { setCurrentPage(page, false, false); }
    /// A page outside the range changes nothing and sends nothing.
    void setCurrentPage(int page, bool sendEvent, bool canDefer);
    int displayedPage() const { return displayedPage_; }
    void updateCurrentPageDisplay();

    double indicatorDiameter() const { return indicatorDiameter_; }
    void setIndicatorDiameter(double d);
    double indicatorMargin() const { return indicatorMargin_; }
    void setIndicatorMargin(double m);
    const ns::Ref<ui::Image>& pageIndicatorImage() const { return pageIndicatorImage_; }
    void setPageIndicatorImage(const ns::Ref<ui::Image>& image);
    const ns::Ref<ui::Image>& currentPageIndicatorImage() const { return currentPageIndicatorImage_; }
    void setCurrentPageIndicatorImage(const ns::Ref<ui::Image>& image);

    // Plain stores: the next redraw shows them.
    const ns::Ref<ui::Color>& pageIndicatorTintColor() const { return pageIndicatorTintColor_; }
    void setPageIndicatorTintColor(const ns::Ref<ui::Color>& c) { pageIndicatorTintColor_ = c; }
    const ns::Ref<ui::Color>& currentPageIndicatorTintColor() const { return currentPageIndicatorTintColor_; }
    void setCurrentPageIndicatorTintColor(const ns::Ref<ui::Color>& c) { currentPageIndicatorTintColor_ = c; }
    unsigned alignment() const { return alignment_; }
    void setAlignment(unsigned a) { alignment_ = a; }
    unsigned verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(unsigned a) { verticalAlignment_ = a; }
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h) { hidesForSinglePage_ = h; }
    bool defersCurrentPageDisplay() const { return defersCurrentPageDisplay_; }
    void setDefersCurrentPageDisplay(bool d) { defersCurrentPageDisplay_ = d; }

    /// Images of single pages (not redrawn by themselves); pages outside the range are ignored and
    /// read as nil; a nil image removes the page's entry.
    void setImage(const ns::Ref<ui::Image>& image, int page) { setImageForPage(image, page, false); }
    void setCurrentImage(const ns::Ref<ui::Image>& image, int page) { setImageForPage(image, page, true); }
    ns::Ref<ui::Image> imageForPage(int page) const { return imageForPage(page, false); }
    ns::Ref<ui::Image> currentImageForPage(int page) const { return imageForPage(page, true); }

    double measuredIndicatorWidth() const { return measuredIndicatorWidth_; }
    double measuredIndicatorHeight() const { return measuredIndicatorHeight_; }
    cg::Size sizeForNumberOfPages(int n) const;
    /// The page's slot, at y 0; the zero rect outside the range.
    cg::Rect rectForPageIndicator(int page) const;
    void sizeToFit();
    /// The page of the scroll view's offset; a scroll view without width changes nothing.
    void updatePageNumberForScrollView(ui::ScrollView& scrollView);

    /// Also redraws (hides the view's setFrame; a size change through the view redraws as well).
    void setFrame(const cg::Rect& frame);
    void drawRect(const cg::Rect& rect) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;

  private:
    void initialize();
    void updateMeasuredIndicatorSizes();
    double leftOffset() const;
    double topOffset() const;
    void setImageForPage(const ns::Ref<ui::Image>& image, int page, bool current);
    ns::Ref<ui::Image> imageForPage(int page, bool current) const;

    int displayedPage_ = 0;
    double measuredIndicatorWidth_ = 6, measuredIndicatorHeight_ = 6;
    std::map<int, ns::Ref<ui::Image>> pageImages_, currentPageImages_;
    bool hidesForSinglePage_ = false, defersCurrentPageDisplay_ = false;
    int numberOfPages_ = 0, currentPage_ = 0;
    double indicatorMargin_ = 10, indicatorDiameter_ = 6;
    unsigned alignment_ = AlignCenter, verticalAlignment_ = AlignMiddle;
    ns::Ref<ui::Image> pageIndicatorImage_;
    ns::Ref<ui::Color> pageIndicatorTintColor_;
    ns::Ref<ui::Image> currentPageIndicatorImage_;
    ns::Ref<ui::Color> currentPageIndicatorTintColor_;
};

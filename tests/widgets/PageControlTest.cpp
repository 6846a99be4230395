// The page control: the measured slot from the diameter and the two global images, the row's place
// for each alignment (in its slots and in its drawing), taps stepping one page towards their side,
// deferred display, sizeToFit, what redraws, made from an archive, and counts, pages and lengths
// that are out of range.
#include <cmath>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/graphics/ImageContext.h"
#include "tests/ui/InputFixture.h"
#include "widgets/controls/ZNPageControl.h"

namespace {

// Draws a white image at scale 1, so its size in points is its size in pixels. The image has to be
// taken before the context ends.
ns::Ref<ui::Image> imageOfSize(double w, double h) {
    ui::graphicsBeginImageContextWithOptions({w, h}, false, 1);
    ui::Color::whiteColor()->setFill();
    ui::graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, w, h));
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return image;
}

// A control that stands in no window, with five pages, the first one current, and the default
// diameter of 6 and margin of 10 that the expected numbers below rest on.
ns::Ref<ZNPageControl> fivePages(const cg::Rect& frame = cg::makeRect(0, 0, 200, 36)) {
    auto c = ui::makeView<ZNPageControl>(frame);
    c->setNumberOfPages(5);
    return c;
}

TEST(PageControl, TheSlotIsTheDiameterOrTheCurrentPageImage) {
    struct Case {
        const char* what;
        cg::Size page, current;  // zero: no image
        double width, height;
    } cases[] = {
        {"dots only", {0, 0}, {0, 0}, 6, 6},
        {"a wide page image", {10, 4}, {0, 0}, 10, 6},
        {"a current-page image", {0, 0}, {8, 9}, 8, 9},
        {"both: the current-page image decides, even when smaller", {20, 20}, {8, 3}, 8, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto control = fivePages();
        // A width of 0 skips the setter altogether, so the control keeps the state of never having
        // had an image.
        if (c.page.width > 0) control->setPageIndicatorImage(imageOfSize(c.page.width, c.page.height));
        if (c.current.width > 0) control->setCurrentPageIndicatorImage(imageOfSize(c.current.width, c.current.height));
        // Width and height are measured separately, each the larger of the diameter and the
        // deciding image. A 10 by 4 image gives 10 wide but 6 high, and an 8 by 3 one gives 8 by
        // 6.
        EXPECT_EQ(control->measuredIndicatorWidth(), c.width);
        EXPECT_EQ(control->measuredIndicatorHeight(), c.height);
    }
    // A larger diameter wins over a small image.
    auto control = fivePages();
    control->setCurrentPageIndicatorImage(imageOfSize(4, 4));
    control->setIndicatorDiameter(12);
    EXPECT_EQ(control->measuredIndicatorWidth(), 12);
}

TEST(PageControl, TheRowSitsWhereItsAlignmentSays) {
    // Five 6-point slots 10 apart make a 70-point row in a 200-point control.
    struct Case {
        // The row is 5 * 6 + 4 * 10 = 70 wide, so centred it starts at (200 - 70) / 2 = 65 and
        // right-aligned at 200 - 70 = 130. The value 7 is none of the three alignments and is
        // placed as left.
        unsigned alignment;
        double first;
    } cases[] = {
        {ZNPageControl::AlignCenter, 65}, {ZNPageControl::AlignRight, 130}, {ZNPageControl::AlignLeft, 0}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        auto control = fivePages();
        control->setAlignment(c.alignment);
        EXPECT_EQ(control->rectForPageIndicator(0), cg::makeRect(c.first, 0, 6, 6));
        // Each slot starts 6 + 10 = 16 after the one before, so the fifth is 4 * 16 = 64 further
        // on.
        EXPECT_EQ(control->rectForPageIndicator(4), cg::makeRect(c.first + 64, 0, 6, 6))
            << "y is 0 whatever the alignment";
    }
    auto control = fivePages();
    // Pages run from 0 to 4. An index on either side gets an empty rectangle, not a place beyond
    // the row.
    EXPECT_EQ(control->rectForPageIndicator(5), cg::Rect{});
    EXPECT_EQ(control->rectForPageIndicator(-1), cg::Rect{});
    // No pages means no margins either, so the width is 0 and not -10. The height stays that of
    // one slot.
    EXPECT_EQ(control->sizeForNumberOfPages(0), (cg::Size{0, 6}));
}

TEST(PageControl, DrawsTheCurrentDotWhiteWhereTheAlignmentsPutIt) {
    // In drawing, unlike in rectForPageIndicator, the vertical alignment counts: a 6-point row in
    // 36 points starts at 15 in the middle, 30 at the bottom and 0 at the top.
    struct Case {
        unsigned alignment, vertical;
        int x, top;  // the current (first) dot's box
    } cases[] = {{ZNPageControl::AlignCenter, ZNPageControl::AlignMiddle, 65, 15},
                 {ZNPageControl::AlignRight, ZNPageControl::AlignBottom, 130, 30},
                 {ZNPageControl::AlignLeft, ZNPageControl::AlignTop, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        auto control = fivePages();
        control->setBackgroundColor(ui::Color::blackColor());
        control->setAlignment(c.alignment);
        control->setVerticalAlignment(c.vertical);
        auto picture = ui::Renderer::renderView(*control, 1);
        ASSERT_TRUE(picture);
        // Three points in from the box's corner is the middle of a 6-point dot, away from its
        // softened edge. At scale 1 a point is a pixel.
        const auto centre = picture->pixel(c.x + 3, c.top + 3);
        EXPECT_GT(centre[0], 230) << "the current page is white";
        const auto next = picture->pixel(c.x + 16 + 3, c.top + 3);
        // White at 0.3 over black is about 77 of 255. The range leaves room for how the colours
        // are blended.
        EXPECT_GT(next[0], 40);
        EXPECT_LT(next[0], 110) << "other pages are white at 0.3";
        // 20 points below the row's top, wrapped at the control's height of 36, gives y = 35, 14
        // and 20, each outside the row.
        EXPECT_LT(picture->pixel(c.x + 3, (c.top + 20) % 36)[0], 10) << "nothing beside the row";
    }
}

// A page's own image replaces the dot, as current and as other page; a single page draws nothing when
// asked to hide, and no pages draw nothing at all.
TEST(PageControl, PageImagesReplaceDotsAndASinglePageCanHide) {
    // The picture is as large as the 6-point slot, so it fills the place of the dot. Red differs
    // from any dot, which is white or grey.
    ui::graphicsBeginImageContextWithOptions({6, 6}, false, 1);
    ui::Color::colorWithRed(1, 0, 0, 1)->setFill();
    ui::graphicsGetCurrentContext()->fillRect(cg::makeRect(0, 0, 6, 6));
    auto red = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();

    auto control = fivePages();
    control->setBackgroundColor(ui::Color::blackColor());
    // Page 0 is current and page 1 is not, so each uses the kind of image that applies to it.
    control->setCurrentImage(red, 0);
    control->setImage(red, 1);
    control->setCurrentImage(red, 2);  // page 2 is not current: its dot stays
    auto picture = ui::Renderer::renderView(*control, 1);
    ASSERT_TRUE(picture);
    // The first two slots start at 65 and 65 + 16 = 81. Low green tells the red image from a white
    // dot, whose red is just as high.
    for (int x : {65, 81}) {
        SCOPED_TRACE(x);
        EXPECT_GT(picture->pixel(x + 3, 18)[0], 230);
        EXPECT_LT(picture->pixel(x + 3, 18)[1], 20);
    }
    // The third slot starts at 65 + 2 * 16 = 97. Equal red and green mean that no red image was
    // drawn there.
    EXPECT_EQ(picture->pixel(97 + 3, 18)[0], picture->pixel(97 + 3, 18)[1]) << "a grey dot";

    // Hiding applies to exactly one page: two pages are drawn even when it is asked for, and one
    // page is drawn when it is not.
    struct Case {
        int pages;
        bool hides;
        bool drawn;
    } cases[] = {{1, true, false}, {1, false, true}, {2, true, true}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        auto one = ui::makeView<ZNPageControl>(cg::makeRect(0, 0, 200, 36));
        one->setBackgroundColor(ui::Color::blackColor());
        one->setNumberOfPages(c.pages);
        one->setHidesForSinglePage(c.hides);
        one->setAlignment(ZNPageControl::AlignLeft);
        auto shown = ui::Renderer::renderView(*one, 1);
        ASSERT_TRUE(shown);
        // Left-aligned and vertically centred, the first dot covers x 0 to 6 and y 15 to 21, so
        // (3, 18) is its middle.
        EXPECT_EQ(shown->pixel(3, 18)[0] > 230, c.drawn);
    }
}

// The control sits in a window so that taps reach it by hit testing, and its value-changed events
// are counted next to the page they lead to.
class PageControlTapTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        control = fivePages(cg::makeRect(60, 100, 200, 36));
        control->addTarget(nullptr, ns::Selector("changed:"), ui::ControlEventValueChanged,
                           [this](ui::Control&, ui::Event*) { ++events; });
        window->addSubview(control);
    }
    // Left or right of the row's middle (screen x 160), anywhere in the control.
    void tap(bool right) {
        // The control spans x 60 to 260 and its row only 125 to 195, so both taps land beside the
        // dots and the side alone decides.
        ui::SyntheticInput::tap({right ? 250.0 : 70.0, 110});
        ui::SyntheticInput::advance(0.5);
    }
    ns::Ref<ZNPageControl> control;
    int events = 0;
};

TEST_F(PageControlTapTest, ATapStepsOnePageTowardsItsSideWithoutWrapping) {
    // The steps build on each other on one control. The first tap left at page 0 and the last tap
    // right at page 4 change nothing, so they must not raise the event count either.
    struct Step {
        bool right;
        int page, events;
    } steps[] = {{false, 0, 0}, {true, 1, 1}, {true, 2, 2}, {false, 1, 3},
                 {true, 2, 4},  {true, 3, 5}, {true, 4, 6}, {true, 4, 6}};
    for (const auto& s : steps) {
        tap(s.right);
        EXPECT_EQ(control->currentPage(), s.page);
        EXPECT_EQ(control->displayedPage(), s.page);
        EXPECT_EQ(events, s.events);
    }
}

TEST_F(PageControlTapTest, DeferredDisplayMarksTheNewPageOnlyWhenUpdated) {
    control->setDefersCurrentPageDisplay(true);
    tap(true);
    EXPECT_EQ(control->currentPage(), 1);
    EXPECT_EQ(events, 1);
    // The page has changed and been reported, but the mark stays on the old one until
    // updateCurrentPageDisplay is called.
    EXPECT_EQ(control->displayedPage(), 0);
    control->updateCurrentPageDisplay();
    EXPECT_EQ(control->displayedPage(), 1);
    // Setting the page in code never defers.
    control->setCurrentPage(3);
    EXPECT_EQ(control->displayedPage(), 3);
    // A page set in code sends no event, so the count is still that of the single tap.
    EXPECT_EQ(events, 1);
}

TEST(PageControl, SizeToFitKeepsTheOriginAndIsAtLeast36High) {
    // The frame starts too wide and too low, so fitting has to shrink one side, from 100 to 6, and
    // grow the other, from 10 to 36.
    auto one = ui::makeView<ZNPageControl>(cg::makeRect(5, 7, 100, 10));
    one->setNumberOfPages(1);
    one->sizeToFit();
    EXPECT_EQ(one->frame(), cg::makeRect(5, 7, 6, 36));
    auto five = fivePages();
    // A 40-point image is taller than the 36-point minimum, so here the slot's height decides.
    five->setCurrentPageIndicatorImage(imageOfSize(8, 40));
    five->sizeToFit();
    EXPECT_EQ(five->frame(), cg::makeRect(0, 0, 5 * 8 + 4 * 10, 40));
}

TEST(PageControl, OnlyChangesOfWhatIsDrawnRedraw) {
    auto control = fivePages();
    // The same image object is set twice below, so it is kept in a variable.
    auto dot = imageOfSize(8, 8);
    control->setPageIndicatorImage(dot);
    // Tells whether the layer was marked for display, then renders the control, which clears the
    // mark. Each call therefore covers just the changes made since the last one.
    auto redrawn = [&] {
        const bool marked = control->layer()->needsDisplay();
        ui::Renderer::renderView(*control, 1);
        return marked;
    };
    // Clears the mark left by setting the control up, so the next answer is about the following
    // lines only.
    redrawn();
    control->setPageIndicatorImage(dot);
    control->setAlignment(ZNPageControl::AlignRight);
    control->setPageIndicatorTintColor(ui::Color::redColor());
    control->setImage(imageOfSize(4, 4), 2);
    EXPECT_FALSE(redrawn()) << "an equal image, the alignment, a tint and a page's image wait for the next redraw";
    control->setNumberOfPages(5);
    control->setIndicatorMargin(10);
    control->setIndicatorDiameter(6);
    EXPECT_FALSE(redrawn()) << "equal values";
    // Same size and same pixels, but another object, and that counts as a change.
    control->setPageIndicatorImage(imageOfSize(8, 8));
    EXPECT_TRUE(redrawn());
    control->setNumberOfPages(6);
    EXPECT_TRUE(redrawn());
    control->setFrame(cg::makeRect(0, 0, 300, 36));
    EXPECT_TRUE(redrawn());
}

TEST(PageControl, MadeFromAnArchiveItIsSetUpAsFromAFrame) {
    auto archived = std::make_shared<ZNPageControl>();
    // There is no archive to read from, so everything checked below must come from the control's
    // own setup, shared with the way that takes a frame.
    archived->initWithCoder(nullptr);
    auto framed = ui::makeView<ZNPageControl>(cg::Rect{});
    for (auto* c : {archived.get(), framed.get()}) {
        EXPECT_EQ(c->numberOfPages(), 0);
        EXPECT_EQ(c->indicatorDiameter(), 6);
        EXPECT_EQ(c->indicatorMargin(), 10);
        EXPECT_EQ(c->measuredIndicatorWidth(), 6);
        EXPECT_EQ(c->alignment(), ZNPageControl::AlignCenter);
        EXPECT_EQ(c->verticalAlignment(), ZNPageControl::AlignMiddle);
        ASSERT_TRUE(c->backgroundColor());
        EXPECT_TRUE(c->backgroundColor()->isEqual(*ui::Color::clearColor()));
    }
}

TEST(PageControl, CountsPagesAndLengthsOutOfRangeAreKeptSafe) {
    auto control = fivePages();
    control->setCurrentPage(4);
    // A negative count becomes 0. The current page is not pulled into range, so it is valid again
    // once there are five pages.
    control->setNumberOfPages(-3);
    EXPECT_EQ(control->numberOfPages(), 0);
    EXPECT_EQ(control->currentPage(), 4) << "the page is left as it is";
    control->setNumberOfPages(5);
    // Pages out of range are refused, not moved to the nearest one: -1 would otherwise give page
    // 0. 5 is the first value past the end.
    for (int page : {-1, 5, 1 << 30}) {
        control->setCurrentPage(page);
        EXPECT_EQ(control->currentPage(), 4);
    }
    // Page images outside the range are ignored; nil removes one.
    control->setImage(imageOfSize(3, 3), 9);
    EXPECT_FALSE(control->imageForPage(9));
    // A page's image as current and its image as other page are kept apart, so setting one leaves
    // the other empty.
    control->setCurrentImage(imageOfSize(3, 3), 1);
    EXPECT_TRUE(control->currentImageForPage(1));
    EXPECT_FALSE(control->imageForPage(1));
    control->setCurrentImage(nullptr, 1);
    EXPECT_FALSE(control->currentImageForPage(1));
    // Lengths that are not finite or negative are refused.
    for (double bad : {double(NAN), double(INFINITY), -4.0}) {
        control->setIndicatorDiameter(bad);
        control->setIndicatorMargin(bad);
    }
    EXPECT_EQ(control->indicatorDiameter(), 6);
    EXPECT_EQ(control->indicatorMargin(), 10);
    // Millions of pages draw only what lies in the bounds.
    control->setNumberOfPages(5'000'000);
    // The row is about 80 million points wide in a 200-point control, and its current page lies
    // far outside. Visiting each page would show in the time measured below.
    control->setCurrentPage(4'999'999);
    const double started = ns::Clock::now();
    EXPECT_TRUE(ui::Renderer::renderView(*control, 1));
    EXPECT_LT(ns::Clock::now() - started, 1.0);
}

TEST(PageControl, TheScrollViewsOffsetChoosesThePage) {
    auto control = fivePages();
    auto scroll = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, 320, 200));
    scroll->setContentSize({320 * 5, 200});
    // 650 / 320 is just over 2, so the third page, index 2, is chosen.
    scroll->setContentOffset({650, 0});
    control->updatePageNumberForScrollView(*scroll);
    EXPECT_EQ(control->currentPage(), 2);
    // With a width of 0 there is no page width to divide by, so the call leaves the page as it
    // was.
    auto flat = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, 0, 200));
    flat->setContentOffset({650, 0});
    control->updatePageNumberForScrollView(*flat);
    EXPECT_EQ(control->currentPage(), 2);
}

}  // namespace

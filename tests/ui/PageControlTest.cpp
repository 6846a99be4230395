// The page control: taps either side of the current dot, the limits, deferred display, counts held
// in range, and hiding for a single page.
#include "InputFixture.h"
#include "platform/ui/PageControl.h"

namespace {

using namespace ui;

// Every test starts with a five-page control laid across the bottom of the window, and with a
// record of the pages it reported.
class PageControlTest : public uitest::InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        dots = makeView<PageControl>(cg::makeRect(0, 440, 320, 40));
        dots->setNumberOfPages(5);
        // The action reads currentPage() while the event is being sent, so the record also proves
        // that the page changes before the targets hear of it.
        dots->addTarget(nullptr, "changed:", ControlEventValueChanged,
                        [this](Control&, Event*) { changes.push_back(dots->currentPage()); });
        window->addSubview(dots);
    }
    ns::Ref<PageControl> dots;
    std::vector<long> changes;
};

// Only the side of the current dot counts, not the distance. With page 2 centred at 160, a tap at
// 200 lies beyond the dot of page 4 (192) yet moves only to 3, and 159 already counts as left.
TEST_F(PageControlTest, ATapBesideTheCurrentDotTurnsOnePage) {
    // Five dots are 71 points wide, centred: the dot of page p is centred at 128 + 16 p.
    struct Case {
        const char* what;
        long start;
        bool defers;
        double x;
        // The expected displayedPage() right after the tap, before updateCurrentPageDisplay() is
        // called.
        long page, shown;
        bool sent;
    } cases[] = {
        {"right of the dot", 2, false, 200, 3, 3, true},        {"left of the dot", 2, false, 100, 1, 1, true},
        {"just left of its centre", 2, false, 159, 1, 1, true}, {"nothing before the first", 0, false, 50, 0, 0, false},
        {"nothing after the last", 4, false, 300, 4, 4, false}, {"deferred: the dots wait", 2, true, 200, 3, 2, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Deferral is off while the start page is set, so that the displayed dot starts out level
        // with the current page.
        dots->setDefersCurrentPageDisplay(false);
        dots->setCurrentPage(c.start);
        dots->setDefersCurrentPageDisplay(c.defers);
        // Drops what earlier rows recorded; otherwise the second row would compare {3, 1} with
        // {1}.
        changes.clear();
        SyntheticInput::tap({c.x, 460});
        SyntheticInput::advance(0.5);
        EXPECT_EQ(dots->currentPage(), c.page);
        EXPECT_EQ(dots->displayedPage(), c.shown);
        EXPECT_EQ(changes, c.sent ? std::vector<long>{c.page} : std::vector<long>{});
        // Only the deferred row changes here, its dots going from 2 to 3.
        dots->updateCurrentPageDisplay();
        EXPECT_EQ(dots->displayedPage(), c.page);
    }
}

TEST_F(PageControlTest, CountsAndPagesStayInRange) {
    dots->setCurrentPage(9);
    EXPECT_EQ(dots->currentPage(), 4);
    dots->setCurrentPage(-1);
    EXPECT_EQ(dots->currentPage(), 0);
    dots->setCurrentPage(3);
    // Shrinking the count pulls page 3 back to the last page left, index 1.
    dots->setNumberOfPages(2);
    EXPECT_EQ(dots->currentPage(), 1);
    // A negative count becomes zero, and the page then rests at 0, not -1.
    dots->setNumberOfPages(-4);
    EXPECT_EQ(dots->numberOfPages(), 0);
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3).width, 3 * 7 + 2 * 9);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(-3).width, 0);
    // The count is still zero from the -4 above, so hiding covers no pages as well as one. Later
    // count changes alone show and hide the control again.
    dots->setHidesForSinglePage(true);
    EXPECT_TRUE(dots->isHidden());
    dots->setNumberOfPages(2);
    EXPECT_FALSE(dots->isHidden());
    dots->setNumberOfPages(1);
    EXPECT_TRUE(dots->isHidden());
}

}  // namespace

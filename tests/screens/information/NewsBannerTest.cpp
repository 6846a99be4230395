// The news banner: its pages and wrap copies, the page formula, wrapping, the timer, taps and titles,
// and its lifetime with its timer.
#include <gtest/gtest.h>

#include "platform/ns/Number.h"
#include "platform/ui/Label.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "screens/information/InfomationAdvView.h"
#include "tests/screens/ScreensFixture.h"
#include "widgets/controls/ZNPageControl.h"

namespace {

using screenstest::ScreensTest;

// The records count from 0, their ids from 100 and their titles from 1, so record 0 has id 100 and
// title 头条1. With `titles` false the "title" key is absent, not empty.
ns::Ref<ns::Array> banners(int n, bool titles = true) {
    auto a = ns::MutableArray::array();
    for (int i = 0; i < n; ++i) {
        auto d = ns::MutableDictionary::dictionary();
        d->setObject(ns::str("http://127.0.0.1:9/b" + std::to_string(i) + ".png"), "showpic");
        d->setObject(ns::str(std::to_string(100 + i)), "infomationid");
        if (titles) d->setObject(ns::str("头条" + std::to_string(i + 1)), "title");
        a->addObject(d);
    }
    return a;
}

// Keeps the reported ids in the order they arrive, so a test can check order and repeats as well
// as the values.
class Recorder : public ZScrollerViewDelegate {
  public:
    void ZScrollerViewDidClicked(long id) override { clicked.push_back(id); }
    std::vector<long> clicked;
};

class NewsBanner : public ScreensTest {
  protected:
    // The window holds the banner as well as the caller, so dropping the returned reference alone
    // does not release it.
    ns::Ref<InfomationAdvView> make(int n, bool titles = true) {
        auto a = banners(n, titles);
        auto banner = InfomationAdvView::initWithFrameRect(cg::makeRect(0, 0, 320, 150), a, a);
        window->addSubview(banner);
        return banner;
    }
    /// The picture views of the strip, by their x.
    static std::map<double, ui::ImageView*> pages(InfomationAdvView& banner) {
        // Sorted by x, so walking the map goes through the strip from left to right. Two pictures
        // at the same x would share one entry, so a size check also catches overlapping pages. The
        // pointers are borrowed from the banner and must not outlive it.
        std::map<double, ui::ImageView*> out;
        for (const auto& v : banner.scrollView()->subviews())
            if (auto* image = ns::as<ui::ImageView>(v); image && image->frame().size.height == 130)
                out[image->frame().origin.x] = image;
        return out;
    }
};

TEST_F(NewsBanner, PagesAreThreeHundredAndTwentyApartWithWrapCopies) {
    auto banner = make(3);
    auto strip = pages(*banner);
    // Must stop the test on a mismatch, because the loop below indexes five tags by position.
    ASSERT_EQ(strip.size(), 5u);
    // The copy of the last record, the three real ones, then the copy of the first.
    const long tags[] = {102, 100, 101, 102, 100};
    long i = 0;
    for (const auto& [x, view] : strip) {
        EXPECT_EQ(x, 320.0 * double(i));
        EXPECT_EQ(view->tag(), tags[i]);
        const bool real = i >= 1 && i <= 3;
        EXPECT_EQ(view->isUserInteractionEnabled(), real);
        EXPECT_EQ(view->gestureRecognizers().size(), real ? 1u : 0u);
        ++i;
    }
    EXPECT_EQ(banner->scrollView()->contentSize().width, 640 + 320 * 3);
    // The strip opens on its second picture, since x 0 holds the copy of the last record.
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 320);
    EXPECT_EQ(banner->noteTitle()->text(), "头条1");
    EXPECT_EQ(banner->advPageControl()->numberOfPages(), 3);
}

TEST_F(NewsBanner, ThePageFollowsTheOffset) {
    auto banner = make(3);
    // p = floor((x - w / (n + 2)) / w) + 1 with w 320, n 3.
    const std::pair<double, long> cases[] = {{0, 0}, {63, 0}, {64, 1}, {320, 1}, {383, 1}, {384, 2}, {1280, 4}};
    // Here w / (n + 2) is 64, so a page changes 64 points after its left edge: 383 gives floor(319
    // / 320) + 1 = 1, and 384 gives floor(320 / 320) + 1 = 2.
    for (const auto& [x, page] : cases) EXPECT_EQ(banner->pageForOffset(x), page) << x;
    banner->scrollView()->setContentOffset({640, 0});
    // Strip pages count the leading copy and dots do not: offset 640 is page 2, which is dot 1.
    EXPECT_EQ(banner->advPageControl()->currentPage(), 1);
    EXPECT_EQ(banner->noteTitle()->text(), "头条2");
    banner->scrollView()->setContentOffset({1280, 0});  // the copy of the first: the last title stays
    EXPECT_EQ(banner->noteTitle()->text(), "头条3");
}

TEST_F(NewsBanner, SwipingPastEitherEndJumpsToTheRealRecord) {
    auto banner = make(3);
    // From the last record's copy to the real one, from the first record's copy to the real one,
    // and a real page that must stay put.
    const std::pair<double, double> cases[] = {{0, 960}, {1280, 320}, {640, 640}};
    for (const auto& [from, to] : cases) {
        banner->scrollView()->setContentOffset({from, 0});
        // Called by hand, because the offset is set directly and no swipe runs that could end.
        banner->scrollViewDidEndDecelerating(*banner->scrollView());
        EXPECT_EQ(banner->scrollView()->contentOffset().x, to) << from;
    }
}

TEST_F(NewsBanner, TheTimerTurnsAPageEveryFiveSeconds) {
    auto banner = make(3);
    advance(5.0);
    EXPECT_EQ(banner->advPageControl()->currentPage(), 1);
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 640);
    // Two more turns: record 1 to record 2 at 960, then round to record 0, which must rest at the
    // real 320 and not at its copy at 1280.
    advance(10.0);
    EXPECT_EQ(banner->advPageControl()->currentPage(), 0);  // after the last, the first
    EXPECT_EQ(banner->scrollView()->contentOffset().x, 320);
    // One record stays on page 0 and keeps scrolling to 320.
    auto one = make(1);
    ASSERT_EQ(pages(*one).size(), 3u);
    // Moved off 320 first, so that finding 320 afterwards shows the timer scrolled.
    one->scrollView()->setContentOffset({0, 0});
    advance(5.0);
    EXPECT_EQ(one->advPageControl()->currentPage(), 0);
    EXPECT_EQ(one->scrollView()->contentOffset().x, 320);
}

TEST_F(NewsBanner, OnlyARealPictureReportsItsItem) {
    auto banner = make(2);
    auto recorder = std::make_shared<Recorder>();
    banner->setDelegate(recorder);
    for (const auto& [x, view] : pages(*banner)) {
        // The wrap copies carry no recognizer, so only the real pictures are pressed, in strip
        // order.
        if (view->gestureRecognizers().empty()) continue;
        banner->imagePressed(*view);
    }
    EXPECT_EQ(recorder->clicked, (std::vector<long>{100, 101}));
    // The banner holds its delegate weakly: a delegate that is gone hears nothing, and nothing breaks.
    recorder.reset();
    banner->imagePressed(*pages(*banner).at(320));
}

// As a finger does it: a tap on the picture shown reports its item; a swipe pages, and a swipe right
// from the first record lands on the last one (through its copy), with its title and dot.
TEST_F(NewsBanner, FingersTapAndSwipeThroughTheStrip) {
    auto banner = make(3);
    auto recorder = std::make_shared<Recorder>();
    banner->setDelegate(recorder);
    ui::SyntheticInput::tap({160, 60});
    ui::SyntheticInput::advance(0.5);
    EXPECT_EQ(recorder->clicked, std::vector<long>{100});
    struct Step {
        double fromX, toX;
        double offset;
        int page;
        const char* title;
    };
    // Each step starts where the one before ended: 320 to 640, back to 320, then right onto the
    // copy at 0, which becomes 960.
    const Step steps[] = {{280, 40, 640, 1, "头条2"}, {40, 280, 320, 0, "头条1"}, {40, 280, 960, 2, "头条3"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.title);
        // Counting 0.2 as the drag's length, the waits add up to 0.5 + 3 * (0.2 + 1.2) = 4.7
        // seconds, just under the timer's five. Longer waits or a fourth step would let a timer
        // turn change the page under the checks.
        ui::SyntheticInput::drag({step.fromX, 60}, {step.toX, 60}, 0.2);
        ui::SyntheticInput::advance(1.2);  // the three swipes end before the timer's first turn
        EXPECT_EQ(banner->scrollView()->contentOffset().x, step.offset);
        EXPECT_EQ(banner->advPageControl()->currentPage(), step.page);
        EXPECT_EQ(banner->noteTitle()->text(), step.title);
    }
}

TEST_F(NewsBanner, RecordsWithoutTitlesShowNone) {
    auto banner = make(2, false);
    EXPECT_EQ(banner->noteTitle()->text(), "");
    // A turn moves to another record, so the missing title has to be handled then too, not just
    // when the banner is built.
    advance(5.0);
    EXPECT_EQ(banner->noteTitle()->text(), "");
}

TEST_F(NewsBanner, NoRecordsGiveNoPagesAndAnIdleTimer) {
    auto banner = make(0);
    EXPECT_TRUE(pages(*banner).empty());
    EXPECT_EQ(banner->advPageControl()->numberOfPages(), 0);
    // Read rather than assumed: the test fixes no starting offset for an empty strip, only that
    // the timer leaves it alone.
    const double x = banner->scrollView()->contentOffset().x;
    advance(5.0);
    EXPECT_EQ(banner->scrollView()->contentOffset().x, x);
    EXPECT_EQ(banner->advPageControl()->currentPage(), 0);
}

TEST_F(NewsBanner, AReleasedBannerGoesAndItsTimerStops) {
    std::weak_ptr<InfomationAdvView> weak;
    ns::Ref<ns::Timer> timer;
    {
        auto banner = make(3);
        weak = banner;
        // A strong reference, so the timer can still be asked for its state once the banner is
        // gone.
        timer = banner->timer();
        // Without this the window would keep the banner alive past the scope and `weak` would not
        // expire.
        banner->removeFromSuperview();
    }
    // Expiry right at the end of the scope also shows that the timer, still held here, does not
    // keep the banner alive.
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isValid()) << "the banner ends its timer as it goes, not at the timer's next firing";
}

}  // namespace

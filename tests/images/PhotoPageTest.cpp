// Photo pages: fitting, zoom by double tap, the single tap that toggles the bars, the turn that
// springs back, the caption strip, popover sizes, local files and what bad pictures do.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/ns/Activity.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/NotificationCenter.h"
#include "tests/images/PhotoViewerFixture.h"

namespace {

// A page's background file read holds the process's activity count until its picture is shown.
bool readingFiles() {
    // The search compares whole strings, so this text has to equal the name under which the page
    // registers its read. With any other text the function would return false at once, and the
    // spinUntil calls below would stop before the read had finished.
    auto work = ns::Activity::pending();
    return std::find(work.begin(), work.end(), "photo viewer pictures loading") != work.end();
}

using phototest::picture;

// Puts single pages straight into the fixture's window, without a viewer around them, and counts
// the notifications they cause. Counters and observer tokens belong to the fixture, so they last
// for the whole test body.
class PhotoPageTest : public phototest::PhotoTest {
  protected:
    // The expected frames below are worked out for the default 320 x 480. The window keeps the
    // page as a subview, so a loop that makes several pages removes each one before the next, or
    // the old ones would lie beneath and could still take part.
    ns::Ref<ZOPhotoImageView> page(cg::Size size = {320, 480}) {
        auto p = ui::makeView<ZOPhotoImageView>(cg::Rect{{0, 0}, size});
        window->addSubview(p);
        return p;
    }
    /// Counts the notifications of a name while the test runs.
    int* count(const char* name) {
        // The observer and the counters vector share ownership of the number. That keeps the bare
        // pointer returned here valid until the fixture is destroyed.
        auto counter = std::make_shared<int>(0);
        // As in Cocoa, the null object means that the notification counts whichever object posts
        // it.
        tokens.push_back(ns::NotificationCenter::defaultCenter()->addObserverForName(
            std::string(name), nullptr, [counter](const auto&) { ++*counter; }));
        counters.push_back(counter);
        return counter.get();
    }
    void TearDown() override {
        // The default centre outlives the test, so observers left in it would go on counting in
        // later tests. They go before the base class resets the shared state.
        for (const auto& t : tokens) ns::NotificationCenter::defaultCenter()->removeObserver(t);
        PhotoTest::TearDown();
    }
    std::vector<ns::Id> tokens;
    std::vector<std::shared_ptr<int>> counters;
};

// The larger of the ratios width / 320 and height / 480 decides the scale. For 2000 x 1000 they
// are 6.25 and about 2.08, so the picture becomes 320 x 160, and (480 - 160) / 2 puts it at y 160.
// Small pictures grow too: 1 x 1 becomes 320 x 320.
TEST_F(PhotoPageTest, PicturesFitThePageByTheirLargerRatioCentred) {
    struct Case {
        cg::Size image;
        cg::Rect fitted;
    } cases[] = {
        {{2000, 1000}, cg::makeRect(0, 160, 320, 160)},
        {{1000, 2000}, cg::makeRect(40, 0, 240, 480)},
        {{320, 480}, cg::makeRect(0, 0, 320, 480)},
        {{1, 1}, cg::makeRect(0, 80, 320, 320)},
        {{20000, 1}, cg::makeRect(0, 240 - 0.008, 320, 0.016)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height);
        auto p = page();
        p->setPhoto(ZOQuickPhoto::withImage(picture(c.image.width, c.image.height)));
        cg::Rect frame = p->scrollView()->frame();
        EXPECT_NEAR(frame.origin.x, c.fitted.origin.x, 1e-6);
        EXPECT_NEAR(frame.origin.y, c.fitted.origin.y, 1e-6);
        EXPECT_NEAR(frame.size.width, c.fitted.size.width, 1e-6);
        EXPECT_NEAR(frame.size.height, c.fitted.size.height, 1e-6);
        // Asking again after the layout must give the same frame, so that repeated layouts do not
        // make the picture drift or shrink.
        EXPECT_NEAR(p->frameToFitCurrentView().size.width, frame.size.width, 1e-6);
        EXPECT_NEAR(p->frameToFitCurrentView().origin.y, frame.origin.y, 1e-6);
        EXPECT_TRUE(p->imageView()->frame() == p->scrollView()->bounds());
        EXPECT_TRUE(p->isUserInteractionEnabled());
        EXPECT_FALSE(p->loading());
        p->removeFromSuperview();
    }
}

// Fitting divides by the page's sides, and with a side of zero an infinite ratio times zero would
// give NaN. A page may get its picture before its size, so the frames have to stay finite and a
// later layout has to recover fully.
TEST_F(PhotoPageTest, AZeroSizedPageHasNoNaNFrames) {
    auto p = page({0, 0});
    p->setPhoto(ZOQuickPhoto::withImage(picture(100, 100)));
    EXPECT_TRUE(phototest::finite(p->scrollView()->frame()));
    EXPECT_TRUE(phototest::finite(p->imageView()->frame()));
    p->setFrame(cg::makeRect(0, 0, 320, 480));
    // The layout is asked for explicitly after the new frame. The square picture then fills the
    // width of 320 and is centred at (480 - 320) / 2 = 80.
    p->layoutScrollViewAnimated(false);
    EXPECT_TRUE(p->scrollView()->frame() == cg::makeRect(0, 80, 320, 320));
}

TEST_F(PhotoPageTest, ADoubleTapZoomsToTwoAndAHalfAndASecondOneBack) {
    auto p = page();
    p->setPhoto(ZOQuickPhoto::withImage(picture(640, 480)));
    int* toggles = count(kZOPhotoViewToggleBars);
    auto doubleTap = [] {
        // The clock is not advanced between the two taps, so the second falls within the wait for
        // a double tap.
        ui::SyntheticInput::tap({160, 240});
        ui::SyntheticInput::tap({160, 240});
    };
    doubleTap();
    advance(0.5);
    EXPECT_DOUBLE_EQ(p->scrollView()->zoomScale(), 2.5);
    // This extra pause separates the two pairs, so that the next tap starts a new gesture instead
    // of continuing the last one.
    advance(0.5);
    doubleTap();
    advance(0.5);
    EXPECT_DOUBLE_EQ(p->scrollView()->zoomScale(), 1.0);
    // Zooming back has to restore the fitted frame exactly: 640 x 480 at half size is 320 x 240,
    // centred at y 120.
    EXPECT_TRUE(p->scrollView()->frame() == cg::makeRect(0, 120, 320, 240));
    EXPECT_TRUE(p->imageView()->frame() == p->scrollView()->bounds());
    // The first tap of each pair starts as a possible single tap. The second has to cancel it, or
    // the bars would flicker with every zoom.
    EXPECT_EQ(*toggles, 0);
}

// The black margins of a letterboxed picture take taps too: a double tap there zooms towards the
// picture, a single one toggles the bars.
TEST_F(PhotoPageTest, TapsOnTheMarginsBesideAPictureZoomAndToggleTheBars) {
    struct Case {
        cg::Size image;
        cg::Point tap;
        // For the wide picture, 320 points grow to 800 at a zoom of 2.5. The tap's x of 160 moves
        // to 400, and keeping that in the middle of the page gives 400 - 160 = 240.
        double offsetX;  // where the zoomed picture rests
    } cases[] = {
        {{2000, 1000}, {160, 100}, 240},  // above a wide picture (320 x 160 at y 160)
        {{2000, 1000}, {160, 400}, 240},  // below it
        {{1000, 2000}, {20, 240}, 0},     // left of a tall one (240 x 480 at x 40): its left edge
        {{1000, 2000}, {300, 240}, 210},  // right of it: moved back by a zoomed width and a bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tap.x << ", " << c.tap.y);
        auto p = page();
        p->setPhoto(ZOQuickPhoto::withImage(picture(c.image.width, c.image.height)));
        // Each case registers a counter of its own that starts at zero. The earlier ones stay
        // registered until TearDown but are no longer read.
        int* toggles = count(kZOPhotoViewToggleBars);
        ui::SyntheticInput::tap(c.tap);
        ui::SyntheticInput::tap(c.tap);
        advance(0.5);
        EXPECT_DOUBLE_EQ(p->scrollView()->zoomScale(), 2.5);
        EXPECT_NEAR(p->scrollView()->contentOffset().x, c.offsetX, 1e-6);
        EXPECT_EQ(*toggles, 0);
        advance(0.5);
        ui::SyntheticInput::tap(c.tap);
        ui::SyntheticInput::tap(c.tap);
        advance(0.5);
        EXPECT_DOUBLE_EQ(p->scrollView()->zoomScale(), 1.0);
        advance(0.5);
        ui::SyntheticInput::tap(c.tap);
        // The pause has to outlast kSingleTapDelay, because the toggle is only posted once no
        // second tap can follow.
        advance(0.5);
        EXPECT_EQ(*toggles, 1);
        p->removeFromSuperview();
    }
}

// The clock stops 0.02 seconds before the delay and then 0.02 seconds after it, which pins the
// toggle to the constant from both sides, whatever its value.
TEST_F(PhotoPageTest, ASingleTapTogglesTheBarsOnlyAfterTheDoubleTapWait) {
    auto p = page();
    p->setPhoto(ZOQuickPhoto::withImage(picture(640, 480)));
    int* toggles = count(kZOPhotoViewToggleBars);
    ui::SyntheticInput::tap({160, 240});
    advance(ZOPhotoScrollView::kSingleTapDelay - 0.02);
    EXPECT_EQ(*toggles, 0);
    advance(0.04);
    EXPECT_EQ(*toggles, 1);
}

TEST_F(PhotoPageTest, ATwoFingerTurnSpringsBackInAThirdOfASecond) {
    auto p = page();
    p->setPhoto(ZOQuickPhoto::withImage(picture(640, 480)));
    double t = ns::Clock::now();
    // The fingers stay at opposite ends of a circle of radius 60 around the page's centre. Their
    // midpoint and their distance of 120 never change, so the movement is a pure turn with no pan
    // or pinch in it.
    auto fingers = [&](ui::TouchPhase phase, double angle) {
        cg::Point a{160 - 60 * std::cos(angle), 240 - 60 * std::sin(angle)};
        cg::Point b{160 + 60 * std::cos(angle), 240 + 60 * std::sin(angle)};
        ui::TouchDispatcher::sendTouches({{1, phase, a}, {2, phase, b}}, t);
        t += 1.0 / 60;
    };
    fingers(ui::TouchPhase::Began, 0);
    // Ten steps of 0.05 bring the turn to 0.5 radians.
    for (int step = 1; step <= 10; ++step) fingers(ui::TouchPhase::Moved, 0.05 * step);
    const auto& turned = p->layer()->transform();
    // The recogniser uses up its hysteresis before the page starts to follow, so the page lags the
    // fingers by that much. The tolerance of 0.08 leaves room for a little more than one step. In
    // a plain rotation m11 is the cosine and m12 the sine, hence the atan2.
    EXPECT_NEAR(std::atan2(turned.m12, turned.m11), 0.5 - ui::RotationGestureRecognizer::kHysteresis, 0.08);
    fingers(ui::TouchPhase::Ended, 0.5);
    ASSERT_TRUE(p->layer()->animationForKey("RotateAnimation"));
    // A third of a second lies between the two checks: at 0.25 the page is still turned, at 0.35
    // it is upright and the animation is gone.
    advance(0.25);
    EXPECT_FALSE(ui::transform3DIsIdentity(p->layer()->transform()));
    advance(0.1);
    EXPECT_TRUE(ui::transform3DIsIdentity(p->layer()->transform()));
    EXPECT_FALSE(p->layer()->animationForKey("RotateAnimation"));
}

TEST_F(PhotoPageTest, CaptionsOfWhiteSpaceHideTheStrip) {
    struct Case {
        std::optional<std::string> caption;
        bool hidden;
    } cases[] = {
        {std::nullopt, true}, {"", true}, {"   ", true}, {" \n\t", true}, {"展会样品", false}, {" a ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.value_or("(nil)"));
        // The strip is placed relative to its superview, so a holder 480 high gives the bottom
        // edge that the expected positions count from.
        auto holder = ui::makeView<ui::View>(cg::makeRect(0, 0, 320, 480));
        window->addSubview(holder);
        auto strip = ui::makeView<ZOPhotoCaptionView>(cg::makeRect(0, 396, 320, 40));
        holder->addSubview(strip);
        strip->setCaptionText(c.caption, false);
        advance(0.3);
        EXPECT_EQ(strip->captionHidden(), c.hidden);
        // Hidden below the bottom edge, shown above where a toolbar would be.
        EXPECT_DOUBLE_EQ(strip->frame().origin.y, c.hidden ? 480 : 480 - 44 - 40);
        if (!c.hidden) {
            // White space only decides whether the strip shows. The text itself is not trimmed, so
            // " a " keeps both spaces.
            EXPECT_EQ(strip->textLabel()->text(), *c.caption);
        }
        // Showing the bars again never brings back a strip without a caption.
        strip->setCaptionHidden(false);
        EXPECT_EQ(strip->captionHidden(), c.hidden);
        holder->removeFromSuperview();
    }
}

// The cap comes first, then the check for a short side. 1000 x 500 is capped to 480 x 240, and as
// 240 is below 320 the larger side becomes 320, giving 320 x 160. 600 x 900 is capped to 320 x 480
// and stays, since 320 is not short.
TEST_F(PhotoPageTest, PopoverSizesCapTheLargerSideAt480AndBringItTo320WhenASideIsShort) {
    struct Case {
        cg::Size image;
        cg::Size popover;
    } cases[] = {
        {{150, 100}, {320, 320 / 1.5}}, {{1000, 500}, {320, 160}}, {{600, 900}, {320, 480}},
        {{400, 400}, {400, 400}},       {{100, 1000}, {32, 320}},  {{20000, 1}, {320, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height);
        auto p = page();
        p->setPhoto(ZOQuickPhoto::withImage(picture(c.image.width, c.image.height)));
        cg::Size size = p->sizeForPopover();
        EXPECT_NEAR(size.width, c.popover.width, 0.01);
        EXPECT_NEAR(size.height, c.popover.height, 0.01);
        p->removeFromSuperview();
    }
    // Without a picture there are no proportions to work from, and the answer is the full square
    // of the cap.
    auto empty = page();
    EXPECT_TRUE(empty->sizeForPopover() == (cg::Size{480, 480}));
}

TEST_F(PhotoPageTest, LocalFilesLoadAndUnreadableOnesFail) {
    std::string folder = ns::temporaryDirectory();
    auto png = ui::imagePNGRepresentation(picture(200, 100));
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a page reads it.
    std::ofstream(folder + "small.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
    std::ofstream(folder + "garbage.png") << "not a picture";
    int* finished = count(kZOPhotoDidFinishLoading);
    struct Case {
        std::string file;
        bool fails;
    } cases[] = {{"small.png", false}, {"garbage.png", true}, {"absent.png", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto p = page();
        auto photo = ZOQuickPhoto::withImageURL(ns::URL::fileURLWithPath(folder + c.file));
        // One counter serves all the cases, so each compares with the value from just before its
        // own load.
        int before = *finished;
        p->setPhoto(photo);
        // These files are far below the size for a background read, so setPhoto reads them before
        // it returns. The notification is due at once, without running the loop, and a failure
        // posts it as well.
        EXPECT_EQ(*finished, before + 1);
        EXPECT_EQ(photo->didFail(), c.fails);
        EXPECT_FALSE(p->loading());
        EXPECT_EQ(p->imageView()->image()->size(), c.fails ? (cg::Size{100, 100}) : (cg::Size{200, 100}));
        p->removeFromSuperview();
    }
}

TEST_F(PhotoPageTest, ALargeFileReadForAPhotoThePageNoLongerHoldsIsNotShown) {
    // Noise does not compress: a picture of 1024 × 512 in PNG passes 1 MiB.
    ui::graphicsBeginImageContextWithOptions(cg::Size{1024, 512}, true, 1);
    auto ctx = ui::graphicsGetCurrentContext();
    // The fixed seed makes the same noise, and so the same file size, on every run.
    unsigned seed = 7;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; x += 1) {
            // Unsigned arithmetic wraps around on overflow, which this generator depends on. The
            // colours come from the upper three bytes, as the lowest bits of such a generator
            // repeat after a short cycle.
            seed = seed * 1103515245u + 12345u;
            ctx->setRGBFillColor((seed >> 8 & 255) / 255.0, (seed >> 16 & 255) / 255.0, (seed >> 24) / 255.0, 1);
            ctx->fillRect(cg::makeRect(x, y, 1, 1));
        }
    auto noise = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    auto png = ui::imagePNGRepresentation(noise);
    // A smaller file would be read at once, and the test would pass without ever having a read in
    // flight.
    ASSERT_GE(png->length(), ZOPhotoImageView::kBackgroundReadBytes);
    std::string path = ns::temporaryDirectory() + "large.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));

    auto p = page();
    auto large = ZOQuickPhoto::withImageURL(ns::URL::fileURLWithPath(path));
    p->setPhoto(large);
    EXPECT_TRUE(p->loading());
    auto other = ZOQuickPhoto::withImage(picture(300, 300));
    // The photo is replaced while the first read is still running, before the main loop has had a
    // chance to deliver it.
    p->setPhoto(other);
    // The activity ends only after the read's result has been dealt with, so from here on a late
    // picture can no longer replace the current one.
    ASSERT_TRUE(spinUntil([] { return !readingFiles(); }));
    EXPECT_EQ(p->imageView()->image()->size(), (cg::Size{300, 300}));

    // Left alone, the read arrives and shows.
    auto again = ZOQuickPhoto::withImageURL(ns::URL::fileURLWithPath(path));
    p->setPhoto(again);
    ASSERT_TRUE(spinUntil([] { return !readingFiles(); }));
    EXPECT_EQ(p->imageView()->image()->size(), (cg::Size{1024, 512}));
    EXPECT_FALSE(p->loading());
}

}  // namespace

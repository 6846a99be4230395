// The photo viewer: which pages load, the page control, bars on swipes and failures, reuse of page
// views, indexes outside the source, a pad's popover, turning the phone and the toolbar's actions.
#include <climits>
#include <set>

#include "platform/ns/Number.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SavedPhotosAlbum.h"
#include "tests/images/PhotoViewerFixture.h"

namespace {

using phototest::sourceOf;

// Opens the viewer on a navigation controller in the fixture's window and checks it from outside:
// which pages hang in its scroll view, and what the navigation bar really does. The helper for the
// bar reads nav, so a test has to call open(), or set nav itself, before using it.
class PhotoViewerTest : public phototest::PhotoTest {
  protected:
    /// As the detail screens open it: black, at the index (animated), on a navigation controller.
    ns::Ref<ZOPhotoViewController> open(const ns::Ref<ZOPhotoSource>& source, int index) {
        // An empty root lies under the viewer, so that there is a screen to go back to when the
        // viewer is popped.
        auto root = ui::makeViewController<ui::ViewController>();
        nav = ui::NavigationController::withRootViewController(root);
        window->setRootViewController(nav);
        advance(0.1);
        auto viewer = ZOPhotoViewController::withPhotoSource(source);
        // Asking for the view loads it, so the move to the index below already finds the viewer's
        // views in place, although it is not yet on screen.
        viewer->view()->setBackgroundColor(ui::Color::blackColor());
        viewer->moveToPhotoAtIndex(index, true);
        nav->pushViewController(viewer, false);
        // The move was asked for with animation, so the clock runs on until the scroll view has
        // come to rest.
        advance(0.5);
        return viewer;
    }
    // A slot's number is the index of its photo. A slot counts only if it holds a page and that
    // page hangs in the scroll view, so empty slots and pages taken out of view are both left out.
    static std::vector<int> loadedSlots(const ZOPhotoViewController& viewer) {
        std::vector<int> slots;
        for (std::size_t i = 0; i < viewer.photoViews().size(); ++i)
            if (viewer.photoViews()[i] && viewer.photoViews()[i]->superview() == viewer.scrollView())
                slots.push_back(int(i));
        return slots;
    }
    // Asks the navigation controller rather than the viewer, so that tests can compare the real
    // bar with the viewer's own record in barsHidden().
    bool navigationBarHidden() const { return nav->isNavigationBarHidden(); }

    ns::Ref<ui::NavigationController> nav;
};

TEST_F(PhotoViewerTest, OpeningAtIndexTwoOfFiveLoadsItsNeighboursAndLightsTheThirdDot) {
    auto viewer = open(sourceOf(5), 2);
    // The current page and one on either side are loaded; slots 0 and 4 stay empty.
    EXPECT_EQ(loadedSlots(*viewer), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(viewer->currentPhotoIndex(), 2);
    EXPECT_EQ(viewer->centerPhotoIndex(), 2);
    EXPECT_EQ(viewer->pageController()->numberOfPages(), 5);
    EXPECT_EQ(viewer->pageController()->currentPage(), 2);
    double width = viewer->scrollView()->frame().size.width;
    EXPECT_DOUBLE_EQ(viewer->scrollView()->contentOffset().x, 2 * width);
    // The content is exactly five page widths. The 30 points by which the neighbours are moved
    // outwards do not add to it.
    EXPECT_DOUBLE_EQ(viewer->scrollView()->contentSize().width, 5 * width);
    // Neighbours sit a little further out; the current page exactly on its place.
    EXPECT_DOUBLE_EQ(viewer->photoViews()[1]->frame().origin.x, width - 30);
    EXPECT_DOUBLE_EQ(viewer->photoViews()[2]->frame().origin.x, 2 * width);
    EXPECT_DOUBLE_EQ(viewer->photoViews()[3]->frame().origin.x, 3 * width + 30);
    EXPECT_FALSE(navigationBarHidden());
}

TEST_F(PhotoViewerTest, OnePhotoShowsOneDot) {
    auto viewer = open(sourceOf(1), 0);
    EXPECT_EQ(viewer->pageController()->numberOfPages(), 1);
    EXPECT_EQ(viewer->pageController()->currentPage(), 0);
    // With a single photo both neighbours would lie outside the source, so only its own slot is
    // filled.
    EXPECT_EQ(loadedSlots(*viewer), (std::vector<int>{0}));
}

TEST_F(PhotoViewerTest, ASlowDragPastHalfAPageHidesTheBarsAndMovesTheDot) {
    for (double y : {300.0, 400.0}) {  // on the picture (at y 120 to 360), and on the margin below it
        SCOPED_TRACE(y);
        auto viewer = open(sourceOf(3), 0);
        ASSERT_FALSE(navigationBarHidden());
        double width = viewer->scrollView()->frame().size.width;
        // 200 points in two seconds: slow enough that nothing flings.
        ui::SyntheticInput::drag({260, y}, {60, y}, 2.0);
        // The drag plays as the clock advances, at 100 points a second. After 1.2 seconds it has
        // covered about 120 points, short of half the page of 320, so neither the dot nor the bars
        // may have changed.
        advance(1.2);
        EXPECT_LT(viewer->scrollView()->contentOffset().x, width / 2);
        EXPECT_EQ(viewer->pageController()->currentPage(), 0);
        EXPECT_FALSE(navigationBarHidden());
        // At two seconds the drag has covered its 200 points and passed the middle at 160. The dot
        // moves and the bars hide at that point, before the page has settled.
        advance(0.8);
        EXPECT_GT(viewer->scrollView()->contentOffset().x, width / 2);
        EXPECT_EQ(viewer->pageController()->currentPage(), 1);
        EXPECT_TRUE(navigationBarHidden());
        EXPECT_TRUE(viewer->barsHidden());
        // The remaining second lets the scroll view come to rest on the second page, which then
        // has both its neighbours loaded.
        advance(1.0);
        EXPECT_DOUBLE_EQ(viewer->scrollView()->contentOffset().x, width);
        EXPECT_EQ(viewer->currentPhotoIndex(), 1);
        EXPECT_EQ(loadedSlots(*viewer), (std::vector<int>{0, 1, 2}));
        // The status bar belongs to the shared application and would stay hidden for the next
        // pass, whereas the navigation bar is new with each open().
        ui::Application::sharedApplication()->setStatusBarHidden(false, false);
    }
}

TEST_F(PhotoViewerTest, APictureThatFailsBringsTheBarsBack) {
    auto source = sourceOf(3);
    auto viewer = open(source, 1);
    // Stands in for a loader that gives up. The photo is marked as failed before the notification
    // goes out, so an observer that asks it finds the final state, and the photo in the dictionary
    // tells the viewer which page is meant.
    auto failed = [&](int index) {
        source->photoAtIndex(index)->setFailed(true);
        auto info = ns::Dictionary::withStringPairs(
            {{"photo", source->photoAtIndex(index)}, {"failed", ns::Number::numberWithBool(true)}});
        ns::NotificationCenter::defaultCenter()->postNotification(kZOPhotoDidFinishLoading, info);
    };
    viewer->setBarsHidden(true, false);
    ASSERT_TRUE(navigationBarHidden());
    failed(2);  // a neighbour: nothing shows
    EXPECT_TRUE(viewer->barsHidden());
    failed(1);
    EXPECT_FALSE(viewer->barsHidden());
    EXPECT_FALSE(navigationBarHidden());

    // Coming back to a failed photo shows them as well.
    viewer->moveToPhotoAtIndex(0, false);
    // The bars are hidden again on photo 0, which has not failed, so only the move to photo 2,
    // marked as failed above, can bring them back.
    viewer->setBarsHidden(true, false);
    viewer->moveToPhotoAtIndex(2, false);
    EXPECT_FALSE(viewer->barsHidden());
}

TEST_F(PhotoViewerTest, IndexesOutsideTheSourceAreIgnored) {
    // Starts on the last photo, so that moving forward would leave the source at once.
    auto viewer = open(sourceOf(3), 2);
    viewer->moveForward();
    EXPECT_EQ(viewer->currentPhotoIndex(), 2);
    // -1 and 3 lie just outside the valid range of 0 to 2. The two extremes would overflow if the
    // index were added to or subtracted from before being checked.
    for (int index : {-1, 3, INT_MAX, INT_MIN}) {
        viewer->moveToPhotoAtIndex(index, false);
        EXPECT_EQ(viewer->currentPhotoIndex(), 2) << index;
    }
    viewer->moveToPhotoAtIndex(0, false);
    viewer->moveBack();
    EXPECT_EQ(viewer->currentPhotoIndex(), 0);
    EXPECT_EQ(viewer->pageController()->currentPage(), 0);

    // With no photos even index 0 is outside the source, so open() itself already makes a move
    // that has to be ignored. The calls after it must cope with having no current page.
    auto empty = open(ZOQuickPhotoSource::withPhotos({}), 0);
    empty->moveForward();
    empty->moveBack();
    empty->setBarsHidden(true, true);
    advance(0.5);
    EXPECT_TRUE(empty->photoViews().empty());
    EXPECT_EQ(empty->pageController()->numberOfPages(), 0);
}

TEST_F(PhotoViewerTest, SwipingThroughTwentyPhotosAndBackUsesAtMostFivePageViews) {
    auto viewer = open(sourceOf(20, {200, 150}), 0);
    // Collects the distinct page views seen after each swipe. The pointers are only compared,
    // never followed, since the set does not keep the pages alive.
    std::set<const ZOPhotoImageView*> made;
    auto note = [&] {
        for (const auto& page : viewer->photoViews())
            if (page) made.insert(page.get());
    };
    // A swipe covers 240 of the 320 points in 0.2 seconds. The pause of a second lets it settle
    // before the pages are noted and the next swipe begins.
    auto swipe = [&](double from, double to) {
        ui::SyntheticInput::drag({from, 300}, {to, 300}, 0.2);
        advance(1.0);
        note();
    };
    // The index is asserted after each swipe, because one that missed its page would throw off all
    // the following ones.
    for (int i = 1; i < 20; ++i) {
        swipe(280, 40);
        ASSERT_EQ(viewer->currentPhotoIndex(), i);
    }
    swipe(280, 40);  // past the last: it stays
    EXPECT_EQ(viewer->currentPhotoIndex(), 19);
    for (int i = 18; i >= 0; --i) {
        swipe(40, 280);
        ASSERT_EQ(viewer->currentPhotoIndex(), i);
    }
    // No more than three pages are needed at a time, so pages that move out of reach have to be
    // used again. One view for each photo would make twenty.
    EXPECT_LE(made.size(), 5u);
    EXPECT_EQ(loadedSlots(*viewer), (std::vector<int>{0, 1}));
}

TEST_F(PhotoViewerTest, TurningThePhoneKeepsThePageAndRefusesUpsideDown) {
    auto viewer = open(sourceOf(4), 1);
    ui::Window::rotateInterface(ui::InterfaceOrientation::LandscapeLeft);
    advance(1.0);
    // Read after the turn, since the width of a page has changed. Content size and offset both
    // have to be worked out anew from it: the old offset of one portrait width would stop between
    // two pages.
    cg::Size size = viewer->scrollView()->frame().size;
    EXPECT_GT(size.width, size.height);
    EXPECT_DOUBLE_EQ(viewer->scrollView()->contentSize().width, 4 * size.width);
    EXPECT_DOUBLE_EQ(viewer->scrollView()->contentOffset().x, size.width);
    EXPECT_EQ(viewer->currentPhotoIndex(), 1);
    for (const auto& page : viewer->photoViews()) {
        // With four photos and the second one showing, the last slot can be empty.
        if (page) {
            EXPECT_FALSE(page->isHidden());
        }
    }
    EXPECT_TRUE(viewer->photoViews()[1]->frame().size == size);

    EXPECT_FALSE(viewer->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    // Besides answering no when asked, the viewer must also hold its ground when the device is
    // really turned: the interface stays in landscape.
    ui::Window::rotateInterface(ui::InterfaceOrientation::PortraitUpsideDown);
    advance(1.0);
    EXPECT_EQ(ui::Application::sharedApplication()->statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
}

// While the viewer shows, its bar is black and translucent over the picture; leaving puts the app's back.
TEST_F(PhotoViewerTest, LeavingRestoresTheBarStyles) {
    // Set up by hand instead of with open(), because the bar needs its own style and picture
    // before the viewer is pushed. Those are the values the viewer has to remember and put back.
    auto root = ui::makeViewController<ui::ViewController>();
    nav = ui::NavigationController::withRootViewController(root);
    window->setRootViewController(nav);
    nav->navigationBar()->setBarStyle(ui::BarStyle::Default);
    nav->navigationBar()->setTranslucent(false);
    // The app's bars carry a picture, which would hide the viewer's black bar.
    auto picture = ui::Image::imageWithCGImage(ui::Renderer::renderView(*root->view(), 1));
    nav->navigationBar()->setBackgroundImage(picture, ui::BarMetrics::Default);
    auto viewer = ZOPhotoViewController::withPhotoSource(sourceOf(2));
    nav->pushViewController(viewer, false);
    advance(0.5);
    EXPECT_EQ(nav->navigationBar()->barStyle(), ui::BarStyle::Black);
    EXPECT_TRUE(nav->navigationBar()->isTranslucent());
    EXPECT_FALSE(nav->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::Default));
    // The picture lies under the bars, which come and go over it: it stays put, and the page control
    // shows at the bottom of the screen with the bars as without them.
    const cg::Rect screen = window->bounds();
    // Converting to a null view gives window coordinates, so a shift of any view above the
    // viewer's would show up as well. It is a function because the place is measured again after
    // each change of the bars.
    auto placed = [&] { return viewer->view()->convertRectToView(viewer->view()->bounds(), nullptr); };
    EXPECT_EQ(placed(), screen);
    auto dots = [&] {
        return viewer->pageController()->convertRectToView(viewer->pageController()->bounds(), nullptr);
    };
    EXPECT_LE(dots().origin.y + dots().size.height, screen.size.height);
    EXPECT_FALSE(viewer->pageController()->isHidden());
    // Hiding and showing are checked separately, since a layout that makes room for the bars could
    // move the view in either step.
    viewer->setBarsHidden(true, false);
    advance(0.5);
    EXPECT_EQ(placed(), screen);
    viewer->setBarsHidden(false, false);
    advance(0.5);
    EXPECT_EQ(placed(), screen);
    EXPECT_LE(dots().origin.y + dots().size.height, screen.size.height);
    nav->popViewControllerAnimated(false);
    advance(0.5);
    EXPECT_EQ(nav->navigationBar()->barStyle(), ui::BarStyle::Default);
    EXPECT_FALSE(nav->navigationBar()->isTranslucent());
    // Compares the picture itself, not just that there is one: the app must get back the same
    // object it had set.
    EXPECT_EQ(nav->navigationBar()->backgroundImageForBarMetrics(ui::BarMetrics::Default), picture);
}

// The viewer can be left while its bars are hidden and its back button with them: a push message's detail
// opened over it, or the app taking the stack back. The screen that shows next has its bars.
TEST_F(PhotoViewerTest, LeavingWithTheBarsHiddenGivesTheNextScreenItsBars) {
    enum class Leave { PushOver, PopToRoot };
    for (Leave leave : {Leave::PushOver, Leave::PopToRoot}) {
        SCOPED_TRACE(int(leave));
        // Each pass opens a new viewer on a new navigation controller, so the second way of
        // leaving does not start from what the first left behind.
        auto viewer = open(sourceOf(3), 1);
        viewer->setBarsHidden(true, false);
        advance(0.5);
        ASSERT_TRUE(navigationBarHidden());
        ASSERT_TRUE(ui::Application::sharedApplication()->isStatusBarHidden());
        // In one case the viewer stays on the stack beneath the new screen, in the other it is
        // removed. Both have to give the bars back.
        if (leave == Leave::PushOver)
            nav->pushViewController(ui::makeViewController<ui::ViewController>(), false);
        else
            nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        EXPECT_FALSE(navigationBarHidden());
        EXPECT_FALSE(ui::Application::sharedApplication()->isStatusBarHidden());
        if (leave == Leave::PushOver) {
            // Back on the viewer, its bars and its record of them agree.
            nav->popViewControllerAnimated(false);
            advance(0.5);
            // The viewer's own record must have been updated when it was covered. If it still said
            // hidden, the next tap would ask to show bars that are already there.
            EXPECT_FALSE(viewer->barsHidden());
            EXPECT_FALSE(navigationBarHidden());
        }
        // The status bar is shared by the whole process, so it is put back for the next pass.
        ui::Application::sharedApplication()->setStatusBarHidden(false, false);
    }
}

// Taps hide and show the bars over the picture: it stays centred on the screen each time, clear of
// the caption strip (the bars once pushed the pages down by their height whenever they showed).
TEST_F(PhotoViewerTest, ThePictureKeepsItsPlaceAsTheBarsComeAndGo) {
    std::vector<ns::Ref<ZOPhoto>> photos = {
        std::make_shared<ZOQuickPhoto>(nullptr, std::optional<std::string>("样品实拍"), phototest::picture(600, 400)),
        ZOQuickPhoto::withImage(phototest::picture(600, 400))};
    auto viewer = open(ZOQuickPhotoSource::withPhotos(std::move(photos)), 0);
    // The viewer owns the page. The test never leaves photo 0, so the bare pointer stays valid
    // through all the taps.
    auto* page = viewer->photoViews()[0].get();
    auto picture = [&] { return page->scrollView()->convertRectToView(page->scrollView()->bounds(), nullptr); };
    // 600 x 400 fitted to a width of 320 is 213.33 high, and half of that above the middle at 240
    // puts its top at 133.33.
    const cg::Rect centred = cg::makeRect(0, 240 - 320 * 400 / 600.0 / 2, 320, 320 * 400 / 600.0);
    auto caption = [&] { return viewer->captionView()->convertRectToView(viewer->captionView()->bounds(), nullptr); };
    // The state is checked before each tap, so pass 0 sees the viewer as opened. After an odd
    // number of taps the bars are hidden, after an even number they show, and two full rounds
    // would reveal a shift that adds up.
    for (int tap = 0; tap <= 4; ++tap) {
        SCOPED_TRACE(tap);
        EXPECT_EQ(viewer->barsHidden(), tap % 2 == 1);
        EXPECT_EQ(navigationBarHidden(), tap % 2 == 1);
        EXPECT_NEAR(picture().origin.y, centred.origin.y, 1e-6);
        EXPECT_NEAR(picture().size.height, centred.size.height, 1e-6);
        // The pages scroll sideways only. A vertical offset here would mean that the bars had
        // pushed the content down.
        EXPECT_DOUBLE_EQ(viewer->scrollView()->contentOffset().y, 0);
        // The caption is measured only while the bars show, as it comes and goes with them. The
        // picture's bottom edge, at 346.67, must not reach it.
        if (tap % 2 == 0) {
            EXPECT_FALSE(viewer->captionView()->captionHidden());
            EXPECT_LE(cg::rectGetMaxY(picture()), caption().origin.y);
        }
        ui::SyntheticInput::tap({160, 240});
        // Long enough for the wait after a single tap to run out. Otherwise the next tap would
        // join this one as a double tap and zoom the picture.
        advance(1.0);
    }
}

TEST_F(PhotoViewerTest, TheActionsSaveCopyAndMailTheCurrentPicture) {
    // Saved pictures and mail drafts are kept outside the fixture, so both are cleared first for
    // the counts below to hold.
    ui::clearSavedPhotosForTesting();
    ui::MailComposeViewController::resetForTesting();
    ui::MailComposeViewController::setCanSendMailForTesting(true);
    auto viewer = open(sourceOf(2, {64, 32}), 1);
    viewer->setupToolbar();
    EXPECT_EQ(viewer->toolbarItems().size(), 6u);
    viewer->savePhoto();
    EXPECT_EQ(ui::savedPhotosForTesting().size(), 1u);
    viewer->copyPhoto();
    // The copy is read back under its type and decoded again, which shows that the pasteboard
    // holds a whole picture and not merely some data.
    auto copied = ui::Pasteboard::generalPasteboard()->dataForPasteboardType("public.png");
    ASSERT_TRUE(copied);
    EXPECT_EQ(ui::Image::imageWithData(copied)->size(), (cg::Size{64, 32}));
    viewer->emailPhoto();
    advance(1.0);
    // The cast gives null if nothing, or some other screen, was presented. The assertion then ends
    // the test before the pointer is used.
    auto* mail = dynamic_cast<ui::MailComposeViewController*>(viewer->presentedViewController());
    ASSERT_TRUE(mail);
    // Ending with a failure covers two things at once: the draft is still recorded with its
    // attachment, and the viewer has to tell the user.
    mail->finishWithResult(ui::MailComposeResult::Failed);
    advance(1.0);
    ASSERT_EQ(ui::MailComposeViewController::finishedDraftsForTesting().size(), 1u);
    const auto& draft = ui::MailComposeViewController::finishedDraftsForTesting()[0].first;
    EXPECT_EQ(draft.subject, "Shared Photo");
    ASSERT_EQ(draft.attachments.size(), 1u);
    EXPECT_EQ(draft.attachments[0].fileName, "Photo.png");
    EXPECT_EQ(draft.attachments[0].mimeType, "image/png");
    auto alerts = ui::AlertView::alertsInKeyWindow();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), std::optional<std::string>("Failed sending media, please try again..."));
}

TEST_F(PhotoViewerTest, TheActionSheetIsBlackTranslucentWithItsButtons) {
    ui::MailComposeViewController::resetForTesting();
    // Mail is switched on before the sheet is built, since the expected list of buttons includes
    // Email.
    ui::MailComposeViewController::setCanSendMailForTesting(true);
    auto viewer = open(sourceOf(2, {64, 32}), 0);
    viewer->actionButtonHit();
    ui::ActionSheet* sheet = nullptr;
    // The sheet is looked for among the window's direct subviews, and the pointer stays null if
    // none is there.
    for (auto& v : window->subviews())
        if (auto* s = dynamic_cast<ui::ActionSheet*>(v.get())) sheet = s;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actionSheetStyle(), ui::ActionSheetStyle::BlackTranslucent);
    std::vector<std::string> titles;
    for (long i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i).value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Save", "Copy", "Email", "Cancel"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    // The sheet gets time to finish opening before Cancel is pressed, and time to close again
    // before the test ends.
    advance(1.0);
    ASSERT_TRUE(sheet->pressButtonAtIndexForTesting(3));
    advance(1.0);
}

TEST_F(PhotoViewerTest, APopoverOnAPadTakesTheSizeOfItsOnePhoto) {
    // Starts from the current facts and changes the idiom alone. The fixture's TearDown resets
    // them, so later tests do not run as a pad.
    auto facts = ui::systemFacts();
    facts.idiom = ui::UserInterfaceIdiom::Pad;
    ui::resetSystemFactsForTesting();
    ui::setSystemFacts(facts);
    auto holder = ui::makeViewController<ui::ViewController>();
    window->setRootViewController(holder);
    advance(0.1);
    auto source = ZOQuickPhotoSource::withPhotos({ZOQuickPhoto::withImage(phototest::picture(150, 100))});
    // The viewer needs the popover to be created, and the popover needs some content. An empty
    // controller fills the place until the viewer's navigation controller can take it.
    auto popover = ui::PopoverController::withContentViewController(ui::makeViewController<ui::ViewController>());
    auto viewer = ZOPhotoViewController::withPopoverController(popover, source);
    auto viewerNav = ui::NavigationController::withRootViewController(viewer);
    popover->setContentViewController(viewerNav);
    popover->presentPopoverFromRect(cg::makeRect(150, 200, 20, 20), holder->view().get(), ui::PopoverArrowDirectionAny,
                                    false);
    advance(0.5);
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->containerView()->className(), "UIPopoverView");
    EXPECT_TRUE(viewer->inPopover());
    // The size follows the rule for a single page: 150 x 100 has a side shorter than 320, so its
    // larger side becomes 320 and the other 320 / 1.5 = 213.33.
    cg::Size size = viewer->contentSizeForViewInPopover();
    EXPECT_NEAR(size.width, 320, 0.01);
    EXPECT_NEAR(size.height, 213.33, 0.01);
    EXPECT_TRUE(viewerNav->isNavigationBarHidden());
    // Bars on a pad never touch the status bar.
    viewer->setBarsHidden(true, false);
    EXPECT_FALSE(ui::Application::sharedApplication()->isStatusBarHidden());
}

}  // namespace

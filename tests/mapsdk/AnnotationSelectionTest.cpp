// Selecting annotation views and their callouts, and the views themselves: taps, the pop of the callout,
// the callout's button, dragging a pin, the image size on retina screens, pin colours, reuse, and the
// SDK's own pictures with the stretched controls made from them.
#include <filesystem>

#include "mapsdk/BundleImages.h"
#include "mapsdk/DeviceInfo.h"
#include "mapsdk/PaopaoViews.h"
#include "mapsdk/StretchImageUtil.h"
#include "platform/cg/Image.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "tests/mapsdk/AnnotationsFixture.h"

// Tests here run on the base fixture's map, at zoom 15 with a fixed centre. The recorder starts in
// its Default mode, where the delegate hands out no view and the map supplies the pin itself. A
// test that needs the delegate's own pins has to set recorder->views before it calls placed(),
// because the view already exists when placed() returns.
class AnnotationSelectionTest : public AnnotationsTest {
  protected:
    // Title and subtitle are set before the annotation is added, so the view never sees it half
    // filled. The title is also what the recorder prints, as in "select(a)". A missing view is
    // only an EXPECT failure, since gtest's ASSERT macros cannot be used in a function that
    // returns a value; the caller then gets the null reference.
    ns::Ref<ZAZAnnotationView> placed(cg::Point p, const std::optional<std::string>& title,
                                      const std::optional<std::string>& subtitle = std::nullopt) {
        auto a = at(p, title);
        a->setSubtitle(subtitle);
        view->addAnnotation(a);
        auto v = view->viewForAnnotation(a);
        EXPECT_TRUE(v);
        return v;
    }
};

// Selects the first view through the map's API and the second by a tap, so both routes must share
// one selection. The event string fixes the order: the old view is deselected before the new one
// is announced.
TEST_F(AnnotationSelectionTest, SelectingASecondViewDeselectsTheFirstAndMovesTheCallout) {
    auto a = placed({100, 200}, "a");
    auto b = placed({220, 320}, "b", "detail");
    view->selectAnnotation(a->annotation(), false);
    ASSERT_TRUE(a->paopaoView());
    b->handleSingleTap();
    EXPECT_EQ(recorder->joinedEvents(), "select(a),deselect(a),select(b)");
    EXPECT_FALSE(a->isSelected());
    // Deselecting takes the callout out of its superview but leaves it attached to the annotation
    // view, which is why it can still be dereferenced here.
    EXPECT_FALSE(a->paopaoView()->superview());
    ASSERT_TRUE(b->isSelected() && b->paopaoView());
    ActionPaopaoView& bubble = *b->paopaoView();
    EXPECT_EQ(bubble.superview(), in().scrollView().get());
    EXPECT_EQ(bubble.paopaoButton().label().text(), "b");
    EXPECT_EQ(bubble.paopaoButton().detailLabel().text(), "detail");
    // Its bottom centre on the top centre of the pin (no callout offset).
    const cg::Rect f = b->frame(), c = bubble.frame();
    // The callout's half width is rounded down before it is compared with the pin's centre: a
    // callout 101 points wide counts as 50, not 50.5. Without the floor an odd width would miss by
    // half a point, far more than the tolerance.
    EXPECT_NEAR(c.origin.x + std::floor(c.size.width / 2), f.origin.x + f.size.width / 2, 1e-9);
    EXPECT_NEAR(c.origin.y + c.size.height, f.origin.y, 1e-9);
    // The tap pops the callout.
    auto pop = std::dynamic_pointer_cast<ui::KeyframeAnimation>(bubble.layer()->animationForKey("paopaoAnimation"));
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->keyPath, "transform.scale");
    EXPECT_EQ(pop->duration, 0.6);
    // Each key time belongs to the value at the same index, so the two lists must stay equally
    // long; a step added to the pop needs an entry in both.
    EXPECT_EQ(pop->keyTimes.size(), 12u);
    EXPECT_EQ(pop->values.size(), 12u);
    // A frame keeps the selection and shows the callout again.
    repaint();
    EXPECT_TRUE(b->isSelected());
    // The reference was taken before the repaint, so this also demands that the same callout
    // object is kept and not replaced by a new one.
    EXPECT_EQ(bubble.superview(), in().scrollView().get());
    EXPECT_EQ(recorder->joinedEvents(), "select(a),deselect(a),select(b)");
}

// Selection and callout are separate: the view's selected flag is set even though there is no text
// to show. An event for it would have been recorded as "select(?)", the recorder's name for a
// missing title, so the empty list proves real silence.
TEST_F(AnnotationSelectionTest, WithoutATitleThereIsNoCalloutAndNoWordToTheDelegate) {
    auto v = placed({160, 240}, std::nullopt);
    v->handleSingleTap();
    EXPECT_TRUE(v->isSelected());
    EXPECT_FALSE(v->paopaoView());
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(AnnotationSelectionTest, ATapOnASelectedViewPostsNothing) {
    auto v = placed({160, 240}, "a");
    int posts = 0;
    auto observer = std::make_shared<ns::Object>();
    // The null object accepts the notification from whichever sender posts it. The block holds a
    // reference to the local counter, so the observer has to be removed before the test returns.
    ns::NotificationCenter::defaultCenter()->addObserver(observer, std::string("NotificationSelectAnnotationView"),
                                                         nullptr, [&](const ns::Ref<ns::Notification>&) { ++posts; });
    v->handleSingleTap();
    EXPECT_EQ(posts, 1);
    // The first tap left its pop animation on the layer. It is removed so that finding one after
    // the second tap could only mean that the callout popped again.
    v->paopaoView()->layer()->removeAnimationForKey("paopaoAnimation");
    v->handleSingleTap();
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(v->paopaoView()->layer()->animationForKey("paopaoAnimation"));
    ns::NotificationCenter::defaultCenter()->removeObserver(observer, std::nullopt, nullptr);
}

// The action is sent straight to the button, with no touch involved, and the earlier "select(a)"
// is cleared first. The delegate gets the bubble call after the deselection, yet the view must
// still hold its annotation then, because the recorder reads the name "a" from it.
TEST_F(AnnotationSelectionTest, TheCalloutsButtonDeselectsThenHandsTheViewToTheDelegate) {
    auto v = placed({160, 300}, "a");
    view->selectAnnotation(v->annotation(), false);
    ASSERT_TRUE(v->paopaoView());
    recorder->events.clear();
    v->paopaoView()->paopaoButton().sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->joinedEvents(), "deselect(a),bubble(a)");
    EXPECT_FALSE(v->isSelected());
    EXPECT_FALSE(v->paopaoView()->superview());
}

// The first selection shows "first" and "one"; the texts change while the callout is closed, and
// the second selection has to read them afresh. Removing the subtitle must hide the detail label,
// or the old "one" would stay visible. The last event reads "select(second)" because the recorder
// takes the title at the moment of the call.
TEST_F(AnnotationSelectionTest, ACalloutShowsTheCurrentTexts) {
    auto v = placed({160, 300}, "first", "one");
    view->selectAnnotation(v->annotation(), false);
    view->deselectAnnotation(v->annotation(), false);
    auto* a = dynamic_cast<TestAnnotation*>(v->annotation().get());
    a->setTitle("second");
    a->setSubtitle(std::nullopt);
    view->selectAnnotation(v->annotation(), false);
    const PaopaoButton& body = v->paopaoView()->paopaoButton();
    EXPECT_EQ(body.label().text(), "second");
    EXPECT_TRUE(body.detailLabel().isHidden());
    EXPECT_EQ(recorder->joinedEvents(), "select(first),deselect(first),select(second)");
}

TEST_F(AnnotationSelectionTest, ASelectedViewLeavingTheScreenAreaIsDeselected) {
    auto v = placed({160, 300}, "a");
    view->selectAnnotation(v->annotation(), false);
    // The new centre is more than a degree away in both directions, far outside what the view
    // shows at zoom 15, so the annotation is well off the screen when the map repaints.
    view->setCenterCoordinate({31.5, 121.5});
    repaint();
    EXPECT_FALSE(v->isSelected());
    EXPECT_EQ(recorder->joinedEvents(), "select(a),deselect(a)");
}

// The finger moves by (40, 60), but the pin ends only 30 points lower, since 60 - 30 = 30, while
// the horizontal move is kept whole. In "drag(a,4,2)" the first number is the new drag state and
// the second the one before it.
TEST_F(AnnotationSelectionTest, ADraggedPinRestsThirtyPointsAboveTheFingerAndTakesThatCoordinate) {
    recorder->views = AnnotationLog::Views::ReusedPins;
    auto v = placed({160, 300}, "a");
    v->setDraggable(true);
    const cg::Rect start = v->frame();
    // The grab point is given in the pin's own 24 by 36 frame: the middle of its width, 10 points
    // below its top. Touches are sent in window coordinates, hence the conversion.
    const cg::Point grab = v->convertPointToView({12, 10}, window.get());
    const cg::Point end{grab.x + 40, grab.y + 60};
    ui::SyntheticInput::drag(grab, end, 0.5);
    advance(1);
    EXPECT_EQ(v->dragState(), ZAZAnnotationViewDragStateEnding);
    const cg::Rect f = v->frame();
    EXPECT_NEAR(f.origin.x, start.origin.x + 40, 1e-6);
    EXPECT_NEAR(f.origin.y, start.origin.y + 60 - 30, 1e-6);
    auto* a = dynamic_cast<TestAnnotation*>(v->annotation().get());
    // The annotation belongs at the pin's foot, not at the finger or the frame's centre. The frame
    // lies in the scroll view, so the conversion must start from there too. The coordinates are
    // compared exactly, which works only if the SDK converts the very same point.
    const ZAZCoordinate want = view->convertPointToCoordinateFromView(foot(*v), in().scrollView().get());
    EXPECT_EQ(a->coordinate().latitude, want.latitude);
    EXPECT_EQ(a->coordinate().longitude, want.longitude);
    EXPECT_EQ(recorder->joinedEvents(), "drag(a,4,2)");
    // The map did not move under the pin.
    EXPECT_EQ(in().scrollView()->contentOffset(), in().contentOffset());
}

TEST_F(AnnotationSelectionTest, AViewIsSizedByItsBitmapHalvedOnARetinaScreen) {
    // Four bytes per pixel give 40 * 4 = 160 bytes a row and 160 * 60 = 9600 in all, matching the
    // row length and size passed to the image.
    const std::vector<uint8_t> pixels(40 * 60 * 4, 0x80);
    auto bitmap = cg::Image::create(40, 60, 8, 32, 160, cg::ColorSpace::deviceRGB(),
                                    uint32_t(cg::AlphaInfo::PremultipliedLast), pixels.data(), pixels.size());
    ASSERT_TRUE(bitmap);
    auto image = ui::Image::imageWithCGImage(bitmap);
    auto v = ZAZAnnotationView::create(nullptr, std::nullopt);
    ASSERT_TRUE(DeviceInfo::isRetinaScreen());
    v->setImage(image);
    EXPECT_EQ(v->frame(), cg::makeRect(0, 0, 20, 30));
    // The size is worked out when the image is set, so the same image has to be set again after
    // the mode changes: 40 by 60 becomes 20 by 30 on a retina screen and stays 40 by 60 otherwise.
    // The mode is shared by the whole process and must be reset, or later tests would run with it.
    DeviceInfo::setNoScreenModeForTesting(true);
    v->setImage(image);
    EXPECT_EQ(v->frame(), cg::makeRect(0, 0, 40, 60));
    DeviceInfo::resetForTesting();
    v->setImage(nullptr);
    EXPECT_EQ(v->frame(), cg::makeRect(0, 0, 0, 0));
}

TEST_F(AnnotationSelectionTest, PinColoursOutsideTheThreeChangeNothing) {
    auto pin = ZAZPinAnnotationView::create(nullptr, std::nullopt);
    EXPECT_EQ(pin->frame().size, (cg::Size{24, 36}));
    // Half the height of 36, upwards: the view's centre sits 18 points above the coordinate, which
    // puts the pin's foot on it.
    EXPECT_EQ(pin->centerOffset(), (cg::Point{0, -18}));
    auto red = pin->image();
    pin->setPinColor(1);
    EXPECT_EQ(pin->pinColor(), 1);
    EXPECT_NE(pin->image(), red);
    auto green = pin->image();
    // The values just past either end of the range. Both the colour and the image object must
    // remain those of the last valid call, so a bad value neither clears the pin nor falls back to
    // red.
    for (int bad : {3, -1}) {
        pin->setPinColor(bad);
        EXPECT_EQ(pin->pinColor(), 1);
        EXPECT_EQ(pin->image(), green);
    }
}

TEST_F(AnnotationSelectionTest, ReuseForgetsTheAnnotationTheSelectionAndTheCalloutOnly) {
    auto v = placed({160, 300}, "a");
    v->setReuseIdentifier(std::string("pin"));
    // Selection and callout are set by hand so that each has something to lose; otherwise the
    // checks after prepareForReuse() would pass on a view that had never been used.
    v->setSelected(true);
    v->setPaopaoView(ActionPaopaoView::create(nullptr, nullptr));
    v->prepareForReuse();
    EXPECT_FALSE(v->annotation());
    EXPECT_FALSE(v->isSelected());
    EXPECT_FALSE(v->paopaoView());
    EXPECT_EQ(v->reuseIdentifier(), std::optional<std::string>("pin")) << "the reuse queue's key stays";
}

// The SDK's own pictures: the retina variant by name, a relative file as given, nothing for no name.
TEST_F(AnnotationSelectionTest, BundleImagesAreFoundByNameAndRetinaScreensGetTheDoubleOnes) {
    ASSERT_TRUE(DeviceInfo::isRetinaScreen());
    const auto retina = BundleImagePath("pin_red");
    ASSERT_TRUE(retina);
    // Only the end of the path is compared, because the directory that holds the bundle depends on
    // where the tests run.
    EXPECT_TRUE(retina->ends_with("zazmap.bundle/images/pin_red@2x.png")) << *retina;
    EXPECT_TRUE(std::filesystem::exists(*retina));
    DeviceInfo::setNoScreenModeForTesting(true);
    const auto plain = BundleImagePath("pin_red");
    // Reset before the ASSERT below, which returns from the test on failure and would otherwise
    // leave the changed screen mode to the tests that follow.
    DeviceInfo::resetForTesting();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->ends_with("zazmap.bundle/images/pin_red.png")) << *plain;
    EXPECT_FALSE(BundleImagePath(""));
    // The screen counts as retina again here, yet no "@2x" is added: a path given with its
    // extension is taken literally, unlike a picture name.
    const auto file = BundleFilePath("images/icon_center_point.png");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->ends_with("zazmap.bundle/images/icon_center_point.png")) << *file;
    EXPECT_FALSE(BundleImage("no_such_picture"));
}

// A stretched button or image view takes the rectangle's width and height where they are above 0, else
// its picture's (the highlighted one's for a button without a normal picture; 0 without either).
TEST_F(AnnotationSelectionTest, StretchedControlsTakeTheRectanglesSizeOrTheirPictures) {
    const cg::Size pin = BundleImage("pin_red")->size();
    // With a size of 0 the rows that expect the picture's size could not be told from the row that
    // has no picture at all.
    ASSERT_GT(pin.width, 0);
    struct Case {
        const char *normal, *highlighted;
        cg::Rect rect;
        cg::Size want;
    };
    // Width and height are decided separately: a rectangle of 100 by 0 gives 100 and the picture's
    // height, 0 by 7 the picture's width and 7. The fourth row expects pin_red's size from
    // pin_green, so those two pictures must stay equally large.
    const Case cases[] = {
        {"pin_red", "pin_green", cg::makeRect(5, 5, 0, 0), pin},
        {"pin_red", "", cg::makeRect(5, 5, 100, 0), {100, pin.height}},
        {"pin_red", "", cg::makeRect(5, 5, 0, 7), {pin.width, 7}},
        {"no_such_picture", "pin_green", cg::makeRect(0, 0, 0, 0), pin},
        {"no_such_picture", "", cg::makeRect(0, 0, 0, 0), {0, 0}},
    };
    for (const Case& c : cases) {
        auto button = StretchImageUtil::getStretchButtonWithImageName(c.normal, c.highlighted, "pin_purple", c.rect);
        EXPECT_EQ(button->frame().size, c.want) << c.normal << " " << c.highlighted;
        EXPECT_TRUE(button->backgroundImageForState(ui::ControlStateDisabled));
    }
    auto strip = StretchImageUtil::getStretchImageViewWithImageName("pin_red", "pin_green", cg::makeRect(5, 5, 80, 0));
    EXPECT_EQ(strip->frame().size, (cg::Size{80, pin.height}));
    EXPECT_TRUE(strip->highlightedImage());
    EXPECT_FALSE(StretchImageUtil::getStretchImage("", {1, 1}));
}

// A drag the system cancels ends as "canceling": the pin is not lowered, its annotation keeps its
// coordinate and the delegate hears of no drag.
TEST_F(AnnotationSelectionTest, ACancelledDragLeavesTheCoordinateAndTellsNobody) {
    // The touches are sent one by one because SyntheticInput::drag finishes by lifting the finger,
    // which would complete the drag. The twenty moves of (2, 3) points end at (40, 60), the same
    // distance as in the drag that succeeds.
    recorder->views = AnnotationLog::Views::ReusedPins;
    auto v = placed({160, 300}, "a");
    v->setDraggable(true);
    auto* a = dynamic_cast<TestAnnotation*>(v->annotation().get());
    const ZAZCoordinate before = a->coordinate();
    const cg::Point grab = v->convertPointToView({12, 10}, window.get());
    const double frame = ui::SyntheticInput::kFrameInterval;
    ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Began, grab}}, ns::Clock::now());
    for (int i = 1; i <= 20; ++i) {
        // Time moves on by one frame before each touch, so that the pin can be lifted and reach
        // the dragging state during the moves.
        ui::SyntheticInput::advance(frame);
        ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Moved, {grab.x + 2 * i, grab.y + 3 * i}}},
                                         ns::Clock::now());
    }
    EXPECT_EQ(v->dragState(), ZAZAnnotationViewDragStateDragging);
    const double lifted = v->frame().origin.y;
    ui::SyntheticInput::advance(frame);
    // Cancelled at the place of the last move, so a change in the pin's height afterwards could
    // only come from the cancellation.
    ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Cancelled, {grab.x + 40, grab.y + 60}}}, ns::Clock::now());
    advance(1);
    EXPECT_EQ(v->dragState(), ZAZAnnotationViewDragStateCanceling);
    EXPECT_EQ(v->frame().origin.y, lifted);
    EXPECT_EQ(a->coordinate().latitude, before.latitude);
    EXPECT_EQ(a->coordinate().longitude, before.longitude);
    // Only drag events are ruled out here; others may be recorded.
    EXPECT_EQ(recorder->joinedEvents().find("drag("), std::string::npos) << recorder->joinedEvents();
}

// Lifting a pin to drag it closes the open callout (the selected view is deselected, with word to the
// delegate) before the pin takes its new coordinate.
TEST_F(AnnotationSelectionTest, DraggingAPinClosesTheOpenCallout) {
    recorder->views = AnnotationLog::Views::ReusedPins;
    auto open = placed({100, 200}, "a");
    auto pin = placed({220, 320}, "b");
    view->selectAnnotation(open->annotation(), false);
    ASSERT_TRUE(open->paopaoView());
    pin->setDraggable(true);
    const cg::Point grab = pin->convertPointToView({12, 10}, window.get());
    ui::SyntheticInput::drag(grab, {grab.x + 30, grab.y + 40}, 0.5);
    advance(1);
    EXPECT_FALSE(open->isSelected());
    EXPECT_FALSE(open->paopaoView()->superview());
    // The deselection is recorded before the drag, so a delegate that hears of the new coordinate
    // never finds the other callout still open.
    EXPECT_EQ(recorder->joinedEvents(), "select(a),deselect(a),drag(b,4,2)");
}

// A pin no longer draggable cannot be lifted: the finger pans the map, the pin keeps its coordinate.
TEST_F(AnnotationSelectionTest, APinNoLongerDraggableKeepsItsCoordinate) {
    recorder->views = AnnotationLog::Views::ReusedPins;
    auto pin = placed({160, 300}, "a");
    pin->setDraggable(true);
    // Switched on first, so that switching off has to undo what the first call set up; a pin that
    // was never draggable would not show that.
    pin->setDraggable(false);
    EXPECT_FALSE(pin->isDraggable());
    auto* a = dynamic_cast<TestAnnotation*>(pin->annotation().get());
    const ZAZCoordinate before = a->coordinate();
    const cg::Point grab = pin->convertPointToView({12, 10}, window.get());
    ui::SyntheticInput::drag(grab, {grab.x + 40, grab.y + 60}, 0.5);
    advance(1);
    EXPECT_EQ(a->coordinate().latitude, before.latitude);
    EXPECT_EQ(a->coordinate().longitude, before.longitude);
    EXPECT_EQ(pin->dragState(), ZAZAnnotationViewDragStateNone);
    EXPECT_EQ(recorder->joinedEvents().find("drag("), std::string::npos) << recorder->joinedEvents();
}

// A touch on a view becomes a tap only when it ends where it began: a finger that pans the map from a pin
// leaves it unselected, and a disabled view takes no tap at all.
TEST_F(AnnotationSelectionTest, OnlyAWholeTapOnAnEnabledViewSelectsIt) {
    recorder->views = AnnotationLog::Views::ReusedPins;
    auto pin = placed({160, 300}, "a");
    const cg::Point grab = pin->convertPointToView({12, 10}, window.get());
    ui::SyntheticInput::drag(grab, {grab.x + 40, grab.y + 60}, 0.5);
    advance(1);
    EXPECT_FALSE(pin->isSelected());
    pin->setEnabled(false);
    // Worked out again because the drag has moved the map and the pin with it; the old point would
    // miss. Both taps can share this one, since a tap does not move the map.
    const cg::Point now = pin->convertPointToView({12, 10}, window.get());
    ui::SyntheticInput::tap(now);
    advance(1);
    EXPECT_FALSE(pin->isSelected());
    pin->setEnabled(true);
    ui::SyntheticInput::tap(now);
    advance(1);
    EXPECT_TRUE(pin->isSelected());
    // A single event for three touches: neither the pan nor the tap on the disabled view left
    // anything that was delivered later.
    EXPECT_EQ(recorder->joinedEvents(), "select(a)");
}

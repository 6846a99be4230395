// Placing annotation views on the map view: the default pin, the delegate's views, the reuse queue and
// its limit, reuse while panning, the drop of a new pin, views following the image during a gesture, and
// the bookkeeping per annotation object and per map view.
#include <cmath>

#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "tests/mapsdk/AnnotationsFixture.h"

namespace {

// Compares each axis on its own. The default tolerance of one point leaves room for views placed
// on rounded positions; the gesture test passes a far smaller one.
void expectNear(cg::Point got, cg::Point want, double tolerance = 1.0) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

}  // namespace

TEST_F(AnnotationsTest, WithoutAViewFromTheDelegateARedPinStandsWithItsFootOnThePoint) {
    auto a = at({100, 300});
    view->addAnnotation(a);
    auto v = view->viewForAnnotation(a);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->reuseIdentifier(), std::optional<std::string>("pin_red"));
    EXPECT_EQ(v->annotation(), a);
    EXPECT_EQ(v->frame().size, (cg::Size{24, 36}));
    // Half the height of 36, upwards: for a point at y 300 the centre is at 282 and the frame runs
    // from 264 to 300, which puts the foot on the point.
    EXPECT_EQ(v->centerOffset(), (cg::Point{0, -18}));
    EXPECT_EQ(v->superview(), in().scrollView().get());
    expectNear(foot(*v), inScroll(a));
}

TEST_F(AnnotationsTest, TheDelegatesViewIsPlacedAndReportedOnce) {
    // Must be set before the annotation is added, since adding it is what makes the map ask the
    // delegate for a view.
    recorder->views = AnnotationLog::Views::ReusedPins;
    auto a = at({160, 200});
    view->addAnnotation(a);
    auto v = std::dynamic_pointer_cast<ZAZPinAnnotationView>(view->viewForAnnotation(a));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->reuseIdentifier(), std::optional<std::string>("pin"));
    expectNear(foot(*v), inScroll(a));
    repaint();
    EXPECT_EQ(view->viewForAnnotation(a), v);  // kept across frames, not asked for again
    EXPECT_EQ(recorder->created, 1);
}

TEST_F(AnnotationsTest, NilsAndObjectsThatAreNoAnnotationsAreSkipped) {
    view->addAnnotation(nullptr);
    // Of the three entries just the last is an annotation; the null and the string are passed over
    // without stopping the rest of the list.
    view->addAnnotations({nullptr, ns::str("not an annotation"), at({10, 10})});
    EXPECT_EQ(view->annotations().size(), 1u);
    view->removeAnnotation(nullptr);
    EXPECT_EQ(view->annotations().size(), 1u);
    EXPECT_FALSE(view->viewForAnnotation(nullptr));
}

TEST_F(AnnotationsTest, CoordinatesOutOfTheWorldArePlacedWithoutHarm) {
    const double nan = std::nan(""), inf = INFINITY;
    // Covers NaN in both fields, infinities, values just past 90 and 180 degrees, huge finite
    // values, and a good latitude paired with a NaN longitude.
    const ZAZCoordinate cases[] = {{nan, nan}, {inf, -inf}, {91, 181}, {-1e300, 1e300}, {30.273, nan}};
    std::vector<ns::Id> list;
    for (const ZAZCoordinate& c : cases) {
        auto a = std::make_shared<TestAnnotation>();
        a->setCoordinate(c);
        a->setTitle("far");
        list.push_back(a);
    }
    view->addAnnotations(list);
    repaint();
    for (const auto& a : list) {
        auto v = view->viewForAnnotation(a);
        // Having no view is an accepted outcome for such a coordinate; if there is one, its frame
        // has to be finite.
        if (!v) continue;
        const cg::Rect f = v->frame();
        EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.origin.y));
        // Selecting and following the image both work from the coordinate again, so they are run
        // here to show that they get through bad input; nothing is asserted about their result.
        view->selectAnnotation(a, false);
        in().annotationPlacement().transformAnnotationViewInScrolling();
    }
    view->removeAnnotations(list);
    EXPECT_TRUE(view->annotations().empty());
}

TEST_F(AnnotationsTest, ViewsLeavingTheScreenAreaWaitInAQueueOfAtMostFifty) {
    recorder->views = AnnotationLog::Views::ReusedPins;
    // One below, at and above the limit. At 51 the queue keeps 50 views when the map moves away,
    // and the view left over is not queued.
    for (size_t n : {49u, 50u, 51u}) {
        SCOPED_TRACE(n);
        view->setCenterCoordinate({30.273, 120.155});
        repaint();
        std::vector<ns::Id> list;
        // Lays the annotations out in rows of ten, 30 points apart across and 40 down: i = 37
        // lands at (210, 120). Even i = 50, at (0, 200), is on the screen, so each one starts with
        // a view.
        for (size_t i = 0; i < n; ++i) list.push_back(at({double(i % 10) * 30, double(i / 10) * 40}));
        view->addAnnotations(list);
        // The counts below are absolute, so each round has to begin with an empty queue.
        ASSERT_EQ(in().annotationPlacement().reuseQueue().size(), 0u);
        // Far away: every annotation leaves the screen area.
        view->setCenterCoordinate({31.5, 121.5});
        repaint();
        EXPECT_EQ(in().annotationPlacement().reuseQueue().size(), std::min<size_t>(n, 50));
        EXPECT_FALSE(view->viewForAnnotation(list.front()));
        // Emptied again through the delegate's dequeues.
        view->setCenterCoordinate({30.273, 120.155});
        repaint();
        EXPECT_EQ(in().annotationPlacement().reuseQueue().size(), 0u);
        // A removed annotation's view joins the queue whatever its length.
        view->removeAnnotations(list);
        // Removal does not apply the limit: for n = 51 the queue now holds 51 views, one more than
        // panning away left in it.
        EXPECT_EQ(in().annotationPlacement().reuseQueue().size(), n);
        // The call itself does the work: it takes one view per pass until none with this
        // identifier is left, so the next round starts empty.
        while (view->dequeueReusableAnnotationViewWithIdentifier(std::string("pin"))) {
        }
    }
}

TEST_F(AnnotationsTest, DequeuingTakesOnlyAViewOfTheSameIdentifierAndPreparesIt) {
    auto a = at({160, 240}, "a");
    view->addAnnotation(a);
    // Selecting gives the view a callout and a selected state, so that the later checks have
    // something to see cleared.
    view->selectAnnotation(a, false);
    auto v = view->viewForAnnotation(a);
    ASSERT_TRUE(v && v->isSelected() && v->paopaoView());
    view->removeAnnotation(a);
    ASSERT_EQ(in().annotationPlacement().reuseQueue().size(), 1u);
    // A different identifier and a missing one both return nothing, and neither may take the
    // waiting view out of the queue.
    EXPECT_FALSE(view->dequeueReusableAnnotationViewWithIdentifier(std::string("pin_green")));
    EXPECT_FALSE(view->dequeueReusableAnnotationViewWithIdentifier(std::nullopt));
    EXPECT_EQ(in().annotationPlacement().reuseQueue().size(), 1u);
    // The default pin carries this identifier, so the very same view object comes back, stripped
    // of its annotation, selection and callout before the caller gets it.
    auto again = view->dequeueReusableAnnotationViewWithIdentifier(std::string("pin_red"));
    EXPECT_EQ(again, v);
    EXPECT_TRUE(in().annotationPlacement().reuseQueue().empty());
    EXPECT_FALSE(again->annotation());
    EXPECT_FALSE(again->isSelected());
    EXPECT_FALSE(again->paopaoView());
}

TEST_F(AnnotationsTest, PanningOverManyAnnotationsReusesViewsAfterTheFirstLoop) {
    recorder->views = AnnotationLog::Views::ReusedPins;
    // 60 annotations along a strip twelve screens wide.
    std::vector<ns::Id> list;
    // At 64 points apart, about five fit across a screen 320 points wide, and the seven heights
    // from 100 to 400 keep them all within it vertically.
    for (int i = 0; i < 60; ++i) list.push_back(at({160 + i * 64.0, 100 + (i % 7) * 50.0}));
    view->addAnnotations(list);
    const ZAZCoordinate start = view->centerCoordinate();
    // Computed before any panning, because the conversion depends on where the map stands now. The
    // end lies 60 * 64 = 3840 points to the right of the start.
    const ZAZCoordinate end = view->convertPointToCoordinateFromView({160 + 60 * 64.0, 240}, view.get());
    auto loop = [&] {
        // 24 steps over 3840 points move the map 160 points each, half a screen, so some views
        // leave and others arrive while part of the screen stays.
        for (int step = 0; step <= 24; ++step) {
            const double t = step / 24.0;
            view->setCenterCoordinate({start.latitude, start.longitude + (end.longitude - start.longitude) * t});
            repaint();
        }
        // Coming back to the start makes the second loop begin from the same place as the first,
        // which lets their counts be compared.
        view->setCenterCoordinate(start);
        repaint();
    };
    loop();
    const int afterFirst = recorder->created;
    EXPECT_GT(afterFirst, 0);
    // Fewer views than annotations shows that reuse already happened within the first loop; the
    // equality after the second shows that it needed no new view.
    EXPECT_LT(afterFirst, 60);
    loop();
    EXPECT_EQ(recorder->created, afterFirst);
}

TEST_F(AnnotationsTest, ANewPinDropsFromTheTopEdgeOnlyInsideTheVisibleBand) {
    recorder->views = AnnotationLog::Views::DroppingPins;
    // The expected durations rise by 0.25 s per 100 points, from 0.5 at 50 to 1.0 at 250, and stay
    // at 1.0 for 300. Tops at -40 and 520 are outside the 480-point screen and get no drop.
    struct Case {
        double frameTop;  // the pin's frame top below the screen's top edge
        double duration;  // 0: no drop
    } cases[] = {{300, 1.0}, {250, 1.0}, {150, 0.75}, {50, 0.5}, {-40, 0}, {520, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameTop);
        // The annotation's point is at the pin's foot, so the pin height of 36 is added: a frame
        // top of 300 needs a point at y 336.
        auto a = at({100, c.frameTop + 36});
        view->addAnnotation(a);
        auto v = view->viewForAnnotation(a);
        ASSERT_TRUE(v);
        // The drop is an animation of the layer's position, so its presence under this key is what
        // tells a dropping pin from a standing one.
        auto move = v->layer()->animationForKey("position");
        if (c.duration == 0) {
            EXPECT_FALSE(move);
        } else {
            ASSERT_TRUE(move);
            EXPECT_NEAR(move->duration, c.duration, 0.01);
            expectNear(foot(*v), inScroll(a));  // the model is already back on the point
        }
        view->removeAnnotation(a);
        advance(2);  // the queued view is reused: its drop must be over
    }
}

TEST_F(AnnotationsTest, AnAnnotationAddedDuringADragGetsItsViewAfterItAndNoDrop) {
    recorder->views = AnnotationLog::Views::DroppingPins;
    auto a = at({160, 300});
    const double frame = ui::SyntheticInput::kFrameInterval;
    ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Began, {100, 200}}}, ns::Clock::now());
    // Twenty moves of 3 points, one per frame, carry the finger from x 100 to 160. The clock
    // advances before each one so that the touches arrive as a drag and not all at the same
    // instant.
    for (int i = 1; i <= 20; ++i) {
        advance(frame);
        ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Moved, {100 + i * 3.0, 200}}}, ns::Clock::now());
    }
    // Without a running gesture the missing view below would prove nothing, so the test stops here
    // if the drag was not recognised.
    ASSERT_TRUE(in().isGestureRunning());
    view->addAnnotation(a);
    EXPECT_FALSE(view->viewForAnnotation(a));
    advance(frame);
    ui::TouchDispatcher::sendTouches({{1, ui::TouchPhase::Ended, {160, 200}}}, ns::Clock::now());
    // Leaves time for whatever follows the lifted finger to finish before the view is looked for.
    advance(1);
    repaint();
    auto v = view->viewForAnnotation(a);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->layer()->animationForKey("position"));
}

TEST_F(AnnotationsTest, ViewsFollowTheMovedAndScaledImageDuringAGesture) {
    auto a = at({120, 330});
    view->addAnnotation(a);
    auto v = view->viewForAnnotation(a);
    ASSERT_TRUE(v);
    ZAZMapViewInternal& m = in();
    // Covers rest, a pure shift with fractions, a pure zoom, and both together with a scale below
    // 1.
    struct Case {
        cg::Point shift;
        double scale;
    } cases[] = {{{0, 0}, 1}, {{-37.5, 12.25}, 1}, {{0, 0}, 1.5}, {{20, -8}, 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        m.scrollView()->setZoomScale(c.scale);
        // Read after the zoom is set, because zooming can change the offset; the shift is then
        // added to the current value.
        const cg::Point o = m.scrollView()->contentOffset();
        m.scrollView()->setContentOffset({o.x + c.shift.x, o.y + c.shift.y});
        // Called directly, so the result does not depend on a gesture being under way or on a
        // frame being drawn.
        m.annotationPlacement().transformAnnotationViewInScrolling();
        // The annotation's point on the image (the map view's point moved by the image's place in the
        // wrapper), seen from the scroll view.
        const cg::Point p = view->convertCoordinateToPointToView(a->coordinate(), view.get());
        // Two offsets are involved: the internal view's own places the image inside the wrapper,
        // and the wrapper's conversion then accounts for the scroll view's zoom and offset.
        const cg::Point want = m.mapWrapperView()->convertPointToView(
            {p.x + m.contentOffset().x, p.y + m.contentOffset().y}, m.scrollView().get());
        expectNear(foot(*v), want, 1e-6);  // fractions kept
    }
}

TEST_F(AnnotationsTest, AnnotationsThatHashAlikeKeepViewsOfTheirOwn) {
    auto a = at({100, 200}, "a");
    auto b = at({200, 300}, "b");
    // Equal hashes on unequal objects put both in the same bucket of any hashed lookup, so views
    // can be told apart by equality alone.
    a->forcedHash = b->forcedHash = 7;
    view->addAnnotations({a, b});
    auto va = view->viewForAnnotation(a), vb = view->viewForAnnotation(b);
    ASSERT_TRUE(va && vb);
    EXPECT_NE(va, vb);
    expectNear(foot(*vb), inScroll(b));
    view->removeAnnotation(a);
    EXPECT_FALSE(view->viewForAnnotation(a));
    // Taking one annotation away must leave the other's view as the same object and still on the
    // map.
    EXPECT_EQ(view->viewForAnnotation(b), vb);
    EXPECT_EQ(vb->superview(), in().scrollView().get());
}

TEST_F(AnnotationsTest, RemovingAnEqualObjectTakesTheKeptOnesViewToo) {
    // Annotations that count as equal when their titles match, which lets a test remove one object
    // by naming another.
    struct Named : TestAnnotation {
        bool isEqual(const ns::Object& o) const override {
            auto* other = dynamic_cast<const Named*>(&o);
            return other && other->title() == title();
        }
    };
    auto kept = std::make_shared<Named>();
    kept->setTitle("same");
    // In the centre, so that the annotation is on screen and gets a view.
    kept->setCoordinate(view->centerCoordinate());
    view->addAnnotation(kept);
    auto v = view->viewForAnnotation(kept);
    ASSERT_TRUE(v);
    auto equal = std::make_shared<Named>();
    equal->setTitle("same");
    // This object was never added; it matches the kept one by title. The view has to be found
    // through the kept object, or it would stay on the map with no annotation behind it.
    view->removeAnnotation(equal);
    EXPECT_TRUE(view->annotations().empty());
    EXPECT_FALSE(view->viewForAnnotation(kept));
    EXPECT_FALSE(v->superview());
    EXPECT_EQ(in().annotationPlacement().reuseQueue().size(), 1u);
}

TEST_F(AnnotationsTest, AMapViewAnswersOnlyTheTapsAndDragsOfItsOwnViews) {
    auto otherLog = std::make_shared<AnnotationLog>();
    // A second map in the same window, with its own delegate, so an event answered by the wrong
    // map shows up in the other log.
    auto other = ZAZMapView::create(cg::makeRect(0, 0, 320, 480));
    ASSERT_TRUE(other);
    window->addSubview(other);
    other->setDelegate(otherLog);
    auto a = at({150, 250}, "a");
    a->setTitle("a");
    view->addAnnotation(a);
    auto v = view->viewForAnnotation(a);
    ASSERT_TRUE(v);
    ASSERT_FALSE(other->viewForAnnotation(a));

    v->handleSingleTap();
    EXPECT_EQ(recorder->joinedEvents(), "select(a)");
    EXPECT_TRUE(otherLog->events.empty());
    EXPECT_EQ(v->paopaoView()->superview(), in().scrollView().get());

    // Taken before the notification, which moves the annotation. The foot is in scroll view
    // coordinates, so the conversion starts from the scroll view.
    const ZAZCoordinate want = view->convertPointToCoordinateFromView(foot(*v), in().scrollView().get());
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(v, "view");
    // Posted through the shared default centre with no sender, so the view in the dictionary is
    // what identifies the map concerned.
    ns::NotificationCenter::defaultCenter()->postNotification("NotificationUptateAnnotationCoordinate", nullptr, info);
    EXPECT_EQ(recorder->joinedEvents(), "select(a),drag(a,4,2)");
    EXPECT_TRUE(otherLog->events.empty());
    // Through this map's own geometry, from the view's foot.
    EXPECT_EQ(a->coordinate().latitude, want.latitude);
    // Compared exactly: the map must use the same conversion as the test did, and a result from
    // the other map's geometry would differ.
    EXPECT_EQ(a->coordinate().longitude, want.longitude);
    other->removeFromSuperview();
}

// A delegate may change the collection from the calls a placement makes: an annotation it removes there
// has no view after the placement, whether it was removed while another's view was asked for or while
// its own was, and the others keep theirs.
TEST_F(AnnotationsTest, AnAnnotationTheDelegateRemovesDuringAPlacementKeepsNoView) {
    // A delegate that removes one chosen annotation from inside the view request for another, or
    // for the same one, and then answers as the base log does.
    struct Remover : AnnotationLog {
        ZAZMapView* map = nullptr;
        ns::Id asking, removes;
        ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& m, const ns::Id& annotation) override {
            if (annotation == asking && removes) {
                auto gone = removes;
                // Cleared before the removal so that it happens once, even if removing leads to
                // another request; the local copy keeps the object for the call.
                removes = nullptr;
                m.removeAnnotation(gone);
            }
            // Answers even when the annotation asked for has just been removed, which leaves it to
            // the map to discard that answer.
            return AnnotationLog::viewForAnnotation(m, annotation);
        }
    };
    for (const bool itself : {false, true}) {
        SCOPED_TRACE(itself ? "removed while its own view is asked for" : "removed while another's is asked for");
        auto remover = std::make_shared<Remover>();
        view->setDelegate(remover);
        auto first = at({100, 200}, "first"), second = at({200, 300}, "second");
        view->addAnnotations({first, second});
        ASSERT_TRUE(view->viewForAnnotation(second));
        view->removeAnnotation(first);  // asked for again at the next placement
        remover->asking = itself ? second : first;
        remover->removes = second;
        view->removeAnnotation(second);
        // Both were taken out above, so this placement asks for their views anew and sets off the
        // armed removal in the middle of its work.
        view->addAnnotations({first, second});
        EXPECT_FALSE(view->viewForAnnotation(second));
        EXPECT_TRUE(view->viewForAnnotation(first));
        // The lookup could come back empty while a stray view still hangs in the scroll view, so
        // the subviews are searched as well.
        for (const auto& sub : in().scrollView()->subviews()) {
            auto* pin = dynamic_cast<ZAZAnnotationView*>(sub.get());
            EXPECT_FALSE(pin && pin->annotation() == second) << "a view of the removed annotation is on the map";
        }
        // Empties the map and puts the usual delegate back, so the second round does not start
        // with annotations or views from the first.
        view->removeAnnotations(view->annotations());
        view->setDelegate(recorder);
    }
    // The selected annotation, placed before the delegate removes it, does not get its callout back.
    auto remover = std::make_shared<Remover>();
    view->setDelegate(remover);
    auto chosen = at({100, 200}, "chosen"), late = at({200, 300}, "late");
    view->addAnnotation(chosen);
    // Selected while nothing is armed yet, so the callout really exists before the removal.
    view->selectAnnotation(chosen, false);
    auto chosenView = view->viewForAnnotation(chosen);
    ASSERT_TRUE(chosenView && chosenView->paopaoView());
    remover->asking = late;
    remover->removes = chosen;
    // Asking for the late annotation's view removes the chosen one, after its own view was placed
    // and while it is still the selected one.
    view->addAnnotation(late);
    EXPECT_FALSE(view->viewForAnnotation(chosen));
    EXPECT_FALSE(chosenView->isSelected());
    // Either outcome is accepted: the callout is gone from the view, or it is still held but no
    // longer attached to a parent.
    EXPECT_FALSE(chosenView->paopaoView() && chosenView->paopaoView()->superview());
    view->setDelegate(recorder);
}

// Map views with annotations: a delegate that records what the map tells it about annotation views and
// can hand out views (counting the ones it makes), and helpers that put annotations at view points.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "mapsdk/ZAZShape.h"
#include "mapsdk/PaopaoViews.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "tests/mapsdk/MapViewFixture.h"

/// An annotation whose title can be nil and whose hash can be forced (equal hashes, distinct objects).
class TestAnnotation : public ZAZPointAnnotation {
  public:
    std::size_t hash() const override { return forcedHash ? *forcedHash : ZAZPointAnnotation::hash(); }
    std::optional<std::size_t> forcedHash;
};

struct AnnotationLog : RegionLog {
    /// Views the delegate hands out: none (the default pin), or pins reused through the queue.
    enum class Views { Default, ReusedPins, DroppingPins } views = Views::Default;
    int created = 0;
    std::vector<std::string> events;
    std::string name(ZAZAnnotationView& v) const {
        auto* a = dynamic_cast<ZAZShape*>(v.annotation().get());
        return a && a->title() ? *a->title() : "?";
    }
    std::string joinedEvents() const {
        std::string out;
        for (const auto& e : events) out += (out.empty() ? "" : ",") + e;
        return out;
    }
    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override {
        if (views == Views::Default) return nullptr;
        auto view = map.dequeueReusableAnnotationViewWithIdentifier(std::string("pin"));
        if (view) {
            view->setAnnotation(annotation);
        } else {
            ++created;
            view = ZAZPinAnnotationView::create(annotation, std::string("pin"));
        }
        if (auto pin = std::dynamic_pointer_cast<ZAZPinAnnotationView>(view))
            pin->setAnimatesDrop(views == Views::DroppingPins);
        return view;
    }
    void didSelectAnnotationView(ZAZMapView&, ZAZAnnotationView& v) override {
        events.push_back("select(" + name(v) + ")");
    }
    void didDeselectAnnotationView(ZAZMapView&, ZAZAnnotationView& v) override {
        events.push_back("deselect(" + name(v) + ")");
    }
    void annotationViewForBubble(ZAZMapView&, ZAZAnnotationView& v) override {
        events.push_back("bubble(" + name(v) + ")");
    }
    void annotationViewDidChangeDragState(ZAZMapView&, ZAZAnnotationView& v, int now, int before) override {
        events.push_back("drag(" + name(v) + "," + std::to_string(now) + "," + std::to_string(before) + ")");
    }
};

class AnnotationsTest : public MapViewTest {
  protected:
    void SetUp() override {
        MapViewTest::SetUp();
        log = recorder;
        view = shownMapView();
        ASSERT_TRUE(view);
        view->setZoomLevel(15);
        view->setCenterCoordinate({30.273, 120.155});
        repaint();
    }
    void repaint() { view->updateMap(); }
    ZAZMapViewInternal& in() const { return *view->internal(); }

    /// An annotation at the point of the map view (points outside the view are fine).
    ns::Ref<TestAnnotation> at(cg::Point p, const std::optional<std::string>& title = std::nullopt) const {
        auto a = std::make_shared<TestAnnotation>();
        a->setCoordinate(view->convertPointToCoordinateFromView(p, view.get()));
        a->setTitle(title);
        return a;
    }
    /// Where the annotation's point lies in the scroll view (where the views are).
    cg::Point inScroll(const ns::Ref<TestAnnotation>& a) const {
        return view->convertCoordinateToPointToView(a->coordinate(), in().scrollView().get());
    }
    /// The bottom centre of a view (a pin's foot).
    static cg::Point foot(const ZAZAnnotationView& v) {
        const cg::Rect f = v.frame();
        return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height};
    }

    ns::Ref<ZAZMapView> view;
    std::shared_ptr<AnnotationLog> recorder = std::make_shared<AnnotationLog>();
};

// A shown map view of the started engine whose delegate hands route marks and the route's polyline to the
// route drawing, as the merchant map does, with builders of route answers whose points are numbered in
// the order the polyline must hold them (a point's x is its number).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapsdk/ZAZOverlayPathView.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/String.h"
#include "platform/ui/Animator.h"
#include "screens/map/RouteDrawing.h"
#include "tests/mapsdk/MapViewFixture.h"
#include "tests/support/SourceDir.h"
#include "widgets/toast/ZTAlertCenter.h"

using Points = std::vector<ZAZFlatPoint>;

struct RouteMapDelegate : ZAZMapViewDelegate, ns::Object {
    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override {
        return routedrawing::getRouteAnnotationView(map, ns::asRef<RouteAnnotation>(annotation));
    }
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        return routedrawing::viewForOverlay(overlay);
    }
};

/// Hands out numbered points: the next `n` numbers as points (x = number).
struct Numbers {
    int next = 0;
    Points take(int n) {
        Points out;
        for (int i = 0; i < n; ++i, ++next) out.push_back({double(next), -double(next)});
        return out;
    }
};

inline ZAZText text(const std::optional<std::string>& s) { return s ? ns::str(*s) : nullptr; }

/// A route whose shape is these runs of points.
inline ns::Ref<ZAZRoute> routeOf(const std::vector<Points>& parts,
                                 const std::optional<std::string>& tip = std::nullopt) {
    auto route = std::make_shared<ZAZRoute>();
    route->setPointsCount(int(parts.size()));
    for (std::size_t j = 0; j < parts.size(); ++j) {
        auto copy = std::make_unique<ZAZFlatPoint[]>(parts[j].size());
        std::copy(parts[j].begin(), parts[j].end(), copy.get());
        route->setPointsNum(int(parts[j].size()), int(j));
        route->setPoints(std::move(copy), int(j));
    }
    route->setTip(text(tip));
    return route;
}

inline ns::Ref<ZAZPoiInfo> stopAt(const ZAZCoordinate& pt) {
    auto stop = std::make_shared<ZAZPoiInfo>();
    stop->setPt(pt);
    return stop;
}

/// A ride of these points from stop `on` to stop `off`.
inline ns::Ref<ZAZLine> lineOf(const Points& points, int type, const std::optional<std::string>& tip,
                               const ZAZCoordinate& on, const ZAZCoordinate& off) {
    auto line = std::make_shared<ZAZLine>();
    auto copy = std::make_unique<ZAZFlatPoint[]>(points.size());
    std::copy(points.begin(), points.end(), copy.get());
    line->setPoints(std::move(copy));
    line->setPointsCount(int(points.size()));
    line->setType(type);
    line->setTip(text(tip));
    line->setGetOnStopPoiInfo(stopAt(on));
    line->setGetOffStopPoiInfo(stopAt(off));
    return line;
}

inline ZAZList listOf(std::vector<ns::Id> items) { return ns::Array::withVector(std::move(items)); }

inline ns::Ref<ZAZPlanResult> resultOf(std::vector<ns::Id> plans) {
    auto result = std::make_shared<ZAZPlanResult>();
    result->setPlans(listOf(std::move(plans)));
    return result;
}

class RouteDrawingTest : public MapViewTest {
  protected:
    void SetUp() override {
        MapViewTest::SetUp();
        ns::Bundle::setMainBundlePath(td::sourceDir() + "/resources");
        ui::Animator::resetForTesting();
        ZTAlertCenter::resetForTesting();
        map = shownMapView();
        ASSERT_TRUE(map);
        map->setDelegate(delegate);
        map->setZoomLevel(15);
        map->setCenterCoordinate({30.273, 120.155});
        map->updateMap();
    }
    void TearDown() override {
        routedrawing::setDoubleSizeRouteIcons(false);
        ZTAlertCenter::resetForTesting();
        ui::Animator::resetForTesting();
        map.reset();
        MapViewTest::TearDown();
    }

    std::vector<ns::Ref<RouteAnnotation>> marks() const {
        std::vector<ns::Ref<RouteAnnotation>> out;
        for (const auto& a : map->annotations())
            if (auto mark = ns::asRef<RouteAnnotation>(a)) out.push_back(mark);
        return out;
    }
    /// The marks as "type:title" ("-" for no title), in the order they were added.
    std::vector<std::string> markTexts() const {
        std::vector<std::string> out;
        for (const auto& m : marks()) out.push_back(std::to_string(m->type()) + ":" + m->title().value_or("-"));
        return out;
    }
    std::vector<ns::Ref<ZAZPolyline>> polylines() const {
        std::vector<ns::Ref<ZAZPolyline>> out;
        for (const auto& o : map->overlays())
            if (auto line = ns::asRef<ZAZPolyline>(o)) out.push_back(line);
        return out;
    }
    /// The numbers of the one polyline's points.
    std::vector<int> polylineNumbers() const {
        auto lines = polylines();
        EXPECT_EQ(lines.size(), 1u);
        std::vector<int> out;
        if (lines.size() != 1) return out;
        for (uint32_t i = 0; i < lines[0]->pointCount(); ++i) out.push_back(int(lines[0]->points()[i].x));
        return out;
    }
    static std::vector<int> upTo(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(i);
        return out;
    }
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        for (const auto& e : ZTAlertCenter::defaultCenter()->alerts()) out.push_back(e.text);
        return out;
    }

    ns::Ref<ZAZMapView> map;
    std::shared_ptr<RouteMapDelegate> delegate = std::make_shared<RouteMapDelegate>();
};

// "map-annotations": the map view of "map-view" (level 15 on the first merchant) with what an app puts on
// it. 60 pins in three colours about the merchant, most of them outside the screen (panning reuses their
// views), some with accessory views beside their callouts and long titles, and one purple pin that can be
// dragged. Three overlays drawn by their views: a route along the city model's roads (Lakeside Road east,
// Market Avenue north, Silk Road east), a district west of the merchant with a courtyard cut out of it
// and a dashed circle south-east of it. Locating is on: the device's position (the demo's position
// source; south of the pins with the demo's settings) shows with its accuracy circle, and "定位" centres
// the map on it at level 18. The status line says what the map view told its delegate last: a
// selection, a tap on a callout, the end of a drag.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/ZAZAnnotation.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "mapsdk/ZAZMapView.h"
#include "mapsdk/ZAZOverlayPathView.h"
#include "mapsdk/ZAZShape.h"
#include "mapsdk/ZAZUserLocation.h"
#include "platform/ns/Number.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"

namespace mapscenes {

namespace {

constexpr int kPins = 60;
const char* const kDraggableTitle = "可拖动的商户";
constexpr int kUserLocationLevel = 18;

// A pin's annotation with its number (its colour and accessories follow from it).
class ScenePin : public ZAZPointAnnotation {
  public:
    int number = 0;
    bool draggable = false;
};

// The pins' delegate of the scene on the screen (for MapAnnotationsSceneViewsMade).
class PinsDelegate;
ns::Weak<PinsDelegate> g_pins;

// Tells the status line what happened and hands out pins (reused ones first, coloured by number, the
// draggable one purple) and the overlays' views.
class PinsDelegate : public ns::Object, public ZAZMapViewDelegate {
  public:
    ns::Weak<ui::Label> status;
    int created = 0;

    ns::Ref<ZAZAnnotationView> viewForAnnotation(ZAZMapView& map, const ns::Id& annotation) override {
        auto* pin = dynamic_cast<ScenePin*>(annotation.get());
        const bool draggable = pin && pin->draggable;
        const int number = pin ? pin->number : 0;
        auto view = std::dynamic_pointer_cast<ZAZPinAnnotationView>(
            map.dequeueReusableAnnotationViewWithIdentifier(std::string(draggable ? "drag" : "pin")));
        if (view) {
            view->setAnnotation(annotation);
        } else {
            ++created;
            view = ZAZPinAnnotationView::create(annotation, std::string(draggable ? "drag" : "pin"));
            view->setAnimatesDrop(true);
        }
        view->setPinColor(draggable ? ZAZPinAnnotationColorPurple : number % 3);
        view->setDraggable(draggable);
        // Every third pin shows a badge on the left and a button on the right of its callout.
        const bool accessories = number % 3 == 0 && !draggable;
        view->setLeftCalloutAccessoryView(accessories ? badge() : nullptr);
        view->setRightCalloutAccessoryView(accessories ? detailButton() : nullptr);
        return view;
    }
    ns::Ref<ZAZOverlayView> viewForOverlay(ZAZMapView&, const ns::Id& overlay) override {
        if (auto view = ZAZPolylineView::viewWithOverlay(overlay)) {
            view->setStrokeColor(ui::Color::colorWithRed(0.16, 0.42, 0.95, 0.85));
            view->setLineWidth(6);
            return view;
        }
        if (auto view = ZAZPolygonView::viewWithOverlay(overlay)) {
            view->setFillColor(ui::Color::colorWithRed(0.95, 0.55, 0.1, 0.35));
            view->setStrokeColor(ui::Color::colorWithRed(0.85, 0.4, 0.05, 1));
            view->setLineWidth(2);
            return view;
        }
        if (auto view = ZAZCircleView::viewWithOverlay(overlay)) {
            view->setFillColor(ui::Color::colorWithRed(0.1, 0.65, 0.3, 0.2));
            view->setStrokeColor(ui::Color::colorWithRed(0.05, 0.45, 0.2, 1));
            view->setLineWidth(3);
            view->setLineDashPattern(
                ns::Array::withObjects({ns::Number::numberWithInt(8), ns::Number::numberWithInt(6)}));
            return view;
        }
        return nullptr;
    }
    void didSelectAnnotationView(ZAZMapView&, ZAZAnnotationView& v) override { say("已选 " + titleOf(v)); }
    void didDeselectAnnotationView(ZAZMapView&, ZAZAnnotationView&) override { say("未选"); }
    void annotationViewForBubble(ZAZMapView&, ZAZAnnotationView& v) override { say("点了气泡 " + titleOf(v)); }
    void annotationViewDidChangeDragState(ZAZMapView&, ZAZAnnotationView& v, int, int) override {
        const ZAZAnnotation* a = annotationOf(v.annotation());
        if (!a) return;
        char text[96];
        std::snprintf(text, sizeof text, "拖到 %.5f, %.5f", a->coordinate().latitude, a->coordinate().longitude);
        say(text);
    }

    void say(const std::string& text) {
        if (auto l = status.lock()) l->setText(text);
    }

  private:
    static std::string titleOf(ZAZAnnotationView& v) {
        const ZAZAnnotation* a = annotationOf(v.annotation());
        return a && a->title() ? *a->title() : "";
    }
    static ns::Ref<ui::View> badge() {
        auto b = ui::makeView<ui::Label>(cg::makeRect(0, 0, 30, 30));
        b->setBackgroundColor(ui::Color::colorWithRed(0.18, 0.44, 0.82, 1));
        b->setTextColor(ui::Color::whiteColor());
        b->setFont(ui::Font::boldSystemFontOfSize(15));
        b->setTextAlignment(ui::TextAlignment::Center);
        b->setText("商");
        return b;
    }
    static ns::Ref<ui::View> detailButton() { return MapSceneButton("详情", cg::makeRect(0, 0, 40, 28), 12); }
};

std::string pinTitle(int i) {
    static const char* const kTrades[] = {"五金", "建材", "布艺", "茶叶", "机电", "灯具"};
    std::string title = "商户 " + std::to_string(i) + " · " + kTrades[i % 6];
    if (i % 4 == 0) title += " · 华东五金机电城第三区批发门市部 · 电动工具紧固件焊接材料总汇";
    return title;
}

// A place of the city model as a point of the flat map (the tiles' own projection).
ZAZFlatPoint cityPoint(double longitude, double latitude) {
    return EnginePointToMapPoint(DemoMapUnits(longitude, latitude));
}

std::vector<ZAZFlatPoint> cityPoints(std::initializer_list<std::pair<double, double>> places) {
    std::vector<ZAZFlatPoint> points;
    for (const auto& [lon, lat] : places) points.push_back(cityPoint(lon, lat));
    return points;
}

// The route, the district with its courtyard and the circle, in the city model's places.
void addOverlays(ZAZMapView& view) {
    const auto route = cityPoints({{120.100, 30.275}, {120.172, 30.275}, {120.172, 30.290}, {120.300, 30.290}});
    const auto district = cityPoints({{120.137, 30.281}, {120.151, 30.281}, {120.151, 30.266}, {120.137, 30.266}});
    const auto courtyard = cityPoints({{120.141, 30.277}, {120.147, 30.277}, {120.147, 30.271}, {120.141, 30.271}});
    const ZAZFlatPoint centre = cityPoint(120.166, 30.262);
    const double radius = 900;  // map points: about 56 view points at level 15
    view.addOverlays({
        ZAZPolygon::polygonWithPoints(
            district.data(), district.size(),
            ns::Array::withObjects({ZAZPolygon::polygonWithPoints(courtyard.data(), courtyard.size())})),
        ZAZCircle::circleWithMapRect({{centre.x - radius, centre.y - radius}, {2 * radius, 2 * radius}}),
        ZAZPolyline::polylineWithPoints(route.data(), route.size()),
    });
}

// "定位": the map centred on the device's position at level 18, once there is a fix.
void addLocateButton(ui::Window& window, const ns::Ref<ZAZMapView>& view, const ns::Ref<PinsDelegate>& pins) {
    auto locate = MapSceneButton("定位", cg::makeRect(window.bounds().size.width - 74, 30, 64, 36), 15);
    ns::Weak<ZAZMapView> weakView = view;
    ns::Weak<PinsDelegate> weakPins = pins;
    locate->addTarget(nullptr, ns::Selector("locate"), ui::ControlEventTouchUpInside,
                      [weakView, weakPins](ui::Control&, ui::Event*) {
                          auto v = weakView.lock();
                          auto p = weakPins.lock();
                          if (!v || !p) return;
                          auto user = v->userLocation();
                          if (!user || !user->location()) {
                              p->say("尚未定位");
                              return;
                          }
                          v->setZoomLevel(kUserLocationLevel);
                          v->setCenterCoordinate(user->coordinate());
                          p->say("我的位置 · " + std::to_string(kUserLocationLevel) + " 级");
                      });
    window.addSubview(locate);
}

void buildMapAnnotations(ui::Window& window) {
    ns::Ref<ui::View> keeper;
    auto view = AddSceneMapView(window, &keeper);
    if (!view) return;
    auto pins = std::make_shared<PinsDelegate>();
    pins->status = AddMapSceneStatusLine(window);
    keeper->setAssociatedObject("pins", pins);
    view->setDelegate(pins);
    g_pins = pins;

    // A dozen pins on the screen, the rest spread over the screen area and beyond (a fixed spread).
    std::vector<ns::Id> list;
    auto add = [&](cg::Point p, const std::string& title) {
        auto a = std::make_shared<ScenePin>();
        a->number = int(list.size());
        a->draggable = title == kDraggableTitle;
        a->setCoordinate(view->convertPointToCoordinateFromView(p, view.get()));
        a->setTitle(title);
        a->setSubtitle(title.size() > 40 ? std::optional<std::string>("电话 0571-8800 1234") : std::nullopt);
        list.push_back(a);
    };
    add({160, 200}, pinTitle(0));
    add({100, 330}, kDraggableTitle);
    static const cg::Point kOnScreen[] = {{50, 120}, {250, 110}, {290, 250}, {40, 250}, {210, 300},
                                          {70, 420}, {170, 400}, {270, 380}, {120, 70}, {200, 150}};
    for (int i = 0; i < 10; ++i) add(kOnScreen[i], pinTitle(i + 2));
    uint32_t seed = 2024;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) / 65536 % 32768 / 32768.0; };
    for (int i = 12; i < kPins; ++i) add({(next() * 7 - 3) * 320, (next() * 7 - 3) * 480}, pinTitle(i));
    view->addAnnotations(list);
    addOverlays(*view);
    // The device's position, with its accuracy circle once a fix came.
    view->setShowsUserLocation(true);
    addLocateButton(window, view, pins);
}

}  // namespace

int MapAnnotationsSceneViewsMade() {
    auto pins = g_pins.lock();
    return pins ? pins->created : -1;
}

void registerMapAnnotationsScene() {
    ui::SceneRegistry::add(
        "map-annotations",
        "pins in three colours on the map view at level 15 about the first merchant; tap a pin for its callout "
        "and the callout for the delegate, drag the purple pin, pan to reuse the pins' views; a route, a "
        "district with a courtyard cut out and a dashed circle; the device's position with its accuracy "
        "circle, 定位 for level 18 on it",
        buildMapAnnotations,
        "idle 10\nshot map-annotations-pins\n"
        "tap 160 176\nidle 10\nshot map-annotations-selected\n"
        "drag 100 318 230 300 1\nidle 10\nshot map-annotations-dragged\n"
        "drag 160 300 160 230 1\nidle 10\nshot map-annotations-overlays\n"
        "tap \"定位\"\nwait-for \"我的位置 · 18 级\" 20\nidle 10\nshot map-annotations-user-location-18\n");
}

}  // namespace mapscenes

// "map-view": the map SDK's own view, full screen, on the relay's generated map at the first merchant,
// level 15. A map manager started for the scene (when the app has none) drives the engine: the view pans,
// flings, pinches and taps with the finger, the mouse, the wheel and the second button; buttons switch
// street, satellite and traffic and zoom; two lines say what is shown, the level, whether the view is
// complete, and the centre in map units. The manager goes with the scene.
#include <cstdint>
#include <memory>
#include <string>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/MapGeometry.h"
#include "mapsdk/ZAZMapManager.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ns/Activity.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"

namespace mapscenes {

namespace {

// Keeps the scene's manager (when it made one) as long as the window holds it.
class ManagerHolder : public ui::View {
  public:
    ns::Ref<ZAZMapManager> manager;
    ns::Id observer = std::make_shared<ns::Object>();
    ~ManagerHolder() override {
        ns::NotificationCenter::defaultCenter()->removeObserver(observer);
        manager = nullptr;
    }
};

ns::Weak<ZAZMapView> g_sceneMapView;

std::string centreText(const ZAZMapView& view) {
    const ZAZFlatRect r = view.visibleMapRect();
    const zazengine::_VPoint c = MapPointToEnginePoint({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    return "中心 " + std::to_string(c.x) + ", " + std::to_string(c.y);
}

ns::Ref<ui::Label> sceneLine(ui::Window& window, double y) {
    const cg::Rect bounds = window.bounds();
    auto line = ui::makeView<ui::Label>(cg::makeRect(10, y, bounds.size.width - 20, 20));
    line->setTextColor(ui::Color::darkGrayColor());
    line->setBackgroundColor(ui::Color::colorWithWhite(1, 0.7));
    line->setFont(ui::Font::systemFontOfSize(13));
    window.addSubview(line);
    return line;
}

}  // namespace

std::string SceneMapStatus(const ZAZMapView& view) {
    const unsigned type = view.mapType();
    std::string kind = type & 4 ? "卫星" : "街道";
    if (type & 2) kind += "+路况";
    // The map's requests and the replies waiting for the main thread hold the process's work count: once
    // none goes on, the view has all it asked for.
    const bool complete = !ns::Activity::isPending(ns::Activity::Pace::OnItsOwn);
    return kind + " " + std::to_string(view.zoomLevel()) + " 级 · " + (complete ? "完整" : "加载中");
}

ns::Ref<ZAZMapView> AddSceneMapView(ui::Window& window, ns::Ref<ui::View>* keeper) {
    const cg::Rect bounds = window.bounds();
    auto holder = ui::makeView<ManagerHolder>(cg::kRectZero);
    if (ZAZMapManager::liveCount() == 0) {
        holder->manager = ZAZMapManager::create();
        holder->manager->start("demo-map-key", nullptr);
    }
    window.addSubview(holder);

    if (keeper) *keeper = holder;
    auto view = ZAZMapView::create(bounds);
    if (!view) return nullptr;
    g_sceneMapView = view;
    window.addSubview(view);
    view->setCenterCoordinate(FirstMerchantCoordinate());
    view->setZoomLevel(15);
    return view;
}

void AddSceneZoomButtons(ui::Window& window, const ns::Ref<ZAZMapView>& view) {
    const cg::Rect bounds = window.bounds();
    const double right = bounds.size.width - 54;
    auto plus = MapSceneButton("+", cg::makeRect(right, 30, 44, 44), 22);
    auto minus = MapSceneButton("−", cg::makeRect(right, 80, 44, 44), 22);
    ns::Weak<ZAZMapView> weak = view;
    plus->addTarget(nullptr, ns::Selector("zoomIn"), ui::ControlEventTouchUpInside, [weak](ui::Control&, ui::Event*) {
        if (auto v = weak.lock()) v->zoomIn();
    });
    minus->addTarget(nullptr, ns::Selector("zoomOut"), ui::ControlEventTouchUpInside, [weak](ui::Control&, ui::Event*) {
        if (auto v = weak.lock()) v->zoomOut();
    });
    window.addSubview(plus);
    window.addSubview(minus);
}

void AddSceneMapControls(ui::Window& window, const ns::Ref<ZAZMapView>& view) {
    AddSceneZoomButtons(window, view);
    ns::Weak<ZAZMapView> weak = view;
    struct Switch {
        const char* title;
        unsigned type;
    };
    double x = 10;
    for (Switch s : {Switch{"街道", 1}, Switch{"卫星", 4}, Switch{"路况", 2}}) {
        auto b = MapSceneButton(s.title, cg::makeRect(x, 30, 64, 36), 15);
        x += 72;
        b->addTarget(nullptr, ns::Selector("switchMapType"), ui::ControlEventTouchUpInside,
                     [weak, s](ui::Control&, ui::Event*) {
                         auto v = weak.lock();
                         if (!v) return;
                         // Traffic switches on and off; any type other than 1, 2 and 4 turns it off.
                         v->setMapType(s.type == 2 && (v->mapType() & 2) ? 3 : s.type);
                     });
        window.addSubview(b);
    }
}

void KeepSceneMapStatus(const ns::Ref<ZAZMapView>& view, const ns::Ref<ui::Label>& label) {
    ns::Weak<ZAZMapView> weakView = view;
    ns::Weak<ui::Label> weakLabel = label;
    auto refresh = [weakView, weakLabel] {
        auto v = weakView.lock();
        auto l = weakLabel.lock();
        if (!v || !l) return false;
        if (std::string text = SceneMapStatus(*v); l->text() != text) l->setText(text);
        return true;
    };
    refresh();
    RefreshWhileShown(*label, 0.05, refresh);
}

namespace {

// Holds a timer for the view it is associated with: the view's end is the timer's.
struct TimerHolder final : ns::Object {
    explicit TimerHolder(ns::Ref<ns::Timer> timer) : timer(std::move(timer)) {}
    ~TimerHolder() override { timer->invalidate(); }
    ns::Ref<ns::Timer> timer;
};

}  // namespace

void RefreshWhileShown(ui::View& line, double interval, std::function<bool()> refresh) {
    auto timer =
        ns::Timer::scheduledTimerWithTimeInterval(interval, true, [refresh = std::move(refresh)](ns::Timer& t) {
            if (!refresh()) t.invalidate();
        });
    // A key of its own: a line may carry more than one.
    line.setAssociatedObject("refresh timer " + std::to_string(reinterpret_cast<std::uintptr_t>(timer.get())),
                             std::make_shared<TimerHolder>(timer));
}

namespace {

void buildMapView(ui::Window& window) {
    const cg::Rect bounds = window.bounds();
    ns::Ref<ui::View> keeper;
    auto view = AddSceneMapView(window, &keeper);
    if (!view) return;
    auto holder = std::static_pointer_cast<ManagerHolder>(keeper);
    AddSceneMapControls(window, view);
    ns::Weak<ZAZMapView> weak = view;

    auto status = sceneLine(window, bounds.size.height - 70);
    auto centre = sceneLine(window, bounds.size.height - 48);
    ns::Weak<ui::Label> weakStatus = status, weakCentre = centre;
    auto refresh = [weak, weakStatus, weakCentre] {
        auto v = weak.lock();
        if (!v) return false;
        if (auto l = weakStatus.lock(); l && l->text() != SceneMapStatus(*v)) l->setText(SceneMapStatus(*v));
        if (auto l = weakCentre.lock(); l && l->text() != centreText(*v)) l->setText(centreText(*v));
        return true;
    };
    refresh();
    // Every frame the engine paints, and the replies in between, may change what the lines say.
    ns::NotificationCenter::defaultCenter()->addObserver(holder->observer, std::string("NotificationMainMapPaint"),
                                                         nullptr,
                                                         [refresh](const ns::Ref<ns::Notification>&) { refresh(); });
    RefreshWhileShown(*status, 0.05, refresh);
}

}  // namespace

ns::Ref<ZAZMapView> BuildMapViewScene(ui::Window& window) {
    g_sceneMapView.reset();
    buildMapView(window);
    return g_sceneMapView.lock();
}

void registerMapViewScene() {
    ui::SceneRegistry::add(
        "map-view",
        "the map SDK's view on the relay's generated map, level 15 on the first merchant: drag, fling, pinch, "
        "double-tap and two-finger-tap (mouse, wheel, second button); 街道, 卫星, 路况, + and − on top",
        buildMapView,
        "wait-for \"街道 15 级 · 完整\" 30\nshot map-view-street-15\n"
        "drag 220 240 100 240 1\nidle 10\nwait-for \"街道 15 级 · 完整\" 30\nshot map-view-dragged\n"
        "pinch 160 240 0.3 0.5\nidle 10\nwait-for \"街道 13 级 · 完整\" 30\nshot map-view-pinched-13\n"
        "tap \"卫星\"\nwait-for \"卫星 13 级 · 完整\" 30\nshot map-view-satellite-13\n"
        "tap \"街道\"\ntap \"路况\"\nwait-for \"街道+路况 13 级 · 完整\" 30\nshot map-view-traffic-13\n");
}

}  // namespace mapscenes

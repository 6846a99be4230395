// "map-engine": the map controller's layers and moves on the relay's generated tiles, reached as the app
// reaches them, through the map SDK's view: full window on the first merchant at level 15. A drag pans and
// flings, "+" and "−" zoom, three buttons switch street, satellite and traffic; the status line at the foot
// says what is shown, the level, and when the view is complete. Over the dark satellite imagery the buttons
// and the status line sit on light plates, so that they stay readable.
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/map/MapScenes.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/Color.h"

namespace mapscenes {

namespace {

// Light plates behind `views` while the satellite layer is shown; none on the light street map.
void plate(const std::vector<ns::Weak<ui::View>>& views, bool on) {
    for (const auto& weak : views)
        if (auto v = weak.lock()) {
            v->setBackgroundColor(on ? ui::Color::colorWithWhite(1, 0.8) : nullptr);
            v->layer()->setCornerRadius(on ? 6 : 0);
        }
}

void buildMapEngine(ui::Window& window) {
    auto view = AddSceneMapView(window);
    if (!view) return;
    const size_t before = window.subviews().size();
    AddSceneMapControls(window, view);
    std::vector<ns::Weak<ui::View>> plated;
    for (size_t i = before; i < window.subviews().size(); ++i)
        if (std::dynamic_pointer_cast<ui::Button>(window.subviews()[i])) plated.push_back(window.subviews()[i]);
    // The status line's plate: a view of its own under it, as wide as its text.
    auto statusPlate = ui::makeView<ui::View>(cg::kRectZero);
    statusPlate->setHidden(true);
    window.addSubview(statusPlate);
    plated.push_back(statusPlate);
    auto status = AddMapSceneStatusLine(window);
    // Above the map view's logo in the corner.
    status->setFrame(cg::rectOffset(status->frame(), 0, -24));
    KeepSceneMapStatus(view, status);
    ns::Weak<ZAZMapView> weakView = view;
    ns::Weak<ui::Label> weakStatus = status;
    ns::Weak<ui::View> weakPlate = statusPlate;
    // Held apart from the closure: the timer may call a copy of it.
    auto shown = std::make_shared<bool>(false);
    auto plates = [weakView, weakStatus, weakPlate, plated, shown] {
        auto v = weakView.lock();
        if (!v) return false;
        const bool satellite = (v->mapType() & 4) != 0;
        if (satellite != *shown) plate(plated, *shown = satellite);
        auto l = weakStatus.lock();
        auto p = weakPlate.lock();
        if (l && p) {
            const cg::Rect f = l->frame();
            const cg::Rect around =
                cg::makeRect(f.origin.x - 6, f.origin.y, l->sizeThatFits(f.size).width + 12, f.size.height);
            if (!cg::rectEqualToRect(p->frame(), around)) p->setFrame(around);
            p->setHidden(!satellite);
        }
        return true;
    };
    plates();
    ns::Timer::scheduledTimerWithTimeInterval(0.05, true, [plates](ns::Timer& t) {
        if (!plates()) t.invalidate();
    });
}

}  // namespace

void registerMapEngineScene() {
    ui::SceneRegistry::add("map-engine",
                           "the map controller on the relay's generated map, level 15 on the first merchant: drag to "
                           "pan and fling, + and − zoom, 街道, 卫星 and 路况 switch the layers",
                           buildMapEngine,
                           "wait-for \"街道 15 级 · 完整\" 30\nshot map-engine-street-15\n"
                           "tap \"+\"\nwait-for \"街道 16 级 · 完整\" 30\nshot map-engine-street-16\n"
                           "tap \"卫星\"\nwait-for \"卫星 16 级 · 完整\" 30\nshot map-engine-satellite-16\n"
                           "tap \"街道\"\ntap \"路况\"\nwait-for \"街道+路况 16 级 · 完整\" 30\n"
                           "shot map-engine-traffic-16\n");
}

}  // namespace mapscenes

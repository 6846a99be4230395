// "map-user-location": the "map-view" scene's map showing the user's position. Locating goes on at once;
// the demo device's GPS reports its configured position, and the first fix centres the map on it at
// level 18, where its accuracy makes a circle around the centre point.
#include <memory>

#include "mapsdk/ZAZMapView.h"
#include "mapsdk/scenes/MapScenes.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/Window.h"

namespace mapscenes {

namespace {

// Centres the map on the first fix; the window keeps it through the map view's delegate slot.
class FollowFirstFix : public ZAZMapViewDelegate, public ns::Object {
  public:
    void didUpdateUserLocation(ZAZMapView& view, ZAZUserLocation& location) override {
        if (m_centred) return;
        m_centred = true;
        view.setCenterCoordinate(location.coordinate());
    }

  private:
    bool m_centred = false;
};

// Holds the delegate as long as the window holds the scene.
class DelegateHolder : public ui::View {
  public:
    std::shared_ptr<FollowFirstFix> follow = std::make_shared<FollowFirstFix>();
};

void buildUserLocation(ui::Window& window) {
    auto view = BuildMapViewScene(window);
    if (!view) return;
    auto holder = ui::makeView<DelegateHolder>(cg::kRectZero);
    window.addSubview(holder);
    view->setDelegate(holder->follow);
    view->setZoomLevel(18);
    view->setShowsUserLocation(true);
}

}  // namespace

void registerMapUserLocationScene() {
    ui::SceneRegistry::add("map-user-location",
                           "the map SDK's view showing the demo device's position at level 18: the centre point "
                           "inside its accuracy circle",
                           buildUserLocation,
                           "wait-for \"街道 18 级 · 完整\" 10\nidle 10\nwait-for \"街道 18 级 · 完整\" 10\n"
                           "shot map-user-location-18\n");
}

}  // namespace mapscenes

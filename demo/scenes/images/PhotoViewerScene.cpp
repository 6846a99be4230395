/*
 * Shows a table of pictures and opens a full-screen viewer at the row that is tapped. One fixed
 * list feeds both the rows and the viewer's photos, so a row number is also a photo index. The
 * controller serves as its table's data source and delegate, and each tap builds new photo objects
 * and a new viewer, which goes onto the navigation controller the scene installed.
 */
#include "demo/scenes/images/PhotoViewerScene.h"

#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "images/ZOPhotoViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

struct ScenePhoto {
    // Path below the server's "/images/"; it is also shown in the row's text.
    const char* name;
    // Null when there is no caption. It is tested before use, because a std::string must not be
    // built from a null pointer.
    const char* caption;
};

// Six pictures of the demo tenant: one with a caption, one that does not exist.
const std::vector<ScenePhoto>& scenePhotos() {
    // The order matters to the tour: it opens the first picture and swipes once, which has to land
    // on the missing one for the "photo-viewer-failed" shot.
    static const std::vector<ScenePhoto> photos = {
        {"gen/3.jpg", "样品实拍：不锈钢餐具套装"},
        {"missing.png", nullptr},
        {"p600x400.jpg", nullptr},
        {"big.jpg", nullptr},
        {"p600x300.png", nullptr},
        {"p200x100.png", nullptr},
    };
    return photos;
}

class PhotoListViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
  public:
    void loadView() override {
        auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        setView(table);
    }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("产品图片");
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        auto self = std::static_pointer_cast<PhotoListViewController>(shared_from_this());
        // Valid because loadView installs a table as the view.
        auto* table = static_cast<ui::TableView*>(view().get());
        // The aliasing pointer shares ownership with the controller but points at its data source
        // base. Held weakly, it does not keep the controller alive through its own table.
        table->setDataSource(ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
        table->setDelegate(ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return long(scenePhotos().size()); }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("photo");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "photo");
        // Rows count from 0 and the text from 1, so row 0 reads "图片 1  gen/3.jpg". The tour taps
        // exactly this text, two spaces included.
        cell->textLabel()->setText("图片 " + std::to_string(p.row + 1) + "  " + scenePhotos()[std::size_t(p.row)].name);
        return cell;
    }
    // As the supply and purchase-request screens open it: black, at the tapped picture, pushed.
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        table.deselectRowAtIndexPath(p, false);
        std::vector<ns::Ref<ZOPhoto>> photos;
        for (const auto& photo : scenePhotos()) {
            auto url = ns::URL::withString(AppConfiguration::shared().defaultServerURL + "/images/" + photo.name);
            photos.push_back(std::make_shared<MyPhoto>(
                url, photo.caption ? std::optional<std::string>(photo.caption) : std::nullopt, nullptr));
        }
        auto viewer = ZOPhotoViewController::withPhotoSource(MyPhotoSource::withPhotos(std::move(photos)));
        // Asking for the view loads it, so the move to the tapped picture works on a viewer whose
        // view exists.
        viewer->view()->setBackgroundColor(ui::Color::blackColor());
        viewer->moveToPhotoAtIndex(int(p.row), true);
        // Outside a navigation controller nothing takes the viewer, and it is released on return.
        if (auto* nav = navigationController()) nav->pushViewController(viewer, true);
    }
};

}  // namespace

void registerPhotoViewerScenes() {
    // In the script a lone tap toggles the bars and two taps in a row zoom; "wait 0.5" keeps a tap
    // from pairing with the ones after it. The second pair zooms back out, so that the drag from x
    // = 300 to 40 turns the page instead of panning the picture.
    ui::SceneRegistry::add(
        "photo-viewer",
        "a list of six pictures of the demo tenant; a row opens the full-screen viewer (swipe, tap, double tap)",
        [](ui::Window& window) {
            window.setRootViewController(
                ui::NavigationController::withRootViewController(ui::makeViewController<PhotoListViewController>()));
        },
        "idle 10\n"
        "tap \"图片 1  gen/3.jpg\"\n"
        "idle 10\n"
        "shot photo-viewer-bars\n"
        "tap 160 240\n"
        "wait 0.5\n"
        "idle 10\n"
        "shot photo-viewer-no-bars\n"
        "tap 160 240\n"
        "tap 160 240\n"
        "idle 10\n"
        "shot photo-viewer-zoomed\n"
        "wait 0.5\n"
        "tap 160 240\n"
        "tap 160 240\n"
        "idle 10\n"
        "drag 300 240 40 240 0.6\n"
        "idle 10\n"
        "shot photo-viewer-failed\n"
        "rotate landscape-left\n"
        "idle 10\n"
        "shot photo-viewer-landscape\n");
}

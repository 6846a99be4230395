/*
 * Fills a table with numbered rows, each pairing a file name with the picture loaded for it from
 * the configured server. The row number alone decides the name, which goes into both the label and
 * the URL. Cells are recycled, so their two subviews are created once, found again by tag and
 * refilled for each row. One placeholder drawn in memory serves all rows while their pictures
 * load.
 */
#include "demo/scenes/images/WebImageScene.h"

#include <string>
#include <vector>

#include "core/AppConfiguration.h"
#include "images/WebCache.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

constexpr long kRows = 30;
// The tags must differ from each other and from 0, the default tag, or viewWithTag could return
// another view and the casts in cellForRowAtIndexPath would be wrong.
constexpr long kPictureTag = 27;
constexpr long kNameTag = 28;

// What the rows show, in turn: the tenant's own pictures (one broken, one missing), then the host's kinds.
const std::vector<std::string>& pictureNames() {
    static const std::vector<std::string> names = {
        "p200x100.png",    "p600x300.png", "p600x400.jpg", "p600x400.png",  "broken.png",     "missing.png",
        "rgb.png",         "rgba.png",     "grey.png",     "palette.png",   "interlaced.png", "baseline.jpg",
        "progressive.jpg", "grey.jpg",     "photo@2x.png", "photo@2x.jpeg", "animated.gif",   "1x1.png",
    };
    return names;
}

// The 18 listed names cover rows 0 to 17. Later rows get a name made from their number, with the
// extension alternating: row 18 gives "gen/18.jpg", row 19 "gen/19.png", up to "gen/29.png" for
// the last row.
std::string pictureName(long row) {
    const auto& names = pictureNames();
    if (row < long(names.size())) return names[std::size_t(row)];
    return "gen/" + std::to_string(row) + (row % 2 ? ".png" : ".jpg");
}

// A light card with a darker frame: what a row shows until (or instead of) its picture.
ns::Ref<ui::Image> placeholderImage() {
    // Drawn on the first call only; every later call returns the same image.
    static ns::Ref<ui::Image> image = [] {
        // 64 by 48 points at scale 2 makes 128 by 96 pixels. The size equals that of the rows'
        // image view, so the card fills it without being scaled.
        ui::graphicsBeginImageContextWithOptions(cg::Size{64, 48}, true, 2);
        auto ctx = ui::graphicsGetCurrentContext();
        ctx->setRGBFillColor(0.90, 0.91, 0.93, 1);
        ctx->fillRect(cg::Rect(0, 0, 64, 48));
        ctx->setRGBStrokeColor(0.70, 0.72, 0.76, 1);
        ctx->setLineWidth(2);
        // The frame is centred: 16 + 32 + 16 = 64 across and 12 + 24 + 12 = 48 down. A stroke 2
        // wide lies one point to each side of the edge.
        ctx->strokeRect(cg::Rect(16, 12, 32, 24));
        // The image has to be fetched before the context ends, as ending it removes the context it
        // is read from.
        auto out = ui::graphicsGetImageFromCurrentImageContext();
        ui::graphicsEndImageContext();
        return out;
    }();
    return image;
}

class WebImageListViewController : public ui::ViewController, public ui::TableViewDataSource {
  public:
    void loadView() override {
        auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        // Matches the cell's layout: a picture 48 high with 6 points above and below, beside a
        // label 60 high.
        table->setRowHeight(60);
        setView(table);
    }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("网络图片");
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        auto self = std::static_pointer_cast<WebImageListViewController>(shared_from_this());
        // The cast holds because loadView made the view a table. The data source is a weak pointer
        // that shares the controller's ownership count, so the table does not keep its own
        // controller alive.
        static_cast<ui::TableView*>(view().get())
            ->setDataSource(ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return kRows; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("picture");
        // Subviews are added to new cells only; a reused cell still has its own, and adding more
        // would stack them up.
        if (!cell) {
            cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "picture");
            auto picture = ui::makeView<ui::ImageView>(cg::makeRect(10, 6, 64, 48));
            // Fills the whole view and keeps the proportions; what sticks out is clipped. A 200 by
            // 100 picture is scaled to 96 by 48 and loses 16 points on each side.
            picture->setContentMode(ui::ViewContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            picture->setTag(kPictureTag);
            cell->contentView()->addSubview(picture);
            auto label = ui::makeView<ui::Label>(cg::makeRect(86, 0, 224, 60));
            label->setFont(ui::Font::systemFontOfSize(15));
            label->setTag(kNameTag);
            cell->contentView()->addSubview(label);
        }
        // Worked out afresh on every call, since a reused cell still carries the text and picture
        // of another row.
        std::string name = pictureName(p.row);
        static_cast<ui::Label*>(cell->contentView()->viewWithTag(kNameTag))
            ->setText(std::to_string(p.row + 1) + ". " + name);
        auto* picture = static_cast<ui::ImageView*>(cell->contentView()->viewWithTag(kPictureTag));
        // The reused cell drops its previous row's load and shows the placeholder until this one's arrives.
        setImageWithURL(*picture, AppConfiguration::shared().defaultServerURL + "/images/" + name, placeholderImage());
        return cell;
    }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);
};

}  // namespace

// The list is wrapped in a navigation controller, whose bar shows the title set in viewDidLoad.
// The closure makes a new list each time the scene is opened.
void registerWebImageScenes() {
    ui::SceneRegistry::add("web-images", "a list of thirty rows whose pictures load from the demo tenant",
                           [](ui::Window& window) {
                               auto list = ui::makeViewController<WebImageListViewController>();
                               window.setRootViewController(ui::NavigationController::withRootViewController(list));
                           });
}

#include "screens/map/MapViewController.h"

#include "platform/ns/Coercion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

namespace {
double coordinate(const std::optional<std::string>& text) { return text ? ns::doubleValue(*text) : 0; }
}  // namespace

double MapViewController::pinLatitude() const { return coordinate(longitudeKey_); }
double MapViewController::pinLongitude() const { return coordinate(latitudeKey_); }

void MapViewController::viewDidLoad() {
    ZMBaseViewController::viewDidLoad();
    initNavigationBar();
    setTitle("地图");
    std::weak_ptr<MapViewController> weak = std::static_pointer_cast<MapViewController>(shared_from_this());
    addLeftBarButtonItem(
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->doBack();
        },
        "return.png", "returnhighlighted.png", "", false);

    const double width = view()->bounds().size.width;
    auto pinImage = ui::Image::imageNamed("mapPin.png");
    const cg::Size pin = pinImage ? cg::Size{pinImage->size().width / 2, pinImage->size().height / 2} : cg::Size{0, 0};
    auto pinView = ui::makeView<ui::ImageView>(cg::makeRect((width - pin.width) / 2, 140, pin.width, pin.height));
    pinView->setImage(pinImage);
    pinView->setTag(1);
    view()->addSubview(pinView);

    addressLabel_ = ui::makeView<ui::Label>(cg::makeRect(20, 150 + pin.height, width - 40, 40));
    addressLabel_->setBackgroundColor(ui::Color::clearColor());
    addressLabel_->setFont(ui::Font::systemFontOfSize(14));
    addressLabel_->setTextAlignment(ui::TextAlignment::Center);
    addressLabel_->setNumberOfLines(2);
    addressLabel_->setText(pinSubtitle());
    view()->addSubview(addressLabel_);
}

void MapViewController::doBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

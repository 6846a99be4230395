#include "mapsdk/LocationView.h"

#include <algorithm>
#include <cmath>

#include "mapsdk/BundleImages.h"
#include "mapsdk/DeviceInfo.h"
#include "mapsdk/ZAZMapView.h"
#include "platform/cg/Context.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Touch.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

constexpr double kSameWidth = 0.00001;
constexpr double kCircleInset = 2;
constexpr double kCircleLineWidth = 1.6;

}  // namespace

ns::Ref<LocationView> LocationView::create(const ns::Ref<ZAZUserLocation>& annotation,
                                           const std::string& reuseIdentifier) {
    auto view = ui::makeView<LocationView>(cg::makeRect(0, 0, 0, 0));
    view->m_internal.annotation = annotation;
    view->m_internal.reuseIdentifier = reuseIdentifier;
    view->setBackgroundColor(ui::Color::clearColor());
    view->m_internal.enabled = true;
    if (auto path = BundleFilePath("images/icon_center_point.png"))
        view->setImage(ui::Image::imageWithContentsOfFile(*path));
    view->m_internal.canShowCallout = true;
    return view;
}

void LocationView::setImage(const ns::Ref<ui::Image>& image) {
    cg::Rect frame = cg::makeRect(0, 0, 0, 0);
    if (image && image->cgImage()) {
        const double halve = DeviceInfo::isRetinaScreen() ? 0.5 : 1.0;
        frame.size = {double(image->cgImage()->width()) * halve, double(image->cgImage()->height()) * halve};
    }
    setFrame(frame);
    m_internal.image = image;
}

double LocationView::iconPixelWidth() const {
    const ns::Ref<ui::Image>& image = m_internal.image;
    return image && image->cgImage() ? double(image->cgImage()->width()) : 0.0;
}

cg::Rect LocationView::iconSquare() const {
    const double w = iconPixelWidth(), W = bounds().size.width;
    return cg::makeRect((W - w) / 2, (W - w) / 2, w, w);
}

void LocationView::needRect() {
    const double w = iconPixelWidth();
    double d = 0;  // the circle's diameter in points; 0 when there is nothing to show around the icon
    ZAZMapView* map = mapView();
    const ns::Ref<ZAZUserLocation>& annotation = m_internal.annotation;
    if (map && annotation && annotation->location()) {
        const double accuracy = annotation->location()->horizontalAccuracy();
        d = 2 * accuracy / std::pow(2.0, 18 - map->zoomLevel());
        // A wild accuracy would make a view (and a bitmap behind it) of any size: no circle is drawn
        // wider than the area where views are placed.
        if (ZAZMapViewInternal* in = map->internal(); in && in->m_mapWrapperView) {
            const cg::Size area = in->m_mapWrapperView->bounds().size;
            d = std::min(d, std::max(area.width, area.height));
        }
        if (!std::isfinite(d)) d = 0;
    }
    if (d > w) {
        if (std::fabs(frame().size.width - d) < kSameWidth) return;
        setFrame(cg::makeRect(0, 0, d, d));
        m_path = cg::Path::withEllipseInRect(cg::rectInset(cg::makeRect(0, 0, d, d), kCircleInset, kCircleInset));
        m_internal.calloutOffset = {0, (d - w) / 2};
    } else {
        setFrame(cg::makeRect(0, 0, w, w));
        m_internal.calloutOffset = {0, 0};
    }
}

void LocationView::drawRect(const cg::Rect& rect) {
    const double w = iconPixelWidth(), W = bounds().size.width;
    const ns::Ref<ui::Image>& icon = m_internal.image;
    if (W <= w) {
        if (icon) icon->drawInRect(rect);
        return;
    }
    auto ctx = ui::graphicsGetCurrentContext();
    if (!ctx) return;
    if (!m_path) m_path = cg::Path::withEllipseInRect(cg::rectInset(bounds(), kCircleInset, kCircleInset));
    ctx->setRGBStrokeColor(0.463, 0.635, 0.86, 1.0);
    ctx->setRGBFillColor(0.73, 0.9, 1.0, 0.47);
    ctx->setLineWidth(kCircleLineWidth);
    ctx->beginPath();
    ctx->addPath(*m_path);
    ctx->fillPath();
    ctx->beginPath();
    ctx->addPath(*m_path);
    ctx->strokePath();
    if (icon) icon->drawInRect(iconSquare());
}

void LocationView::handleSingleTap() {
    if (!m_internal.enabled || m_internal.selected) return;
    ns::NotificationCenter::defaultCenter()->postNotification(
        "NotificationSelectAnnotationView", nullptr, ns::Dictionary::withStringPairs({{"view", shared_from_this()}}));
}

void LocationView::touchesBegan(const ui::TouchSet&, ui::Event*) {
    if (m_internal.enabled) m_internal.singleTap = true;
}

void LocationView::touchesEnded(const ui::TouchSet& touches, ui::Event*) {
    if (!m_internal.enabled || !m_internal.singleTap) return;
    m_internal.singleTap = false;
    // Around the icon lies only the accuracy circle, which is no target of its own.
    if (bounds().size.width > iconPixelWidth() && !touches.empty() &&
        !cg::rectContainsPoint(iconSquare(), touches.front()->locationInView(this)))
        return;
    handleSingleTap();
}

void LocationView::touchesCancelled(const ui::TouchSet&, ui::Event*) {
    if (m_internal.enabled) m_internal.singleTap = false;
}

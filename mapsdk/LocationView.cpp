/*
 * Shows the user's position as an icon, with an accuracy circle around it when that is wider, and
 * keeps the square view sized to match. needRect turns the fix's accuracy and the map's level into
 * a diameter, then sets the frame, the circle's path and the callout offset. drawRect and
 * touchesEnded store no mode of their own: each compares the bounds with the icon's width to tell
 * whether a circle is showing.
 */
#include "mapsdk/LocationView.h"

#include <algorithm>
#include <cmath>

#include "mapsdk/BundleImages.h"
#include "mapsdk/DeviceInfo.h"
#include "platform/cg/Context.h"
#include "platform/ui/Touch.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/ImageContext.h"

namespace {

constexpr double kSameWidth = 0.00001;
// Half of the 1.6 line, 0.8, is stroked outside the path, so an inset of 2 keeps the ring within
// the bounds.
constexpr double kCircleInset = 2;
constexpr double kCircleLineWidth = 1.6;

}  // namespace

ns::Ref<LocationView> LocationView::create(const ns::Ref<ZAZUserLocation>& annotation,
                                           const std::optional<std::string>& reuseIdentifier) {
    auto view = ui::makeView<LocationView>(cg::makeRect(0, 0, 0, 0));
    view->initWithAnnotation(annotation, reuseIdentifier);
    view->setBackgroundColor(ui::Color::clearColor());
    if (auto path = BundleFilePath("images/icon_center_point.png"))
        view->setImage(ui::Image::imageWithContentsOfFile(*path));
    return view;
}

ns::Ref<ZAZUserLocation> LocationView::userLocation() const { return ns::asRef<ZAZUserLocation>(annotation()); }

double LocationView::iconPixelWidth() const {
    // Without an icon the width is 0: any positive diameter then shows the circle, and no diameter
    // gives an empty frame.
    const ns::Ref<ui::Image>& icon = image();
    return icon && icon->cgImage() ? double(icon->cgImage()->width()) : 0.0;
}

cg::Rect LocationView::iconSquare() const {
    const double w = iconPixelWidth(), W = bounds().size.width;
    return cg::makeRect((W - w) / 2, (W - w) / 2, w, w);
}

void LocationView::needRect() {
    const double w = iconPixelWidth();
    double d = 0;  // the circle's diameter in points; 0 when there is nothing to show around the icon
    MapViewConversions* map = mapView();
    const ns::Ref<ZAZUserLocation> annotation = userLocation();
    if (map && annotation && annotation->location()) {
        const double accuracy = annotation->location()->horizontalAccuracy();
        // Each level below 18 halves the circle: an accuracy of 50 is 100 across at level 18 and
        // 25 at level 16.
        d = 2 * accuracy / std::pow(2.0, 18 - map->zoomLevel());
        // A wild accuracy would make a view (and a bitmap behind it) of any size: no circle is drawn
        // wider than the area where views are placed.
        if (const std::optional<cg::Size> area = map->placementAreaSize())
            d = std::min(d, std::max(area->width, area->height));
        // NaN passes through std::min, and infinity remains when there is no area to cap it; both
        // fall back to the icon alone.
        if (!std::isfinite(d)) d = 0;
    }
    if (d > w) {
        // An unchanged width keeps the frame, path and offset as they are. Otherwise the frame's
        // origin goes back to zero, so the view has to be positioned after this call.
        if (std::fabs(frame().size.width - d) < kSameWidth) return;
        setFrame(cg::makeRect(0, 0, d, d));
        m_path = cg::Path::withEllipseInRect(cg::rectInset(cg::makeRect(0, 0, d, d), kCircleInset, kCircleInset));
        // This is the gap between the view's top edge and the icon's: 40 for a circle of 100
        // around an icon of 20.
        setCalloutOffset({0, (d - w) / 2});
    } else {
        setFrame(cg::makeRect(0, 0, w, w));
        setCalloutOffset({0, 0});
    }
}

void LocationView::drawRect(const cg::Rect& rect) {
    const double w = iconPixelWidth(), W = bounds().size.width;
    const ns::Ref<ui::Image>& icon = image();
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
    // Filling uses up the context's current path, so it is added again for the stroke.
    ctx->beginPath();
    ctx->addPath(*m_path);
    ctx->strokePath();
    if (icon) icon->drawInRect(iconSquare());
}

void LocationView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    // Around the icon lies only the accuracy circle, which is no target of its own.
    if (isEnabled() && internal().singleTap && bounds().size.width > iconPixelWidth() && !touches.empty() &&
        !cg::rectContainsPoint(iconSquare(), touches.front()->locationInView(this))) {
        // Clearing the flag and returning before the base class runs drops the tap; just the first
        // touch is tested.
        internal().singleTap = false;
        return;
    }
    ZAZAnnotationView::touchesEnded(touches, event);
}

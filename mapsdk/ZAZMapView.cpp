/*
 * Joins a tree of platform views to the single engine window and map control that the map views in
 * the process share. Creation builds the internal object and its subviews, then binds or reuses
 * the engine parts, then registers for notifications. Paint notifications lead to updateMap, which
 * copies the engine's bitmap into the image view, while frame changes resize the engine window.
 * Gestures, pins and shapes are left to the internal object; the conversions here go through the
 * engine's current map status, so their results hold until the map moves or scales.
 */
#include "mapsdk/ZAZMapView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/face/MapApp.h"
#include "engine/face/View.h"
#include "mapsdk/BundleImages.h"
#include "mapsdk/bridge/MapEngineCallbacks.h"
#include "mapsdk/bridge/MapEngineStart.h"
#include "mapsdk/bridge/MapViewEngine.h"
#include "mapsdk/ZAZOverlayView.h"
#include "mapsdk/ZAZAnnotationView.h"
#include "platform/cg/Image.h"
#include "platform/cg/ImageReuse.h"
#include "platform/ns/Data.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/String.h"
#include "platform/ns/Dictionary.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"

using namespace zazengine;

namespace {

constexpr int kInitialCentreX = 12958162, kInitialCentreY = 4825907, kInitialLevel = 12;
constexpr double kWrapperGrey = 0.82;
constexpr uint32_t kFrameBitmapInfo = 0x2006;  // 32-bit little-endian words, the top byte skipped

// The map views alive, oldest first: the engine window is bound to one of them.
std::vector<ZAZMapView*>& liveViews() {
    // Raw pointers, not owners: initSubView adds a view and the destructor takes it out before
    // anything else, so the list holds no dead view.
    static std::vector<ZAZMapView*> views;
    return views;
}

// Compares addresses and never looks through the pointer, so a pointer to a view already destroyed
// may be passed.
bool isLive(const void* view) {
    const auto& v = liveViews();
    return view && std::find(v.begin(), v.end(), view) != v.end();
}

// A view length truncated to whole points; NaN and infinities saturate.
int32_t truncated(double v) { return VSaturate32(std::trunc(v)); }

// unRegisterNotification removes observers by this list. A name registered below but absent here
// would stay registered, and the next registration would add a second handler for it.
const char* const kObservedNames[] = {
    "NotificationMainMapPaint",
    "NotificationLocationDidUpdate",
    "NotificationLocationFail",
    kNotificationEngineAnimationBegin,
    kNotificationEngineAnimationEnd,
    "NotificationClearPaopao",
    "NotificationUptateAnnotationCoordinate",
    "NotificationSelectAnnotationView",
};

}  // namespace

// Creation.

ns::Ref<ZAZMapView> ZAZMapView::create() { return create(cg::kRectZero); }

ns::Ref<ZAZMapView> ZAZMapView::create(const cg::Rect& frame) {
    // Without an engine there is no view at all: callers get nullptr and must build a manager
    // first.
    if (!GetGlobalMan()) return nullptr;
    auto view = std::make_shared<ZAZMapView>();
    view->ui::View::initWithFrame(frame);
    if (!view->setUp()) return nullptr;
    // While the internal object does not exist, setFrame leaves the engine window alone, so the
    // window is fitted here once set-up has run.
    view->adjustMapWindowWithFrame(view->frame());
    return view;
}

ns::Ref<ZAZMapView> ZAZMapView::createWithCoder(ns::KeyedUnarchiver& coder) {
    if (!GetGlobalMan()) return nullptr;
    auto view = std::make_shared<ZAZMapView>();
    view->ui::View::initWithFrame(cg::kRectZero);
    if (!view->setUp()) return nullptr;
    view->adjustMapWindowWithFrame(view->frame());
    // Restoring comes last because the saved rect, map type and location setting act on the
    // internal object and the map control.
    view->restoreFromCoder(coder);
    return view;
}

// Archives that hold a map view can be decoded by class name once this has run; without an engine
// the factory yields nil.
void ZAZMapView::registerCoding() {
    ns::KeyedUnarchiver::registerClass("ZAZMapView",
                                       [](ns::KeyedUnarchiver& coder) -> ns::Id { return createWithCoder(coder); });
}

bool ZAZMapView::setUp() {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
    setBackgroundColor(ui::Color::whiteColor());
    setOpaque(true);
    // A separate token stands as the observer in the notification centre, and the handlers reach
    // the view through weak references instead.
    m_observer = std::make_shared<ns::Object>();
    // The order matters: the subviews create the internal object, without which
    // registerNotification returns at once, and the location control hangs on the same map app as
    // the map control.
    initSubView();
    initWindowAndMapControl();
    initLocationControl();
    registerNotification();
    return true;
}

void ZAZMapView::initSubView() {
    if (_internal) return;
    const cg::Rect f = frame();
    const double w = truncated(f.size.width), h = truncated(f.size.height);
    ns::log("initSubView " + std::to_string(int(w)));
    ns::log("initSubView " + std::to_string(int(h)));
    _internal = std::make_shared<ZAZMapViewInternal>();
    liveViews().push_back(this);
    // Each view that has an internal object raises this count once and its destructor lowers it
    // once; the destructor uses it to notice the last view.
    ZAZMapViewInternal::setCustomRetainCount(ZAZMapViewInternal::getCustomRetainCount() + 1);

    auto scroll = ui::makeView<ui::ScrollView>(cg::kRectZero);
    scroll->setScrollsToTop(false);
    scroll->setUserInteractionEnabled(true);
    scroll->setMultipleTouchEnabled(true);
    // The internal object is the delegate of both the scroll view and the tap view, so scrolling,
    // zooming and taps meet in one place.
    scroll->setDelegate(_internal);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setClipsToBounds(true);
    scroll->setBounces(false);
    scroll->setDecelerationRate(ZAZMapViewInternal::kDecelerationFactor * ui::kScrollViewDecelerationRateNormal);
    scroll->setBackgroundColor(ui::Color::whiteColor());
    scroll->setOpaque(true);

    auto wrapper = ui::makeView<TapDetectingView>(cg::kRectZero);
    wrapper->setUserInteractionEnabled(true);
    wrapper->setMultipleTouchEnabled(true);
    wrapper->setDelegate(_internal.get());
    wrapper->setBackgroundColor(ui::Color::colorWithRed(kWrapperGrey, kWrapperGrey, kWrapperGrey, 1));
    wrapper->setAlpha(1);

    auto image = ui::makeView<VazadMapView>(cg::kRectZero);
    image->setUserInteractionEnabled(false);
    image->setMultipleTouchEnabled(false);
    image->setBackgroundColor(ui::Color::whiteColor());
    image->setOpaque(true);

    auto logo = ui::makeView<ui::ImageView>(cg::kRectZero);
    if (auto path = BundleImagePath("zazmap_logo")) logo->setImage(ui::Image::imageWithContentsOfFile(*path));
    // The internal object must have the four views before layOutSubviews below asks it to size
    // them.
    _internal->attach(*this, {scroll, wrapper, image, logo});

    addSubview(scroll);
    scroll->addSubview(wrapper);
    wrapper->addSubview(image);
    // The logo is a sibling of the scroll view, not part of its content, so it stays in place
    // while the map is dragged; the image view lies inside the wrapper that scrolls.
    addSubview(logo);
    bringSubviewToFront(logo.get());
    layOutSubviews(w, h);
    _internal->restoreScrollViewFunction();
}

void ZAZMapView::layOutSubviews(double w, double h) {
    // Remembers the size laid out, which layoutSubviews compares with the bounds to tell whether
    // there is anything to do.
    m_laidOut = bounds().size;
    _internal->layOut(w, h);
}

bool ZAZMapView::initWindowAndMapControl() {
    auto* g = dynamic_cast<CVMainGlobalMan*>(GetGlobalMan());
    CMapApp* app = GetMapApp();
    if (!g || !app) return true;
    // One engine window serves the process. The first view creates it; a later view leaves it with
    // its present owner as long as that view is alive.
    if (!g->m_pWnd) {
        CVWnd* wnd = VNew<CVWnd>(1);
        wnd->Create(this);
        g->m_pWnd = wnd;
        AdoptEngineWindow(wnd);
    } else if (!isLive(g->m_pWnd->GetView())) {
        // The view it was bound to is gone: this one takes the window.
        g->m_pWnd->Create(this);
    }
    // The map control is made once and then shared, so a second map view starts from the place and
    // level the map already has, not from the initial centre.
    if (app->m_pMapControl) return true;
    app->m_pMapControl = VNew<CAppMapControl>(1);
    app->InitMapView(g->m_pWnd, kInitialCentreX, kInitialCentreY, 0, 0, 5, 5, kInitialLevel);
    return true;
}

bool ZAZMapView::initLocationControl() {
    CMapApp* app = GetMapApp();
    // Also made once per map app; later views find the control already started.
    if (!app || app->m_pLocationControl) return true;
    app->m_pLocationControl = VNew<CAppLocationControl>(1);
    app->m_pLocationControl->Start();
    app->m_pLocationControl->SetLocMode(1);
    return true;
}

ZAZMapView::~ZAZMapView() {
    auto& views = liveViews();
    // Taken out first, so that the front of the list, chosen below as the window's new owner,
    // cannot be this view.
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (_internal) {
        // The engine window follows a living map view; the engine never reaches a dead one.
        if (CVWnd* wnd = mapview::EngineWindow(); wnd && wnd->GetView() == this && !views.empty())
            wnd->Create(views.front());
        // The last view shrinks the engine window to a small one; with other views left, the
        // window keeps its size.
        if (ZAZMapViewInternal::setCustomRetainCount(ZAZMapViewInternal::getCustomRetainCount() - 1) == 0)
            adjustMapWindowWithFrame(cg::makeRect(0, 0, 5, 5));
    }
    // Unregistering needs the internal object, so it runs before the detach. Weak references to
    // this view have already expired here, so a handler called from now on finds no view.
    unRegisterNotification();
    if (_internal) {
        _internal->detach();
    }
}

std::vector<ZAZMapView*> ZAZMapView::liveMapViews() { return liveViews(); }

// Life.

void ZAZMapView::setFrame(const cg::Rect& f) {
    ui::View::setFrame(f);
    if (!_internal) return;
    const cg::Rect now = frame();
    layOutSubviews(truncated(now.size.width), truncated(now.size.height));
    adjustMapWindowWithFrame(now);
}

void ZAZMapView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Catches size changes that did not come through setFrame. Going through setFrame records the
    // new size, so the next pass with equal bounds stops here instead of repeating the work.
    if (_internal && bounds().size != m_laidOut) setFrame(frame());
}

void ZAZMapView::willMoveToWindow(ui::Window* window) {
    ui::View::willMoveToWindow(window);
    if (!_internal) return;
    if (window) {
        // Set-up has registered once already; the flag makes this call do nothing then, and it
        // takes effect when the view returns after having left a window.
        registerNotification();
        adjustMapWindowWithFrame(frame());
        // Sets the value to itself on purpose: the internal setter runs again now that the view is
        // entering a window.
        _internal->setShowsUserLocation(_internal->showsUserLocation());
    } else {
        unRegisterNotification();
    }
}

void ZAZMapView::setNeedsDisplay() {
    ui::View::setNeedsDisplay();
    // Asking this view to redraw also fetches the engine's current frame. Before the engine window
    // exists there is none to fetch.
    if (mapview::EngineWindow()) updateMap();
}

void ZAZMapView::registerNotification() {
    if (!_internal || m_bNotificationRegisted) return;
    m_bNotificationRegisted = true;
    auto centre = ns::NotificationCenter::defaultCenter();
    // Requires that a shared pointer already owns the view, so this cannot be called from a
    // constructor; the create functions call it after make_shared.
    ns::Weak<ZAZMapView> weak = std::static_pointer_cast<ZAZMapView>(shared_from_this());
    auto on = [&](const char* name, std::function<void(ZAZMapView&, const ns::Ref<ns::Notification>&)> fn) {
        // The centre keeps these closures until they are unregistered, which the destructor does.
        // A strong reference in them would keep the destructor from ever running.
        centre->addObserver(m_observer, std::string(name), nullptr, [weak, fn](const ns::Ref<ns::Notification>& n) {
            if (auto self = weak.lock()) fn(*self, n);
        });
    };
    // The post may come from another thread, so the work is handed to the main one, where the view
    // is looked up again because it may be gone by then.
    on("NotificationMainMapPaint", [weak](ZAZMapView&, const ns::Ref<ns::Notification>&) {
        ns::performOnMainThread(
            [weak] {
                if (auto self = weak.lock()) self->updateMap();
            },
            true);
    });
    on("NotificationLocationDidUpdate", [](ZAZMapView& self, const ns::Ref<ns::Notification>& n) {
        auto location = self.userLocation();
        ZAZMapViewDelegate* d = self.delegate();
        // Posts about a location object other than this view's own are ignored.
        if (d && location && n && n->object() == location) d->didUpdateUserLocation(self, *location);
    });
    on("NotificationLocationFail", [](ZAZMapView& self, const ns::Ref<ns::Notification>& n) {
        ZAZMapViewDelegate* d = self.delegate();
        auto info = n ? n->userInfo() : nullptr;
        if (d) d->didFailToLocateUserWithError(self, info ? info->objectForKey(ns::str("error")) : nullptr);
    });
    // User input is blocked for the length of an engine animation and given back by the end
    // handler below; the two notifications have to come in pairs.
    on(kNotificationEngineAnimationBegin, [weak](ZAZMapView&, const ns::Ref<ns::Notification>&) {
        ns::performOnMainThread(
            [weak] {
                if (auto self = weak.lock()) self->_internal->forbiddenUserInputForMap();
            },
            true);
    });
    on(kNotificationEngineAnimationEnd, [weak](ZAZMapView&, const ns::Ref<ns::Notification>&) {
        ns::performOnMainThread(
            [weak] {
                if (auto self = weak.lock()) {
                    self->_internal->restoreUserInputForMap();
                    // This is where an animated move that the engine carries out gets its end
                    // reported, which setCenterCoordinate relies on when it does not report the
                    // end itself.
                    self->_internal->delegateRegionDidChangeAnimated(true);
                }
            },
            true);
    });
    // This and the next two posts name no map, so each registered map view receives them,
    // whichever map the annotation view stands on.
    on("NotificationClearPaopao",
       [](ZAZMapView& self, const ns::Ref<ns::Notification>&) { self.pins().clearPaopao(); });
    on("NotificationUptateAnnotationCoordinate", [](ZAZMapView& self, const ns::Ref<ns::Notification>& n) {
        auto info = n ? n->userInfo() : nullptr;
        if (auto view = info ? info->objectForKey(ns::str("view")) : nullptr)
            self.pins().updateAnnotationCoordinate(view);
    });
    on("NotificationSelectAnnotationView", [](ZAZMapView& self, const ns::Ref<ns::Notification>& n) {
        auto info = n ? n->userInfo() : nullptr;
        if (auto view = info ? info->objectForKey(ns::str("view")) : nullptr)
            self.pins().selectAnnotationView(view, true, true);
    });
}

void ZAZMapView::unRegisterNotification() {
    if (!_internal || !m_bNotificationRegisted) return;
    auto centre = ns::NotificationCenter::defaultCenter();
    for (const char* name : kObservedNames) centre->removeObserver(m_observer, std::string(name), nullptr);
    m_bNotificationRegisted = false;
}

// Frames.

void ZAZMapView::updateMap() {
    if (!_internal || !GetGlobalMan()) return;
    // During a gesture the frame is noted as not taken and the picture stays as it is; overlays
    // and pins are not checked either, so the three keep matching one another.
    if (_internal->isGestureRunning()) {
        _internal->noteFrame(false);
        return;
    }
    _internal->noteFrame(true);
    shapes().checkOverlayViews();
    pins().checkAnnotationViews();
    if (CVBitmap* bitmap = mapview::FrameBitmap()) {
        const CVSize size = bitmap->GetBitmapSize();
        const size_t w = size_t(uint16_t(size.cx)), h = size_t(uint16_t(size.cy));
        const void* bits = bitmap->GetBits();
        // A copy: the engine frees this buffer when its window is resized. The previous frame's image
        // takes the pixels when nobody but the image view holds it.
        ns::Ref<cg::Image> image = _internal->mapView()->getMapImage();
        const auto* pixels = static_cast<const uint8_t*>(bits);
        // Two holders are expected here: the image view's member and the local variable. Someone
        // else who kept the image makes it three, and then a new image is made so that their
        // picture does not change under them. A row is w * 4 bytes, so 640 pixels take 2560.
        const bool reused = image && image.use_count() == 2 && bits &&
                            cg::replaceImagePixels(*image, pixels, w * 4, kFrameBitmapInfo, w, h);
        if (!reused)
            image = bits && w && h ? cg::Image::create(w, h, 8, 32, w * 4, cg::ColorSpace::deviceRGB(),
                                                       kFrameBitmapInfo, pixels, w * 4 * h)
                                   : nullptr;
        // An empty bitmap or one without bits arrives here as nil, and the image view then draws
        // nothing.
        _internal->mapView()->setMapImage(image);
    }
    _internal->restoreScrollViewStatus();
}

// Map state.

void ZAZMapView::setMapType(unsigned type) {
    CAppMapControl* control = mapview::MapControl();
    // Bits 1 (street) and 4 (satellite) exclude each other, while 2 (traffic) stands beside
    // either. Starting at 1, type 2 gives 3, type 4 then gives 6, and type 0 takes traffic off
    // again and leaves 4. The bits are kept even when there is no control yet.
    unsigned& bits = m_MapType;
    switch (type) {
        case 1:
            bits = (bits & ~4u) | 1u;
            if (control) control->ShowLayer(kLayerStreet, 1);
            break;
        case 2:
            bits |= 2u;
            if (control) control->ShowLayer(kLayerTraffic, 1);
            break;
        case 4:
            bits = (bits & ~1u) | 4u;
            if (control) control->ShowLayer(kLayerSatellite, 1);
            break;
        default:
            bits &= ~2u;
            if (control) control->ShowLayer(kLayerTraffic, 0);
            break;
    }
    mapview::PostRepaint();
}

unsigned ZAZMapView::mapType() const { return m_MapType; }

void ZAZMapView::setZoomLevel(int level) {
    CAppMapControl* control = mapview::MapControl();
    if (!control) return;
    _internal->cutAnimatedMapRect();
    // Levels outside 3 to 18 are pulled to the nearer end: 2 becomes 3 and 25 becomes 18.
    control->SetLevel(std::clamp(level, 3, 18));
}

int ZAZMapView::zoomLevel() const { return GetMapLevel(); }
bool ZAZMapView::zoomIn() { return _internal->zoomIn(); }
bool ZAZMapView::zoomOut() { return _internal->zoomOut(); }

void ZAZMapView::setZoomEnabled(bool enabled) { _internal->setZoomEnabled(enabled); }
bool ZAZMapView::isZoomEnabled() const { return _internal && _internal->isZoomEnabled(); }
void ZAZMapView::setScrollEnabled(bool enabled) { _internal->setScrollEnabled(enabled); }
bool ZAZMapView::isScrollEnabled() const { return _internal && _internal->isScrollEnabled(); }

// Region and centre.

void ZAZMapView::setRegion(const ZAZCoordRegion& region, bool animated) {
    ZAZFlatRect rect = RegionToMapRect(region);
    const ZAZFlatPoint c = MapPointForCoordinate(region.center);
    // The projection stretches with latitude, so the middle of the projected rect is not the
    // projected centre. The size is kept and the origin is set anew around the centre: x 1000 with
    // a width of 200 starts at 900.
    rect.origin = {c.x - rect.size.width / 2, c.y - rect.size.height / 2};
    setVisibleMapRect(rect, animated);
}

ZAZCoordRegion ZAZMapView::region() const {
    const ZAZFlatRect rect = visibleMapRect();
    ZAZCoordRegion r = MapRectToRegion(rect);
    // The centre is taken from the middle of the map rect, not from the middle of the latitudes,
    // which matches the way setRegion centres its rect.
    r.center = CoordinateForMapPoint({rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2});
    return r;
}

void ZAZMapView::setCenterCoordinate(const ZAZCoordinate& coordinate, bool animated) {
    if (!animated) {
        _internal->delegateRegionWillChangeAnimated(false);
        _internal->setCenterCoordinate(coordinate, false);
        _internal->delegateRegionDidChangeAnimated(false);
        return;
    }
    // An animated move reports its end through the engine, once. A move already under way only takes the
    // new target: it was reported begun and ends once. A target a few pixels away is reached at once, with
    // no engine animation to report the end, so it is reported here.
    const CAppMapControl* control = mapview::MapControl();
    // Read before the move is ordered, because afterwards a move that this call started could not
    // be told from one already under way.
    const bool joins = control && control->IsMoving();
    if (!joins) _internal->delegateRegionWillChangeAnimated(true);
    _internal->setCenterCoordinate(coordinate, true);
    control = mapview::MapControl();
    if (!joins && !(control && control->IsMoving())) _internal->delegateRegionDidChangeAnimated(true);
}

ZAZCoordinate ZAZMapView::centerCoordinate() const {
    _VPoint c{};
    GetMapCenter(&c);
    _VDPoint lonLat{};
    MercatorToLatLon(lonLat, {double(c.x), double(c.y)});
    // The engine's points carry longitude in x and latitude in y, while a coordinate takes
    // latitude first, hence the swap.
    return {lonLat.y, lonLat.x};
}

void ZAZMapView::setVisibleMapRect(const ZAZFlatRect& rect, bool animated) {
    // An animated change goes straight to the internal object and is not reported from here; the
    // two reports below belong to the immediate change.
    if (animated) return _internal->setVisibleMapRect(rect, true);
    _internal->delegateRegionWillChangeAnimated(false);
    _internal->setVisibleMapRect(rect, false);
    _internal->delegateRegionDidChangeAnimated(false);
}

void ZAZMapView::setVisibleMapRect(const ZAZFlatRect& rect, const ui::EdgeInsets& insets, bool animated) {
    setVisibleMapRect(mapRectThatFits(rect, insets), animated);
}

ZAZFlatRect ZAZMapView::visibleMapRect() const { return EngineRectToMapRect(GetMapStatus().viewBound); }

ZAZFlatRect ZAZMapView::mapRectThatFits(const ZAZFlatRect& rect) const { return mapRectThatFits(rect, {}); }

ZAZFlatRect ZAZMapView::mapRectThatFits(const ZAZFlatRect& rect, const ui::EdgeInsets& insets) const {
    const _VRect e = MapRectToEngineRect(rect);
    // Engine y grows upwards, so top is the larger value. A rect turned inside out is handed back
    // unchanged.
    if (e.left > e.right || e.top < e.bottom) return rect;
    // Widened to 64 bits, since the difference of two 32-bit edges can overflow 32 bits.
    const int64_t spanX = int64_t(e.right) - e.left, spanY = int64_t(e.top) - e.bottom;
    const cg::Size f = frame().size;
    const int64_t availW = truncated(f.width - insets.left - insets.right);
    const int64_t availH = truncated(f.height - insets.top - insets.bottom);
    // Halvings until the span fits; never more than 31 (an empty frame fits nothing).
    auto halvings = [](int64_t span, int64_t avail) {
        // A span of 5000 units in 320 points goes 2500, 1250, 625, 312, which is four halvings.
        // Insets larger than the frame make the room negative and count as no halving.
        int n = 0;
        if (avail < 0) return 0;
        while (span > avail && n < 31) span >>= 1, ++n;
        return n;
    };
    // The side that needs more halvings decides, so both sides fit. With spans of 5000 by 3000 in
    // a 320 by 480 frame the counts are 4 and 3, and the scale is 16 units to a point.
    const double scale = std::ldexp(1.0, std::max(halvings(spanX, availW), halvings(spanY, availH)));
    const int64_t cx = (int64_t(e.left) + e.right) / 2, cy = (int64_t(e.top) + e.bottom) / 2;
    // The result covers the whole frame at that scale around the rect's own centre; insets affect
    // the scale alone. In the example above it is 5120 by 7680 units, so the halves are 2560 and
    // 3840.
    const int64_t halfW = int64_t(VSaturate32(std::trunc(f.width * scale))) / 2;
    const int64_t halfH = int64_t(VSaturate32(std::trunc(f.height * scale))) / 2;
    const _VRect fitted{VSaturate32(cx - halfW), VSaturate32(cy + halfH), VSaturate32(cx + halfW),
                        VSaturate32(cy - halfH)};
    return EngineRectToMapRect(fitted);
}

ZAZCoordRegion ZAZMapView::regionThatFits(const ZAZCoordRegion& region) const {
    return MapRectToRegion(mapRectThatFits(RegionToMapRect(region)));
}

// Conversions.

cg::Point ZAZMapView::convertCoordinateToPointToView(const ZAZCoordinate& c, const ui::View* view) const {
    return convertPointToView(pointForCoordinate(c), view);
}

cg::Point ZAZMapView::pointForCoordinate(const ZAZCoordinate& c) const {
    _VDPoint m{};
    // Degrees become Mercator units with longitude as x, then screen pixels under the current map
    // status, then points. The result is in this view's own space.
    LatLonToMercator(m, {c.longitude, c.latitude});
    const _VPoint px = MapToScreenDouble(GetMapStatus(), m.x, m.y);
    const _VPoint pt = PixelsToPoints(px.x, px.y);
    return {double(pt.x), double(pt.y)};
}

ZAZCoordinate ZAZMapView::convertPointToCoordinateFromView(cg::Point point, const ui::View* view) const {
    const cg::Point p = convertPointFromView(point, view);
    // The point is cut to whole points before it is scaled to pixels, so 10.9 is looked up as 10.
    const _VPoint px = PointsToPixels(truncated(p.x), truncated(p.y));
    const _VPoint m = ScreenToMap(GetMapStatus(), px.x, px.y);
    _VDPoint lonLat{};
    MercatorToLatLon(lonLat, {double(m.x), double(m.y)});
    return {lonLat.y, lonLat.x};
}

cg::Rect ZAZMapView::convertMapRectToRectToView(const ZAZFlatRect& rect, const ui::View* view) const {
    _VRect e = MapRectToEngineRect(rect);
    // An empty side is converted as one unit, and reported empty.
    const bool noWidth = e.right == e.left, noHeight = e.top == e.bottom;
    // With left and right both 100, right becomes 101 for the conversion and the width is still
    // reported as 0. At the largest 32-bit value the addition saturates instead of wrapping.
    if (noWidth) e.right = VSaturate32(int64_t(e.left) + 1);
    if (noHeight) e.bottom = VSaturate32(int64_t(e.top) - 1);
    const MapStatus& s = GetMapStatus();
    const _VPoint tl0 = MapToScreenInt(s, {e.left, e.top});
    const _VPoint br0 = MapToScreenInt(s, {e.right, e.bottom});
    const _VPoint tl = PixelsToPoints(tl0.x, tl0.y), br = PixelsToPoints(br0.x, br0.y);
    // The size is the difference of the two converted corners, taken in 64 bits so that far-off
    // corners cannot overflow it.
    const double w = noWidth ? 0 : double(int64_t(br.x) - tl.x);
    const double h = noHeight ? 0 : double(int64_t(br.y) - tl.y);
    return convertRectToView(cg::makeRect(tl.x, tl.y, w, h), view);
}

cg::Rect ZAZMapView::convertRegionToRectToView(const ZAZCoordRegion& region, const ui::View* view) const {
    return convertMapRectToRectToView(RegionToMapRect(region), view);
}

ZAZFlatRect ZAZMapView::convertRectToMapRectFromView(const cg::Rect& rect, const ui::View* view) const {
    const cg::Rect r = convertRectFromView(rect, view);
    const MapStatus& s = GetMapStatus();
    const _VPoint a = PointsToPixels(truncated(r.origin.x), truncated(r.origin.y));
    // The far corner is truncated as a sum, not as origin plus truncated width: x 10.6 with width
    // 5.6 ends at 16, whereas truncating each part first would give 15.
    const _VPoint b = PointsToPixels(truncated(r.origin.x + r.size.width), truncated(r.origin.y + r.size.height));
    const _VPoint ma = ScreenToMap(s, a.x, a.y), mb = ScreenToMap(s, b.x, b.y);
    return EngineRectToMapRect(_VRect{ma.x, ma.y, mb.x, mb.y});
}

ZAZCoordRegion ZAZMapView::convertRectToRegionFromView(const cg::Rect& rect, const ui::View* view) const {
    return MapRectToRegion(convertRectToMapRectFromView(rect, view));
}

// User location.

void ZAZMapView::setShowsUserLocation(bool shows) { _internal->setShowsUserLocation(shows); }
bool ZAZMapView::showsUserLocation() const { return _internal->showsUserLocation(); }
ns::Ref<ZAZUserLocation> ZAZMapView::userLocation() const { return _internal->userLocation(); }

bool ZAZMapView::isUserLocationVisible() const {
    auto location = userLocation();
    // A location that is still updating or has no fix yet counts as not visible, whatever
    // coordinate it holds.
    if (!showsUserLocation() || !location || location->isUpdating() || !location->location()) return false;
    const ZAZFlatPoint p = MapPointForCoordinate(location->coordinate());
    const ZAZFlatRect r = visibleMapRect();
    // The near edges belong to the rect and the far ones do not, so a rect of no width or height
    // contains no location.
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

// Annotations and overlays.

// The collections and their views live in the internal object's placements.

std::vector<ns::Id> ZAZMapView::annotations() const { return pins().annotations(); }
void ZAZMapView::addAnnotation(const ns::Id& a) { pins().addAnnotation(a); }
void ZAZMapView::addAnnotations(const std::vector<ns::Id>& a) { pins().addAnnotations(a); }
void ZAZMapView::removeAnnotation(const ns::Id& a) { pins().removeAnnotation(a); }
void ZAZMapView::removeAnnotations(const std::vector<ns::Id>& a) { pins().removeAnnotations(a); }
// The animated flag is accepted here and in deselectAnnotation but not used.
void ZAZMapView::selectAnnotation(const ns::Id& a, bool) { pins().selectAnnotation(a); }
void ZAZMapView::deselectAnnotation(const ns::Id& a, bool) { pins().deselectAnnotation(a); }
ns::Ref<ZAZAnnotationView> ZAZMapView::viewForAnnotation(const ns::Id& a) const { return pins().viewForAnnotation(a); }
ns::Ref<ZAZAnnotationView> ZAZMapView::dequeueReusableAnnotationViewWithIdentifier(
    const std::optional<std::string>& id) {
    return pins().dequeueReusableAnnotationViewWithIdentifier(id);
}
std::vector<ns::Id> ZAZMapView::overlays() const { return shapes().overlays(); }
void ZAZMapView::addOverlay(const ns::Id& o) { shapes().addOverlay(o); }
void ZAZMapView::addOverlays(const std::vector<ns::Id>& o) { shapes().addOverlays(o); }
void ZAZMapView::removeOverlay(const ns::Id& o) { shapes().removeOverlay(o); }
void ZAZMapView::removeOverlays(const std::vector<ns::Id>& o) { shapes().removeOverlays(o); }
void ZAZMapView::insertOverlay(const ns::Id& o, size_t index) { shapes().insertOverlay(o, index); }
void ZAZMapView::exchangeOverlay(size_t i, size_t j) { shapes().exchangeOverlay(i, j); }
void ZAZMapView::insertOverlayAbove(const ns::Id& o, const ns::Id& s) { shapes().insertOverlayAbove(o, s); }
void ZAZMapView::insertOverlayBelow(const ns::Id& o, const ns::Id& s) { shapes().insertOverlayBelow(o, s); }
ns::Ref<ZAZOverlayView> ZAZMapView::viewForOverlay(const ns::Id& o) const { return shapes().viewForOverlay(o); }

void ZAZMapView::setDelegate(const ns::Weak<ZAZMapViewDelegate>& d) { _internal->setMapViewDelegate(d); }
ZAZMapViewDelegate* ZAZMapView::delegate() const { return _internal->mapViewDelegate(); }

// The engine window.

namespace {

// The frame in engine pixels: origin and size truncated to whole points, then scaled.
struct PixelFrame {
    _VPoint origin;
    _VPoint size;
};

// The engine window is the map view's own surface: the view's place in its superview (a screen's content
// view sits below the navigation bar) is no offset inside it, or the map would be drawn and hit shifted.
PixelFrame pixelFrame(const cg::Rect& f) {
    // For a frame at (0, 64) the window still starts at zero; just the size passes through, cut to
    // whole points first, so 320.7 counts as 320.
    return {PointsToPixels(0, 0), PointsToPixels(truncated(f.size.width), truncated(f.size.height))};
}

}  // namespace

// Since the origin is fixed at zero, a view that merely moves in its superview compares as equal
// and the engine window is not touched. The far edges are summed in 64 bits to avoid overflow.
bool ZAZMapView::isEngineWindowEqualsFrame(const cg::Rect& frame) const {
    CVWnd* wnd = mapview::EngineWindow();
    if (!mapview::MapControl() || !wnd) return false;
    const PixelFrame p = pixelFrame(frame);
    CVRect client;
    if (!wnd->GetClientRect(client)) return false;
    return client.left == p.origin.x && client.top == p.origin.y &&
           int64_t(client.right) == int64_t(p.origin.x) + p.size.x &&
           int64_t(client.bottom) == int64_t(p.origin.y) + p.size.y;
}

// Returns true when the window was really resized. An equal size still refreshes the layers and
// asks for a repaint, yet returns false, as do a missing control or window and a refused frame.
bool ZAZMapView::adjustMapWindowWithFrame(const cg::Rect& frame) {
    CAppMapControl* control = mapview::MapControl();
    CVWnd* wnd = mapview::EngineWindow();
    if (!control || !wnd) return false;
    if (isEngineWindowEqualsFrame(frame)) {
        control->UpdateLayers();
        mapview::PostRepaint();
        return false;
    }
    const PixelFrame p = pixelFrame(frame);
    // The sizes were saturated on the way to pixels, so NaN or infinity arrives as an ordinary
    // number and is judged by its range. The origin is not used for the window, but a frame whose
    // origin is not finite is refused as a whole.
    if (!IsWindowSideAcceptable(p.size.x) || !IsWindowSideAcceptable(p.size.y) || !std::isfinite(frame.origin.x) ||
        !std::isfinite(frame.origin.y)) {
        ns::log("map view: the engine window keeps its size for the frame " + cg::stringFromRect(frame));
        return false;
    }
    // The window and the control's rect must describe the same pixels, so both are set before the
    // layers are updated. Resizing frees the engine's frame buffer, so bits taken from it earlier
    // must not be used afterwards.
    wnd->MoveWindow(p.origin.x, p.origin.y, CVSize(p.size.x, p.size.y));
    control->SetWindowRect(CVRect(p.origin.x, p.origin.y, VSaturate32(int64_t(p.origin.x) + p.size.x),
                                  VSaturate32(int64_t(p.origin.y) + p.size.y)));
    control->UpdateLayers();
    return true;
}

// Archiving.

void ZAZMapView::encodeWithCoder(ns::KeyedArchiver& coder) const {
    const ZAZFlatRect r = visibleMapRect();
    // Four raw doubles in the order x, y, width, height: 32 bytes, the length that
    // restoreFromCoder insists on. A change to either side needs the same change on the other.
    const double values[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
    coder.encodeData(ns::Data::withBytes(values, sizeof values), "MapRect");
    coder.encodeInt(int(mapType()), "MapType");
    coder.encodeBool(showsUserLocation(), "MAP_SHOW_LOCATION");
}

void ZAZMapView::restoreFromCoder(ns::KeyedUnarchiver& coder) {
    if (auto data = coder.decodeDataForKey("MapRect"); data && data->length() == 32) {
        double v[4];
        // Copied out rather than read in place, because the archive's bytes need not be aligned
        // for doubles.
        std::memcpy(v, data->bytes(), sizeof v);
        // Values that are no place at all are ignored like a wrong length.
        if (std::all_of(std::begin(v), std::end(v), [](double d) { return std::isfinite(d); }))
            setVisibleMapRect(ZAZFlatRect{{v[0], v[1]}, {v[2], v[3]}});
    }
    // A key missing from the archive leaves the present setting alone, instead of being read as
    // zero or false.
    if (coder.containsValueForKey("MapType")) setMapType(unsigned(coder.decodeIntForKey("MapType")));
    if (coder.containsValueForKey("MAP_SHOW_LOCATION"))
        setShowsUserLocation(coder.decodeBoolForKey("MAP_SHOW_LOCATION"));
}

// What the internal object asks of its map view.

ns::Ref<MapViewConversions> ZAZMapView::hostConversions() {
    // Yields nil, rather than throwing, when no shared pointer owns the view any longer, as during
    // its destruction.
    return std::dynamic_pointer_cast<ZAZMapView>(weak_from_this().lock());
}

std::optional<cg::Size> ZAZMapView::placementAreaSize() const {
    if (!_internal || !_internal->mapWrapperView()) return std::nullopt;
    // This is the size of the wrapper that scrolls, which may differ from the map view's own
    // frame.
    return _internal->mapWrapperView()->bounds().size;
}

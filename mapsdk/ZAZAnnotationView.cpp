/*
 * Builds annotation views and turns touches on them into notifications. A view is made empty, then
 * set up by the virtual initWithAnnotation; setImage gives it its size. A tap posts a select
 * request and afterwards animates whatever callout the view holds by then, so the selection has to
 * attach the callout while the post runs. A drag moves the frame itself step by step and at its
 * end posts the view, so that the map can work out a new coordinate from where it rests. Both
 * paths do nothing on a disabled view.
 */
#include "mapsdk/ZAZAnnotationView.h"

#include <cmath>

#include "mapsdk/BundleImages.h"
#include "mapsdk/DeviceInfo.h"
#include "mapsdk/PaopaoViews.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Number.h"
#include "platform/ns/String.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/graphics/Color.h"

namespace {

// With a view, the post carries it in the user info under "view", the key the map view's observers
// look up; without one, the name alone is the message.
void postWithView(const char* name, ZAZAnnotationView* view) {
    auto centre = ns::NotificationCenter::defaultCenter();
    if (!view) {
        centre->postNotification(name);
        return;
    }
    auto info = ns::MutableDictionary::dictionary();
    info->setObject(view->self(), "view");
    centre->postNotification(name, nullptr, info);
}

void moveBy(ui::View& view, double dx, double dy) {
    cg::Rect f = view.frame();
    f.origin.x += dx;
    f.origin.y += dy;
    view.setFrame(f);
}

}  // namespace

ns::Ref<ui::Image> BundleImage(const std::string& name) {
    auto path = BundleImagePath(name);
    return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

// The base view.

ns::Ref<ZAZAnnotationView> ZAZAnnotationView::create(const ns::Id& annotation,
                                                     const std::optional<std::string>& reuseIdentifier) {
    auto view = ui::makeView<ZAZAnnotationView>(cg::makeRect(0, 0, 0, 0));
    view->initWithAnnotation(annotation, reuseIdentifier);
    return view;
}

// Recognizers are taken off from the back one at a time, since each removal shortens the list that
// the loop tests.
ZAZAnnotationView::~ZAZAnnotationView() {
    while (!gestureRecognizers().empty()) removeGestureRecognizer(gestureRecognizers().back().get());
}

void ZAZAnnotationView::initWithAnnotation(const ns::Id& annotation,
                                           const std::optional<std::string>& reuseIdentifier) {
    setFrame(cg::makeRect(0, 0, 0, 0));
    _internal->annotation = annotation;
    _internal->reuseIdentifier = reuseIdentifier;
    setBackgroundColor(ui::Color::colorWithWhite(1, 0));
}

void ZAZAnnotationView::setImage(const ns::Ref<ui::Image>& image) {
    if (image && image->cgImage()) {
        // The size comes from the bitmap's pixels: a bitmap of 64 by 78 gives a frame of 32 by 39
        // points on a retina screen and 64 by 78 elsewhere.
        double w = double(image->cgImage()->width()), h = double(image->cgImage()->height());
        if (DeviceInfo::isRetinaScreen()) {
            w /= 2;
            h /= 2;
        }
        // The origin goes back to zero too, so a view already on the map has to be placed again
        // after its image changes.
        setFrame(cg::makeRect(0, 0, w, h));
    } else {
        setFrame(cg::makeRect(0, 0, 0, 0));
    }
    _internal->image = image;
    setNeedsDisplay();
}

void ZAZAnnotationView::setDraggable(bool draggable) {
    _internal->draggable = draggable;
    // The recognizer doubles as the record of being attached, so repeated calls with the same
    // value add no second one.
    if (draggable && !_dragRecognizer) {
        auto pan = std::make_shared<ui::PanGestureRecognizer>();
        pan->setMinimumNumberOfTouches(1);
        pan->setMaximumNumberOfTouches(1);
        // The view holds the recognizer and the recognizer holds this handler; a strong reference
        // here would close a cycle and the view would never be released.
        ns::Weak<ZAZAnnotationView> weak = std::static_pointer_cast<ZAZAnnotationView>(self());
        pan->addTarget(nullptr, "handleSingleDrag:", [weak](ui::GestureRecognizer& sender) {
            if (auto view = weak.lock()) view->handleSingleDrag(static_cast<ui::PanGestureRecognizer&>(sender));
        });
        _dragRecognizer = pan;
        addGestureRecognizer(pan);
    } else if (!draggable && _dragRecognizer) {
        removeGestureRecognizer(_dragRecognizer.get());
        _dragRecognizer.reset();
    }
}

// Image, offsets, reuse identifier and the draggable and enabled states survive, so whoever reuses
// the view must set those that differ for the new annotation.
void ZAZAnnotationView::prepareForReuse() {
    _internal->annotation = nullptr;
    _internal->selected = false;
    _internal->paopaoView = nullptr;
}

void ZAZAnnotationView::drawRect(const cg::Rect& rect) {
    if (_internal->image) _internal->image->drawInRect(rect);
}

// Taps.

void ZAZAnnotationView::touchesBegan(const ui::TouchSet&, ui::Event*) {
    if (_internal->enabled) _internal->singleTap = true;
}

void ZAZAnnotationView::touchesEnded(const ui::TouchSet&, ui::Event*) {
    // The lift counts only if this view also saw the touch begin and no cancel came between;
    // disabling the view during the touch drops the tap too.
    if (_internal->enabled && _internal->singleTap) {
        handleSingleTap();
        _internal->singleTap = false;
    }
}

void ZAZAnnotationView::touchesCancelled(const ui::TouchSet&, ui::Event*) {
    if (_internal->enabled && _internal->singleTap) _internal->singleTap = false;
}

void ZAZAnnotationView::handleSingleTap() {
    if (!_internal->enabled || _internal->selected) return;
    auto keep = self();  // the map may drop its reference while selecting
    postWithView("NotificationSelectAnnotationView", this);
    // Read after the post, not before: the observers that select the view run inside it and may
    // have given the view its callout.
    if (!_internal->paopaoView) return;
    static const std::vector<double> kTimes = {0, 0.2, 0.3, 0.45, 0.5, 0.65, 0.7, 0.77, 0.8, 0.91, 0.94, 1.0};
    static const std::vector<double> kScales = {0, 1.15, 1.2, 0.85, 0.8, 1.05, 1.1, 0.98, 0.95, 1.02, 1.05, 1.0};
    auto pop = ui::KeyframeAnimation::animationWithKeyPath("transform.scale");
    pop->duration = 0.6;
    // Key times are fractions of the 0.6 s duration and pair one to one with the scales: at 0.3,
    // which is 0.18 s, the callout stands at 1.2 times its size. Both lists need the same length,
    // and the last scale of 1.0 leaves it at its natural size.
    pop->keyTimes = kTimes;
    for (double v : kScales) pop->values.push_back(ns::Number::numberWithDouble(v));
    _internal->paopaoView->layer()->addAnimation(pop, kPaopaoAnimationKey);
}

// Dragging: lifted 50 points when it starts, lowered 20 when it ends, so the pin rests 30 points above
// the finger where it can be seen.

void ZAZAnnotationView::handleSingleDrag(ui::PanGestureRecognizer& recognizer) {
    if (!_internal->enabled) return;
    auto keep = self();
    auto follow = [&] {
        // The translation is set back to zero after each use, so every call yields just the
        // movement since the last one. Finger offsets of 3 and then 5 more points move the view by
        // 8; without the reset it would move by 3 and then by 8.
        const cg::Point t = recognizer.translationInView(this);
        moveBy(*this, t.x, t.y);
        recognizer.setTranslation({0, 0}, this);
    };
    auto animated = [&](double dy) {
        ui::ViewAnimation::beginAnimations("PinDrag", nullptr);
        ui::ViewAnimation::setAnimationDuration(0.3);
        moveBy(*this, 0, dy);
        ui::ViewAnimation::commitAnimations();
    };
    switch (recognizer.state()) {
        case ui::GestureRecognizerState::Began:
            _internal->dragState = ZAZAnnotationViewDragStateStarting;
            animated(-50);
            postWithView("NotificationClearPaopao", nullptr);
            break;
        case ui::GestureRecognizerState::Changed:
            _internal->dragState = ZAZAnnotationViewDragStateDragging;
            follow();
            break;
        case ui::GestureRecognizerState::Ended:
            _internal->dragState = ZAZAnnotationViewDragStateEnding;
            // The remaining finger movement is applied first, then the lowering, and the post
            // comes last, so that its observers find the view's frame at its final place.
            follow();
            animated(20);
            postWithView("NotificationUptateAnnotationCoordinate", this);
            break;
        case ui::GestureRecognizerState::Cancelled:
            _internal->dragState = ZAZAnnotationViewDragStateCanceling;
            break;
        case ui::GestureRecognizerState::Failed:
            _internal->dragState = ZAZAnnotationViewDragStateEnding;
            break;
        default:
            break;
    }
}

// The pin.

ns::Ref<ZAZPinAnnotationView> ZAZPinAnnotationView::create(const ns::Id& annotation,
                                                           const std::optional<std::string>& reuseIdentifier) {
    auto view = ui::makeView<ZAZPinAnnotationView>(cg::makeRect(0, 0, 0, 0));
    view->initWithAnnotation(annotation, reuseIdentifier);
    return view;
}

void ZAZPinAnnotationView::initWithAnnotation(const ns::Id& annotation,
                                              const std::optional<std::string>& reuseIdentifier) {
    // The base set-up comes first because it zeroes the frame, and the image comes before the
    // offset because the offset is read from the frame's height. A pin 39 points high gets an
    // offset of -19.5, which lifts its centre so that its foot meets the point.
    ZAZAnnotationView::initWithAnnotation(annotation, reuseIdentifier);
    setImage(BundleImage("pin_red"));
    setCenterOffset({0, -frame().size.height / 2});
    m_pinColor = ZAZPinAnnotationColorRed;
    m_animatesDrop = false;
}

void ZAZPinAnnotationView::setPinColor(int color) {
    if (color == m_pinColor) return;
    static const char* const kNames[] = {"pin_red", "pin_green", "pin_purple"};
    // Refused before the table is indexed; the current image and colour stay as they are.
    if (color < 0 || color > 2) return;
    setImage(BundleImage(kNames[color]));
    setNeedsDisplay();
    m_pinColor = color;
}

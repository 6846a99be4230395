/*
 * Runs a first-in, first-out queue of toasts through one reused box. A post appends an entry and
 * starts showAlerts when nothing is running; from there the chain drives itself, as the end of
 * each animation calls the next step and animationStep3 returns to showAlerts for the next entry.
 * The entry on show stays at the front of alerts_ until it has faded. Keyboard notifications keep
 * alertFrame_, the area the box is centred in, and orientation notifications turn the box.
 */
#include "widgets/toast/ZTAlertCenter.h"

#include <algorithm>
#include <cmath>

#include "platform/ns/CharacterSet.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Number.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/StringUtils.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Value.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"

namespace {
// Returned by reference so that defaultCenter can fill the slot and resetForTesting can empty it.
ns::Ref<ZTAlertCenter>& shared() {
    static ns::Ref<ZTAlertCenter> center;
    return center;
}

cg::AffineTransform rotation(double angle) {
    return angle == 0 ? cg::kAffineTransformIdentity : cg::affineTransformMakeRotation(angle);
}

double statusBarRotation() {
    return ZTAlertCenter::rotationForOrientation(
        static_cast<long>(ui::Application::sharedApplication()->statusBarOrientation()));
}

// Whole-number origin, toward zero, keeping the size.
void truncateOrigin(ui::View& v) {
    cg::Rect f = v.frame();
    if (!cg::isFinite(f)) return;
    // Moves the centre instead of setting the frame, because a view's frame is not reliable to set
    // under a transform. An origin of (12.5, -3.7) shifts the centre by (-0.5, 0.7) and becomes
    // (12, -3).
    cg::Point c = v.center();
    v.setCenter({c.x + std::trunc(f.origin.x) - f.origin.x, c.y + std::trunc(f.origin.y) - f.origin.y});
}
}  // namespace

ns::Ref<ZTAlertCenter> ZTAlertCenter::defaultCenter() {
    auto& c = shared();
    if (!c) {
        c = std::make_shared<ZTAlertCenter>();
        // Kept out of the constructor because init calls shared_from_this, which needs an owning
        // pointer first.
        c->init();
    }
    return c;
}

void ZTAlertCenter::resetForTesting() {
    if (auto& c = shared()) {
        if (c->alertView_) c->alertView_->removeFromSuperview();
        c.reset();
    }
}

ZTAlertCenter::~ZTAlertCenter() {
    if (observer_) ns::NotificationCenter::defaultCenter()->removeObserver(observer_);
}

void ZTAlertCenter::init() {
    alertView_ = ui::makeView<ZTAlertView>(cg::kRectZero);
    alertFrame_ = keyWindowBounds();
    // A keyboard already up when the first toast makes the centre: its will-show has passed unseen.
    if (ui::Keyboard::isVisible()) alertFrame_ = freeAreaForKeyboard(ui::Keyboard::frame(), alertFrame_);
    // The observer token is a plain object, so the centre's own lifetime does not depend on it.
    observer_ = std::make_shared<ns::Object>();
    auto nc = ns::NotificationCenter::defaultCenter();
    // A strong capture would let the notification centre keep this object alive, and the
    // destructor that removes the observers would not run.
    ns::Weak<ZTAlertCenter> weak = std::static_pointer_cast<ZTAlertCenter>(shared_from_this());
    auto route = [weak](void (ZTAlertCenter::*m)(const ns::Ref<ns::Notification>&)) {
        return [weak, m](const ns::Ref<ns::Notification>& n) {
            if (auto c = weak.lock()) ((*c).*m)(n);
        };
    };
    nc->addObserver(observer_, ui::kKeyboardWillShowNotification, nullptr, route(&ZTAlertCenter::keyboardWillAppear));
    // Listens for did-hide, so the whole window counts as free only once the keyboard is gone.
    nc->addObserver(observer_, ui::kKeyboardDidHideNotification, nullptr, route(&ZTAlertCenter::keyboardWillDisappear));
    nc->addObserver(observer_, ui::kApplicationWillChangeStatusBarOrientationNotification, nullptr,
                    route(&ZTAlertCenter::orientationWillChange));
}

cg::Rect ZTAlertCenter::keyWindowBounds() {
    ui::Window* w = ui::Window::keyWindow();
    return w ? w->bounds() : cg::kRectZero;
}

double ZTAlertCenter::holdForText(const std::string& text) {
    // Every space separator counts (no-break and ideographic spaces too); line breaks do not.
    std::size_t pieces =
        ns::componentsSeparatedByCharactersInSet(text, ns::CharacterSet::whitespaceCharacterSet()).size();
    // Five pieces hold for 5 * 60 / 200 = 1.5 s; three would give 0.9 s and are raised to 1 s.
    // Neighbouring spaces enclose empty pieces that count too, while a long text without spaces
    // counts as one.
    return std::max(1.0, double(pieces) * 60.0 / 200.0);
}

double ZTAlertCenter::rotationForOrientation(long orientation) {
    switch (orientation) {
        case 4:
            return -M_PI / 2;
        case 3:
            return M_PI / 2;
        case 2:
            return M_PI;
        default:
            return 0;
    }
}

cg::Rect ZTAlertCenter::freeAreaForKeyboard(cg::Rect k, const cg::Rect& w) {
    // A keyboard away from the origin leaves the part before it free: in a 320 x 480 window, (0,
    // 264, 320, 216) gives (0, 0, 320, 264).
    if (k.origin.x != 0 || k.origin.y != 0) {
        double width = k.origin.x > 0 ? k.origin.x : k.size.width;
        double height = k.origin.y > 0 ? k.origin.y : k.size.height;
        k = cg::makeRect(0, 0, width, height);
    } else {
        // A keyboard at the origin leaves the part beyond it free. In the same window (0, 0, 320,
        // 216) gives dy = 264 and the area (0, 216, 320, 264), while (0, 0, 162, 480) gives dx =
        // 158 and the area (162, 0, 158, 480). Differences below one point count as none.
        double dx = std::trunc(std::fabs(k.size.width - w.size.width));
        double dy = std::trunc(std::fabs(k.size.height - w.size.height));
        if (dx > 0)
            k = cg::makeRect(k.size.width, dy, dx, k.size.height);
        else if (dy > 0)
            k = cg::makeRect(dx, k.size.height, k.size.width, dy);
        else
            k = cg::makeRect(dx, dy, k.size.width, k.size.height);
    }
    return cg::rectIntersection(w, k);
}

void ZTAlertCenter::postAlertWithMessage(const std::string& message, const ns::Ref<ui::Image>& image) {
    Entry entry{message, image};
    if (std::find(alerts_.begin(), alerts_.end(), entry) != alerts_.end()) return;
    alerts_.push_back(std::move(entry));
    // While a toast runs, the chain itself reaches the new entry; a second start would restart the
    // box in mid-animation.
    if (!active_) showAlerts();
}

void ZTAlertCenter::placeBox() {
    // An empty or unusable free area (a keyboard covering all, no key window yet) centres in the window.
    cg::Rect area = alertFrame_;
    if (cg::rectIsNull(area) || cg::rectIsEmpty(area) || !cg::isFinite(area)) area = keyWindowBounds();
    alertView_->setCenter({cg::rectGetMidX(area), cg::rectGetMidY(area)});
}

void ZTAlertCenter::showAlerts() {
    if (alerts_.empty()) {
        active_ = false;
        return;
    }
    ui::Window* key = ui::Window::keyWindow();
    if (!key) {
        // The queue is kept but marked idle, so the next entry queued tries again from the oldest
        // one.
        active_ = false;
        return;
    }
    for (auto& v : key->subviews()) {
        if (dynamic_cast<ui::AlertView*>(v.get())) {
            active_ = false;
            return;
        }
    }
    active_ = true;
    // The last toast's rotation must go before the box is measured and placed, since
    // truncateOrigin reads the transformed frame. Alpha is cleared before the box joins the
    // window, so it does not flash.
    alertView_->setTransform(cg::kAffineTransformIdentity);
    alertView_->setAlpha(0);
    key->addSubview(alertView_);
    const Entry& head = alerts_.front();
    // The picture is set with the text (none clears the last toast's), so the box is measured once.
    alertView_->setMessage(head.text, head.image);
    placeBox();
    truncateOrigin(*alertView_);
    double angle = statusBarRotation();
    // Starts at double size and fully transparent; the block below shrinks it to normal size while
    // it fades in.
    alertView_->setTransform(cg::affineTransformScale(rotation(angle), 2, 2));

    ns::Weak<ZTAlertCenter> weak = std::static_pointer_cast<ZTAlertCenter>(shared_from_this());
    ui::ViewAnimation::beginAnimations("", nullptr);
    ui::ViewAnimation::setAnimationDuration(0.15);
    ui::ViewAnimation::setAnimationDelegate(self());
    ui::ViewAnimation::setAnimationDidStopSelector("animationStep2", [weak](const std::string&, bool, void*) {
        if (auto c = weak.lock()) c->animationStep2();
    });
    alertView_->setTransform(rotation(angle));
    truncateOrigin(*alertView_);
    alertView_->setAlpha(1);
    ui::ViewAnimation::commitAnimations();
}

void ZTAlertCenter::animationStep2() {
    if (alerts_.empty()) return;
    ns::Weak<ZTAlertCenter> weak = std::static_pointer_cast<ZTAlertCenter>(shared_from_this());
    ui::ViewAnimation::beginAnimations("", nullptr);
    // The hold is the delay before the fade. A five-piece text takes 0.15 s to appear, 1.5 s held
    // and 1 s to fade, 2.65 s in all.
    ui::ViewAnimation::setAnimationDelay(holdForText(alerts_.front().text));
    ui::ViewAnimation::setAnimationDuration(1.0);
    ui::ViewAnimation::setAnimationDelegate(self());
    ui::ViewAnimation::setAnimationDidStopSelector("animationStep3", [weak](const std::string&, bool, void*) {
        if (auto c = weak.lock()) c->animationStep3();
    });
    // The orientation is read again, as it may have changed since the toast appeared.
    alertView_->setTransform(rotation(statusBarRotation()));
    alertView_->setAlpha(0);
    ui::ViewAnimation::commitAnimations();
}

void ZTAlertCenter::animationStep3() {
    alertView_->removeFromSuperview();
    // Removed only now, so that an equal post is still refused during the fade.
    if (!alerts_.empty()) alerts_.erase(alerts_.begin());
    showAlerts();
}

void ZTAlertCenter::keyboardWillAppear(const ns::Ref<ns::Notification>& n) {
    auto info = n ? n->userInfo() : nullptr;
    auto value = info ? ns::asRef<ui::Value>((*info)[ui::kKeyboardFrameEndUserInfoKey]) : nullptr;
    // A notification without a usable frame leaves the last known area in place.
    if (!value || !std::holds_alternative<cg::Rect>(value->storage())) return;
    cg::Rect k = value->rectValue();
    if (!cg::isFinite(k)) return;
    alertFrame_ = freeAreaForKeyboard(k, keyWindowBounds());
    ui::ViewAnimation::beginAnimations("", nullptr);
    placeBox();
    ui::ViewAnimation::commitAnimations();
}

// A toast on show is not moved; the new area applies from the next placing.
void ZTAlertCenter::keyboardWillDisappear(const ns::Ref<ns::Notification>&) { alertFrame_ = keyWindowBounds(); }

void ZTAlertCenter::orientationWillChange(const ns::Ref<ns::Notification>& n) {
    auto info = n ? n->userInfo() : nullptr;
    auto number = info ? ns::asRef<ns::Number>((*info)[ui::kApplicationStatusBarOrientationUserInfoKey]) : nullptr;
    // The orientation comes from the notification, as the change has yet to happen when it is
    // sent. Without a number, 1 leaves the box upright.
    long orientation = number ? number->integerValue() : 1;
    ui::ViewAnimation::beginAnimations("", nullptr);
    alertView_->setTransform(rotation(rotationForOrientation(orientation)));
    truncateOrigin(*alertView_);
    ui::ViewAnimation::commitAnimations();
}

TD_RESET_HOOK("ZTAlertCenter", &ZTAlertCenter::resetForTesting);

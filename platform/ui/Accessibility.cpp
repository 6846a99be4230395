/*
 * Keeps a bounded log of posted notifications and answers the accessibility questions put to a
 * view. The log is one static list, filled by posting and read or cleared by the functions beside
 * it, with no lock because everything runs on the main thread. A view's getters look first in its
 * optional record, which the first setter call creates. For element status, label and traits, a
 * field not set there is worked out from the view's class and current state at each call.
 */
#include "platform/ui/Accessibility.h"

#include <deque>

#include "platform/ns/String.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {
std::deque<PostedAccessibilityNotification>& posted() {
    static std::deque<PostedAccessibilityNotification> list;
    return list;
}
}  // namespace

void accessibilityPostNotification(AccessibilityNotifications notification, const ns::Id& argument) {
    std::optional<std::string> text;
    if (auto* s = ns::asString(argument)) text = *s;
    // Every screen posts as it changes: a long session would keep each one, and the views named, for good.
    auto& list = posted();
    // The new entry goes in before the trim, so the 65th post pushes out the oldest and 64 remain.
    list.push_back({notification, argument, text});
    while (list.size() > kAccessibilityNotificationsKept) list.pop_front();
}

// Wraps the text in a string object and takes the path above, so the entry carries both the
// argument and its text.
void accessibilityPostNotification(AccessibilityNotifications notification, const std::string& text) {
    accessibilityPostNotification(notification, ns::str(text));
}

// Returns a copy, so later posts or a clear do not disturb what the caller holds.
std::vector<PostedAccessibilityNotification> accessibilityPostedNotifications() {
    return {posted().begin(), posted().end()};
}
void accessibilityClearPostedNotifications() { posted().clear(); }

// The views' records.

bool View::isAccessibilityElement() const {
    if (accessibility_ && accessibility_->isElement) return *accessibility_->isElement;
    return dynamic_cast<const Label*>(this) || dynamic_cast<const Control*>(this);
}

void View::setIsAccessibilityElement(bool e) {
    if (!accessibility_) accessibility_ = std::make_shared<AccessibilityRecord>();
    accessibility_->isElement = e;
}

// An explicit label wins even when it is empty; only nullopt falls through to the label's text or
// the button's title. Empty text or an empty title counts as none.
std::optional<std::string> View::accessibilityLabel() const {
    if (accessibility_ && accessibility_->label) return accessibility_->label;
    if (auto* label = dynamic_cast<const Label*>(this); label && !label->text().empty()) return label->text();
    if (auto* button = dynamic_cast<const Button*>(this)) {
        auto title = button->currentTitle();
        if (title && !title->empty()) return title;
    }
    return std::nullopt;
}

void View::setAccessibilityLabel(const std::optional<std::string>& l) {
    if (!accessibility_) accessibility_ = std::make_shared<AccessibilityRecord>();
    accessibility_->label = l;
}

std::optional<std::string> View::accessibilityHint() const {
    return accessibility_ ? accessibility_->hint : std::nullopt;
}

void View::setAccessibilityHint(const std::optional<std::string>& h) {
    if (!accessibility_) accessibility_ = std::make_shared<AccessibilityRecord>();
    accessibility_->hint = h;
}

std::optional<std::string> View::accessibilityValue() const {
    return accessibility_ ? accessibility_->value : std::nullopt;
}

void View::setAccessibilityValue(const std::optional<std::string>& v) {
    if (!accessibility_) accessibility_ = std::make_shared<AccessibilityRecord>();
    accessibility_->value = v;
}

// Explicit traits replace the derived ones rather than adding to them, and an explicit 0 counts as
// set. Otherwise the bits add up from class and state: a disabled, selected button gives 1 + 256 +
// 8 = 265, and a disabled label 64 + 256 = 320.
std::uint64_t View::accessibilityTraits() const {
    if (accessibility_ && accessibility_->traits) return *accessibility_->traits;
    AccessibilityTraits t = AccessibilityTraitNone;
    if (dynamic_cast<const Button*>(this)) t |= AccessibilityTraitButton;
    if (dynamic_cast<const Label*>(this)) t |= AccessibilityTraitStaticText;
    if (dynamic_cast<const ImageView*>(this)) t |= AccessibilityTraitImage;
    if (dynamic_cast<const ActivityIndicatorView*>(this)) t |= AccessibilityTraitUpdatesFrequently;
    if (auto* c = dynamic_cast<const Control*>(this)) {
        if (!c->isEnabled()) t |= AccessibilityTraitNotEnabled;
        if (c->isSelected()) t |= AccessibilityTraitSelected;
    }
    // The control branch above does not cover labels, which have their own enabled flag.
    if (auto* l = dynamic_cast<const Label*>(this); l && !l->isEnabled()) t |= AccessibilityTraitNotEnabled;
    return t;
}

void View::setAccessibilityTraits(std::uint64_t t) {
    if (!accessibility_) accessibility_ = std::make_shared<AccessibilityRecord>();
    accessibility_->traits = t;
}

std::vector<ns::Id> View::accessibilityElements() const {
    return accessibility_ ? accessibility_->elements : std::vector<ns::Id>{};
}

void View::setAccessibilityElements(const std::vector<ns::Id>& elements) {
    if (!accessibility_) accessibility_ = std::make_shared<AccessibilityRecord>();
    accessibility_->elements = elements;
}

}  // namespace ui

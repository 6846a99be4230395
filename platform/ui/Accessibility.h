// Accessibility records: traits and notification numbers, elements that stand for parts of a view
// that are not views, and a record of the recent notifications posted, which tests read (nothing reads the
// screen aloud here). Views carry their own label, hint, value and traits (View.h). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cg/Geometry.h"
#include "platform/ns/Object.h"

namespace ui {

using AccessibilityTraits = std::uint64_t;
inline constexpr AccessibilityTraits AccessibilityTraitNone = 0;
inline constexpr AccessibilityTraits AccessibilityTraitButton = 1ull << 0;
inline constexpr AccessibilityTraits AccessibilityTraitLink = 1ull << 1;
inline constexpr AccessibilityTraits AccessibilityTraitImage = 1ull << 2;
inline constexpr AccessibilityTraits AccessibilityTraitSelected = 1ull << 3;
inline constexpr AccessibilityTraits AccessibilityTraitPlaysSound = 1ull << 4;
inline constexpr AccessibilityTraits AccessibilityTraitKeyboardKey = 1ull << 5;
inline constexpr AccessibilityTraits AccessibilityTraitStaticText = 1ull << 6;
inline constexpr AccessibilityTraits AccessibilityTraitSummaryElement = 1ull << 7;
inline constexpr AccessibilityTraits AccessibilityTraitNotEnabled = 1ull << 8;
inline constexpr AccessibilityTraits AccessibilityTraitUpdatesFrequently = 1ull << 9;
inline constexpr AccessibilityTraits AccessibilityTraitSearchField = 1ull << 10;
inline constexpr AccessibilityTraits AccessibilityTraitStartsMediaSession = 1ull << 11;
inline constexpr AccessibilityTraits AccessibilityTraitAdjustable = 1ull << 12;
inline constexpr AccessibilityTraits AccessibilityTraitAllowsDirectInteraction = 1ull << 13;
inline constexpr AccessibilityTraits AccessibilityTraitCausesPageTurn = 1ull << 14;
inline constexpr AccessibilityTraits AccessibilityTraitHeader = 1ull << 16;

using AccessibilityNotifications = std::uint32_t;
inline constexpr AccessibilityNotifications AccessibilityScreenChangedNotification = 1000;
inline constexpr AccessibilityNotifications AccessibilityLayoutChangedNotification = 1001;
inline constexpr AccessibilityNotifications AccessibilityAnnouncementNotification = 1008;
inline constexpr AccessibilityNotifications AccessibilityPageScrolledNotification = 1009;

/// What a view or element was told; unset fields fall back to the kind of view.
struct AccessibilityRecord {
    std::optional<bool> isElement;
    std::optional<std::string> label, hint, value;
    std::optional<AccessibilityTraits> traits;
    std::vector<ns::Id> elements;
};

/// A part of a container (a view) that assistive technology treats as one item.
class AccessibilityElement final : public ns::Object {
  public:
    std::string className() const override { return "UIAccessibilityElement"; }
    /// The container is not kept.
    explicit AccessibilityElement(const ns::Id& container) : container_(container) {}
    ns::Id accessibilityContainer() const { return container_.lock(); }

    bool isAccessibilityElement() const { return record_.isElement.value_or(true); }
    void setIsAccessibilityElement(bool e) { record_.isElement = e; }
    std::optional<std::string> accessibilityLabel() const { return record_.label; }
    void setAccessibilityLabel(const std::optional<std::string>& l) { record_.label = l; }
    std::optional<std::string> accessibilityHint() const { return record_.hint; }
    void setAccessibilityHint(const std::optional<std::string>& h) { record_.hint = h; }
    std::optional<std::string> accessibilityValue() const { return record_.value; }
    void setAccessibilityValue(const std::optional<std::string>& v) { record_.value = v; }
    AccessibilityTraits accessibilityTraits() const { return record_.traits.value_or(AccessibilityTraitNone); }
    void setAccessibilityTraits(AccessibilityTraits t) { record_.traits = t; }
    /// Screen points.
    cg::Rect accessibilityFrame() const { return frame_; }
    void setAccessibilityFrame(const cg::Rect& f) { frame_ = f; }

  private:
    ns::Weak<ns::Object> container_;
    AccessibilityRecord record_;
    cg::Rect frame_{};
};

/// One posted notification as recorded.
struct PostedAccessibilityNotification {
    AccessibilityNotifications notification;
    ns::Id argument;
    /// The argument's text when it is a string (announcements, screen-changed with a label).
    std::optional<std::string> text;
};

/// Records the notification and its argument (a string, an element or view to move to, or nil).
void accessibilityPostNotification(AccessibilityNotifications notification, const ns::Id& argument);
void accessibilityPostNotification(AccessibilityNotifications notification, const std::string& text);
/// Nothing reads the screen here.
inline bool accessibilityIsVoiceOverRunning() { return false; }

/// How many of the most recent notifications the record keeps.
inline constexpr std::size_t kAccessibilityNotificationsKept = 64;
/// Tests: the notifications posted since the last clear (the most recent ones), oldest first.
std::vector<PostedAccessibilityNotification> accessibilityPostedNotifications();
void accessibilityClearPostedNotifications();

}  // namespace ui

// The process-wide toast queue: posts are shown one at a time in the middle of the key window (above
// the keyboard while one is up), each held for a time that grows with its word count, then faded out.
// An alert view on the key window, or no key window, holds the queue until the next post.
// Main thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/cg/Geometry.h"
#include "platform/ns/NotificationCenter.h"
#include "widgets/toast/ZTAlertView.h"

class ZTAlertCenter : public ns::Object {
  public:
    struct Entry {
        std::string text;
        ns::Ref<ui::Image> image;
        bool operator==(const Entry& o) const { return text == o.text && ns::isEqual(image, o.image); }
    };

    static ns::Ref<ZTAlertCenter> defaultCenter();
    /// Drops the shared centre (and its observers) so the next defaultCenter() starts afresh.
    static void resetForTesting();

    ~ZTAlertCenter() override;
    std::string className() const override { return "ZTAlertCenter"; }

    /// Queues a toast unless an equal one (same text and picture) is queued or showing.
    void postAlertWithMessage(const std::string& message, const ns::Ref<ui::Image>& image);
    void postAlertWithMessage(const std::string& message) { postAlertWithMessage(message, nullptr); }

    /// Seconds a text stays fully shown: 0.3 s per piece split at white space (tab and every space
    /// separator, not line breaks), at least 1 s.
    static double holdForText(const std::string& text);
    /// The area left free by a keyboard with end frame `keyboard` over window bounds `window`.
    static cg::Rect freeAreaForKeyboard(cg::Rect keyboard, const cg::Rect& window);
    /// The box's rotation for a status-bar orientation (1-4; other values: none).
    static double rotationForOrientation(long orientation);

    const std::vector<Entry>& alerts() const { return alerts_; }
    bool isActive() const { return active_; }
    cg::Rect alertFrame() const { return alertFrame_; }
    const ns::Ref<ZTAlertView>& alertView() const { return alertView_; }

  private:
    void init();
    void showAlerts();
    void animationStep2();
    void animationStep3();
    void keyboardWillAppear(const ns::Ref<ns::Notification>& n);
    void keyboardWillDisappear(const ns::Ref<ns::Notification>& n);
    void orientationWillChange(const ns::Ref<ns::Notification>& n);
    static cg::Rect keyWindowBounds();
    void placeBox();

    std::vector<Entry> alerts_;
    ns::Ref<ZTAlertView> alertView_;
    bool active_ = false;
    cg::Rect alertFrame_{};
    ns::Id observer_;
};

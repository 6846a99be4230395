// Recognizes a press held still: the required fingers down for the minimum duration without moving
// more than the allowable movement begins it; moves then report Changed and the lift ends it.
// The wait runs on ns::Clock (a manual clock in tests). Main thread only.
#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "UILongPressGestureRecognizer"; }
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double d) { duration_ = d >= 0 ? d : 0; }
    double allowableMovement() const { return movement_; }
    void setAllowableMovement(double m) { movement_ = m >= 0 ? m : 0; }
    unsigned numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(unsigned n) { fingers_ = n ? n : 1; }

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

  private:
    double duration_ = 0.5, movement_ = 10;
    unsigned fingers_ = 1;
    std::vector<std::pair<const Touch*, cg::Point>> starts_;
};

}  // namespace ui

// Recognizes two fingers moving apart or together: begins once their distance changed by 8 points;
// the scale is the distance over the distance at the start (or at the last setScale), the velocity
// is scale per second of the latest move. Ends when fewer than two fingers are left. Main thread only.
#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "UIPinchGestureRecognizer"; }
    double scale() const { return scale_; }
    /// Makes the scale read `s` at the current distance (1 restarts relative to here).
    void setScale(double s);
    double velocity() const { return velocity_; }

    static constexpr double kHysteresis = 8;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

  private:
    double distance() const;

    double scale_ = 1, velocity_ = 0;
    double startDistance_ = 0;  // when the second finger went down
    double refDistance_ = 0, refScale_ = 1;
    double lastTime_ = 0;
};

}  // namespace ui

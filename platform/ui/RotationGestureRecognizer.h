// Recognizes two fingers turning about each other: begins once the line between them turned by
// 0.07 radians; rotation is in radians (clockwise on screen positive), summed across moves so it
// can pass a half turn; velocity is radians per second of the latest move. Main thread only.
#pragma once
#include <cmath>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

class RotationGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "UIRotationGestureRecognizer"; }
    double rotation() const { return rotation_; }
    void setRotation(double r) {
        if (std::isfinite(r)) rotation_ = r;
    }
    double velocity() const { return velocity_; }

    static constexpr double kHysteresis = 0.07;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

  private:
    double angle() const;

    double rotation_ = 0, velocity_ = 0;
    double turned_ = 0;  // since the second finger went down, before the gesture began
    double lastAngle_ = 0, lastTime_ = 0;
    bool tracking_ = false;
};

}  // namespace ui

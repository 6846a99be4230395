// Recognizes a quick straight stroke in one of the allowed directions: the required fingers travel
// 50 points along the direction, no more than half as far across it, within half a second of going
// down. Discrete. Main thread only.
#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

enum : unsigned {
    SwipeGestureRecognizerDirectionRight = 1 << 0,
    SwipeGestureRecognizerDirectionLeft = 1 << 1,
    SwipeGestureRecognizerDirectionUp = 1 << 2,
    SwipeGestureRecognizerDirectionDown = 1 << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "UISwipeGestureRecognizer"; }
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    unsigned numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(unsigned n) { fingers_ = n ? n : 1; }

    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

  private:
    cg::Point centroid() const;

    unsigned direction_ = SwipeGestureRecognizerDirectionRight;
    unsigned fingers_ = 1;
    cg::Point start_{0, 0};
    double startTime_ = -1;
};

}  // namespace ui

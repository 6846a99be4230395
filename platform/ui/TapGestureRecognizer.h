// Recognizes taps: the required number of fingers going down and up together without moving more
// than 10 points, the required number of times, each tap starting within the multi-tap interval of
// the previous one's lift. Discrete: Possible to Recognized or Failed. Main thread only.
#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "UITapGestureRecognizer"; }
    unsigned numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(unsigned n) { taps_ = n ? n : 1; }
    unsigned numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(unsigned n) { fingers_ = n ? n : 1; }

    static constexpr double kAllowableMovement = 10;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

  private:
    unsigned taps_ = 1, fingers_ = 1;
    unsigned seen_ = 0;      // taps completed so far
    std::size_t most_ = 0;   // most fingers down at once in this tap
    cg::Point first_{0, 0};  // where the first tap went down (screen)
    std::vector<std::pair<const Touch*, cg::Point>> starts_;
};

}  // namespace ui

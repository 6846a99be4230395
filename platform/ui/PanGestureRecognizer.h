// Recognizes a drag: begins once the fingers' centroid has moved 10 points, then reports every move
// until the fingers lift (Ended) or are cancelled. Translation is kept across changes in the number
// of fingers; velocity is measured over the last tenth of a second of input time. Main thread only.
#pragma once
#include <climits>
#include <deque>

#include "platform/ui/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
  public:
    std::string className() const override { return "UIPanGestureRecognizer"; }
    unsigned minimumNumberOfTouches() const { return min_; }
    void setMinimumNumberOfTouches(unsigned n) { min_ = n ? n : 1; }
    unsigned maximumNumberOfTouches() const { return max_; }
    void setMaximumNumberOfTouches(unsigned n) { max_ = n ? n : 1; }

    /// How far the fingers moved since the gesture started, in `v`'s space (null: the window's).
    cg::Point translationInView(const View* v) const;
    /// Makes the translation read `t` (in `v`'s space) from here on.
    void setTranslation(cg::Point t, const View* v);
    /// Points per second in `v`'s space.
    cg::Point velocityInView(const View* v) const;

    static constexpr double kHysteresis = 10;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

  private:
    cg::Point centroid(const TouchSet& without) const;
    void sample(double time);
    cg::Point vectorInView(cg::Point screenVector, const View* v) const;

    unsigned min_ = 1, max_ = UINT_MAX;
    cg::Point moved_{0, 0};  // screen points, summed from centroid moves
    cg::Point last_{0, 0};   // the centroid the next move is measured from
    std::deque<std::pair<double, cg::Point>> samples_;
};

}  // namespace ui

// The map's touch classifier: the content view of the map view's scroll view. It tells single taps
// (reported 0.35 s after the lift, so that a second tap can cancel them), double taps, two-finger taps
// (fingers lifted together or one after the other, at their midpoint), long presses (a finger held
// 1.0 s; a touch held that long is no tap, with one finger or two), other presses, and the path of a lone
// finger. All times are the app clock's. It draws nothing
// of its own but its background colour. Main thread.
#pragma once

#include <map>

#include "platform/cg/Geometry.h"
#include "platform/ns/Timer.h"
#include "platform/ui/View.h"

class TapDetectingView;

/// Receiver of the classified touches; every method optional. Points are in the view's own space.
class TapDetectingViewDelegate {
  public:
    virtual ~TapDetectingViewDelegate() = default;
    virtual void gotSingleTapAtPoint(TapDetectingView&, cg::Point) {}
    virtual void gotDoubleTapAtPoint(TapDetectingView&, cg::Point) {}
    virtual void gotTwoFingerTapAtPoint(TapDetectingView&, cg::Point) {}
    virtual void gotNormalPress(TapDetectingView&, cg::Point) {}
    virtual void gotLongPress(TapDetectingView&, cg::Point) {}
    virtual void beginTouchPoint(TapDetectingView&, cg::Point) {}
    virtual void moveTouchPoint(TapDetectingView&, cg::Point) {}
    virtual void endTouchPoint(TapDetectingView&, cg::Point) {}
    /// Whether the delegate answers the double-tap (resp. two-finger-tap) message.
    virtual bool handlesDoubleTap() const { return false; }
    virtual bool handlesTwoFingerTap() const { return false; }
};

class TapDetectingView : public ui::View {
  public:
    static constexpr double kSingleTapDelay = 0.35;
    static constexpr double kLongPressDelay = 1.0;

    std::string className() const override { return "TapDetectingView"; }
    ~TapDetectingView() override;

    void setDelegate(TapDetectingViewDelegate* delegate) { m_delegate = delegate; }
    TapDetectingViewDelegate* delegate() const { return m_delegate; }

    void initLongPressTimer();
    void destroyLongPressTimer();
    /// The content moves or scales: a held finger is no long press.
    void notifyDrag() { destroyLongPressTimer(); }
    void notifyZoom() { destroyLongPressTimer(); }

    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

    void handleSingleTap();
    void handleDoubleTap();
    void handleTwoFingerTap();
    void handleNormalPress();
    void handleLongPress();
    void handleBeginTouchPoint();
    void handleMoveTouchPoint();
    void handleEndTouchPoint();

    cg::Point tapLocation() const { return m_tapLocation; }
    bool hasLongPressTimer() const { return m_longPressTimer != nullptr; }
    bool multipleTouches() const { return m_multipleTouches; }
    bool twoFingerTapIsPossible() const { return m_twoFingerTapIsPossible; }

    /// Only the background colour: no backing store of the content's size.
    bool drawsLayerContent(ui::Layer&) override { return false; }

  private:
    size_t touchCount(const ui::TouchSet& touches, ui::Event* event) const;
    /// The touch's tap count, or 0 when it was held down the long-press time or longer: such a touch is
    /// no tap (the platform counts taps by place and succession only).
    unsigned tapsOf(const ui::Touch& touch) const;
    void forget(const ui::TouchSet& touches);

    TapDetectingViewDelegate* m_delegate = nullptr;  // not owned
    ns::Ref<ns::Timer> m_longPressTimer;
    bool m_fireLongPressTimer = false;
    cg::Point m_tapLocation{0, 0};
    bool m_multipleTouches = false;
    bool m_twoFingerTapIsPossible = true;
    std::map<const ui::Touch*, double> m_downAt;  // when each finger of the sequence went down
};

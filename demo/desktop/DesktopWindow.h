// The phone screen in a desktop window (SDL2), at 1 or 2 pixels per point, inside the display's usable
// area (shrunk to fit when it is too large; the pictures keep the asked scale), upright: the window turns
// to landscape with the interface, and its points map to the screen's own. The program's run loop
// stays in charge: a main-loop timer (every common mode, 60 times a second of ns::Clock) reads the
// window's events and redraws the screen only when the view tree changed or animations run. Mouse
// presses, drags and releases become one finger; the second button held makes a pinch of two
// fingers about the point it went down at; the wheel drags whatever scrolls under the pointer; typed
// text, return and backspace go to the first responder. All input takes the touch dispatcher's path.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cg/Geometry.h"
#include "platform/cg/Image.h"
#include "platform/ns/Timer.h"

struct SDL_Window;
union SDL_Event;

namespace ui {
class Window;
}

namespace desktop {

class DesktopWindow {
  public:
    /// A rectangle of the display, in its pixels.
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    /// Where the window of a screen of `points` at `scale` goes in the display's usable area: centred
    /// in it, and shrunk to fit when it is larger (factor is window pixels per picture pixel, at most 1).
    struct Placement {
        PixelRect frame;
        double factor = 1;
    };
    static Placement place(cg::Size points, int scale, PixelRect usable);

    /// Whether a display is there to open a window on (DISPLAY or WAYLAND_DISPLAY set).
    static bool displayPresent();
    /// Opens the window showing the screen at `scale` (1 or 2); null with one line in *error when the
    /// display refuses.
    static std::unique_ptr<DesktopWindow> open(int scale, std::string* error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    /// Called when the person closes the window.
    void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
    /// Reads and handles every event waiting, then redraws if needed (what the timer does each frame).
    void pump();
    /// Redraws now when the screen may have changed since the last frame; true when it drew.
    bool redrawIfNeeded();
    /// What the window shows, read back from its own surface; when shrunk to fit, the last frame drawn
    /// at the asked scale (the pictures do not shrink with the window).
    ns::Ref<cg::Image> capture() const;
    /// Frames drawn so far.
    int redrawCount() const { return redraws_; }
    /// With checking on, every frame the window pumps compares what it shows with a full redraw of the
    /// tree as it is (every layer drawn afresh): a view changed without the window knowing shows there.
    void setCheckingFrames(bool on) { checking_ = on; }
    /// Frames compared so far, and those that differed; the first that differed, and its full redraw.
    int checkedFrames() const { return checked_; }
    int staleFrames() const { return stale_; }
    ns::Ref<cg::Image> firstStaleFrame() const { return staleShown_; }
    ns::Ref<cg::Image> firstStaleRedraw() const { return staleRedraw_; }
    int scale() const { return scale_; }
    /// Window pixels per picture pixel: below 1 when the window was shrunk to fit the display.
    double factor() const { return factor_; }
    /// The window's identifier, for events made up by tests.
    std::uint32_t windowID() const;

    /// Seconds without wheel motion that end a wheel's drag.
    static constexpr double kWheelRest = 0.15;
    /// Points a finger moves per notch of the wheel.
    static constexpr double kWheelStep = 30;
    /// Half the distance between the two fingers of a pinch as the second button goes down.
    static constexpr double kPinchRadius = 50;

  private:
    DesktopWindow(SDL_Window* window, int scale, cg::Size size);
    void handle(const SDL_Event& event);
    cg::Point toPoints(int x, int y) const;
    /// Sizes and places the window for size_ inside the display's usable area.
    void fitToDisplay();
    void endWheel();
    void checkFrame();

    SDL_Window* window_;
    int scale_;
    cg::Size size_;  // points
    double factor_ = 1;
    ns::Ref<cg::Image> frame_;  // the last frame at the asked scale, when the window shows it shrunk
    ns::Ref<ns::Timer> timer_;
    std::function<void()> onClose_;
    std::uint64_t drawnChanges_ = 0;
    std::vector<ui::Window*> drawnWindows_;
    bool mustDraw_ = true;
    int redraws_ = 0;
    bool checking_ = false;
    int checked_ = 0, stale_ = 0;
    ns::Ref<cg::Image> staleShown_, staleRedraw_;

    // Input state: finger 1 the first button, 2 and 3 the pinch, 4 the wheel.
    bool pressing_ = false;
    bool pinching_ = false;
    cg::Point pinchCentre_{};
    cg::Point pinchA_{}, pinchB_{};
    bool wheeling_ = false;
    cg::Point wheelAt_{};
    double lastWheel_ = 0;
};

}  // namespace desktop

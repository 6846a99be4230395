/*
 * Bridges SDL and the ui toolkit: SDL events go in as touches and keyboard calls, and the rendered
 * screen comes out as pixels copied to the window's surface. A repeating timer calls pump(), which
 * handles the waiting events first, then lifts an idle wheel's finger, redraws, and lastly checks
 * the frame if asked. Event positions are divided by scale_ times factor_, so fitToDisplay() has
 * to keep factor_ in step with the window's real size. Redraws hang on a remembered change count,
 * window list and mustDraw_ flag, which are brought up to date after a successful draw. The
 * timer's closure holds a bare pointer to the window, so the timer must end before the window
 * does.
 */
#include "demo/desktop/DesktopWindow.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demo/desktop/UprightScreen.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"

namespace desktop {

namespace {

// The numbers differ so that a left press, a pinch and a wheel drag can overlap without one
// gesture's end lifting another's finger.
constexpr int kMouseFinger = 1, kPinchFingerA = 2, kPinchFingerB = 3, kWheelFinger = 4;

// The window shows the screen upright: its points map to the screen's own before they touch it.
void send(std::vector<ui::TouchInput> changes) {
    // The vector came by value, so mapping it leaves the caller's own points upright.
    for (auto& c : changes) c.location = desktop::screenPointFromUpright(c.location);
    // All changes of one call share one delivery and one time, which is how both fingers of a
    // pinch begin, move and end together.
    ui::TouchDispatcher::sendTouches(changes, ns::Clock::now());
}

// A variable that is set but empty counts as not set.
bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

// For 400 x 800 points at scale 2 the picture is 800 x 1600 pixels; in a usable area of 1000 x 800
// the factor is min(1, 1.25, 0.5) = 0.5, the frame 400 x 800, and it starts 300 pixels in from the
// area's left edge and at its top.
DesktopWindow::Placement DesktopWindow::place(cg::Size points, int scale, PixelRect usable) {
    const double width = points.width * scale, height = points.height * scale;
    Placement p;
    // An empty picture or area leaves the factor at 1, which also keeps the divisions below away
    // from zero.
    if (width > 0 && height > 0 && usable.width > 0 && usable.height > 0)
        p.factor = std::min({1.0, usable.width / width, usable.height / height});
    // Rounding down keeps a shrunk frame inside the area; the floor of 1 keeps a very small factor
    // from giving a window with no width or height.
    p.frame.width = std::max(1, int(std::floor(width * p.factor)));
    p.frame.height = std::max(1, int(std::floor(height * p.factor)));
    p.frame.x = usable.x + (usable.width - p.frame.width) / 2;
    p.frame.y = usable.y + (usable.height - p.frame.height) / 2;
    return p;
}

// Looks at the environment alone and connects to nothing, so open() can still fail after this says
// true.
bool DesktopWindow::displayPresent() { return set("DISPLAY") || set("WAYLAND_DISPLAY"); }

// `error` is written without a null check, so the caller must pass a string. Until the
// DesktopWindow exists each failure undoes its own steps; after that the destructor does it.
std::unique_ptr<DesktopWindow> DesktopWindow::open(int scale, std::string* error) {
    if (scale != 1 && scale != 2) {
        *error = "tradedir: the window's scale is 1 or 2";
        return nullptr;
    }
    // The program handles its own signals; SDL must not take SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The screen is drawn in software already: the window's own framebuffer takes it as it is.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The signal hint has to be set before this call, because SDL installs its handlers while it
    // initialises.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("tradedir: cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    cg::Size size = uprightScreenSize();
    // The window starts hidden so that fitToDisplay() can size and place it before it is seen.
    SDL_Window* w = SDL_CreateWindow("tradedir", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     int(size.width) * scale, int(size.height) * scale, SDL_WINDOW_HIDDEN);
    // No object owns the video subsystem yet, so it is shut down by hand here.
    if (!w) {
        *error = std::string("tradedir: cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the object owns the window and the video subsystem, and its timer is already on
    // the main run loop.
    std::unique_ptr<DesktopWindow> shown(new DesktopWindow(w, scale, size));
    shown->fitToDisplay();
    SDL_ShowWindow(w);
    // Asking for the surface now turns a refused framebuffer into an error from open() instead of
    // a window that stays blank. Returning destroys `shown`, and its destructor does the cleaning
    // up.
    if (!SDL_GetWindowSurface(w)) {
        *error = std::string("tradedir: cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // Characters then arrive as SDL_TEXTINPUT, with the keyboard layout and shift already applied.
    SDL_StartTextInput();
    return shown;
}

// Runs at opening and again whenever the upright screen's size changes; toPoints(), capture() and
// redrawIfNeeded() all depend on the factor it sets.
void DesktopWindow::fitToDisplay() {
    // SDL answers with a negative index on failure; the first display stands in then.
    int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect usable{};
    // The whole display is the second choice when its usable part is unknown. If both calls fail
    // the zeroed rectangle makes place() return factor 1.
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 && SDL_GetDisplayBounds(display, &usable) != 0) usable = {};
    // With no bounds known the window keeps its full size where the system puts it.
    Placement p = place(size_, scale_, {usable.x, usable.y, usable.w, usable.h});
    factor_ = p.factor;
    // The kept frame belongs to the former size. Until the next draw, capture() on a shrunk window
    // returns null, not the old picture.
    frame_ = nullptr;
    // Resizing costs the window its old surface, so it needs drawing even if no layer changed.
    mustDraw_ = true;
    SDL_SetWindowSize(window_, p.frame.width, p.frame.height);
    // Centring on an unknown, zero-sized area gives negative positions (an 800 pixel wide frame
    // would start at -400), so the position is left alone.
    if (usable.w > 0 && usable.h > 0) SDL_SetWindowPosition(window_, p.frame.x, p.frame.y);
}

DesktopWindow::DesktopWindow(SDL_Window* window, int scale, cg::Size size)
    : window_(window), scale_(scale), size_(size) {
    // The closure captures `this` without owning it; the destructor's invalidate() is what keeps
    // it from running on a dead object.
    timer_ = ns::Timer::timerWithTimeInterval(1.0 / 60, true, [this](ns::Timer&) { pump(); });
    ns::RunLoop::main()->addTimer(timer_, ns::kRunLoopCommonModes);
}

// The timer goes first so that no pump() can reach a destroyed window, and the window goes before
// the video subsystem it belongs to.
DesktopWindow::~DesktopWindow() {
    timer_->invalidate();
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

std::uint32_t DesktopWindow::windowID() const { return SDL_GetWindowID(window_); }

// The inverse of place()'s sizing: at scale 2 and factor 0.5 a point is one window pixel, so x =
// 150 stays 150, while at factor 1 it becomes 75. The result is in upright points, which send()
// maps further.
cg::Point DesktopWindow::toPoints(int x, int y) const {
    const double perPoint = scale_ * factor_;
    return {x / perPoint, y / perPoint};
}

// Events come before the redraw so that what they change shows in the same frame.
void DesktopWindow::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    // A wheel has no release event, so a pause of kWheelRest stands for lifting the finger.
    if (wheeling_ && ns::Clock::now() - lastWheel_ >= kWheelRest) endWheel();
    redrawIfNeeded();
    // Checking before the redraw would report changes the window was just about to draw.
    if (checking_) checkFrame();
}

namespace {
// Every layer of the tree draws again at the next rendering, rasterized pictures included.
void redrawAll(ui::Layer& layer) {
    layer.setNeedsDisplay();
    for (const auto& s : layer.sublayers()) redrawAll(*s);
}
}  // namespace

// Takes what the window shows, forces every layer of the visible windows to draw again, renders
// afresh and compares the two. Both pictures are at the asked scale, as capture() returns the
// unshrunk frame for a shrunk window.
void DesktopWindow::checkFrame() {
    auto shown = capture();
    if (!shown) return;
    for (auto* w : ui::Window::visibleWindows()) redrawAll(*w->layer());
    auto redraw = renderUprightScreen(scale_);
    // The redraw's own marks are no change of the tree: the window still shows the tree as it is when
    // the frames agree (and the check has failed when they do not).
    drawnChanges_ = ui::Layer::changeCount();
    if (!redraw) return;
    // Counted only once both pictures exist, so a frame that could not be read or rendered is not
    // among the checked ones.
    ++checked_;
    if (ui::imagesMatch(*shown, *redraw, 0, 0)) return;
    // The first mismatch keeps its two pictures; later ones are merely counted.
    if (++stale_ == 1) staleShown_ = shown, staleRedraw_ = redraw;
}

// The finger lifts at wheelAt_, where the notches have carried it, not at the pointer.
void DesktopWindow::endWheel() {
    wheeling_ = false;
    send({{kWheelFinger, ui::TouchPhase::Ended, wheelAt_}});
}

// pressing_, pinching_ and wheeling_ pair each Began with one Ended: a press while the flag is set
// and a release while it is clear send nothing.
void DesktopWindow::handle(const SDL_Event& e) {
    using ui::TouchPhase;
    switch (e.type) {
        case SDL_QUIT:
            if (onClose_) onClose_();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // SDL also sends SDL_QUIT when its last window closes, so a handler has to bear
                // being called twice for one click.
                if (onClose_) onClose_();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // The window system may have lost the pixels while the view tree stayed the same,
                // which the change count cannot show.
                mustDraw_ = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN: {
            cg::Point p = toPoints(e.button.x, e.button.y);
            if (e.button.button == SDL_BUTTON_LEFT && !pressing_) {
                pressing_ = true;
                send({{kMouseFinger, TouchPhase::Began, p}});
            } else if (e.button.button == SDL_BUTTON_RIGHT && !pinching_) {
                pinching_ = true;
                pinchCentre_ = p;
                // Around a centre of (200, 300) the fingers start at (150, 300) and (250, 300),
                // 100 points apart.
                pinchA_ = {p.x - kPinchRadius, p.y};
                pinchB_ = {p.x + kPinchRadius, p.y};
                send({{kPinchFingerA, TouchPhase::Began, pinchA_}, {kPinchFingerB, TouchPhase::Began, pinchB_}});
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            cg::Point p = toPoints(e.motion.x, e.motion.y);
            std::vector<ui::TouchInput> changes;
            // Both buttons may be held at once; the moves of up to three fingers then travel in
            // one delivery.
            if (pressing_) changes.push_back({kMouseFinger, TouchPhase::Moved, p});
            if (pinching_) {
                // The fingers stay mirrored about the centre; the pointer's offset widens and turns them.
                double dx = kPinchRadius + (p.x - pinchCentre_.x), dy = p.y - pinchCentre_.y;
                // With the centre at (200, 300) and the pointer at (225, 300), dx is 75 and the
                // fingers stand at x = 125 and 275: 150 points apart instead of 100, a scale of
                // 1.5. Moving up or down tilts the line between them. A pointer 50 points left of
                // the centre brings both fingers together.
                pinchA_ = {pinchCentre_.x - dx, pinchCentre_.y - dy};
                pinchB_ = {pinchCentre_.x + dx, pinchCentre_.y + dy};
                changes.push_back({kPinchFingerA, TouchPhase::Moved, pinchA_});
                changes.push_back({kPinchFingerB, TouchPhase::Moved, pinchB_});
            }
            if (!changes.empty()) send(changes);
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            cg::Point p = toPoints(e.button.x, e.button.y);
            if (e.button.button == SDL_BUTTON_LEFT && pressing_) {
                pressing_ = false;
                send({{kMouseFinger, TouchPhase::Ended, p}});
            } else if (e.button.button == SDL_BUTTON_RIGHT && pinching_) {
                pinching_ = false;
                // The fingers lift where the last motion put them; the release's own position
                // belongs to the pointer and not to either finger.
                send({{kPinchFingerA, TouchPhase::Ended, pinchA_}, {kPinchFingerB, TouchPhase::Ended, pinchB_}});
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            // Flipped values come with their signs reversed by the system's scrolling setting;
            // negating them restores the wheel's own direction.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
            if (!wheeling_) {
                wheeling_ = true;
                // The pointer's place is read once per drag, so the drag stays with what it began
                // on even if the mouse moves between notches.
                wheelAt_ = toPoints(e.wheel.mouseX, e.wheel.mouseY);
                send({{kWheelFinger, TouchPhase::Began, wheelAt_}});
                // A drag moves the content only past the pan's hysteresis: the finger crosses it first
                // the way the wheel turns, so that every notch scrolls, the first one as well.
                if (double length = std::hypot(dx, dy); length > 0) {
                    // One point more than the hysteresis, so that the threshold is passed and not
                    // just met.
                    double reach = ui::PanGestureRecognizer::kHysteresis + 1;
                    // Dividing by the length leaves a pure direction: dy = 1 alone moves the
                    // finger straight down by `reach`. The test above keeps a zero turn from
                    // dividing by zero.
                    wheelAt_ = {wheelAt_.x - dx / length * reach, wheelAt_.y + dy / length * reach};
                    send({{kWheelFinger, TouchPhase::Moved, wheelAt_}});
                }
            }
            // Turning the wheel away shows what is above: the content follows a finger moving down.
            wheelAt_ = {wheelAt_.x - dx * kWheelStep, wheelAt_.y + dy * kWheelStep};
            // A notch of dy = 1 has just moved the finger 30 points down, and dx = 1 would move it
            // 30 left. The position adds up over the drag and is not held inside the window.
            send({{kWheelFinger, TouchPhase::Moved, wheelAt_}});
            // Each turn restarts the rest period, so steady wheeling stays one long drag.
            lastWheel_ = ns::Clock::now();
            break;
        }
        case SDL_TEXTINPUT:
            ui::Keyboard::typeText(e.text.text);
            break;
        case SDL_KEYDOWN:
            // Only keys that produce no text are handled here. Printable ones fall to the default
            // and arrive as SDL_TEXTINPUT; acting on both events would type them twice. SDL
            // repeats this event for a held key, so holding backspace keeps deleting.
            switch (e.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    ui::Keyboard::pressReturn();
                    break;
                case SDLK_BACKSPACE:
                    ui::Keyboard::deleteBackward();
                    break;
                case SDLK_DELETE:
                    ui::Keyboard::deleteForward();
                    break;
                case SDLK_LEFT:
                    ui::Keyboard::moveCaret(ui::CaretMove::Left);
                    break;
                case SDLK_RIGHT:
                    ui::Keyboard::moveCaret(ui::CaretMove::Right);
                    break;
                case SDLK_UP:
                    ui::Keyboard::moveCaret(ui::CaretMove::Up);
                    break;
                case SDLK_DOWN:
                    ui::Keyboard::moveCaret(ui::CaretMove::Down);
                    break;
                case SDLK_HOME:
                    ui::Keyboard::moveCaret(ui::CaretMove::LineStart);
                    break;
                case SDLK_END:
                    ui::Keyboard::moveCaret(ui::CaretMove::LineEnd);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

bool DesktopWindow::redrawIfNeeded() {
    auto windows = ui::Window::visibleWindows();
    // The window turns with the interface, as a phone's screen stands upright for whoever holds it.
    if (cg::Size upright = uprightScreenSize(); upright.width != size_.width || upright.height != size_.height) {
        // Set before the call because fitToDisplay() places the window from size_; it also sets
        // mustDraw_, so the test below lets this frame through.
        size_ = upright;
        fitToDisplay();
    }
    // The window lists are compared by pointer and order, so a window that came, went or changed
    // places counts as a change. A running animation forces a draw whatever the count says.
    if (!mustDraw_ && drawnChanges_ == ui::Layer::changeCount() && windows == drawnWindows_ &&
        !ui::Animator::isRunning())
        return false;
    auto image = renderUprightScreen(scale_);
    // Fetched for each draw and not kept, because SDL drops a window's surface when the window is
    // resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // Failing here leaves the remembered count and mustDraw_ as they were, so the next pump tries
    // again.
    if (!image || !surface) return false;
    cairo_surface_t* src = image->surface();
    // Cairo must finish pending drawing before its pixels are read directly.
    cairo_surface_flush(src);
    // A window shrunk to fit shows the frame scaled down; the frame itself stays for the pictures.
    cairo_surface_t* shrunk = nullptr;
    if (factor_ < 1) {
        // Kept at full scale for capture(), since the window's own surface will hold only the
        // reduced picture.
        frame_ = image;
        shrunk = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surface->w, surface->h);
        cairo_t* cr = cairo_create(shrunk);
        // Each axis has its own ratio because place() rounds width and height down separately; one
        // shared ratio could leave an edge uncovered.
        cairo_scale(cr, double(surface->w) / double(image->width()), double(surface->h) / double(image->height()));
        cairo_set_source_surface(cr, src, 0, 0);
        // The filter belongs to the source pattern, so it is set after the source; setting a new
        // source would discard it.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(shrunk);
        src = shrunk;
    }
    // The copy covers the part both have, so it neither reads past the picture nor writes past the
    // window if their sizes differ.
    int w = std::min(cairo_image_surface_get_width(src), surface->w);
    int h = std::min(cairo_image_surface_get_height(src), surface->h);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // Cairo's ARGB32 and SDL's ARGB8888 are both 32-bit words with alpha on top in the machine's
    // byte order, so the data needs no swapping before SDL converts it to the window's format.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(src),
                      cairo_image_surface_get_stride(src), surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Released only after the conversion, as `src` points to it when the window is shrunk.
    if (shrunk) cairo_surface_destroy(shrunk);
    SDL_UpdateWindowSurface(window_);
    // Drawing lays views out, which may itself count as change: what was drawn is the tree as it is now.
    drawnChanges_ = ui::Layer::changeCount();
    drawnWindows_ = ui::Window::visibleWindows();
    mustDraw_ = false;
    ++redraws_;
    return true;
}

// Returns null if there is no surface, the conversion fails, or a shrunk window has not drawn
// since it was last fitted.
ns::Ref<cg::Image> DesktopWindow::capture() const {
    if (factor_ < 1) return frame_;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return nullptr;
    // Four bytes a pixel with no padding between rows, which is why the stride below is the width
    // times 4.
    std::vector<std::uint8_t> pixels(std::size_t(surface->w) * std::size_t(surface->h) * 4);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    int rc = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                               SDL_PIXELFORMAT_ARGB8888, pixels.data(), surface->w * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (rc != 0) return nullptr;
    // The window shows an opaque screen: its pixels read as opaque whatever alpha the surface keeps.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
    return cg::Image::create(std::size_t(surface->w), std::size_t(surface->h), 8, 32, std::size_t(surface->w) * 4,
                             cg::ColorSpace::deviceRGB(),
                             std::uint32_t(cg::AlphaInfo::PremultipliedFirst) | cg::kBitmapByteOrder32Little,
                             pixels.data(), pixels.size());
}

}  // namespace desktop

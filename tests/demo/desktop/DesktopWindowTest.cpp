// The desktop window under an Xvfb server that the test starts itself (-displayfd picks a free
// display) and stops: it shows the screen, redraws only after a change, turns mouse, wheel and keys
// into touches and text, and reports its closing. Skipped only where no Xvfb is installed (and
// failed then under CI, whose setup installs it).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "demo/desktop/DesktopWindow.h"
#include "demo/desktop/ScreenText.h"
#include "demo/desktop/ScriptRunner.h"
#include "demo/desktop/UprightScreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/system/Application.h"
#include "tests/demo/desktop/DesktopFixture.h"
#include "tests/support/Xvfb.h"

namespace {

using desktop::DesktopWindow;
using td::Xvfb;

// A view that takes the keyboard and records what arrives. Deletions are only counted and leave
// the typed text alone, so both can be checked separately.
struct KeyField : ui::View, ui::TextInput {
    std::string typed;
    int deletes = 0;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !typed.empty(); }
    void insertText(const std::string& t) override { typed += t; }
    void deleteBackward() override { ++deletes; }
};

// Writes one entry per touch, such as "began 10,400", cut to whole points. The positions are the
// window's, not the view's: a pad placed at y 380 still logs a touch at 400 as 400.
struct TouchLog : ui::View {
    std::vector<std::string> seen;
    void note(const char* what, const ui::TouchSet& t) {
        for (auto& touch : t) {
            auto p = touch->locationInView(nullptr);
            seen.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        }
    }
    void touchesBegan(const ui::TouchSet& t, ui::Event*) override { note("began", t); }
    void touchesMoved(const ui::TouchSet& t, ui::Event*) override { note("moved", t); }
    void touchesEnded(const ui::TouchSet& t, ui::Event*) override { note("ended", t); }
};

class DesktopWindowTest : public desktoptest::SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // This comes before the server is started. Both FAIL and GTEST_SKIP return from SetUp, so
        // the lines below run only when there is a server to start.
        if (Xvfb::binary().empty()) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << "Xvfb is missing; scripts/setup.sh installs it";
            GTEST_SKIP() << "no Xvfb installed";
        }
        std::string error;
        // The server must be up first, since the display name set below is known only once it has
        // picked one.
        ASSERT_TRUE(xvfb.start(screen(), &error)) << error;
        ::setenv("DISPLAY", xvfb.display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override {
        // The desktop window closes while the scene behind it and the X server still exist. The
        // server is a member and goes only when the fixture is destroyed, after TearDown.
        shown.reset();
        SceneTest::TearDown();
    }
    void openWindow(int scale) {
        std::string error;
        ASSERT_TRUE(DesktopWindow::displayPresent());
        shown = DesktopWindow::open(scale, &error);
        ASSERT_TRUE(shown) << error;
    }
    // Width, height and colour depth of the server's screen. The tall default holds the 640x960
    // window of scale 2 at full size, which the mouse helpers below rely on. SetUp calls this
    // virtually, so a derived fixture can choose another size.
    virtual std::string screen() const { return "800x1200x24"; }
    // SDL returns 1 only if the event was queued. Nothing acts on it until the next pump of the
    // window.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Takes points of the interface and sends window pixels: 10,400 at scale 2 is sent as 20,800.
    // The window's shrink factor is not applied, so this fits windows shown at full size.
    void mouse(Uint32 type, Uint8 button, double x, double y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = shown->windowID();
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = int(x * shown->scale());
        e.button.y = int(y * shown->scale());
        push(e);
    }
    void motion(double x, double y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = shown->windowID();
        e.motion.x = int(x * shown->scale());
        e.motion.y = int(y * shown->scale());
        push(e);
    }

    Xvfb xvfb;
    std::unique_ptr<DesktopWindow> shown;
};

TEST_F(DesktopWindowTest, ShowsTheScreenRedrawsOnlyAfterChangesTapsAndCloses) {
    open("controls");
    // Both rounds use the same scene but a new desktop window. The redraw count therefore starts
    // afresh, while the tap count in the scene goes on, from 1 in the first round to 2 in the
    // second.
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        openWindow(scale);
        shown->pump();
        EXPECT_EQ(shown->redrawCount(), 1);
        auto before = shown->capture();
        ASSERT_TRUE(before);
        EXPECT_EQ(before->width(), 320u * unsigned(scale));
        auto rendered = ui::Renderer::renderScreen({320, 480}, scale);
        EXPECT_TRUE(ui::imagesMatch(*before, *rendered, 0, 0)) << "the window shows what the renderer draws";
        shown->pump();
        shown->pump();
        EXPECT_EQ(shown->redrawCount(), 1) << "nothing changed, nothing drawn";

        auto target = desktop::findTextOnScreen("加一", true);
        ASSERT_TRUE(target);
        // Press and release are queued together and handled by one pump, which also draws the
        // result, so the redraw count goes up by just one.
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, target->point.x, target->point.y);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, target->point.x, target->point.y);
        shown->pump();
        EXPECT_TRUE(desktop::findTextOnScreen(scale == 1 ? "点了 1 次" : "点了 2 次", false)) << "the tap counted";
        EXPECT_EQ(shown->redrawCount(), 2);
        auto after = shown->capture();
        ASSERT_TRUE(after);
        EXPECT_FALSE(ui::imagesMatch(*before, *after, 8, 0)) << "the count changed on the window";
        EXPECT_TRUE(ui::imagesMatch(*after, *ui::Renderer::renderScreen({320, 480}, scale), 0, 0));

        bool closed = false;
        // The handler holds a reference to a local of this round; the window is released at the
        // end of the round, before that local goes.
        shown->setCloseHandler([&] { closed = true; });
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.windowID = shown->windowID();
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        push(close);
        shown->pump();
        EXPECT_TRUE(closed);
        shown.reset();
    }
}

// Views that change after their first drawing, the way screens fill in what their requests bring:
// each frame the window shows is the tree drawn afresh (the check compares them every pump).
TEST_F(DesktopWindowTest, EveryFrameMatchesAFullRedrawAsViewsChangeAfterTheirFirstDrawing) {
    open("controls");
    // The button is given no frame, so the first step shows it at zero size with a background
    // image already set. The later steps title it, place it, and then move and resize it after it
    // has been drawn.
    auto button = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    auto swatch = ui::makeView<ui::View>(cg::makeRect(0, 0, 4, 4));
    swatch->setBackgroundColor(ui::Color::orangeColor());
    button->setBackgroundImage(ui::Image::imageWithCGImage(ui::Renderer::renderView(*swatch, 1)),
                               ui::ControlStateNormal);
    window->addSubview(button);
    auto label = ui::makeView<ui::Label>(cg::makeRect(10, 420, 200, 20));
    window->addSubview(label);
    openWindow(1);
    shown->setCheckingFrames(true);
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"made at zero size", [] {}},
        {"titled", [&] { button->setTitle(std::string("商行"), ui::ControlStateNormal); }},
        {"placed", [&] { button->setFrame(cg::makeRect(10, 380, 300, 35)); }},
        {"moved and grown", [&] { button->setFrame(cg::makeRect(10, 300, 300, 40)); }},
        {"retitled", [&] { button->setTitle(std::string("另一个商行"), ui::ControlStateNormal); }},
        {"a label's text", [&] { label->setText("加载完成"); }},
        {"laid out again only", [&] { window->setNeedsLayout(); }},
    };
    // The first pump takes in the change and the second finds nothing new, so an outdated picture
    // would be caught in either. Both are checked: 7 steps times 2 pumps make the 14 frames below.
    // A new step must raise that number by 2.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        shown->pump();
        shown->pump();
    }
    EXPECT_EQ(shown->checkedFrames(), 14);
    EXPECT_EQ(shown->staleFrames(), 0);
    if (shown->staleFrames() > 0) {
        ui::writePNG(shown->firstStaleFrame(), (out / "stale-frame.png").string());
        ui::writePNG(shown->firstStaleRedraw(), (out / "full-redraw.png").string());
    }
    auto at = desktop::findTextOnScreen("另一个商行", true);
    ASSERT_TRUE(at) << "the button's title shows";
}

TEST_F(DesktopWindowTest, MouseWheelAndKeysBecomeTouchesAndText) {
    open("controls");
    auto pad = ui::makeView<TouchLog>(cg::makeRect(0, 380, 320, 100));
    // The pinch below puts two fingers on this pad at once.
    pad->setMultipleTouchEnabled(true);
    window->addSubview(pad);
    auto field = ui::makeView<KeyField>(cg::makeRect(0, 0, 10, 10));
    window->addSubview(field);
    // Keys and text go to the first responder, so the field takes that role after it has joined
    // the window.
    ASSERT_TRUE(field->becomeFirstResponder());
    openWindow(2);

    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 400);
    motion(30, 410);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 410);
    shown->pump();
    EXPECT_EQ(pad->seen, (std::vector<std::string>{"began 10,400", "moved 30,410", "ended 30,410"}));

    // The second button pinches about where it went down; moving right spreads the fingers.
    pad->seen.clear();
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 160, 430);
    motion(170, 430);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 170, 430);
    shown->pump();
    // The fingers start 50 points to either side of the press, at 110 and 210. Moving the mouse 10
    // points right moves each finger 10 points outwards, to 100 and 220, and the centre stays at
    // 160.
    EXPECT_EQ(pad->seen, (std::vector<std::string>{"began 110,430", "began 210,430", "moved 100,430", "moved 220,430",
                                                   "ended 100,430", "ended 220,430"}));

    // The wheel drags under the pointer; the finger lifts once the wheel rests.
    pad->seen.clear();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = shown->windowID();
    wheel.wheel.y = -1;
    wheel.wheel.preciseY = -1;
    // The event carries window pixels, so the points are multiplied by the scale of 2 this window
    // was opened with.
    wheel.wheel.mouseX = 100 * 2;
    wheel.wheel.mouseY = 440 * 2;
    push(wheel);
    shown->pump();
    // The finger first crosses the pan's hysteresis (11 points), then moves a notch's 30.
    EXPECT_EQ(pad->seen, (std::vector<std::string>{"began 100,440", "moved 100,429", "moved 100,399"}));
    // No event marks the end of a wheel turn. The finger is lifted by the first pump after the
    // rest time has passed, and on the manual clock that time has to be advanced by hand.
    ns::Clock::advance(DesktopWindow::kWheelRest + 0.01);
    shown->pump();
    EXPECT_EQ(pad->seen.back(), "ended 100,399");

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = shown->windowID();
    // The text lies in a fixed array inside the event, so the copy is bounded by the array's size
    // and ends with a zero.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "布料");
    push(text);
    for (SDL_Keycode key : {SDLK_BACKSPACE, SDLK_RETURN}) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.windowID = shown->windowID();
        down.key.keysym.sym = key;
        push(down);
    }
    shown->pump();
    // Return arrives as a line break in the text. Backspace goes to deleteBackward, which this
    // field only counts, so both characters are still there.
    EXPECT_EQ(field->typed, "布料\n");
    EXPECT_EQ(field->deletes, 1);
    field->resignFirstResponder();
}

// The wheel scrolls what is under the pointer, as a finger's drag there would, and nothing beside it.
TEST_F(DesktopWindowTest, TheWheelScrollsTheScrollViewUnderThePointer) {
    open("controls");
    // The two views share the screen side by side, meeting at x 160. Each shows 480 of 3000
    // points, which leaves 2520 to scroll, far more than the few notches here need.
    auto left = ui::makeView<ui::ScrollView>(cg::makeRect(0, 0, 160, 480));
    auto right = ui::makeView<ui::ScrollView>(cg::makeRect(160, 0, 160, 480));
    for (auto& s : {left, right}) {
        s->setContentSize({160, 3000});
        window->addSubview(s);
    }
    openWindow(1);
    // At scale 1 points and window pixels are the same, so the position is passed on unscaled.
    // Pumping at once handles each notch as an event of its own.
    auto wheelAt = [&](double x, double y, float notches) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.windowID = shown->windowID();
        wheel.wheel.y = int(notches);
        wheel.wheel.preciseY = notches;
        wheel.wheel.mouseX = int(x);
        wheel.wheel.mouseY = int(y);
        push(wheel);
        shown->pump();
    };
    // First passes the rest time so that the finger lifts, then steps the clock by a sixtieth of a
    // second until the animations end. The limit of 600 steps, ten seconds of app time, keeps an
    // endless animation from hanging the test.
    auto rest = [&] {
        ns::Clock::advance(DesktopWindow::kWheelRest + 0.01);
        shown->pump();
        // Whatever coasting follows the lift ends on the app's clock.
        for (int i = 0; i < 600 && ui::Animator::isRunning(); ++i) {
            ns::Clock::advance(1.0 / 60);
            shown->pump();
        }
    };
    // One notch towards the person shows a notch further down; so does each of the next.
    wheelAt(240, 300, -1);
    rest();
    double one = right->contentOffset().y;
    // A lower bound, because coasting after the lift may carry the view past the notch. One point
    // of slack is allowed for.
    EXPECT_GE(one, DesktopWindow::kWheelStep - 1);
    for (int i = 0; i < 3; ++i) wheelAt(240, 300, -1);
    rest();
    double four = right->contentOffset().y;
    EXPECT_GE(four, one + 3 * DesktopWindow::kWheelStep - 1);
    // Away from the person goes back up.
    wheelAt(240, 300, 1);
    rest();
    EXPECT_LE(right->contentOffset().y, four - DesktopWindow::kWheelStep + 1);
    // The pointer was at x 240 throughout, over the right view, so the left one must not have
    // moved at all.
    EXPECT_EQ(left->contentOffset().y, 0);
}

// The window turns with the interface: landscape is a wide window showing the interface upright, and
// the mouse touches where the person points on it.
TEST_F(DesktopWindowTest, TheWindowTurnsWithTheInterface) {
    open("navigation");
    // One pixel per point: the wide window fits any test display.
    openWindow(1);
    shown->pump();
    // The script turns the interface and gives it time to settle; the desktop window takes on its
    // new shape in the pump that follows.
    auto result = desktop::ScriptRunner(options()).runText("rotate landscape-left\nidle 5\n");
    ASSERT_TRUE(result.ok) << result.message;
    shown->pump();
    int w = 0, h = 0;
    // Asks SDL for the size instead of the class under test, so the real window is what gets
    // checked: 320x480 has become 480x320.
    SDL_GetWindowSize(SDL_GetWindowFromID(shown->windowID()), &w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 320);
    auto image = shown->capture();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 480u);
    EXPECT_EQ(image->height(), 320u);
    EXPECT_TRUE(ui::imagesMatch(*image, *desktop::renderUprightScreen(1), 0, 0)) << "the window shows the shot";

    // A click on the first row, under the bar at the right of the wide window, opens its card.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 440, 90);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 440, 90);
    shown->pump();
    result = desktop::ScriptRunner(options()).runText("wait-for \"电话：020-8356 1200\" 2\n");
    EXPECT_TRUE(result.ok) << result.message;

    // Back to portrait, back to a tall window.
    result = desktop::ScriptRunner(options()).runText("rotate portrait\nidle 5\n");
    ASSERT_TRUE(result.ok) << result.message;
    shown->pump();
    SDL_GetWindowSize(SDL_GetWindowFromID(shown->windowID()), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    // The fixture's TearDown does not reset the application, so the test that turned the interface
    // does it here.
    ui::Application::resetForTesting();
}

// Placement is plain arithmetic and needs no display, so this test runs without the fixture and
// the X server.
TEST(DesktopWindowPlacement, CentresInTheUsableAreaAndShrinksWhatDoesNotFit) {
    using R = DesktopWindow::PixelRect;
    struct Case {
        const char* name;
        cg::Size points;
        int scale;
        R usable;
        R frame;
        double factor;
    } cases[] = {
        {"fits, centred", {320, 480}, 1, {0, 0, 1024, 768}, {352, 144, 320, 480}, 1},
        {"fits at 2 on a tall display", {320, 480}, 2, {0, 0, 800, 1200}, {80, 120, 640, 960}, 1},
        {"too tall at 2: shrunk to the height", {320, 480}, 2, {0, 0, 1024, 768}, {256, 0, 512, 768}, 0.8},
        {"below a panel", {320, 480}, 2, {0, 32, 1024, 736}, {267, 32, 490, 736}, 736.0 / 960},
        {"usable area not at the origin", {320, 480}, 1, {1920, 100, 1280, 900}, {2400, 310, 320, 480}, 1},
        {"too wide: shrunk to the width", {480, 320}, 2, {0, 0, 480, 1000}, {0, 340, 480, 320}, 0.5},
        {"no bounds known: full size", {320, 480}, 2, {0, 0, 0, 0}, {-320, -480, 640, 960}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = DesktopWindow::place(c.points, c.scale, c.usable);
        EXPECT_EQ(p.frame.x, c.frame.x);
        EXPECT_EQ(p.frame.y, c.frame.y);
        EXPECT_EQ(p.frame.width, c.frame.width);
        EXPECT_EQ(p.frame.height, c.frame.height);
        EXPECT_DOUBLE_EQ(p.factor, c.factor);
    }
}

// A 1024x768 display is shorter than the screen at 2 pixels per point: the window is shrunk into
// it, while the pictures stay at 2 and the pointer still lands where it points.
class SmallDisplayTest : public DesktopWindowTest {
  protected:
    // 768 pixels hold the 480 of scale 1 but not the 960 of scale 2, so the two rounds cover a
    // full-size and a shrunk window.
    std::string screen() const override { return "1024x768x24"; }
};

TEST_F(SmallDisplayTest, TheWindowFitsTheDisplayAndPicturesKeepTheirScale) {
    open("controls");
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        openWindow(scale);
        SDL_Window* w = SDL_GetWindowFromID(shown->windowID());
        ASSERT_TRUE(w);
        shown->pump();
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w, &x, &y);
        SDL_GetWindowSize(w, &width, &height);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + width, 1024);
        EXPECT_LE(y + height, 768);
        // 320 to 480 is 2 to 3; cross-multiplying keeps the check in whole numbers, for 320x480 as
        // for the shrunk 512x768.
        EXPECT_EQ(width * 3, height * 2) << "the screen's proportions";
        EXPECT_EQ(height, scale == 1 ? 480 : 768);
        EXPECT_EQ(shown->factor(), scale == 1 ? 1.0 : 0.8);

        auto shot = shown->capture();
        ASSERT_TRUE(shot);
        // The capture is measured in points times scale, not in window pixels: at scale 2 it is
        // 640x960 although the window is only 512x768.
        EXPECT_EQ(shot->width(), 320u * unsigned(scale));
        EXPECT_EQ(shot->height(), 480u * unsigned(scale));
        EXPECT_TRUE(ui::imagesMatch(*shot, *ui::Renderer::renderScreen({320, 480}, scale), 0, 0));

        auto target = desktop::findTextOnScreen("加一", true);
        ASSERT_TRUE(target);
        // The shrink factor counts here as well: at scale 2 a point is 2 * 0.8 = 1.6 window
        // pixels, so 100 points lie at pixel 160. The fixture's mouse helper multiplies by the
        // scale alone, so the events are built by hand.
        const double perPoint = scale * shown->factor();
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = shown->windowID();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = int(target->point.x * perPoint);
            e.button.y = int(target->point.y * perPoint);
            push(e);
        }
        shown->pump();
        // The scene keeps its count between the rounds, so the second window's click is the second
        // one counted.
        EXPECT_TRUE(desktop::findTextOnScreen(scale == 1 ? "点了 1 次" : "点了 2 次", false)) << "the click counted";
        auto after = shown->capture();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->width(), 320u * unsigned(scale));
        EXPECT_FALSE(ui::imagesMatch(*shot, *after, 8, 0)) << "the frame follows the screen";
        shown.reset();
    }
}

}  // namespace

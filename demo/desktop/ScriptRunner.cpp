#include "demo/desktop/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "demo/desktop/ScreenText.h"
#include "demo/desktop/UprightScreen.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"

namespace desktop {

namespace fs = std::filesystem;

namespace {

// A number as a person writes it ("0.5", "12").
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
std::string seconds(double s) { return num(s) + " s"; }
std::string point(double x, double y) { return "(" + num(x) + ", " + num(y) + ")"; }

}  // namespace

std::string countOf(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

ScriptRunner::ScriptRunner(RunOptions options) : options_(std::move(options)) {}

ns::Ref<cg::Image> ScriptRunner::capture() const {
    if (options_.capture) return options_.capture();
    return renderUprightScreen(options_.scale);
}

// Work that goes on in real time (requests, reads, picture loads); animations, scrolling and input wait
// for the run to move the clock instead.
bool ScriptRunner::ioPending() const { return ns::Activity::isPending(ns::Activity::Pace::OnItsOwn); }

std::string ScriptRunner::pendingWork() const {
    std::string what;
    for (const auto& work : ns::Activity::pending()) what += (what.empty() ? "" : ", ") + work;
    // Work handed to the main loop's next turn (an answer's effect, a completion passed on) is not done yet:
    // it may start more.
    if (ns::RunLoop::main()->hasQueuedPerforms()) what += std::string(what.empty() ? "" : ", ") + "performs queued";
    return what;
}

// Lays out what the screen shows, as a frame of the display would: views made in layoutSubviews (a
// table's rows) exist to be found, hit and tapped before anything is drawn.
void ScriptRunner::layOut() {
    for (auto* window : ui::Window::visibleWindows()) window->layoutIfNeeded();
}

// Runs what is due now (performs queued by the last step, timers of this instant) without moving time.
void ScriptRunner::settle() {
    auto loop = ns::RunLoop::main();
    for (int i = 0; i < 4; ++i) loop->runMode(ns::kDefaultRunLoopMode, 0, false);
    layOut();
}

// One frame of the app's clock; while requests are on the wire it also lets up to a frame of real
// time pass, so that answers can arrive.
void ScriptRunner::frame() {
    if (ioPending()) ns::RunLoop::main()->runUntil([this] { return !ioPending(); }, kFrame);
    ui::SyntheticInput::advance(kFrame);
    layOut();
}

std::string ScriptRunner::waitUntil(const std::function<bool()>& done, double limit) {
    const double start = ns::Clock::now();
    settle();
    while (!done()) {
        if (ns::Clock::now() - start >= limit - 1e-9) return "timed out";
        frame();
    }
    return {};
}

std::string ScriptRunner::perform(const Step& step, RunResult& result) {
    const auto& n = step.numbers;
    // Points in a script are the upright screen's, whichever way the device is turned.
    const cg::Size screen = uprightScreenSize();
    auto onScreen = [&](double x, double y) { return x >= 0 && y >= 0 && x < screen.width && y < screen.height; };
    auto at = [](double x, double y) { return screenPointFromUpright({x, y}); };
    auto playFor = [&](double duration) {
        // Input frames wait on the clock: play them out, then one more frame for the lift's effects.
        ui::SyntheticInput::advance(duration + kFrame);
        settle();
    };
    // Every step starts from a laid-out screen with what is due now done.
    settle();
    switch (step.kind) {
        case StepKind::TapPoint:
            if (!onScreen(n[0], n[1])) return "the point " + point(n[0], n[1]) + " is off the screen";
            ui::SyntheticInput::tap(at(n[0], n[1]));
            settle();
            return {};
        case StepKind::TapText: {
            auto found = findTextOnScreen(step.text, true);
            // Shown but covered (a waiting overlay on its way out): a person waits for it to go.
            if (!found && findTextOnScreen(step.text, false))
                waitUntil([&] { return (found = findTextOnScreen(step.text, true)).has_value(); }, kCoveredTapWait);
            if (!found) return "no view on the screen shows \"" + step.text + "\"";
            ui::SyntheticInput::tap(found->point);
            settle();
            return {};
        }
        case StepKind::Drag:
            if (!onScreen(n[0], n[1])) return "the drag starts off the screen at " + point(n[0], n[1]);
            ui::SyntheticInput::drag(at(n[0], n[1]), at(n[2], n[3]), n[4]);
            playFor(n[4]);
            return {};
        case StepKind::Pinch:
            if (!onScreen(n[0], n[1])) return "the pinch is centred off the screen at " + point(n[0], n[1]);
            ui::SyntheticInput::pinch(at(n[0], n[1]), n[2], n[3]);
            playFor(n[3]);
            return {};
        case StepKind::Rotate: {
            // The device turns; the interface follows if its controllers agree, animated like a real turn.
            // In the order of kOrientationNames.
            constexpr ui::InterfaceOrientation kOrientations[] = {
                ui::InterfaceOrientation::Portrait, ui::InterfaceOrientation::PortraitUpsideDown,
                ui::InterfaceOrientation::LandscapeLeft, ui::InterfaceOrientation::LandscapeRight};
            auto named = std::find(std::begin(kOrientationNames), std::end(kOrientationNames), step.text);
            const ui::InterfaceOrientation to = kOrientations[named - std::begin(kOrientationNames)];
            auto app = ui::Application::sharedApplication();
            auto* key = ui::Window::keyWindow();
            // Only a view controller turns the screen: without one the views would stand sideways.
            if (!key || !key->rootViewController()) {
                noteOnce(step, result, "the screen does not turn: no view controller holds it; it stays as it is");
                return {};
            }
            app->rotateToInterfaceOrientationForTesting(to);
            playFor(2 * ui::Window::kRotationDuration);
            if (app->statusBarOrientation() != to)
                noteOnce(step, result,
                         "the screen does not turn to " + step.text + ": its view controller keeps it as it is");
            return {};
        }
        case StepKind::Type:
        case StepKind::Return: {
            bool typed = step.kind == StepKind::Type ? ui::Keyboard::typeText(step.text) : ui::Keyboard::pressReturn();
            if (!typed) return "nothing on the screen takes text (no first responder that takes keys)";
            settle();
            return {};
        }
        case StepKind::Key: {
            // In the order of kKeyNames; the last two delete, the rest move the caret.
            constexpr ui::CaretMove kMoves[] = {ui::CaretMove::Left, ui::CaretMove::Right,     ui::CaretMove::Up,
                                                ui::CaretMove::Down, ui::CaretMove::LineStart, ui::CaretMove::LineEnd};
            auto named = std::find(std::begin(kKeyNames), std::end(kKeyNames), step.text) - std::begin(kKeyNames);
            bool taken = step.text == "backspace" ? ui::Keyboard::deleteBackward()
                         : step.text == "delete"  ? ui::Keyboard::deleteForward()
                                                  : ui::Keyboard::moveCaret(kMoves[named]);
            if (!taken) return "nothing on the screen takes keys (no first responder that takes them)";
            settle();
            return {};
        }
        case StepKind::Wait:
            if (n[0] > 0) ui::SyntheticInput::advance(n[0]);
            settle();
            return {};
        case StepKind::WaitFor: {
            auto failed = waitUntil([&] { return findTextOnScreen(step.text, false).has_value(); }, n[0]);
            if (!failed.empty()) return "\"" + step.text + "\" did not appear within " + seconds(n[0]);
            return {};
        }
        case StepKind::Idle: {
            auto failed = waitUntil([&] { return pendingWork().empty(); }, n[0]);
            if (!failed.empty()) return "still busy after " + seconds(n[0]) + ": " + pendingWork();
            return {};
        }
        case StepKind::Tenant:
        case StepKind::Network:
        case StepKind::Push:
        case StepKind::Relay: {
            const auto& hook = step.kind == StepKind::Tenant    ? options_.tenant
                               : step.kind == StepKind::Network ? options_.network
                               : step.kind == StepKind::Push    ? options_.push
                                                                : options_.relay;
            if (!hook)
                return "this run has no " + std::string(step.kind == StepKind::Tenant    ? "demo tenant"
                                                        : step.kind == StepKind::Network ? "network switch"
                                                        : step.kind == StepKind::Push    ? "app to push to"
                                                                                         : "demo map relay");
            std::string problem = hook(step.text);
            if (!problem.empty()) return problem;
            settle();
            return "";
        }
        case StepKind::Texts: {
            // Every text seen over the time, once each in the order it first showed: a toast or an
            // overlay's mark that comes and goes within the time is in it.
            std::vector<std::string> seen;
            auto note = [&] {
                for (auto& text : textsOnScreen())
                    if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(std::move(text));
                return false;
            };
            waitUntil(note, n[0]);
            note();
            std::string path = (fs::path(options_.outDir) / (step.text + ".txt")).string();
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            for (const auto& text : seen) file << text << "\n";
            if (!file.flush()) return "cannot write " + path;
            return {};
        }
        case StepKind::Shot: {
            auto image = capture();
            if (!image) return "the screen could not be captured";
            std::string path = (fs::path(options_.outDir) / (step.text + ".png")).string();
            if (!ui::writePNG(image, path)) return "cannot write " + path;
            result.shots.push_back(path);
            return {};
        }
    }
    return "unknown step";
}

void ScriptRunner::noteOnce(const Step& step, RunResult& result, const std::string& note) {
    if (!result.notes.empty()) return;
    result.notes.push_back(options_.scriptName + ":" + std::to_string(step.line) + ": " + note);
    std::fprintf(stderr, "%s\n", result.notes.back().c_str());
}

RunResult ScriptRunner::run(const Script& script) {
    RunResult result;
    if (!ns::Clock::isManual()) ns::Clock::useManual(ns::Clock::now());
    std::error_code ec;
    fs::create_directories(options_.outDir, ec);
    if (ec || !fs::is_directory(options_.outDir, ec)) {
        result.ok = false;
        result.message = options_.scriptName + ": cannot make the folder " + options_.outDir;
        return result;
    }
    for (const Step& step : script.steps) {
        std::string failed = perform(step, result);
        if (failed.empty()) continue;
        result.ok = false;
        result.line = step.line;
        result.message = options_.scriptName + ":" + std::to_string(step.line) + ": " + failed;
        if (auto image = capture()) {
            std::string path =
                (fs::path(options_.outDir) / ("failed-line-" + std::to_string(step.line) + ".png")).string();
            if (ui::writePNG(image, path)) result.failureShot = path;
        }
        break;
    }
    return result;
}

RunResult ScriptRunner::runText(std::string_view text) {
    ScriptError error;
    auto script = Script::parse(text, &error);
    if (!script) {
        RunResult result;
        result.ok = false;
        result.line = error.line;
        result.message =
            options_.scriptName + (error.line ? ":" + std::to_string(error.line) : "") + ": " + error.message;
        return result;
    }
    return run(*script);
}

}  // namespace desktop

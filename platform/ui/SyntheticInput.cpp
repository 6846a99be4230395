/*
 * Turns gestures into timed frames of touch changes and sends them to the touch dispatcher. Each
 * gesture is checked by acceptable(), laid out by stroke() and handed to play(), which sends the
 * frames already due and puts the rest on run-loop timers. The shared Driver counts the waiting
 * frames and holds an activity token while there are some. advance() steps the manual clock and
 * the loop together so that those timers fire.
 */
#include "platform/ui/SyntheticInput.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/cg/Log.h"
#include "platform/ns/Activity.h"
#include "platform/ns/Clock.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/EventLoopMode.h"
#include "platform/ui/TouchDispatcher.h"

namespace ui {

namespace {
struct Frame {
    double time;
    std::vector<TouchInput> changes;
};

struct Driver {
    int nextFinger = 1000;  // clear of the numbers real input uses
    std::vector<ns::Ref<ns::Timer>> timers;
    int pending = 0;
    ns::Activity::Token playing;  // while frames wait: a run plays them out before it calls the screen settled
};
Driver& driver() {
    static Driver d;
    return d;
}

void play(std::vector<Frame> frames) {
    const double now = ns::Clock::now();
    for (auto& f : frames) {
        // stroke() read the clock just before, so a gesture of zero duration has all its frames
        // due here and is over when the call returns.
        if (f.time <= now) {
            TouchDispatcher::sendTouches(f.changes, f.time);
            continue;
        }
        // Only the first waiting frame takes a token; later ones, from other gestures too, share
        // it until the count is back at zero.
        if (driver().pending++ == 0)
            driver().playing = ns::Activity::begin("input still playing", ns::Activity::Pace::OnTheClock);
        auto changes = f.changes;
        double at = f.time;
        auto timer = std::make_shared<ns::Timer>(at, 0.0, false, [changes, at](ns::Timer&) {
            // The token ends after the frame it stands for, so that nothing reads as settled in between.
            ns::Activity::Token played;
            if (--driver().pending == 0) played = std::move(driver().playing);
            TouchDispatcher::sendTouches(changes, at);
        });
        ns::RunLoop::current()->addTimer(timer, ns::kRunLoopCommonModes);
        driver().timers.push_back(timer);
    }
}

constexpr double kLongestGesture = 3600;  // seconds
constexpr int kMostMoves = 600;           // longer gestures move in coarser steps

// Finite values are demanded first because NaN would slip through the duration test and has no
// step count. A negative duration passes; the callers raise it to zero.
bool acceptable(std::initializer_list<double> values, const char* what, double duration = 0) {
    for (double v : values)
        if (!std::isfinite(v)) {
            cg::logLine(std::string("synthetic input: refused ") + what + " with a value that is not finite");
            return false;
        }
    if (duration > kLongestGesture) {
        cg::logLine(std::string("synthetic input: refused ") + what + " lasting over an hour");
        return false;
    }
    return true;
}

cg::Point lerp(cg::Point a, cg::Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Frames of fingers moving from `from[i]` to `to[i]` over `duration`, down at the start, up at the end.
std::vector<Frame> stroke(const std::vector<cg::Point>& from, const std::vector<cg::Point>& to, double duration) {
    const double start = ns::Clock::now();
    std::vector<int> ids;
    for (std::size_t i = 0; i < from.size(); ++i) ids.push_back(driver().nextFinger++);
    auto frame = [&](double t, TouchPhase phase) {
        Frame f{start + t * duration, {}};
        for (std::size_t i = 0; i < from.size(); ++i) f.changes.push_back({ids[i], phase, lerp(from[i], to[i], t)});
        return f;
    };
    std::vector<Frame> frames{frame(0, TouchPhase::Began)};
    // A partial interval counts as a step: 0.04 s is 2.4 intervals and gives 3 moves. 20 s would
    // give 1200 and is cut to 600, one every 30th of a second. Zero duration still gives 1, so a
    // dragged finger reaches `to` before it lifts.
    int steps = std::clamp(int(std::ceil(duration / SyntheticInput::kFrameInterval)), 1, kMostMoves);
    bool moves = false;
    for (std::size_t i = 0; i < from.size(); ++i) moves = moves || !cg::pointEqualToPoint(from[i], to[i]);
    if (moves)
        for (int s = 1; s <= steps; ++s) frames.push_back(frame(double(s) / steps, TouchPhase::Moved));
    frames.push_back(frame(1, TouchPhase::Ended));
    return frames;
}
}  // namespace

void SyntheticInput::tap(cg::Point p) {
    if (!acceptable({p.x, p.y}, "tap")) return;
    play(stroke({p}, {p}, 0));
}

void SyntheticInput::drag(cg::Point from, cg::Point to, double duration) {
    if (!acceptable({from.x, from.y, to.x, to.y, duration}, "drag", duration)) return;
    play(stroke({from}, {to}, std::max(0.0, duration)));
}

void SyntheticInput::pinch(cg::Point c, double scale, double duration) {
    if (!acceptable({c.x, c.y, scale, duration}, "pinch", duration) || scale <= 0) {
        if (scale <= 0) cg::logLine("synthetic input: refused pinch to a scale that is not positive");
        return;
    }
    // Half distances from the centre: with scale 2 each finger goes from 50 to 100 points out, so
    // 100 apart becomes 200.
    const double r = 50, r2 = 50 * scale;
    play(stroke({{c.x - r, c.y}, {c.x + r, c.y}}, {{c.x - r2, c.y}, {c.x + r2, c.y}}, std::max(0.0, duration)));
}

void SyntheticInput::longPress(cg::Point p, double duration) {
    if (!acceptable({p.x, p.y, duration}, "long press", duration)) return;
    play(stroke({p}, {p}, std::max(0.0, duration)));
}

void SyntheticInput::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    if (!ns::Clock::isManual()) {
        cg::logLine("synthetic input: advance needs the manual clock");
        return;
    }
    auto loop = ns::RunLoop::current();
    const double end = ns::Clock::now() + seconds;
    // The tolerance keeps rounding in the added steps from causing one more tiny step.
    // advance(0.04) takes two full frames and a last step of about 0.0067 s.
    while (ns::Clock::now() < end - 1e-9) {
        ns::Clock::advance(std::min(kFrameInterval, end - ns::Clock::now()));
        // Inside a run, its mode; else the event loop's, which input may have switched last frame.
        std::string mode = loop->currentMode();
        if (mode.empty() || mode == ns::kDefaultRunLoopMode) mode = EventLoopMode::current();
        loop->runMode(mode, 0, false);
    }
    auto& timers = driver().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [](const auto& t) { return !t->isValid(); }),
                 timers.end());
}

bool SyntheticInput::isBusy() { return driver().pending > 0; }

void SyntheticInput::resetForTesting() {
    // Stopped first: a timer left running would count the fresh Driver's `pending` down below
    // zero.
    for (auto& t : driver().timers) t->invalidate();
    driver() = Driver{};
}

}  // namespace ui

TD_RESET_HOOK("ui::SyntheticInput", &ui::SyntheticInput::resetForTesting);

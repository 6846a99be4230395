// Runs a parsed script against the live app on the main thread: input goes through the touch
// dispatcher as a finger's would, waits move the app's clock (the manual clock: a run's pictures do
// not depend on the machine's speed), shots write NAME.png into the out folder. A step that cannot be
// done stops the run with its line and a picture of that moment (failed-line-N.png). Headless or
// with the desktop window alike: only where pictures come from differs. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "demo/desktop/Script.h"
#include "platform/cg/Image.h"

namespace desktop {

struct RunOptions {
    /// Where shots go; made when missing.
    std::string outDir = ".";
    /// Named in failure messages ("NAME:LINE: ...").
    std::string scriptName = "script";
    /// Pixels per point of the shots (when `capture` is not given).
    double scale = 1;
    /// What the screen shows now; by default every visible window rendered at `scale`, upright.
    std::function<ns::Ref<cg::Image>()> capture;
    /// What the steps `tenant`, `network`, `push` and `relay` do, bound by the composition root: each gets
    /// the step's argument and returns an empty string, else what went wrong. A step whose hook is not
    /// set fails.
    using Hook = std::function<std::string(const std::string& argument)>;
    Hook tenant, network, push, relay;
};

struct RunResult {
    bool ok = true;
    int line = 0;                    // the failed step's line
    std::string message;             // "NAME:LINE: what went wrong"
    std::string failureShot;         // the picture of the failing moment, when one could be written
    std::vector<std::string> shots;  // files written, in order
    /// What a step could not do without failing the run ("NAME:LINE: the screen does not turn…"), also
    /// printed on stderr; said once a run.
    std::vector<std::string> notes;
};

/// A count with its noun, for messages: "1 screenshot", "2 screenshots", "0 screenshots".
std::string countOf(std::size_t n, const std::string& noun);

class ScriptRunner {
  public:
    explicit ScriptRunner(RunOptions options);

    /// Runs every step in order; stops at the first that fails. Switches ns::Clock to the manual clock
    /// (at the current time) when it is not already.
    RunResult run(const Script& script);
    /// Parses and runs; a parse error fails the run at its line (without a picture).
    RunResult runText(std::string_view text);

    /// Seconds of the app's clock per step of waiting: one frame.
    static constexpr double kFrame = 1.0 / 60;
    /// How long a tap on a text that something covers waits for it to come free, in the app's seconds.
    static constexpr double kCoveredTapWait = 10;

  private:
    // Each returns an empty string on success, else what went wrong.
    std::string perform(const Step& step, RunResult& result);
    std::string waitUntil(const std::function<bool()>& done, double seconds);
    std::string pendingWork() const;
    bool ioPending() const;
    void layOut();
    void frame();
    void settle();
    ns::Ref<cg::Image> capture() const;
    void noteOnce(const Step& step, RunResult& result, const std::string& note);

    RunOptions options_;
};

}  // namespace desktop

// A script of scripted input: one step per line (taps, drags, pinches, turns of the device, typing, keys,
// waits, screenshots), parsed up front so that a mistake anywhere is reported with its line before anything runs.
// Blank lines are skipped; a '#' outside quoted text starts a comment that runs to the end of the line.
// A leading UTF-8 byte-order mark is ignored. Any thread.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

enum class StepKind {
    TapPoint,  // tap X Y
    TapText,   // tap "text"
    Drag,      // drag X1 Y1 X2 Y2 SECONDS
    Pinch,     // pinch X Y SCALE SECONDS
    Rotate,    // rotate portrait|upside-down|landscape-left|landscape-right (the text)
    Type,      // type "text"
    Return,    // return
    Key,       // key left|right|up|down|home|end|backspace|delete (the text)
    Wait,      // wait SECONDS
    WaitFor,   // wait-for "text" SECONDS
    Idle,      // idle SECONDS
    Shot,      // shot NAME
    Texts,     // texts NAME SECONDS: every text the screen shows over that time, written to NAME.txt
    Tenant,    // tenant JSON (the rest of the line): the demo tenant's answers from here on
    Network,   // network offline|wifi|cellular|machine
    Push,      // push JSON (the rest of the line): a pushed message's payload
    Relay,     // relay JSON (the rest of the line): the demo map relay's search answers from here on
};

/// The names `key` takes: the arrows, Home, End, Backspace and the forward Delete.
inline constexpr std::string_view kKeyNames[] = {"left", "right", "up", "down", "home", "end", "backspace", "delete"};

/// The names `network` takes.
inline constexpr std::string_view kNetworkNames[] = {"offline", "wifi", "cellular", "machine"};

/// The names `rotate` takes: portrait, upside down, landscape left, landscape right.
inline constexpr std::string_view kOrientationNames[] = {"portrait", "upside-down", "landscape-left",
                                                         "landscape-right"};

struct Step {
    StepKind kind;
    int line = 0;
    std::vector<double> numbers;  // in the order written
    std::string text;             // the quoted text, the shot's name, the JSON or the network's name
};

struct ScriptError {
    int line = 0;  // 0: the script as a whole
    std::string message;
};

struct Script {
    std::vector<Step> steps;

    /// Parses a whole script; nullopt with the first error's line and a message otherwise.
    static std::optional<Script> parse(std::string_view text, ScriptError* error);
    /// Longest script accepted, in bytes.
    static constexpr std::size_t kMaxBytes = 1 << 20;
    /// Longest wait, drag or pinch, in seconds.
    static constexpr double kMaxSeconds = 3600;
};

/// A shot's name is a file name of letters, digits, '-', '_' and '.', not starting with '.'.
bool isShotName(std::string_view name);

}  // namespace desktop

// The wall clock and time zone that scripted runs and the tour pin, so that pictures showing dates
// and times do not change with the day: `--now` reads "YYYY-MM-DD[ HH:MM[:SS]][ ±HHMM|Z]"; without a
// zone the date is read in, and the run pinned to, the app's home zone (Asia/Shanghai). Main thread.
#pragma once
#include <optional>
#include <string>

namespace desktop {

struct PinnedTime {
    double secondsSince1970 = 0;
    /// A zone name ("Asia/Shanghai"), used when `offset` is empty.
    std::string zoneName;
    /// A fixed offset from GMT in seconds, when the date named one.
    std::optional<long> offset;
};

/// Parses a --now value; nullopt and one line in *error for anything else (no date is guessed).
std::optional<PinnedTime> parseNow(const std::string& text, std::string* error);
/// What runs pin when --now is not given: 2026-01-15 10:00 in Asia/Shanghai.
PinnedTime defaultPinnedTime();
/// Switches ns::Clock to the manual clock (at its current reading) when needed, then pins the wall
/// clock (it moves on with the app's clock from there) and the default and system time zones.
void pinTime(const PinnedTime& time);
/// Back to the machine's clock and zone (tests).
void unpinTime();

}  // namespace desktop

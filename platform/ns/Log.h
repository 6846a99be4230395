// What the app sends to the system log: one line per call on stderr, with a timestamp and the
// process name. Any thread may log. Tests capture the lines to check what was reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ns {

void log(std::string_view text);

/// Turns capturing on (if it was off) and returns the lines logged since the previous call.
std::vector<std::string> captureLogForTesting();

}  // namespace ns

// One line to the system log for input the drawing layer refuses (bad images, absurd sizes). Any thread.
#pragma once

#include <string_view>

namespace cg {

void logLine(std::string_view text);

}  // namespace cg

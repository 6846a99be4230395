/*
 * Passes the text on to ns::log as an owned string.
 */
#include "platform/cg/Log.h"

#include <string>

#include "platform/ns/Log.h"

namespace cg {

void logLine(std::string_view text) { ns::log(std::string(text)); }

}  // namespace cg

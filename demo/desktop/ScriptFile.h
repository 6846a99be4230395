// Reading a script file for a scripted run: whole, up front, so that a mistake stops the run before
// anything starts. Any thread.
#pragma once

#include <optional>
#include <string>

#include "demo/desktop/Script.h"

namespace desktop {

/// The parsed script at `path`; nullopt and *error ("PATH:LINE: what") when it is missing, over
/// Script::kMaxBytes, unreadable or does not parse.
std::optional<Script> loadScriptFile(const std::string& path, std::string* error);

}  // namespace desktop

/*
 * Turns a path into a parsed script, checking file kind and size before the bytes are read into
 * memory and handed to Script::parse.
 */
#include "demo/desktop/ScriptFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace desktop {

// Reads and parses a script up front, so that a mistake stops the run before anything starts.
std::optional<Script> loadScriptFile(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = "tradedir: the script " + path + " does not exist or is not a file";
        return std::nullopt;
    }
    // With an error_code a failed size query returns the largest uintmax_t instead of throwing, so
    // it is refused here too.
    if (std::filesystem::file_size(path, ec) > Script::kMaxBytes) {
        *error = "tradedir: the script " + path + " is over 1 MiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A failed open sets failbit without eofbit and stops here; an empty file goes on to the
    // parser.
    if (!in.good() && !in.eof()) {
        *error = "tradedir: cannot read the script " + path;
        return std::nullopt;
    }
    ScriptError e;
    auto script = Script::parse(text, &e);
    if (!script) *error = path + (e.line ? ":" + std::to_string(e.line) : "") + ": " + e.message;
    return script;
}

}  // namespace desktop

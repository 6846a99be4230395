// The program's shell: reads the command line, prepares the app home (the sandbox folders) and
// loads the tenant's "Configuration". It reports problems as one line of text; it never writes
// to the Configuration file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Dictionary.h"

namespace shell {

struct Options {
    std::optional<std::string> config;  // --config FILE
    std::optional<std::string> home;    // --home DIR
    std::optional<double> exitAfter;    // --exit-after SECONDS
    std::optional<std::string> tour;    // --tour DIR
    std::optional<std::string> script;  // --script FILE
    std::optional<std::string> out;     // --out DIR
    std::optional<std::string> scene;   // --scene NAME ("list" lists them)
    std::optional<std::string> now;     // --now DATE (checked where it is used)
    int scale = 1;                      // --scale 1|2
    bool help = false;
};

/// Parses argv; on a bad argument returns nullopt and sets *error to one line.
std::optional<Options> parseArguments(const std::vector<std::string>& args, std::string* error);
std::string usage();

/// The app home: --home, else $XDG_DATA_HOME/tradedir, else ~/.local/share/tradedir.
std::string defaultHome();
/// Creates the sandbox folders (Documents, Library/Caches, Library/Preferences, tmp) under home.
bool prepareHome(const std::string& home, std::string* error);

/// The sample "Configuration" that ships in the resources beside the program.
std::string bundledConfigurationPath(const std::string& executablePath);
/// Loads "Configuration": a property list whose top level is a dictionary. On failure returns nil
/// and sets *error to one line naming the file and what is wrong.
ns::Ref<ns::Dictionary> loadConfiguration(const std::string& path, std::string* error);

}  // namespace shell

// The program's shell: reads the command line, prepares the app home (the sandbox folders) and
// loads the tenant's "Configuration". It reports problems as one line of text; it never writes
// to the Configuration file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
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
    std::optional<std::string> tenant;  // --tenant JSON (checked where it is used)
    std::string locale = "zh_CN";       // --locale ID: the device's region format (the app speaks Chinese)
    int scale = 1;                      // --scale 1|2
    bool keepHome = false;              // --keep-home
    bool help = false;
};

/// Parses argv; on a bad argument (unknown, missing or empty value, a value out of range) returns
/// nullopt and sets *error to one line naming the option and what it takes.
std::optional<Options> parseArguments(const std::vector<std::string>& args, std::string* error);
std::string usage();
/// The line a run without a display prints, so that it does not look like a hang.
std::string headlessNotice(const Options& options);
/// Makes the folder (and its parents); false with one line in *error when it cannot.
bool makeFolder(const std::string& path, std::string* error);

/// The demo's fresh app home under the temporary folder, removed with everything in it when this
/// object goes, unless kept.
class TemporaryHome {
  public:
    /// Null with one line in *error when the folder cannot be made.
    static std::unique_ptr<TemporaryHome> make(bool keep, std::string* error);
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    ~TemporaryHome();
    const std::string& path() const { return path_; }
    bool kept() const { return kept_; }

  private:
    TemporaryHome(std::string path, bool keep) : path_(std::move(path)), kept_(keep) {}
    std::string path_;
    bool kept_;
};

/// The app home: --home, else $XDG_DATA_HOME/tradedir, else ~/.local/share/tradedir.
std::string defaultHome();
/// Creates the sandbox folders (Documents, Library/Caches, Library/Preferences, tmp) under home.
bool prepareHome(const std::string& home, std::string* error);

/// The sample "Configuration" that ships in the resources beside the program.
std::string bundledConfigurationPath(const std::string& executablePath);
/// Loads "Configuration": a property list whose top level is a dictionary. On failure returns nil
/// and sets *error to one line naming the file and what is wrong.
ns::Ref<ns::Dictionary> loadConfiguration(const std::string& path, std::string* error);
/// Whether every key the app reads has the type it reads it as, and "Tenant ID", "Server URL" and the
/// addresses the calls need ("Statistics URL", "Store Lookup URL") are there; false with one line in
/// *error naming the file, the key and the type it must have.
bool checkConfiguration(const ns::Dictionary& configuration, const std::string& path, std::string* error);
/// loadConfiguration, then checkConfiguration: what the program runs on.
ns::Ref<ns::Dictionary> loadCheckedConfiguration(const std::string& path, std::string* error);

}  // namespace shell

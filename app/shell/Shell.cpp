/*
 * Turns the command line into Options, makes the folders a run lives in and reads the tenant's
 * property list. A call that fails writes its message through the error pointer, which must
 * therefore point at a real string. parseArguments looks at the form of the arguments and touches
 * no file, so a wrong path only shows up once makeFolder, prepareHome or loadConfiguration is
 * given it. defaultHome and bundledConfigurationPath just work out a path: the first still has to
 * go through prepareHome to exist, the second through loadConfiguration to be read.
 */
#include "app/shell/Shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ns/AppHome.h"
#include "platform/ns/PropertyList.h"

namespace shell {

namespace fs = std::filesystem;

// The adjacent literals join into one string, so each printed line needs its own \n; the list of
// faults is one printed line spread over two literals. The text is separate from the parser: a new
// option has to be added here and in parseArguments.
std::string usage() {
    return "usage: tradedir [options]\n"
           "  (no options)         run the demo against local stand-ins of every outside service: in a window\n"
           "                       when a display is present, else take the tour into out/screens/\n"
           "  --config FILE        use this tenant \"Configuration\" property list\n"
           "  --home DIR           app home (sandbox: Documents, Library/Caches, Library/Preferences, tmp)\n"
           "  --keep-home          keep the demo's temporary app home when the program ends (it is removed\n"
           "                       otherwise; the line printed at start says where it is)\n"
           "  --scene NAME         open a named demo scene instead of the app; --scene list names them\n"
           "  --script FILE        replay scripted input and take screenshots, then exit (0 when every step\n"
           "                       ran); one step per line:\n"
           "                         tap X Y | tap \"text\" | drag X1 Y1 X2 Y2 SECONDS | pinch X Y SCALE SECONDS\n"
           "                         type \"text\" | return | wait SECONDS | wait-for \"text\" SECONDS\n"
           "                         idle SECONDS | shot NAME   (# starts a comment, after a step too)\n"
           "                         rotate portrait|upside-down|landscape-left|landscape-right\n"
           "                         tenant JSON | network offline|wifi|cellular|machine | push JSON\n"
           "                         relay JSON (the demo map relay's search answers, e.g. {\"con\":\"non-utf8\"})\n"
           "  --out DIR            where --script writes NAME.png for each shot (default: the current folder)\n"
           "  --tour DIR           walk every screen and write one PNG per screen into DIR\n"
           "  --now DATE           the wall clock of scripted runs and the tour, \"YYYY-MM-DD[ HH:MM[:SS]][ +HHMM]\"\n"
           "                       (default 2026-01-15 10:00 in Asia/Shanghai; the zone is pinned too)\n"
           "  --tenant JSON        the demo tenant's answers before the app starts, e.g.\n"
           "                       '{\"faults\":{\"/app/init.do\":\"drop\"}}' (the `tenant` step takes the same);\n"
           "                       '{\"listStyle\":N}' picks the lists' look (1, 2 or 3),\n"
           "                       '{\"delays\":{PATH:MS}}' slows an answer (MS from 0 to 120000); a path's\n"
           "                       fault is one of these (an unknown key, path or name is refused):\n"
           "                       faults: none, not-json, array, nulls, wrong-types, 404, 500, drop, huge, empty, "
           "truncated, half-json\n"
           "  --locale ID          the device's region format, for dates and numbers (default zh_CN, as a\n"
           "                       phone set to Chinese; e.g. en_US)\n"
           "  --scale 1|2          pixels per point of the window and of screenshots (default 1)\n"
           "  --exit-after SECONDS end the run after this long (0 or more)\n"
           "  --help               this text\n"
           "In the window: the mouse is a finger, the second button held pinches, the wheel scrolls, the\n"
           "keyboard types into the focused field; closing the window quits.\n";
}

namespace {

// The options that take a value, and what that value is, for the line that refuses a bad one.
struct ValueOption {
    const char* name;
    const char* takes;
    // A pointer to member lets one branch of the parser fill any of these options. It fits
    // optional strings only, so --exit-after, --locale and --scale have branches of their own.
    std::optional<std::string> Options::*field;
};
// A row here is all the parser needs to accept another option with a non-empty text value. What
// the text means is not checked at this point.
const ValueOption kValueOptions[] = {
    {"--config", "a Configuration property list file", &Options::config},
    {"--home", "a folder", &Options::home},
    {"--tour", "a folder", &Options::tour},
    {"--script", "a script file", &Options::script},
    {"--out", "a folder", &Options::out},
    {"--scene", "a scene name (--scene list names them)", &Options::scene},
    {"--now", "\"YYYY-MM-DD[ HH:MM[:SS]][ +HHMM]\"", &Options::now},
    {"--tenant", "a JSON object of the demo tenant's choices", &Options::tenant},
};

// With "--scale", "1 or 2" and "3" this gives: tradedir: --scale takes 1 or 2, not "3".
std::string refuse(const std::string& option, const std::string& takes, const std::string& value) {
    return "tradedir: " + option + " takes " + takes + ", not \"" + value + "\"";
}

}  // namespace

// Expects the arguments without the program's name, which would be refused as unknown. A repeated
// option overwrites its earlier value, and parsing goes on after --help, so a bad argument behind
// it still fails the whole call.
std::optional<Options> parseArguments(const std::vector<std::string>& args, std::string* error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument whatever it looks like: "--config --help" takes "--help" as
        // the file name. The reference a was bound before i moves on, so messages still name the
        // option and not its value.
        auto value = [&](const char* takes, std::string& out) {
            if (i + 1 >= args.size()) {
                *error = "tradedir: " + a + " needs a value: " + takes + " (see --help)";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        const ValueOption* named = nullptr;
        // There is no early exit because the names in the table are distinct, so at most one row
        // matches.
        for (const auto& option : kValueOptions)
            if (a == option.name) named = &option;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--keep-home") {
            o.keepHome = true;
        } else if (named) {
            if (!value(named->takes, v)) return std::nullopt;
            // An empty path would name the current folder, or the root for what goes beneath it.
            if (v.empty()) {
                *error = refuse(a, named->takes, v);
                return std::nullopt;
            }
            o.*named->field = v;
        } else if (a == "--exit-after") {
            constexpr const char* takes = "a number of seconds of 0 or more";
            if (!value(takes, v)) return std::nullopt;
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            // strtod leaves end at the first character it could not use, so "5s" and "abc" fail on
            // *end. Empty text would pass that test as 0 and needs its own. Writing !(s >= 0)
            // rather than s < 0 also refuses NaN, and the upper bound refuses infinity.
            if (v.empty() || *end || !(s >= 0) || s > 1e9) {
                *error = refuse(a, takes, v);
                return std::nullopt;
            }
            o.exitAfter = s;
        } else if (a == "--locale") {
            constexpr const char* takes = "a locale identifier such as zh_CN or en_US";
            if (!value(takes, v)) return std::nullopt;
            // Letters, digits and "_", "-", "@", "=" only: an identifier, never a path or a sentence.
            const bool plain = !v.empty() && v.size() <= 64 && std::all_of(v.begin(), v.end(), [](char c) {
                // isalnum is undefined for negative values, which the bytes of non-ASCII text have
                // where char is signed, hence the cast.
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '@' || c == '=';
            });
            // all_of holds for an empty string, so emptiness is tested separately; 64 characters
            // still pass, 65 do not.
            if (!plain) {
                *error = refuse(a, takes, v);
                return std::nullopt;
            }
            o.locale = v;
        } else if (a == "--scale") {
            if (!value("1 or 2", v)) return std::nullopt;
            if (v != "1" && v != "2") {
                *error = refuse(a, "1 or 2", v);
                return std::nullopt;
            }
            // The text is exactly "1" or "2" by now ("02" and "2.0" were refused), so one digit is
            // the whole number: '2' - '0' is 2.
            o.scale = v[0] - '0';
        } else {
            *error = "tradedir: unknown argument \"" + a + "\" (see --help)";
            return std::nullopt;
        }
    }
    // Tested after the loop so that --out may stand before or after --script.
    if (o.out && !o.script) {
        *error = "tradedir: --out names where --script writes its shots; give it with --script FILE";
        return std::nullopt;
    }
    return o;
}

std::string headlessNotice(const Options& options) {
    std::string line =
        "tradedir: no display (DISPLAY or WAYLAND_DISPLAY is unset): the app runs headless until Ctrl-C or "
        "--exit-after; --tour DIR writes a picture of every screen, --script FILE drives it and takes shots";
    // Compares with the default of 1, so an explicit --scale 1 adds nothing to the notice.
    if (options.scale != 1) line += "; --scale applies to a window or shots only and is ignored here";
    return line + "\n";
}

bool makeFolder(const std::string& path, std::string* error) {
    std::error_code ec;
    // The returned bool is ignored on purpose: it is false for a folder that was already there,
    // which counts as success here.
    fs::create_directories(path, ec);
    // is_directory reuses ec, so the message shows the state after whichever call ran last; with
    // no error code set, the line ends after the path.
    if (ec || !fs::is_directory(path, ec)) {
        *error = "tradedir: cannot make the folder " + path + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

TemporaryHome::~TemporaryHome() {
    if (path_.empty() || kept_) return;
    // A worker still finishing (a response written to the request cache) can make a file while the folder
    // is being removed, and the removal then stops at the folder it could not empty: go again, briefly.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The error_code overloads keep file system errors from throwing out of the destructor.
        // The result of remove_all is not consulted; whether the folder still exists decides.
        // Twenty rounds with 10 ms pauses wait about 200 ms in all, after which the folder is left
        // where it is.
        std::error_code ec;
        fs::remove_all(path_, ec);
        if (!fs::exists(path_, ec)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::unique_ptr<TemporaryHome> TemporaryHome::make(bool keep, std::string* error) {
    // A TMPDIR that is no folder is the person's mistake to hear about, not a reason to throw.
    std::error_code ec;
    fs::path temporary = fs::temp_directory_path(ec);
    if (ec) {
        *error = "tradedir: cannot make the demo home: TMPDIR names no usable folder (" + ec.message() + ")";
        return nullptr;
    }
    // mkdtemp overwrites the six X characters in place, so path holds the real folder name after
    // the call. They must stay at the very end of the template.
    std::string path = (temporary / "tradedir-demo-XXXXXX").string();
    if (!::mkdtemp(path.data())) {
        *error = std::string("tradedir: cannot make the demo home ") + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, so the object is created
    // with new.
    return std::unique_ptr<TemporaryHome>(new TemporaryHome(std::move(path), keep));
}

std::string defaultHome() {
    // A variable that is set but empty counts as unset. XDG_DATA_HOME=/data gives /data/tradedir;
    // failing that, HOME=/home/u gives /home/u/.local/share/tradedir, and with neither the path
    // starts at the current folder.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tradedir";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tradedir";
}

bool prepareHome(const std::string& home, std::string* error) {
    // Owner-only, also a home an earlier run left open: what is in it is reached through it.
    for (const char* sub : {"", "/Documents", "/Library", "/Library/Caches", "/Library/Preferences", "/tmp"}) {
        // The list begins with the home itself and names each parent before its children, so
        // /Library gets its own call before /Library/Caches. The first failure stops the loop and
        // leaves the folders made so far.
        std::error_code ec;
        if (!ns::makePrivateFolder(home + sub, &ec)) {
            *error = "tradedir: cannot prepare the app home " + home + ": " + ec.message();
            return false;
        }
    }
    return true;
}

std::string bundledConfigurationPath(const std::string& executablePath) {
    std::error_code ec;
    // Resolves symbolic links, so a program started through a link finds the resources beside its
    // real location: /opt/t/bin/tradedir leads to /opt/t/resources/Configuration.plist. If that
    // fails, the path is used as given.
    fs::path exe = fs::canonical(executablePath, ec);
    if (ec) exe = executablePath;
    return (exe.parent_path().parent_path() / "resources" / "Configuration.plist").string();
}

ns::Ref<ns::Dictionary> loadConfiguration(const std::string& path, std::string* error) {
    std::error_code ec;
    // The path is tested before parsing so that a missing file, a folder and malformed content
    // each get their own message.
    if (!fs::exists(path, ec)) {
        *error = "tradedir: the Configuration file " + path + " does not exist";
        return nullptr;
    }
    if (fs::is_directory(path, ec)) {
        *error = "tradedir: the Configuration file " + path + " is a folder";
        return nullptr;
    }
    ns::Ref<ns::Error> err;
    ns::Id plist = ns::PropertyList::readFile(path, &err);
    if (!plist) {
        *error = "tradedir: the Configuration file " + path + " is not a valid property list";
        return nullptr;
    }
    // A well-formed list may still have an array or a string at its top, which is a different
    // mistake from one that does not parse.
    auto dict = ns::asRef<ns::Dictionary>(plist);
    if (!dict) {
        *error = "tradedir: the Configuration file " + path + " must hold a dictionary at its top level";
        return nullptr;
    }
    return dict;
}

}  // namespace shell

#include "app/shell/Shell.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ns/PropertyList.h"

namespace shell {

namespace fs = std::filesystem;

std::string usage() {
    return "usage: tradedir [options]\n"
           "  (no options)         run the demo against local stand-ins of every outside service: in a window\n"
           "                       when a display is present, else take the tour into out/screens/\n"
           "  --config FILE        use this tenant \"Configuration\" property list\n"
           "  --home DIR           app home (sandbox: Documents, Library/Caches, Library/Preferences, tmp)\n"
           "  --scene NAME         open a named demo scene instead of the app; --scene list names them\n"
           "  --script FILE        replay scripted input and take screenshots, then exit (0 when every step\n"
           "                       ran); one step per line:\n"
           "                         tap X Y | tap \"text\" | drag X1 Y1 X2 Y2 SECONDS | pinch X Y SCALE SECONDS\n"
           "                         type \"text\" | return | wait SECONDS | wait-for \"text\" SECONDS\n"
           "                         idle SECONDS | shot NAME      (# starts a comment line)\n"
           "                         rotate portrait|upside-down|landscape-left|landscape-right\n"
           "  --out DIR            where --script writes NAME.png for each shot (default: the current folder)\n"
           "  --tour DIR           walk every screen and write one PNG per screen into DIR\n"
           "  --now DATE           the wall clock of scripted runs and the tour, \"YYYY-MM-DD[ HH:MM[:SS]][ +HHMM]\"\n"
           "                       (default 2026-01-15 10:00 in Asia/Shanghai; the zone is pinned too)\n"
           "  --scale 1|2          pixels per point of the window and of screenshots (default 1)\n"
           "  --exit-after SECONDS end the run after this long\n"
           "  --help               this text\n"
           "In the window: the mouse is a finger, the second button held pinches, the wheel scrolls, the\n"
           "keyboard types into the focused field; closing the window quits.\n";
}

std::optional<Options> parseArguments(const std::vector<std::string>& args, std::string* error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                *error = "tradedir: " + a + " needs a value (see --help)";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--config" || a == "--home" || a == "--tour" || a == "--script" || a == "--out" ||
                   a == "--scene" || a == "--now") {
            if (!value(v)) return std::nullopt;
            if (a == "--config") o.config = v;
            else if (a == "--home") o.home = v;
            else if (a == "--tour") o.tour = v;
            else if (a == "--script") o.script = v;
            else if (a == "--scene") o.scene = v;
            else if (a == "--now") o.now = v;
            else o.out = v;
        } else if (a == "--exit-after") {
            if (!value(v)) return std::nullopt;
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(s >= 0) || s > 1e9) {
                *error = "tradedir: --exit-after takes a number of seconds, not \"" + v + "\"";
                return std::nullopt;
            }
            o.exitAfter = s;
        } else if (a == "--scale") {
            if (!value(v)) return std::nullopt;
            if (v != "1" && v != "2") {
                *error = "tradedir: --scale takes 1 or 2, not \"" + v + "\"";
                return std::nullopt;
            }
            o.scale = v[0] - '0';
        } else {
            *error = "tradedir: unknown argument \"" + a + "\" (see --help)";
            return std::nullopt;
        }
    }
    return o;
}

std::string defaultHome() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tradedir";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tradedir";
}

bool prepareHome(const std::string& home, std::string* error) {
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        std::error_code ec;
        fs::create_directories(fs::path(home) / sub, ec);
        if (ec) {
            *error = "tradedir: cannot prepare the app home " + home + ": " + ec.message();
            return false;
        }
    }
    return true;
}

std::string bundledConfigurationPath(const std::string& executablePath) {
    std::error_code ec;
    fs::path exe = fs::canonical(executablePath, ec);
    if (ec) exe = executablePath;
    return (exe.parent_path().parent_path() / "resources" / "Configuration.plist").string();
}

ns::Ref<ns::Dictionary> loadConfiguration(const std::string& path, std::string* error) {
    std::error_code ec;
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
    auto dict = ns::asRef<ns::Dictionary>(plist);
    if (!dict) {
        *error = "tradedir: the Configuration file " + path + " must hold a dictionary at its top level";
        return nullptr;
    }
    return dict;
}

}  // namespace shell

/*
 * Turns folders on disk into looked-up resources and localised strings. Process-wide state (main
 * path, language list, registry of bundles) sits behind one mutex, while a bundle's info
 * dictionary and string tables are cached behind its own. A localised lookup takes the preferred
 * languages, has searchLocalizations narrow them to the ".lproj" folders present, and tries those
 * in order. That list is rebuilt per lookup, so a language change takes effect at the next one.
 * Neither mutex is held while the other is taken; keep it so, or a lock order must be defined.
 */
#include "platform/ns/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/String.h"
#include "platform/ns/StringsFile.h"

namespace ns {

namespace fs = std::filesystem;

namespace {

// An empty mainPath means "not chosen yet" and an unset languages means "not read from the
// environment yet"; a list set to empty on purpose stays empty. The registry keeps its bundles for
// the life of the process, so a path keeps giving the same object.
struct Shared {
    std::mutex mutex;
    std::string mainPath;
    std::optional<std::vector<std::string>> languages;
    std::map<std::string, Ref<Bundle>> bundles;
};

Shared& shared() {
    static Shared* s = new Shared;  // bundles outlive static destructors
    return *s;
}

// resources/ beside the folder that holds the program.
std::string defaultMainPath() {
    std::error_code ec;
    // The error_code form reports failure without throwing; the fallback is then relative to the
    // working directory. Otherwise "/opt/app/bin/prog" loses two components and gives
    // "/opt/app/resources".
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "resources";
    return (exe.parent_path().parent_path() / "resources").string();
}

// "zh_CN.UTF-8" -> "zh-Hans"; "en_US" -> "en".
std::string languageFromLocale(std::string locale) {
    // Encoding and modifier go first, so "sr_RS@latin" becomes "sr_RS" and then "sr".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "";
    std::string lang = locale.substr(0, locale.find('_'));
    std::string region = locale.find('_') == std::string::npos ? "" : locale.substr(locale.find('_') + 1);
    // The region matters for Chinese alone, where it picks the script: "zh_HK" gives "zh-Hant",
    // while "zh_SG" and a bare "zh" give "zh-Hans".
    if (lang == "zh") return region == "TW" || region == "HK" || region == "MO" ? "zh-Hant" : "zh-Hans";
    return lang;
}

std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> out;
    // LANGUAGE is a colon-separated list in order of preference, so its entries go ahead of the
    // locale variable's.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string s(list);
        std::size_t start = 0;
        // "<=" lets an empty last piece through: "de:" gives "de", then "" at start 3, which is
        // dropped, and start 4 ends the loop.
        while (start <= s.size()) {
            auto end = s.find(':', start);
            if (end == std::string::npos) end = s.size();
            if (auto l = languageFromLocale(s.substr(start, end - start)); !l.empty()) out.push_back(l);
            start = end + 1;
        }
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) {
            if (auto l = languageFromLocale(v); !l.empty()) out.push_back(l);
            // The first variable that is set decides, even when it names no language: LC_ALL=C
            // hides LANG=de_DE, and without LANGUAGE the result is "en".
            break;
        }
    }
    if (out.empty()) out.push_back("en");
    return out;
}

bool isDirectory(const std::string& path) {
    bool dir = false;
    return FileManager::defaultManager()->fileExistsAtPath(path, &dir) && dir;
}

bool isFile(const std::string& path) {
    bool dir = false;
    return FileManager::defaultManager()->fileExistsAtPath(path, &dir) && !dir;
}

}  // namespace

// Copies the path in one locked step and finds the bundle in a second, so a path set in between
// counts from the next call. The folder is not checked here: a missing one still gives a bundle,
// whose lookups find nothing.
Ref<Bundle> Bundle::mainBundle() {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(shared().mutex);
        if (shared().mainPath.empty()) shared().mainPath = defaultMainPath();
        path = shared().mainPath;
    }
    std::lock_guard<std::mutex> lock(shared().mutex);
    auto& b = shared().bundles[path];
    if (!b) b = std::make_shared<Bundle>(path);
    return b;
}

void Bundle::setMainBundlePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(shared().mutex);
    // Trailing slashes are cut so that "/a/res/" and "/a/res" share one registry entry; a lone "/"
    // stays. An empty path brings the default back at the next mainBundle(). Bundles already
    // handed out keep their old folder.
    shared().mainPath = path;
    while (shared().mainPath.size() > 1 && shared().mainPath.back() == '/') shared().mainPath.pop_back();
}

void Bundle::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().languages = std::move(languages);
}

std::vector<std::string> Bundle::preferredLanguages() {
    std::lock_guard<std::mutex> lock(shared().mutex);
    // The environment is read once, at the first request; later changes to it are not seen.
    if (!shared().languages) shared().languages = languagesFromEnvironment();
    return *shared().languages;
}

Ref<Bundle> Bundle::bundleWithPath(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Checked before the registry is touched, so a missing folder leaves no null entry behind.
    if (!isDirectory(p)) return nullptr;
    std::lock_guard<std::mutex> lock(shared().mutex);
    auto& b = shared().bundles[p];
    if (!b) b = std::make_shared<Bundle>(p);
    return b;
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {}

Ref<Dictionary> Bundle::infoDictionary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Loaded on first use with the lock held, so concurrent callers wait for one read instead of
    // repeating it.
    if (!info_) {
        const std::string file = path_ + "/Info.plist";
        Ref<Error> error;
        info_ = asRef<Dictionary>(PropertyList::readFile(file, &error));
        if (!info_) {
            // A bundle without "Info.plist" is ordinary and stays silent. In both cases the empty
            // dictionary is cached, so the file is not tried again and callers may use the result
            // without a null check.
            if (isFile(file)) log("Bundle: " + file + " is not a property-list dictionary; using an empty one");
            info_ = Dictionary::dictionary();
        }
    }
    return info_;
}

std::string Bundle::bundleIdentifier() const {
    // The pointer outlives the temporary reference because info_, once set, is not replaced.
    const std::string* id = asString(infoDictionary()->objectForStringKey("CFBundleIdentifier"));
    return id ? *id : std::string();
}

Ref<Dictionary> Bundle::localizedInfoDictionary() const {
    // Works on a fresh dictionary so that the cached one stays as read. The first localisation
    // with a non-empty "InfoPlist" table supplies all overrides; a key it lacks keeps the
    // "Info.plist" value and is not sought in later localisations.
    auto out = MutableDictionary::dictionary();
    out->addEntriesFromDictionary(*infoDictionary());
    for (const auto& l : searchLocalizations()) {
        if (auto t = table(l, "InfoPlist"); t && !t->empty()) {
            out->addEntriesFromDictionary(*t);
            break;
        }
    }
    return std::static_pointer_cast<Dictionary>(out->copy());
}

Id Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    return localizedInfoDictionary()->objectForStringKey(key);
}

Ref<Array> Bundle::localizations() const {
    std::vector<Id> out;
    if (auto names = FileManager::defaultManager()->contentsOfDirectoryAtPath(path_)) {
        for (const Id& n : *names) {
            const std::string& s = *asString(n);
            // 6 is the length of ".lproj"; a folder named just ".lproj" is left out, as it would
            // give an empty language name.
            if (s.size() > 6 && s.ends_with(".lproj")) out.push_back(str(s.substr(0, s.size() - 6)));
        }
    }
    return Array::withVector(std::move(out));
}

// With "zh-Hans" and "en" preferred and "en" as development region, the candidates are zh-Hans,
// zh, en, en, en, Base. Repeats are dropped at their later places, so the best rank stands, and
// names without a folder fall out.
std::vector<std::string> Bundle::searchLocalizations() const {
    std::vector<std::string> candidates;
    for (const auto& l : preferredLanguages()) {
        candidates.push_back(l);
        // Cuts at the first dash: "zh-Hant-TW" falls back to "zh", not to "zh-Hant".
        if (auto dash = l.find('-'); dash != std::string::npos) candidates.push_back(l.substr(0, dash));
    }
    if (auto* dev = asString(infoDictionary()->objectForStringKey("CFBundleDevelopmentRegion")))
        candidates.push_back(*dev);
    candidates.push_back("en");
    candidates.push_back("Base");
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        if (std::find(out.begin(), out.end(), c) != out.end()) continue;
        if (isDirectory(path_ + "/" + c + ".lproj")) out.push_back(c);
    }
    return out;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory) const {
    // ".." is refused anywhere in the name, so even "a..b" finds nothing.
    if (name.empty() || name.find("..") != std::string::npos) return std::nullopt;
    // The dot is optional in type: "png" and ".png" both turn "icon" into "icon.png".
    const std::string file = type.empty() ? name : name + (type.front() == '.' ? "" : ".") + type;
    const std::string sub = subdirectory.empty() ? "" : "/" + subdirectory;
    if (std::string p = path_ + sub + "/" + file; FileManager::defaultManager()->fileExistsAtPath(p)) return p;
    // Both layouts are tried for one language before the next: for subdirectory "img",
    // "img/de.lproj/" and then "de.lproj/img/".
    for (const auto& l : searchLocalizations()) {
        if (std::string p = path_ + sub + "/" + l + ".lproj/" + file;
            FileManager::defaultManager()->fileExistsAtPath(p))
            return p;
        if (!subdirectory.empty()) {
            if (std::string p = path_ + "/" + l + ".lproj/" + subdirectory + "/" + file;
                FileManager::defaultManager()->fileExistsAtPath(p)) {
                return p;
            }
        }
    }
    return std::nullopt;
}

// Reads and parses outside the lock, so a slow file does not hold up other lookups. Two threads
// may parse the same table at once; emplace keeps the first result. A missing or unparsable file
// is cached as an empty table, so it is read and logged once and the result is not null.
Ref<Dictionary> Bundle::table(const std::string& localization, const std::string& name) const {
    const std::string key = localization + "/" + name;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = tables_.find(key); it != tables_.end()) return it->second;
    }
    const std::string file = path_ + "/" + localization + ".lproj/" + name + ".strings";
    Ref<Dictionary> t;
    if (Ref<Data> bytes = FileManager::defaultManager()->contentsAtPath(file)) {
        std::string error;
        t = parseStringsFile(bytes->view(), &error);
        if (!t) log("Bundle: " + file + ": " + error);
    }
    if (!t) t = Dictionary::dictionary();
    std::lock_guard<std::mutex> lock(mutex_);
    tables_.emplace(key, t);
    return t;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& tableName) const {
    const std::string name = tableName.empty() ? "Localizable" : tableName;
    for (const auto& l : searchLocalizations()) {
        // An empty translation counts as found and is returned; a value that is not a string is
        // passed over.
        if (const std::string* s = asString(table(l, name)->objectForStringKey(key))) return *s;
    }
    return value.empty() ? key : value;
}

std::string localizedString(const std::string& key) { return Bundle::mainBundle()->localizedStringForKey(key); }

}  // namespace ns

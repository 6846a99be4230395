// A folder of resources with an "Info.plist": the main bundle is the app's resources folder (the
// `resources/` beside the build's `bin/`, set at start-up or by tests), and bundles inside it such
// as "zazmap.bundle" open with bundleWithPath. Finds resources (localised ones in "<lang>.lproj"
// folders) and localised strings from ".strings" tables. Thread-safe; tables are read once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ns/Array.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Object.h"

namespace ns {

class Bundle final : public Object {
  public:
    static Ref<Bundle> mainBundle();
    /// Points the main bundle at a folder (start-up and tests).
    static void setMainBundlePath(const std::string& path);
    /// The languages to look for, most preferred first ("zh-Hans", "en"); by default from the
    /// environment's LANGUAGE/LANG.
    static void setPreferredLanguages(std::vector<std::string> languages);
    static std::vector<std::string> preferredLanguages();
    /// The bundle at a folder, or nil when there is no such folder. The same folder gives the same bundle.
    static Ref<Bundle> bundleWithPath(const std::string& path);

    explicit Bundle(std::string path);

    const std::string& bundlePath() const { return path_; }
    /// Where the resources are: the bundle folder itself.
    const std::string& resourcePath() const { return path_; }
    /// CFBundleIdentifier, or empty.
    std::string bundleIdentifier() const;
    /// "Info.plist" (empty when the bundle has none).
    Ref<Dictionary> infoDictionary() const;
    /// The info dictionary with the values of the best "InfoPlist.strings" laid over it.
    Ref<Dictionary> localizedInfoDictionary() const;
    /// The localised value, else the info dictionary's.
    Id objectForInfoDictionaryKey(const std::string& key) const;

    /// "<name>.<type>" (or name alone when type is empty), in the subdirectory if given: first
    /// unlocalised, then in the preferred "<lang>.lproj" folders. nullopt when missing.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subdirectory = "") const;
    /// Every "<lang>.lproj" of the bundle, by name.
    Ref<Array> localizations() const;
    /// The bundle's localisations in the order they are searched.
    std::vector<std::string> searchLocalizations() const;

    /// The text for key in "<table>.strings" ("Localizable" when table is empty), searching the
    /// localisations in order. Missing everywhere: value, or the key itself when value is empty.
    std::string localizedStringForKey(const std::string& key, const std::string& value = "",
                                      const std::string& table = "") const;

  private:
    Ref<Dictionary> table(const std::string& localization, const std::string& name) const;

    std::string path_;
    mutable std::mutex mutex_;
    mutable Ref<Dictionary> info_;
    mutable std::map<std::string, Ref<Dictionary>> tables_;  // "<lang>/<table>" -> table (empty when missing)
};

/// `NSLocalizedString(key, comment)`: the main bundle's "Localizable" text for key.
std::string localizedString(const std::string& key);

}  // namespace ns

// A locale named by its identifier ("en_US_POSIX", "zh_CN"); formatters take their month and day
// names, and their style patterns, from it. Immutable: any thread may share one.
#pragma once

#include <string>

#include "platform/ns/Object.h"

namespace ns {

class Locale final : public Object {
  public:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    static Ref<Locale> localeWithLocaleIdentifier(std::string identifier) {
        return std::make_shared<Locale>(std::move(identifier));
    }
    /// The user's locale: the one set with setCurrentLocale, else from LC_ALL, else LANG ("zh_CN.UTF-8"
    /// gives "zh_CN"; "C" and "POSIX" give "en_US_POSIX"); "en_US" when neither is set. The environment is
    /// read on every call.
    static Ref<Locale> currentLocale();
    /// The device's region setting (the program sets it at start, as a phone's settings do); nil returns
    /// to the environment.
    static void setCurrentLocale(Ref<Locale> locale);
    /// Tests pin the current locale here; nil returns to the environment.
    static void setCurrentLocaleForTesting(Ref<Locale> locale) { setCurrentLocale(std::move(locale)); }
    /// The identifier an environment value such as "de_DE.UTF-8@euro" names.
    static std::string identifierFromPOSIXName(std::string_view name);

    const std::string& localeIdentifier() const { return identifier_; }

    std::string description() const override { return identifier_; }
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override { return std::hash<std::string>{}(identifier_); }

  private:
    std::string identifier_;
};

}  // namespace ns

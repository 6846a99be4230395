/*
 * Chooses the current locale, from a process-wide override or else the environment, and converts
 * locales to ICU's form. gLock guards only the override, and returned references outlive a later
 * change.
 */
#include "platform/ns/Locale.h"

#include <cstdlib>
#include <mutex>

#include "platform/ns/ICUSupport.h"

namespace ns {

namespace {
std::mutex gLock;
Ref<Locale> gCurrentOverride;
}  // namespace

std::string Locale::identifierFromPOSIXName(std::string_view name) {
    // Cuts at the first '.' or '@': "C.UTF-8" becomes "C" and so "en_US_POSIX". With neither
    // present, the whole name is kept.
    std::string_view id = name.substr(0, name.find_first_of(".@"));
    if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
    return std::string(id);
}

Ref<Locale> Locale::currentLocale() {
    {
        std::lock_guard lock(gLock);
        if (gCurrentOverride) return gCurrentOverride;
    }
    for (const char* var : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(var);
        // A variable that is set but empty counts as unset.
        if (value && *value) return localeWithLocaleIdentifier(identifierFromPOSIXName(value));
    }
    return localeWithLocaleIdentifier("en_US");
}

void Locale::setCurrentLocale(Ref<Locale> locale) {
    std::lock_guard lock(gLock);
    gCurrentOverride = std::move(locale);
}

bool Locale::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const Locale*>(&other);
    return o && o->identifier_ == identifier_;
}

icu::Locale makeICULocale(const Locale& locale) { return icu::Locale(locale.localeIdentifier().c_str()); }

}  // namespace ns

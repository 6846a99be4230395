// Glue between the text services and ICU, for .cpp files of this module only (ICU stays out of
// public headers). Text crosses as UTF-16 so that indexes agree with the platform's UTF-16 units.
#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/ns/Unicode.h"

namespace ns {

class Locale;
class TimeZone;

inline icu::UnicodeString toICU(std::string_view utf8) {
    std::u16string u = toUTF16(utf8);
    return icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
}

inline std::string fromICU(const icu::UnicodeString& s) {
    return fromUTF16(std::u16string_view(s.getBuffer(), static_cast<std::size_t>(s.length())));
}

/// The ICU zone a time zone stands for (the current default zone for the local time zone).
std::unique_ptr<icu::TimeZone> makeICUTimeZone(const TimeZone& zone);
icu::Locale makeICULocale(const Locale& locale);

}  // namespace ns

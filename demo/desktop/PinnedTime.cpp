/*
 * Turns a typed date into a moment plus a time zone, then makes the process's clock and zone
 * report them. parseNow() walks the text with one cursor, turns the calendar fields into seconds
 * as if they were GMT, and subtracts the zone's offset. pinTime() takes the result and sets the
 * app's clock, the wall date, the C library's TZ and the ns time zones, so that code asking by
 * either route gets the same answer. unpinTime() clears the pinned date and zones.
 */
#include "demo/desktop/PinnedTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/ns/Clock.h"
#include "platform/ns/Date.h"
#include "platform/ns/TimeZone.h"

namespace desktop {

namespace {

constexpr const char* kHomeZone = "Asia/Shanghai";

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years too.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: January is month 10 of such a year, so 15 January gives (153 * 10 + 2) /
    // 5 + 15 - 1 = 320.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days. For 1970-01-01 the era is 4 and doe 135080, so 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12, as it indexes the table.
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` digits at s[*i].
bool digits(const std::string& s, std::size_t* i, int count, int* out) {
    int v = 0;
    for (int k = 0; k < count; ++k, ++*i) {
        // On failure *out is untouched and *i stays at the character that did not fit.
        if (*i >= s.size() || s[*i] < '0' || s[*i] > '9') return false;
        v = v * 10 + (s[*i] - '0');
    }
    *out = v;
    return true;
}

// The value as typed, with control characters shown as \xNN so that the message stays on one line.
std::string shown(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; a tab becomes \x09.
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        static const char hex[] = "0123456789abcdef";
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

// Each part moves `i` past itself and whatever is left over at the end is an error, so trailing
// text is never ignored.
std::optional<PinnedTime> parseNow(const std::string& text, std::string* error) {
    auto bad = [&](const std::string& why) -> std::optional<PinnedTime> {
        *error = "tradedir: --now takes \"YYYY-MM-DD[ HH:MM[:SS]][ +HHMM]\", not \"" + shown(text) + "\" (" + why + ")";
        return std::nullopt;
    };
    std::size_t i = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!digits(text, &i, 4, &y) || i >= text.size() || text[i++] != '-' || !digits(text, &i, 2, &mo) ||
        i >= text.size() || text[i++] != '-' || !digits(text, &i, 2, &d))
        return bad("no date");
    // The month is tested before daysInMonth() is called, which keeps its table index in range.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return bad("no such day");
    // A space may lead to a time or to a zone. Only a digit after it makes it a time, so
    // "2026-01-15 +0800" skips this block and keeps midnight.
    if (i < text.size() && (text[i] == ' ' || text[i] == 'T') && i + 1 < text.size() && text[i + 1] >= '0' &&
        text[i + 1] <= '9') {
        ++i;
        if (!digits(text, &i, 2, &h) || i >= text.size() || text[i++] != ':' || !digits(text, &i, 2, &mi))
            return bad("no time");
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!digits(text, &i, 2, &se)) return bad("no seconds");
        }
        if (h > 23 || mi > 59 || se > 59) return bad("no such time");
    }
    if (i < text.size() && text[i] == ' ') ++i;
    PinnedTime pinned;
    if (i < text.size()) {
        if (text[i] == 'Z' && i + 1 == text.size()) {
            pinned.offset = 0;
        } else if (text[i] == '+' || text[i] == '-') {
            int sign = text[i++] == '-' ? -1 : 1, oh = 0, om = 0;
            if (!digits(text, &i, 2, &oh)) return bad("no zone offset");
            if (i < text.size() && text[i] == ':') ++i;
            // Both "+0530" and "+05:30" pass; requiring the end of the text here refuses anything
            // after the minutes.
            if (!digits(text, &i, 2, &om) || i != text.size() || oh > 18 || om > 59) return bad("no zone offset");
            // "-0330" gives -(3 * 3600 + 30 * 60) = -12600.
            pinned.offset = sign * (oh * 3600L + om * 60L);
        } else {
            return bad("unexpected \"" + shown(text.substr(i)) + "\"");
        }
    }
    double local = static_cast<double>(daysFromCivil(y, unsigned(mo), unsigned(d))) * 86400 + h * 3600 + mi * 60 + se;
    if (pinned.offset) {
        // Zones east of Greenwich are ahead, so their offset is taken away: 10:00 +0800 is 02:00
        // GMT.
        pinned.secondsSince1970 = local - static_cast<double>(*pinned.offset);
    } else {
        // The name is filled in only when no offset was typed; pinTime() picks between the two by
        // testing `offset`.
        pinned.zoneName = kHomeZone;
        auto zone = ns::TimeZone::timeZoneWithName(kHomeZone);
        // The zone's offset at the moment meant (looked up near it; the home zone keeps no summer time).
        long offset = zone ? zone->secondsFromGMTForDate(ns::Date(local)) : 8 * 3600;
        pinned.secondsSince1970 = local - static_cast<double>(offset);
    }
    return pinned;
}

PinnedTime defaultPinnedTime() {
    std::string ignored;
    // Dereferenced without a test because this fixed text is a valid date.
    return *parseNow("2026-01-15 10:00", &ignored);
}

void pinTime(const PinnedTime& time) {
    // A clock that is already manual keeps its reading.
    if (!ns::Clock::isManual()) ns::Clock::useManual(ns::Clock::now());
    ns::Date::pinNow(time.secondsSince1970);
    ns::Ref<ns::TimeZone> zone;
    std::string tz;
    if (time.offset) {
        zone = ns::TimeZone::timeZoneForSecondsFromGMT(*time.offset);
        const long off = *time.offset;
        // The database has Etc/GMT zones for whole hours from 12 behind to 14 ahead; other offsets
        // need a rule written out.
        if (off % 3600 == 0 && off >= -12 * 3600 && off <= 14 * 3600) {
            // The database's fixed zones count hours west of Greenwich as positive.
            long hours = -off / 3600;
            // +0800 is 28800 seconds, so `hours` is -8 and the result ":Etc/GMT-8". The colon asks
            // the C library to look the name up in its database.
            tz = hours == 0 ? ":Etc/GMT"
                            : ":Etc/GMT" + std::string(hours > 0 ? "+" : "-") + std::to_string(std::labs(hours));
        } else {
            char buf[48];
            // A POSIX rule has the same reversed sign after the name: +0530 becomes
            // "<+0530>-5:30". The brackets allow digits and a sign inside the name.
            std::snprintf(buf, sizeof buf, "<%c%02ld%02ld>%c%ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                          std::labs(off) % 3600 / 60, off > 0 ? '-' : '+', std::labs(off) / 3600,
                          std::labs(off) % 3600 / 60);
            tz = buf;
        }
    } else {
        zone = ns::TimeZone::timeZoneWithName(time.zoneName);
        tz = ":" + time.zoneName;
    }
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
    // Comes after TZ has changed, so that the system zone is not worked out again from the old
    // value.
    ns::TimeZone::resetSystemTimeZone();
    ns::TimeZone::setDefaultTimeZone(zone);
}

void unpinTime() {
    ns::Date::pinNow(std::nullopt);
    ::unsetenv("TZ");
    ::tzset();
    // As in pinTime(), the environment changes before the system zone is reset.
    ns::TimeZone::resetSystemTimeZone();
    ns::TimeZone::setDefaultTimeZone(nullptr);
}

}  // namespace desktop

#include "platform/ns/DateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ns/ICUSupport.h"

namespace ns {

// The ICU formatter for the locale and pattern in use; replaced only when one of them changes (a
// new zone or leniency is set on it in place).
struct DateFormatter::Cache {
    std::unique_ptr<icu::SimpleDateFormat> format;
    bool built = false;
    std::string key;  // locale identifier and pattern
    std::string zoneName;
    // The locale's pattern for the styles, kept for dateFormat().
    std::string styleKey;
    std::string stylePattern;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatterStyle s) {
    switch (s) {
        case DateFormatterStyle::noStyle:
            return icu::DateFormat::kNone;
        case DateFormatterStyle::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatterStyle::mediumStyle:
            return icu::DateFormat::kMedium;
        case DateFormatterStyle::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatterStyle::fullStyle:
            return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::string stylePatternFor(DateFormatterStyle date, DateFormatterStyle time, const Locale& locale) {
    if (date == DateFormatterStyle::noStyle && time == DateFormatterStyle::noStyle) return {};
    // Locale data never changes while we run, and looking a style up builds a whole formatter.
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::string key = locale.localeIdentifier() + '|' + std::to_string(static_cast<int>(date)) + '|' +
                      std::to_string(static_cast<int>(time));
    std::lock_guard guard(lock);
    if (auto it = known.find(key); it != known.end()) return it->second;
    std::unique_ptr<icu::DateFormat> f(
        icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), makeICULocale(locale)));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
    if (!simple) return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    if (known.size() >= 256) known.clear();
    return known[key] = fromICU(pattern);
}

// Building an ICU formatter loads locale data (tens of microseconds, and cloning one costs as
// much), while formatting takes one or two. So that formatters made per call stay cheap, a
// formatter that goes away leaves its ICU formatter to the next one on the same thread.
struct Spare {
    std::string key;
    std::string zoneName;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

// Trivially destructible, so still readable while the thread's other objects are torn down.
thread_local bool tSparesGone = false;

struct Spares {
    static constexpr std::size_t kMax = 8;
    std::vector<Spare> items;  // the most recent last
    ~Spares() { tSparesGone = true; }
};

Spares* spares() {
    if (tSparesGone) return nullptr;
    thread_local Spares s;
    return &s;
}

}  // namespace

void DateFormatter::releaseFormat() {
    Cache& c = *cache_;
    if (c.format) {
        if (Spares* s = spares()) {
            if (s->items.size() >= Spares::kMax) s->items.erase(s->items.begin());
            s->items.push_back({std::move(c.key), std::move(c.zoneName), std::move(c.format)});
        }
    }
    c.format.reset();
    c.key.clear();
    c.zoneName.clear();
    c.built = false;
}

DateFormatter::DateFormatter() : cache_(std::make_unique<Cache>()) {}
DateFormatter::~DateFormatter() { releaseFormat(); }

std::string DateFormatter::dateFormat() const {
    if (!patternFromStyles_) return pattern_;
    auto loc = locale();
    std::string key = loc->localeIdentifier() + '|' + std::to_string(static_cast<int>(dateStyle_)) + '|' +
                      std::to_string(static_cast<int>(timeStyle_));
    if (cache_->styleKey != key) {
        cache_->stylePattern = stylePatternFor(dateStyle_, timeStyle_, *loc);
        cache_->styleKey = std::move(key);
    }
    return cache_->stylePattern;
}

void DateFormatter::setDateFormat(std::string pattern) {
    pattern_ = std::move(pattern);
    patternFromStyles_ = false;
}

void DateFormatter::setDateStyle(DateFormatterStyle style) {
    dateStyle_ = style;
    patternFromStyles_ = true;
}

void DateFormatter::setTimeStyle(DateFormatterStyle style) {
    timeStyle_ = style;
    patternFromStyles_ = true;
}

Ref<Locale> DateFormatter::locale() const { return locale_ ? locale_ : Locale::currentLocale(); }
void DateFormatter::setLocale(Ref<Locale> locale) { locale_ = std::move(locale); }

Ref<TimeZone> DateFormatter::timeZone() const { return timeZone_ ? timeZone_ : TimeZone::defaultTimeZone(); }
void DateFormatter::setTimeZone(Ref<TimeZone> zone) { timeZone_ = std::move(zone); }

void DateFormatter::setLenient(bool lenient) {
    lenient_ = lenient;
    if (cache_->format) cache_->format->setLenient(lenient);
}

DateFormatter::Cache& DateFormatter::formatter() {
    Cache& c = *cache_;
    auto loc = locale();
    std::string pattern = dateFormat();
    auto zone = timeZone()->resolved();
    // Fixed zones are named to the minute; their offset may not be.
    std::string zoneName = zone->name();
    if (zone->kind() == TimeZone::Kind::fixed) zoneName += '|' + std::to_string(zone->fixedOffset());
    std::string key = loc->localeIdentifier() + '\n' + pattern;
    if (!c.built || c.key != key) {
        releaseFormat();
        Spares* s = spares();
        auto spare = s ? std::find_if(s->items.rbegin(), s->items.rend(), [&](const Spare& x) { return x.key == key; })
                       : std::vector<Spare>::reverse_iterator{};
        if (s && spare != s->items.rend()) {
            c.format = std::move(spare->format);
            c.zoneName = std::move(spare->zoneName);
            s->items.erase(std::next(spare).base());
        } else {
            UErrorCode status = U_ZERO_ERROR;
            c.format = std::make_unique<icu::SimpleDateFormat>(toICU(pattern), makeICULocale(*loc), status);
            if (U_FAILURE(status)) c.format.reset();
        }
        if (c.format) c.format->setLenient(lenient_);
        c.built = true;
        c.key = std::move(key);
    }
    if (c.format && c.zoneName != zoneName) {
        c.format->adoptTimeZone(makeICUTimeZone(*zone).release());
        c.zoneName = std::move(zoneName);
    }
    return c;
}

std::string DateFormatter::stringFromDate(const Date& date) {
    double ms = date.timeIntervalSince1970() * 1000.0;
    Cache& c = formatter();
    if (!c.format || !std::isfinite(ms)) return {};
    icu::UnicodeString out;
    c.format->format(ms, out);
    return fromICU(out);
}

Ref<Date> DateFormatter::dateFromString(std::string_view text) {
    Cache& c = formatter();
    if (!c.format || text.empty()) return nullptr;
    icu::UnicodeString u = toICU(text);
    icu::ParsePosition pos(0);
    UDate ms = c.format->parse(u, pos);
    // The whole text must be the date: a date followed by anything else is not one.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return nullptr;
    return Date::dateWithTimeIntervalSince1970(ms / 1000.0);
}

namespace {

// HTTP dates, in the order servers use them; one set per thread, since formatters are not shared.
std::array<Ref<DateFormatter>, 3>& httpFormatters() {
    thread_local std::array<Ref<DateFormatter>, 3> formatters = [] {
        std::array<Ref<DateFormatter>, 3> f;
        const char* patterns[] = {"EEE, dd MMM yyyy HH:mm:ss zzz", "EEEE, dd-MMM-yy HH:mm:ss zzz",
                                  "EEE MMM d HH:mm:ss yyyy"};
        for (std::size_t i = 0; i < f.size(); ++i) {
            f[i] = DateFormatter::make();
            f[i]->setLocale(Locale::localeWithLocaleIdentifier("en_US_POSIX"));
            f[i]->setTimeZone(TimeZone::timeZoneForSecondsFromGMT(0));
            f[i]->setDateFormat(patterns[i]);
        }
        return f;
    }();
    return formatters;
}

}  // namespace

std::string DateFormatter::rfc1123StringFromDate(const Date& date) { return httpFormatters()[0]->stringFromDate(date); }

Ref<Date> DateFormatter::dateFromRFC1123String(std::string_view text) {
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    for (auto& f : httpFormatters()) {
        if (auto date = f->dateFromString(text)) return date;
    }
    return nullptr;
}

}  // namespace ns

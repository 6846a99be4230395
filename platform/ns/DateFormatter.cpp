#include "platform/ns/DateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cmath>

#include "platform/ns/ICUSupport.h"

namespace ns {

// The ICU formatter for the settings it was made with; rebuilt only when the locale or the
// pattern changes (a new zone is set on it in place).
struct DateFormatter::Cache {
    std::unique_ptr<icu::SimpleDateFormat> format;
    bool built = false;
    std::string localeId;
    std::string pattern;
    std::string zoneName;
    // The locale's pattern for the styles, kept for dateFormat().
    std::string styleKey;
    std::string stylePattern;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatterStyle s) {
    switch (s) {
        case DateFormatterStyle::noStyle: return icu::DateFormat::kNone;
        case DateFormatterStyle::shortStyle: return icu::DateFormat::kShort;
        case DateFormatterStyle::mediumStyle: return icu::DateFormat::kMedium;
        case DateFormatterStyle::longStyle: return icu::DateFormat::kLong;
        case DateFormatterStyle::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::string stylePatternFor(DateFormatterStyle date, DateFormatterStyle time, const Locale& locale) {
    if (date == DateFormatterStyle::noStyle && time == DateFormatterStyle::noStyle) return {};
    std::unique_ptr<icu::DateFormat> f(
        icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), makeICULocale(locale)));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f.get());
    if (!simple) return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return fromICU(pattern);
}

}  // namespace

DateFormatter::DateFormatter() : cache_(std::make_unique<Cache>()) {}
DateFormatter::~DateFormatter() = default;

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
    std::string zoneName = zone->name();
    if (!c.built || c.localeId != loc->localeIdentifier() || c.pattern != pattern) {
        UErrorCode status = U_ZERO_ERROR;
        c.format = std::make_unique<icu::SimpleDateFormat>(toICU(pattern), makeICULocale(*loc), status);
        if (U_FAILURE(status)) c.format.reset();
        if (c.format) c.format->setLenient(lenient_);
        c.built = true;
        c.localeId = loc->localeIdentifier();
        c.pattern = std::move(pattern);
        c.zoneName.clear();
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

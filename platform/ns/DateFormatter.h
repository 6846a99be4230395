// Turns dates into text and back with ICU date patterns ("yyyy-MM-dd HH:mm:ss") or a locale's
// date and time styles, in a chosen locale and time zone. A formatter belongs to one thread (one
// at a time). It keeps its ICU formatter between calls, and one made per call is cheap: the ICU
// formatter of one that went away on the same thread is used again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ns/Date.h"
#include "platform/ns/Locale.h"
#include "platform/ns/Object.h"
#include "platform/ns/TimeZone.h"

namespace ns {

enum class DateFormatterStyle { noStyle = 0, shortStyle = 1, mediumStyle = 2, longStyle = 3, fullStyle = 4 };

class DateFormatter final : public Object {
  public:
    DateFormatter();
    ~DateFormatter() override;
    static Ref<DateFormatter> make() { return std::make_shared<DateFormatter>(); }

    /// The pattern in effect: the one set last, or the locale's pattern for the styles when a
    /// style was set after it.
    std::string dateFormat() const;
    void setDateFormat(std::string pattern);
    DateFormatterStyle dateStyle() const { return dateStyle_; }
    void setDateStyle(DateFormatterStyle style);
    DateFormatterStyle timeStyle() const { return timeStyle_; }
    void setTimeStyle(DateFormatterStyle style);

    /// The current locale until one is set; nil returns to it.
    Ref<Locale> locale() const;
    void setLocale(Ref<Locale> locale);
    /// The default time zone until one is set; nil returns to it.
    Ref<TimeZone> timeZone() const;
    void setTimeZone(Ref<TimeZone> zone);
    /// Off by default: text must match the pattern exactly and name a real date.
    bool isLenient() const { return lenient_; }
    void setLenient(bool lenient);

    std::string stringFromDate(const Date& date);
    /// The date the whole text names, or nil.
    Ref<Date> dateFromString(std::string_view text);

    /// "Sun, 06 Nov 1994 08:49:37 GMT", the form HTTP writes.
    static std::string rfc1123StringFromDate(const Date& date);
    /// The date an HTTP date names, in RFC 1123, RFC 850 or asctime form; nil for anything else.
    static Ref<Date> dateFromRFC1123String(std::string_view text);

  private:
    struct Cache;
    Cache& formatter();
    void releaseFormat();

    std::string pattern_;
    bool patternFromStyles_ = false;
    DateFormatterStyle dateStyle_ = DateFormatterStyle::noStyle;
    DateFormatterStyle timeStyle_ = DateFormatterStyle::noStyle;
    Ref<Locale> locale_;
    Ref<TimeZone> timeZone_;
    bool lenient_ = false;
    std::unique_ptr<Cache> cache_;
};

}  // namespace ns

/*
 * Checks date formatting and parsing, the time zones and locales behind them, and the HTTP date
 * helpers. Zone and locale come partly from environment variables and process-wide overrides, so a
 * fixture pins them before each test and clears the overrides afterwards. Tests build a formatter
 * from a pattern, a locale and a zone, then compare its text with fixed instants or parse text
 * back to an instant. Several cases change settings on a formatter already used, since later
 * output must follow them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/ns/DateFormatter.h"

using namespace ns;

namespace {

// Pins the process-wide zone and locale so that results do not depend on the machine.
class DateFormatterTest : public testing::Test {
  protected:
    // The variables are set before resetSystemTimeZone because the system zone is remembered until
    // a reset. LC_ALL is removed since it would win over LANG, and the null arguments drop
    // overrides so that the environment decides.
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        setenv("LANG", "fr_FR.UTF-8", 1);
        unsetenv("LC_ALL");
        TimeZone::resetSystemTimeZone();
        TimeZone::setDefaultTimeZone(nullptr);
        Locale::setCurrentLocaleForTesting(nullptr);
    }
    // The overrides belong to the process, so one left in place would reach tests outside this
    // fixture.
    void TearDown() override {
        TimeZone::setDefaultTimeZone(nullptr);
        Locale::setCurrentLocaleForTesting(nullptr);
    }

    // The defaults give fixed English names and no offset, so a test states just the setting it is
    // about. Being static, it can also be called from a thread's lambda without the fixture
    // object.
    static Ref<DateFormatter> formatter(const char* pattern, const char* locale = "en_US_POSIX",
                                        const char* zone = "GMT") {
        auto f = DateFormatter::make();
        f->setLocale(Locale::localeWithLocaleIdentifier(locale));
        f->setTimeZone(TimeZone::timeZoneWithName(zone));
        f->setDateFormat(pattern);
        return f;
    }
};

// Seconds since 1970 in GMT, with the date and the hour and minute in the name; seconds are not in
// the name, so 1305 here can mean 13:05:09.
constexpr double k20141229_0030 = 1419813000;  // Monday
constexpr double k20141229_1305 = 1419858309;  // 13:05:09
constexpr double k20151231_1305 = 1451567100;  // Thursday
constexpr double k20160101_1200 = 1451649600;  // Friday
constexpr double k19941106_0849 = 784111777;   // Sunday, 08:49:37

// In en_US_POSIX a week starts on Sunday and belongs to the new year if it holds 1 January, so 29
// December 2014 has week year 2015. In en_GB the week of Friday 1 January 2016 has just three days
// in 2016, short of the four needed, so YYYY stays 2015.
TEST_F(DateFormatterTest, PatternFieldsFollowTheirExactMeaning) {
    struct Case {
        const char* pattern;
        const char* locale;
        double when;
        const char* expected;
    } cases[] = {
        // Calendar year against the year of the week, which moves at the turn of a year.
        {"yyyy", "en_US_POSIX", k20141229_0030, "2014"},
        {"YYYY", "en_US_POSIX", k20141229_0030, "2015"},
        {"yyyy", "en_US_POSIX", k20151231_1305, "2015"},
        {"YYYY", "en_US_POSIX", k20151231_1305, "2016"},
        {"YYYY", "en_US_POSIX", k20160101_1200, "2016"},
        // Where weeks start on Monday and need four days, 1 Jan 2016 is still in 2015's last week.
        {"yyyy", "en_GB", k20160101_1200, "2016"},
        {"YYYY", "en_GB", k20160101_1200, "2015"},
        // 12-hour against 24-hour clocks.
        {"hh:mm a", "en_US_POSIX", k20141229_0030, "12:30 AM"},
        {"HH:mm", "en_US_POSIX", k20141229_0030, "00:30"},
        {"hh:mm a", "en_US_POSIX", k20141229_1305, "01:05 PM"},
        {"HH:mm:ss", "en_US_POSIX", k20141229_1305, "13:05:09"},
        {"yyyy-MM-dd HH:mm:ss.SSS", "en_US_POSIX", k20141229_1305 + 0.25, "2014-12-29 13:05:09.250"},
        {"EEE, dd MMM yyyy", "en_US_POSIX", k20151231_1305, "Thu, 31 Dec 2015"},
        {"EEEE MMMM", "en_US_POSIX", k20160101_1200, "Friday January"},
        {"EEEE d MMMM", "fr_FR", k20160101_1200, "vendredi 1 janvier"},
        {"'Day' d 'o''clock' H", "en_US_POSIX", k20160101_1200, "Day 1 o'clock 12"},
        {"zzz Z", "en_US_POSIX", k20160101_1200, "GMT +0000"},
        // Letters outside ASCII are literals; the week year shows through in late December.
        {"YYYY年MM月dd日 hh:mm:ss", "en_US_POSIX", k20141229_1305, "2015年12月29日 01:05:09"},
    };
    for (const auto& c : cases) {
        auto f = formatter(c.pattern, c.locale);
        EXPECT_EQ(f->stringFromDate(Date(c.when)), c.expected) << c.pattern << " in " << c.locale;
    }
}

TEST_F(DateFormatterTest, TimeZonesShiftTheWallClock) {
    struct Case {
        // The expected text and the offset must tell the same story: 13:05 GMT less 5 hours 30
        // minutes is 07:35, and the offset is -19800 seconds.
        Ref<TimeZone> zone;
        const char* expected;
        long offset;
    } cases[] = {
        {TimeZone::timeZoneWithName("Asia/Shanghai"), "2014-12-29 21:05 +0800 GMT+8", 8 * 3600},
        {TimeZone::timeZoneWithName("GMT"), "2014-12-29 13:05 +0000 GMT", 0},
        {TimeZone::timeZoneForSecondsFromGMT(0), "2014-12-29 13:05 +0000 GMT", 0},
        {TimeZone::timeZoneForSecondsFromGMT(-(5 * 3600 + 30 * 60)), "2014-12-29 07:35 -0530 GMT-5:30",
         -(5 * 3600 + 30 * 60)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.zone);
        auto f = formatter("yyyy-MM-dd HH:mm Z zzz");
        f->setTimeZone(c.zone);
        EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), c.expected) << c.zone->name();
        EXPECT_EQ(c.zone->secondsFromGMTForDate(Date(k20141229_1305)), c.offset) << c.zone->name();
        // Parsing in the same zone gives the same instant back.
        auto back = f->dateFromString(c.expected);
        ASSERT_TRUE(back) << c.expected;
        // The pattern has no seconds, so 13:05:09 was written as 13:05 and reads back nine seconds
        // earlier.
        EXPECT_EQ(back->timeIntervalSince1970(), k20141229_1305 - 9);
    }
    EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(0)->name(), "GMT");
    // The zone's name pads the offset to four digits, unlike the "GMT+8" that zzz prints for the
    // same offset.
    EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(8 * 3600)->name(), "GMT+0800");
    // An unknown name or an offset as large as 19 hours yields a null zone, so callers have to
    // test the result.
    EXPECT_FALSE(TimeZone::timeZoneWithName("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::timeZoneForSecondsFromGMT(19 * 3600));
}

TEST_F(DateFormatterTest, ProcessWideZonesComeFromTZAndTheDefault) {
    EXPECT_EQ(TimeZone::systemTimeZone()->name(), "America/New_York");
    // The leading colon is the POSIX form for an implementation-defined zone; it is not part of
    // the name returned below.
    setenv("TZ", ":Asia/Shanghai", 1);
    EXPECT_EQ(TimeZone::systemTimeZone()->name(), "America/New_York");  // kept until reset
    TimeZone::resetSystemTimeZone();
    EXPECT_EQ(TimeZone::systemTimeZone()->name(), "Asia/Shanghai");
    EXPECT_EQ(TimeZone::systemTimeZone()->secondsFromGMT(), 8 * 3600);

    // This object stands for whatever zone is local at the time of use, not for a fixed one. With
    // no default set, that is the system zone, Shanghai, so 13:05 GMT shows as 21:05.
    auto local = TimeZone::localTimeZone();
    auto f = DateFormatter::make();
    f->setLocale(Locale::localeWithLocaleIdentifier("en_US_POSIX"));
    f->setDateFormat("HH:mm");
    f->setTimeZone(local);
    EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), "21:05");
    // The local zone and unset formatter zones follow a new default, even on a formatter in use.
    TimeZone::setDefaultTimeZone(TimeZone::timeZoneWithName("Europe/London"));
    EXPECT_EQ(local->name(), "Europe/London");
    // London is on GMT in December, so the text changes from 21:05 to 13:05 although nobody
    // touched the formatter.
    EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), "13:05");
    // A formatter that was never given a zone must fall back to the default zone as well, not to
    // the system zone.
    auto unset = DateFormatter::make();
    unset->setLocale(Locale::localeWithLocaleIdentifier("en_US_POSIX"));
    unset->setDateFormat("HH:mm");
    EXPECT_EQ(unset->stringFromDate(Date(k20141229_1305)), "13:05");

    setenv("TZ", "", 1);  // empty TZ means GMT to the C library
    TimeZone::resetSystemTimeZone();
    // Null would mean an unset variable; the empty value must not fall back to the machine's own
    // zone.
    EXPECT_EQ(TimeZone::systemTimeZone()->secondsFromGMT(), 0);
}

TEST_F(DateFormatterTest, CurrentLocaleComesFromTheEnvironment) {
    // A null field means the variable is unset, which differs from empty. LC_ALL comes before LANG
    // unless it is empty, the codeset and modifier are cut off ("de_DE.UTF-8@euro" gives de_DE), C
    // and POSIX become en_US_POSIX, and with neither variable the result is en_US.
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, "zh_CN.UTF-8", "zh_CN"}, {"de_DE.UTF-8@euro", "zh_CN.UTF-8", "de_DE"},
        {nullptr, "C", "en_US_POSIX"},     {"POSIX", nullptr, "en_US_POSIX"},
        {nullptr, nullptr, "en_US"},       {"", "ja_JP", "ja_JP"},
    };
    for (const auto& c : cases) {
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        // No reset is needed between rows: unlike the system zone, the current locale follows a
        // changed environment at once.
        EXPECT_EQ(Locale::currentLocale()->localeIdentifier(), c.expected) << (c.lcAll ? c.lcAll : "-");
    }
    Locale::setCurrentLocaleForTesting(Locale::localeWithLocaleIdentifier("en_GB"));
    EXPECT_EQ(Locale::currentLocale()->localeIdentifier(), "en_GB");
    // A new formatter without a locale of its own takes the current one, override included.
    EXPECT_EQ(DateFormatter::make()->locale()->localeIdentifier(), "en_GB");
}

TEST_F(DateFormatterTest, StylesOverrideAnEarlierPattern) {
    auto f = formatter("yyyy", "en_US");
    EXPECT_EQ(f->dateFormat(), "yyyy");
    // Choosing a style discards the pattern "yyyy"; from here dateFormat reports the pattern
    // derived from styles and locale.
    f->setDateStyle(DateFormatterStyle::shortStyle);
    f->setTimeStyle(DateFormatterStyle::shortStyle);
    // The character before the AM/PM marker is U+202F, a narrow no-break space, so a plain space
    // in the expected text would fail. These patterns come from locale data and can differ between
    // releases of it.
    EXPECT_EQ(f->dateFormat(), "M/d/yy, h:mm\u202fa");
    EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), "12/29/14, 1:05\u202fPM");
    // The style pattern follows the locale.
    f->setLocale(Locale::localeWithLocaleIdentifier("en_GB"));
    EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), "29/12/2014, 13:05");
    // Dropping the time style must also drop the comma that joined the two halves.
    f->setTimeStyle(DateFormatterStyle::noStyle);
    EXPECT_EQ(f->dateFormat(), "dd/MM/y");
    f->setLocale(Locale::localeWithLocaleIdentifier("zh_CN"));
    f->setTimeStyle(DateFormatterStyle::shortStyle);
    EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), "2014/12/29 13:05");
    // A pattern set after the styles wins again.
    f->setDateFormat("HH");
    EXPECT_EQ(f->stringFromDate(Date(k20141229_1305)), "13");
    // No styles and no pattern format to nothing.
    EXPECT_EQ(DateFormatter::make()->stringFromDate(Date(k20141229_1305)), "");

    // The empty pattern gives way to the style, and since no time style is set the result holds
    // the date alone.
    auto full = formatter("", "en_US_POSIX");
    full->setDateStyle(DateFormatterStyle::fullStyle);
    EXPECT_EQ(full->stringFromDate(Date(k20151231_1305)), "Thursday, December 31, 2015");
    full->setDateStyle(DateFormatterStyle::mediumStyle);
    EXPECT_EQ(full->stringFromDate(Date(k20151231_1305)), "Dec 31, 2015");
}

TEST_F(DateFormatterTest, ParsingIsStrict) {
    auto f = formatter("yyyy-MM-dd HH:mm:ss");
    auto good = f->dateFromString("2014-12-29 13:05:09");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->timeIntervalSince1970(), k20141229_1305);
    // Strict parsing must use up the whole text and accept only real values: the list has missing
    // and trailing parts, 30 February, hour 25, wrong separators and bytes that are not valid
    // UTF-8.
    for (const char* bad : {"", "garbage", "2014-12-29", "2014-12-29 13:05:09 trailing", "2014-02-30 00:00:00",
                            "2014-12-29 25:00:00", "2014/12/29 13:05:09", "\xff\xfe"}) {
        EXPECT_FALSE(f->dateFromString(bad)) << bad;
    }
    // Lenient parsing carries extra days over: February 2014 has 28 days, so the 30th becomes 2
    // March.
    f->setLenient(true);
    auto rolled = f->dateFromString("2014-02-30 00:00:00");
    ASSERT_TRUE(rolled);
    EXPECT_EQ(formatter("yyyy-MM-dd")->stringFromDate(*rolled), "2014-03-02");

    auto names = formatter("EEE dd MMM yyyy");
    auto named = names->dateFromString("Thu 31 Dec 2015");
    ASSERT_TRUE(named);
    // Fields missing from the pattern default to midnight, so the 13 hours and 5 minutes of the
    // constant are taken off.
    EXPECT_EQ(named->timeIntervalSince1970(), k20151231_1305 - 13 * 3600 - 5 * 60);
    EXPECT_FALSE(names->dateFromString("Thu 31 Dzc 2015"));
}

// Formatters made one after another on a thread share ICU formatters; no setting may leak across.
TEST_F(DateFormatterTest, FormattersMadePerCallDoNotInheritSettings) {
    {
        // The inner scope destroys this formatter before the loop starts, so its underlying ICU
        // formatter, left lenient and on Shanghai time, is free to be reused.
        auto first = formatter("yyyy-MM-dd HH:mm", "en_US_POSIX", "Asia/Shanghai");
        first->setLenient(true);
        EXPECT_EQ(first->stringFromDate(Date(k20141229_1305)), "2014-12-29 21:05");
        EXPECT_TRUE(first->dateFromString("2014-02-30 00:00"));
    }
    // From the second pass on, the formatter made before was left in French with the pattern
    // "MMMM", so the loop also tests for leaks of locale and pattern.
    for (int i = 0; i < 3; ++i) {
        auto next = formatter("yyyy-MM-dd HH:mm");
        EXPECT_EQ(next->stringFromDate(Date(k20141229_1305)), "2014-12-29 13:05");
        EXPECT_FALSE(next->dateFromString("2014-02-30 00:00"));
        // Changing the locale after the formatter has been used must take effect on the next call,
        // not leave the English month name.
        next->setLocale(Locale::localeWithLocaleIdentifier("fr_FR"));
        next->setDateFormat("MMMM");
        EXPECT_EQ(next->stringFromDate(Date(k20141229_1305)), "décembre");
    }
}

TEST_F(DateFormatterTest, HttpDates) {
    EXPECT_EQ(DateFormatter::rfc1123StringFromDate(Date(k19941106_0849)), "Sun, 06 Nov 1994 08:49:37 GMT");
    // Writing is unaffected by the process's zone and locale.
    TimeZone::setDefaultTimeZone(TimeZone::timeZoneWithName("Asia/Shanghai"));
    // A Chinese locale or a zone eight hours ahead would alter both names and hours if the helper
    // took the process's settings; HTTP needs English names and GMT.
    Locale::setCurrentLocaleForTesting(Locale::localeWithLocaleIdentifier("zh_CN"));
    EXPECT_EQ(DateFormatter::rfc1123StringFromDate(Date(k20160101_1200)), "Fri, 01 Jan 2016 12:00:00 GMT");

    for (const char* text :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
          "Sun Nov 6 08:49:37 1994", " Sun, 06 Nov 1994 08:49:37 GMT\r\n"}) {
        // All five texts mean one instant: the RFC 1123 form, the older RFC 850 form whose year 94
        // must become 1994, and the asctime form with the day padded or not. Blanks and line ends
        // around the text are tolerated.
        auto d = DateFormatter::dateFromRFC1123String(text);
        ASSERT_TRUE(d) << text;
        EXPECT_EQ(d->timeIntervalSince1970(), k19941106_0849) << text;
    }
    // Leniency ends at the edges: a missing time, text after GMT, day 32 and the ISO 8601 form are
    // all refused with a null result.
    for (const char* text : {"", "yesterday", "Sun, 06 Nov 1994", "Sun, 06 Nov 1994 08:49:37 GMT junk",
                             "Sun, 32 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37Z"}) {
        EXPECT_FALSE(DateFormatter::dateFromRFC1123String(text)) << text;
    }
    // Each thread has its own helpers; they and the formatters it made go away with it.
    std::thread([] {
        // This thread has made no date helper before, so the call must set one up by itself. The
        // join that follows makes sure the thread's cleanup has run before the test goes on.
        EXPECT_TRUE(DateFormatter::dateFromRFC1123String("Sun, 06 Nov 1994 08:49:37 GMT"));
        auto local = formatter("yyyy");
        EXPECT_EQ(local->stringFromDate(Date(k19941106_0849)), "1994");
        EXPECT_EQ(DateFormatter::rfc1123StringFromDate(Date(0)), "Thu, 01 Jan 1970 00:00:00 GMT");
    }).join();
    // Round trip, dropping the fraction that the form cannot carry.
    for (double t : {0.0, k20141229_1305 + 0.75, 4102444800.0}) {
        auto d = DateFormatter::dateFromRFC1123String(DateFormatter::rfc1123StringFromDate(Date(t)));
        ASSERT_TRUE(d);
        // The cast cuts the fraction, so 1419858309.75 is expected back as 1419858309. The last
        // value, the start of 2100, does not fit in a signed 32-bit count of seconds.
        EXPECT_EQ(d->timeIntervalSince1970(), static_cast<double>(static_cast<long long>(t)));
    }
}

}  // namespace

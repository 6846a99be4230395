// --now: the dates it reads, the ones it refuses, and the wall clock and zone it pins.
#include <gtest/gtest.h>

#include "demo/desktop/PinnedTime.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Date.h"
#include "platform/ns/TimeZone.h"

namespace {

using desktop::parseNow;

// Feeds date texts to parseNow and checks the instant, offset and zone name it gives back, then
// the refusals, and last pins two results onto the process-wide clock and zone. A text without an
// offset is read as Asia/Shanghai local time, and only then does the result carry a zone name. The
// last test changes shared state, so it ends by unpinning the time and putting the clock back to
// monotonic.
TEST(PinnedTime, ReadsDatesWithAndWithoutTimeAndZone) {
    struct Case {
        const char* text;
        double seconds;  // since 1970, UTC
        std::optional<long> offset;
    } cases[] = {
        {"2026-01-15", 1768435200.0 - 8 * 3600, std::nullopt},  // midnight in the home zone
        {"2026-01-15 10:00", 1768435200.0 + 2 * 3600, std::nullopt},
        {"2026-01-15T10:00:30", 1768435200.0 + 2 * 3600 + 30, std::nullopt},
        {"2026-01-15 10:00 +0800", 1768435200.0 + 2 * 3600, 8 * 3600},
        {"2026-01-15 10:00Z", 1768471200.0, 0},
        {"2026-01-15 10:00 -05:30", 1768471200.0 + 5.5 * 3600, -(5 * 3600 + 30 * 60)},
        {"2024-02-29 23:59:59 +0000", 1709251199.0, 0},
        {"1970-01-01 00:00 +0000", 0, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        auto pinned = parseNow(c.text, &error);
        ASSERT_TRUE(pinned) << c.text << ": " << error;
        EXPECT_DOUBLE_EQ(pinned->secondsSince1970, c.seconds) << c.text;
        EXPECT_EQ(pinned->offset, c.offset) << c.text;
        // The condition asks whether an offset is present, not what it is: Z gives 0, which still
        // counts, so the name must be empty.
        EXPECT_EQ(pinned->zoneName, c.offset ? "" : "Asia/Shanghai") << c.text;
    }
}

TEST(PinnedTime, RefusesWhatIsNotADate) {
    for (const char* text :
         {"", "today", "2026-1-5", "2026-13-01", "2026-02-29", "2026-04-31", "2026-01-15 24:00", "2026-01-15 10:60",
          "2026-01-15 10", "2026-01-15 10:00 +19:00", "2026-01-15 10:00 CST", "2026-01-15 10:00 +08", "1969-12-31",
          "2026-01-15x", "2026-01-15 10:00Zz", "2026-01-15\n10:00", "2026-01-15 10:00\r\n"}) {
        std::string error;
        EXPECT_FALSE(parseNow(text, &error)) << text;
        EXPECT_NE(error.find("--now"), std::string::npos) << text;
        // Two of the refused texts hold a line break themselves; the message must stay on one line
        // all the same.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(PinnedTime, PinsTheWallClockAndZoneThatThenMoveWithTheAppsClock) {
    std::string error;
    desktop::pinTime(*parseNow("2026-01-15 10:00", &error));
    EXPECT_TRUE(ns::Clock::isManual());
    // 10:00 at UTC+8 is 02:00 UTC: 1768435200 + 7200 = 1768442400.
    EXPECT_DOUBLE_EQ(ns::Date::now(), 1768442400.0);
    ns::Clock::advance(90);
    EXPECT_DOUBLE_EQ(ns::Date::date()->timeIntervalSince1970(), 1768442490.0);
    EXPECT_EQ(ns::TimeZone::defaultTimeZone()->name(), "Asia/Shanghai");
    EXPECT_EQ(ns::TimeZone::systemTimeZone()->name(), "Asia/Shanghai");

    // Pins again without unpinning first: the new zone must replace the old one. 08:00 at -0300 is
    // 11:00 UTC, the 1780311600 that must be gone at the end.
    desktop::pinTime(*parseNow("2026-06-01 08:00 -0300", &error));
    EXPECT_EQ(ns::TimeZone::defaultTimeZone()->secondsFromGMT(), -3 * 3600);
    EXPECT_EQ(ns::TimeZone::systemTimeZone()->secondsFromGMT(), -3 * 3600);

    desktop::unpinTime();
    ns::Clock::useMonotonic();
    EXPECT_GT(ns::Date::now(), 1.7e9);
    EXPECT_NE(ns::Date::now(), 1780311600.0);
}

}  // namespace

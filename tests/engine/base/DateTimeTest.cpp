/*
 * Checks DateTime, a calendar time counted in ticks of 100 ns from 0001-01-01, and TimeSpan, the
 * difference of two such times. A DateTime carries no zone: the offset in minutes is passed in or
 * returned beside it when converting to or from ISO text and Unix milliseconds. Now and the device
 * zone conversion read the engine's clock, so their tests install a ManualClock for their scope.
 * These two differ on purpose in the tests: Now uses the offset in force at that moment, the
 * conversion the offset the zone had at the epoch.
 */
#include "engine/base/DateTime.h"

#include "engine/base/Clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using engine::DateTime;
using engine::TimeSpan;

namespace {

// Short form of FromParts with midnight as the default; it throws on parts that name no moment.
DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTime::FromParts(y, mo, d, h, mi, s, ms);
}

TEST(DateTimeTest, PartsRoundTrip) {
    struct Case { int y, mo, d, h, mi, s, ms, dow, doy; };
    // Weekdays count from Sunday as 0, so Thursday 1970-01-01 is 4, and days of the year count
    // from 1. 1900 is no leap year, so its March 1 is day 31 + 28 + 1 = 60, the number February 29
    // has in 2000 and 2024.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 1, 1},          {1970, 1, 1, 0, 0, 0, 0, 4, 1},       {2000, 1, 1, 12, 0, 0, 0, 6, 1},
        {2000, 2, 29, 23, 59, 59, 999, 2, 60}, {2024, 2, 29, 8, 30, 0, 0, 4, 60},   {2024, 12, 31, 1, 2, 3, 4, 2, 366},
        {1900, 3, 1, 0, 0, 0, 0, 4, 60},       {9999, 12, 31, 23, 59, 59, 999, 5, 365},
    };
    for (const auto& c : cases) {
        const DateTime d = D(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        EXPECT_EQ(d.Year(), c.y);
        EXPECT_EQ(d.Month(), c.mo);
        EXPECT_EQ(d.Day(), c.d);
        EXPECT_EQ(d.Hour(), c.h);
        EXPECT_EQ(d.Minute(), c.mi);
        EXPECT_EQ(d.Second(), c.s);
        EXPECT_EQ(d.Millisecond(), c.ms);
        EXPECT_EQ(d.DayOfWeek(), c.dow) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(d.DayOfYear(), c.doy) << c.y << "-" << c.mo << "-" << c.d;
    }
    EXPECT_EQ(D(1, 1, 1).Ticks(), 0);
    EXPECT_EQ(D(1970, 1, 1).Ticks(), DateTime::kUnixEpochTicks);
    // A millisecond is 10,000 ticks, so 9999 more after .999 reach the last tick of year 9999.
    EXPECT_EQ(D(9999, 12, 31, 23, 59, 59, 999).AddTicks(9999).Ticks(), DateTime::kMaxTicks);
}

TEST(DateTimeTest, PartsThatNameNoMomentAreRejected) {
    struct Case { int y, mo, d, h, mi, s, ms; };
    // Covers the century rule (1900 has no February 29), zero as year and day, and the first value
    // past the end of each time field. Hour 24 and second 60 are refused rather than carried over.
    const Case cases[] = {{2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},
                          {2024, 4, 31, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0},     {2024, 1, 0, 0, 0, 0, 0},
                          {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
                          {2024, 1, 1, 0, 0, 0, 1000}, {10000, 1, 1, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        // The same check has two outcomes: TryFromParts returns empty, FromParts throws.
        EXPECT_FALSE(DateTime::TryFromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_THROW(DateTime::FromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), std::invalid_argument);
    }
}

TEST(DateTimeTest, AddingCrossesDaysMonthsYearsAndLeapDays) {
    EXPECT_EQ(D(2024, 2, 28, 10).AddDays(1), D(2024, 2, 29, 10));
    EXPECT_EQ(D(2023, 2, 28, 10).AddDays(1), D(2023, 3, 1, 10));
    EXPECT_EQ(D(2024, 3, 1).AddDays(-1), D(2024, 2, 29));
    EXPECT_EQ(D(2023, 12, 31, 23, 59, 59).AddSeconds(1), D(2024, 1, 1));
    // Fractions count and may be negative: half a second before midnight is 23:59:59.500 of the
    // previous year.
    EXPECT_EQ(D(2024, 1, 1).AddSeconds(-0.5), D(2023, 12, 31, 23, 59, 59, 500));
    EXPECT_EQ(D(2024, 1, 1).AddDays(366), D(2025, 1, 1));
    EXPECT_EQ(D(2024, 1, 1).AddDays(1.5), D(2024, 1, 2, 12));
    // Thirty days are 2,592,000,000 ms, more than a signed 32-bit integer holds, so the amount
    // must not be narrowed to one.
    EXPECT_EQ(D(2024, 1, 1).AddMilliseconds(86'400'000.0 * 30), D(2024, 1, 31));
    EXPECT_EQ(D(2024, 1, 1).AddHours(-1).AddMinutes(30), D(2023, 12, 31, 23, 30));
    // Compared as ticks because one tick is far below the millisecond that D can express.
    EXPECT_EQ(D(2024, 1, 1).AddTicks(1).Ticks() - D(2024, 1, 1).Ticks(), 1);
    EXPECT_EQ(D(2024, 1, 1) + TimeSpan::FromHours(36), D(2024, 1, 2, 12));
    EXPECT_EQ(D(2024, 1, 1) - TimeSpan::FromMinutes(1), D(2023, 12, 31, 23, 59));
}

TEST(DateTimeTest, DifferencesCountWholeDaysTowardZero) {
    // Starting at noon separates elapsed days from calendar dates: 23 hours later is already May
    // 2, yet Days() is 0.
    const DateTime base = D(2024, 5, 1, 12);
    struct Case { double hours; int days; };
    // Partial days are cut toward zero on both sides, so -23 hours give 0 and -25 give -1;
    // rounding down would give -1 and -2.
    const Case cases[] = {{23, 0}, {23 + 59.0 / 60, 0}, {24, 1}, {25, 1}, {47.99, 1}, {48, 2},
                          {-23, 0}, {-24, -1}, {-25, -1}, {-49, -2}, {0, 0}};
    for (const auto& c : cases) {
        const TimeSpan span = base.AddHours(c.hours) - base;
        EXPECT_EQ(span.Days(), c.days) << c.hours << " hours";
    }
    // The parts are what remains after the larger units, while the totals express the whole span
    // in one unit: 24 + 13 hours, 14 minutes and 15 seconds are about 37.2375 hours.
    const TimeSpan s = D(2024, 5, 2, 13, 14, 15, 16) - D(2024, 5, 1);
    EXPECT_EQ(s.Days(), 1);
    EXPECT_EQ(s.Hours(), 13);
    EXPECT_EQ(s.Minutes(), 14);
    EXPECT_EQ(s.Seconds(), 15);
    EXPECT_EQ(s.Milliseconds(), 16);
    EXPECT_NEAR(s.TotalHours(), 37.2375, 1e-3);
    EXPECT_EQ(TimeSpan::FromSeconds(90).TotalMinutes(), 1.5);
    EXPECT_EQ((D(2024, 5, 1) - D(2024, 5, 2)).TotalDays(), -1);
}

TEST(DateTimeTest, DatePartAndComparison) {
    const DateTime d = D(2024, 5, 1, 23, 59, 59, 999);
    EXPECT_EQ(d.Date(), D(2024, 5, 1));
    // 23:59:59.999 is one millisecond short of a full day.
    EXPECT_EQ(d.TimeOfDay(), TimeSpan::FromHours(24) - TimeSpan::FromMilliseconds(1));
    EXPECT_LT(D(2024, 5, 1), D(2024, 5, 1, 0, 0, 0, 1));
    EXPECT_GT(D(2025, 1, 1), D(2024, 12, 31, 23, 59));
    EXPECT_NE(D(2024, 5, 1), D(2024, 5, 2));
    EXPECT_LE(D(2024, 5, 1), D(2024, 5, 1));
}

TEST(DateTimeTest, Formatting) {
    // 1234567 ticks are 0.1234567 s, so each of the seven possible fraction digits is different
    // and a shifted one would show.
    const DateTime d = D(2024, 5, 1, 9, 5, 7).AddTicks(1234567);
    struct Case { const char* pattern; const char* text; };
    // A doubled letter pads with zeros and a single one does not. Fewer f's keep the leading
    // digits, so "ff" gives 12. Quotes and backslashes make letters literal, and characters that
    // are no pattern letters, such as the Chinese ones, are copied through.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm", "2024-05-01 09:05"},
        {"HH:mm:ss", "09:05:07"},
        {"yyyy/M/d H:m:s", "2024/5/1 9:5:7"},
        {"yy.MM.dd", "24.05.01"},
        {"fffffff", "1234567"},
        {"ff", "12"},
        {"hh:mm tt", "09:05 AM"},
        {"'at' HH'h'", "at 09h"},
        {"yyyy年MM月dd日", "2024年05月01日"},
        {"\\H\\H HH", "HH 09"},
    };
    for (const auto& c : cases) EXPECT_EQ(d.Format(c.pattern), c.text) << c.pattern;
    // The 12-hour clock has no hour 0: 21 becomes 9 and midnight becomes 12.
    EXPECT_EQ(D(2024, 5, 1, 21).Format("h tt"), "9 PM");
    EXPECT_EQ(D(2024, 5, 1, 0).Format("hh"), "12");
    EXPECT_EQ(D(7, 1, 1).Format("yyyy"), "0007");
}

TEST(DateTimeTest, IsoTextWithSevenFractionDigitsAndTheOffset) {
    const DateTime d = D(2024, 5, 1, 9, 5, 7).AddTicks(1234567);
    // The offset is only appended and does not shift the time: 09:05:07 stays the same for 480, 0
    // and -330. The caller must pass the offset that belongs to this local time.
    EXPECT_EQ(d.ToIsoString(480), "2024-05-01T09:05:07.1234567+08:00");
    EXPECT_EQ(d.ToIsoString(0), "2024-05-01T09:05:07.1234567+00:00");
    EXPECT_EQ(d.ToIsoString(-330), "2024-05-01T09:05:07.1234567-05:30");
    // The fraction keeps its seven digits even when it is zero.
    EXPECT_EQ(D(2024, 5, 1).ToIsoString(345), "2024-05-01T00:00:00.0000000+05:45");
}

TEST(DateTimeTest, ParsingTheIsoTextBack) {
    // +14:00 and -12:00 are the widest offsets tried; +15:00 is among the refused texts below.
    for (int offset : {480, 0, -330, 840, -720}) {
        const DateTime d = D(1999, 12, 31, 23, 59, 58).AddTicks(9999999);
        auto parsed = DateTime::ParseIso(d.ToIsoString(offset));
        ASSERT_TRUE(parsed) << offset;
        EXPECT_EQ(parsed->local, d);
        EXPECT_EQ(parsed->offsetMinutes, offset);
    }
    struct Good { const char* text; DateTime value; std::optional<int> offset; };
    // Z means offset 0, whereas a text without an offset yields an empty one, so callers can tell
    // UTC from unknown. A short fraction is filled up on the right, making .5 into 500 ms. In
    // -00:30 the sign must survive an hour part of zero.
    const Good good[] = {
        {"2024-05-01T10:20:30Z", D(2024, 5, 1, 10, 20, 30), 0},
        {"2024-05-01T10:20:30", D(2024, 5, 1, 10, 20, 30), std::nullopt},
        {"2024-05-01 10:20:30.5+01:00", D(2024, 5, 1, 10, 20, 30, 500), 60},
        {"2024-02-29T00:00:00.001-00:30", D(2024, 2, 29, 0, 0, 0, 1), -30},
    };
    for (const auto& g : good) {
        auto p = DateTime::ParseIso(g.text);
        ASSERT_TRUE(p) << g.text;
        EXPECT_EQ(p->local, g.value) << g.text;
        EXPECT_EQ(p->offsetMinutes, g.offset) << g.text;
    }
    // The whole text has to match: a trailing space, a dot without digits, an eighth fraction
    // digit, an offset without colon or minutes, and full-width digits are each enough to refuse
    // it.
    const char* bad[] = {"",
                         "2024-05-01",
                         "2024-5-01T10:20:30",
                         "2024-05-01T10:20",
                         "2024-02-30T10:20:30",
                         "2024-05-01T25:00:00",
                         "2024-05-01T10:20:30.",
                         "2024-05-01T10:20:30.12345678",
                         "2024-05-01T10:20:30+0800",
                         "2024-05-01T10:20:30+08",
                         "2024-05-01T10:20:30+15:00",
                         "2024-05-01T10:20:30+08:00 ",
                         "2024-05-01X10:20:30",
                         "２０２４-05-01T10:20:30"};
    for (const char* b : bad) EXPECT_FALSE(DateTime::ParseIso(b)) << b;
}

TEST(DateTimeTest, UnixMillisecondsAtAFixedOffset) {
    EXPECT_EQ(DateTime::FromUnixMsAtOffset(0, 480), D(1970, 1, 1, 8));
    EXPECT_EQ(DateTime::FromUnixMsAtOffset(1'700'000'000'000, 480), D(2023, 11, 15, 6, 13, 20));
    EXPECT_EQ(DateTime::FromUnixMsAtOffset(1'700'000'000'123, 0), D(2023, 11, 14, 22, 13, 20, 123));
    // Times before the epoch must round down: -1 ms is the last millisecond of 1969, not a
    // negative part of 1970.
    EXPECT_EQ(DateTime::FromUnixMsAtOffset(-1, 0), D(1969, 12, 31, 23, 59, 59, 999));
    // The way back subtracts the offset, so 06:13:20 at +08:00 is 22:13:20 UTC on the day before.
    EXPECT_EQ(D(2023, 11, 15, 6, 13, 20).ToUnixMs(480), 1'700'000'000'000);
    EXPECT_EQ(D(1969, 12, 31, 23, 59, 59, 999).ToUnixMs(0), -1);
}

TEST(DateTimeTest, DeviceZoneConversionUsesTheZonesOffsetAtTheEpoch) {
    struct Case { const char* zone; int64_t ms; DateTime expected; };
    // 1705320000000 is 2024-01-15 12:00 UTC. London kept +01:00 all year from 1968 to 1971, so
    // the conversion is an hour ahead of London's winter clock; New York was -05:00 at the epoch.
    const Case cases[] = {
        {"Asia/Shanghai", 0, D(1970, 1, 1, 8)},
        {"Asia/Shanghai", 1'705'320'000'000, D(2024, 1, 15, 20)},
        {"Europe/London", 1'705'320'000'000, D(2024, 1, 15, 13)},
        {"America/New_York", 1'705'320'000'000, D(2024, 1, 15, 7)},
        {"America/New_York", 1'719'835'200'000, D(2024, 7, 1, 7)},  // summer time is not applied
        {"UTC", -86'400'000, D(1969, 12, 31)},
    };
    for (const auto& c : cases) {
        auto zone = engine::TimeZone::Named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        // The clock's own time of 0 plays no part here; it is installed only to supply the device
        // zone.
        auto clock = std::make_shared<engine::ManualClock>(0, *zone);
        engine::ScopedClock use(clock);
        EXPECT_EQ(DateTime::FromUnixMsDeviceZone(c.ms), c.expected) << c.zone << " " << c.ms;
        // Naming the zone directly follows the same epoch rule as the device zone. In July, 12:00
        // UTC is therefore 07:00 in New York, not the 08:00 its clocks show.
        EXPECT_EQ(DateTime::FromUnixMsInZone(c.ms, *zone), c.expected);
    }
}

TEST(DateTimeTest, NowComesFromTheWallClockInTheDeviceZone) {
    auto clock = std::make_shared<engine::ManualClock>(1'719'835'200'000, *engine::TimeZone::Named("Europe/London"));
    engine::ScopedClock use(clock);
    EXPECT_EQ(DateTime::UtcNow(), D(2024, 7, 1, 12));
    // Unlike the conversion above, Now applies summer time: 12:00 UTC plus the 60 minutes in force
    // in July.
    EXPECT_EQ(DateTime::Now(), D(2024, 7, 1, 13));  // British summer time
    EXPECT_EQ(DateTime::NowOffsetMinutes(), 60);
    EXPECT_EQ(DateTime::Now().ToIsoString(DateTime::NowOffsetMinutes()), "2024-07-01T13:00:00.0000000+01:00");
    // Moving the same clock to January changes the offset to 0, so Now and NowOffsetMinutes must
    // look it up on each call.
    clock->SetUtcNowMs(1'705'320'000'000);
    EXPECT_EQ(DateTime::Now(), D(2024, 1, 15, 12));
    EXPECT_EQ(DateTime::NowOffsetMinutes(), 0);
    clock->AdvanceMs(1500);
    EXPECT_EQ(DateTime::Now(), D(2024, 1, 15, 12, 0, 1, 500));
}

}  // namespace

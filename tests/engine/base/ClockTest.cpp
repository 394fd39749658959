/*
 * Checks time zone offsets and the replaceable wall clock. Zones come from a name, a POSIX rule, a
 * fixed offset or the TZ variable, and are compared by their offset in minutes east of UTC at a
 * given Unix second, with the C library as the reference for named zones. Tests that depend on TZ
 * change it through a scope object, because the variable belongs to the whole process. The last
 * test swaps the clock behind the engine's free functions and checks that each scope puts back
 * what it replaced.
 */
#include "engine/base/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using engine::TimeZone;

namespace {

// Runs with TZ set to `zone` and puts the test's TZ back afterwards.
class TzEnv {
public:
    explicit TzEnv(const char* zone) {
        // The old value is copied at once, since setenv may invalidate the pointer getenv
        // returned. had_ tells a TZ that was unset from one that was set to an empty text.
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TzEnv() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        // The C library keeps its own parsed copy of TZ, so it must reread the variable after the
        // restore as well.
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// Offset by the C library for whatever TZ is in force, so callers need a live TzEnv. tm_gmtoff is
// in seconds east of UTC; New York in winter gives -18000 / 60 = -300.
int LibcOffsetMinutes(int64_t t) {
    std::tm tm{};
    const time_t tt = static_cast<time_t>(t);
    localtime_r(&tt, &tm);
    return static_cast<int>(tm.tm_gmtoff / 60);
}

TEST(ClockTest, NamedZonesAgreeWithTheCLibraryFrom1950To2100) {
    // Northern and southern summer times, half and quarter hours, a zone that stopped changing.
    const char* zones[] = {"Europe/London", "America/New_York", "Asia/Shanghai", "Australia/Sydney",
                           "Asia/Kolkata",  "Asia/Kathmandu",   "America/Sao_Paulo", "Pacific/Auckland",
                           "Europe/Berlin", "America/Los_Angeles"};
    for (const char* name : zones) {
        auto zone = TimeZone::Named(name);
        ASSERT_TRUE(zone) << name;
        EXPECT_EQ(zone->Name(), name);
        TzEnv env(name);
        // The count also ends the loop after five mismatches, so a wrong zone does not report
        // thousands of samples.
        int mismatches = 0;
        // About every 3.3 days over 150 years, so every transition season is hit many times.
        for (int64_t t = -631152000; t < 4102444800 && mismatches < 5; t += 286'717) {
            const int mine = zone->OffsetMinutesAt(t), libc = LibcOffsetMinutes(t);
            if (mine != libc) {
                ++mismatches;
                ADD_FAILURE() << name << " at " << t << ": " << mine << " vs " << libc;
            }
        }
    }
}

TEST(ClockTest, TransitionsHappenAtTheExactSecond) {
    // 2024-03-10 07:00:00 UTC: New York moves from -05:00 to -04:00; 2024-11-03 06:00 UTC back.
    auto ny = TimeZone::Named("America/New_York");
    ASSERT_TRUE(ny);
    // The last second before a change still has the old offset; the change itself belongs to the
    // new one.
    EXPECT_EQ(ny->OffsetMinutesAt(1710054000 - 1), -300);
    EXPECT_EQ(ny->OffsetMinutesAt(1710054000), -240);
    EXPECT_EQ(ny->OffsetMinutesAt(1730613600 - 1), -240);
    EXPECT_EQ(ny->OffsetMinutesAt(1730613600), -300);
    // The same instants from the POSIX rule alone, and far beyond any listed transition.
    auto rule = TimeZone::Posix("EST5EDT,M3.2.0,M11.1.0");
    // M3.2.0 is the second Sunday of March and M11.1.0 the first of November, both at 02:00 local
    // time by default. That is 07:00 UTC while at -05:00 and 06:00 UTC while at -04:00, the same
    // instants as above.
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->OffsetMinutesAt(1710054000 - 1), -300);
    EXPECT_EQ(rule->OffsetMinutesAt(1710054000), -240);
    EXPECT_EQ(rule->OffsetMinutesAt(1730613600), -300);
    const int64_t summer2090 = 3802626000;  // 2090-07-01
    EXPECT_EQ(rule->OffsetMinutesAt(summer2090), ny->OffsetMinutesAt(summer2090));
    EXPECT_EQ(ny->OffsetMinutesAt(summer2090), -240);
}

TEST(ClockTest, PosixRulesOfBothHemispheresAndFixedZones) {
    struct Case { const char* text; int64_t t; int offset; };
    // POSIX counts offsets west of UTC, so the sign flips: "CST-8" is +480 and "<-03>3" is -180.
    // In the AEDT rule summer time starts in October and ends in April, so it has to span the new
    // year.
    const Case cases[] = {
        {"CST-8", 0, 480},
        {"<+0545>-5:45", 1700000000, 345},
        {"UTC0", 1700000000, 0},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1705320000, 660},  // January: southern summer
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1719835200, 600},  // July
        {"GMT0BST,M3.5.0/1,M10.5.0", 1719835200, 60},
        {"GMT0BST,M3.5.0/1,M10.5.0", 1705320000, 0},
        {"<-03>3", 1700000000, -180},
        {"IST-5:30", 0, 330},
        {"EST5EDT", 1719835200, -240},  // no rule given: the traditional US one
    };
    for (const auto& c : cases) {
        auto z = TimeZone::Posix(c.text);
        ASSERT_TRUE(z) << c.text;
        EXPECT_EQ(z->OffsetMinutesAt(c.t), c.offset) << c.text;
    }
    // Among the refused: no zone name, a name of two letters, an incomplete rule, a rule without a
    // summer time name, and month 13.
    for (const char* bad : {"", "8", "CS-8", "CST-8CDT,M3", "CST-8,M3.2.0", "EST5EDT,M13.1.0,M11.1.0"})
        EXPECT_FALSE(TimeZone::Posix(bad)) << bad;

    EXPECT_EQ(TimeZone::Fixed(480).Name(), "+08:00");
    // The sign covers hours and minutes together: 570 minutes are 9:30, so rounding the hours down
    // would wrongly give -10.
    EXPECT_EQ(TimeZone::Fixed(-570).Name(), "-09:30");
    EXPECT_EQ(TimeZone::Fixed(-570).OffsetMinutesAt(123456789), -570);
    EXPECT_EQ(TimeZone::Utc().OffsetMinutesAt(0), 0);
}

TEST(ClockTest, UnknownOrUnsafeZoneNamesAreRefused) {
    // "Europe/../Asia/Shanghai" would lead to an existing zone once resolved, so the name itself
    // has to be checked, not just whether a file can be opened.
    for (const char* bad : {"Nowhere/Atlantis", "", "../../etc/passwd", "/etc/localtime", "Europe/../Asia/Shanghai",
                            "Europe/London\n"})
        EXPECT_FALSE(TimeZone::Named(bad)) << bad;
}

TEST(ClockTest, TheSystemZoneFollowsTz) {
    {
        // Each scope expects a different answer in the same process, so System must not keep the
        // zone of its first call.
        TzEnv env("Asia/Shanghai");
        EXPECT_EQ(TimeZone::System().OffsetMinutesAt(0), 480);
    }
    {
        // The leading colon is a POSIX form and is not part of the zone name.
        TzEnv env(":Europe/London");
        EXPECT_EQ(TimeZone::System().OffsetMinutesAt(1719835200), 60);
    }
    {
        TzEnv env("XYZ-3");  // not a file: read as a POSIX rule
        EXPECT_EQ(TimeZone::System().OffsetMinutesAt(0), 180);
    }
    TzEnv env("UTC");
    EXPECT_EQ(TimeZone::System().OffsetMinutesAt(1719835200), 0);
}

TEST(ClockTest, AManualClockReplacesTheWallClockForItsScope) {
    // Shared ownership lets the test keep moving the clock while it is installed.
    auto manual = std::make_shared<engine::ManualClock>(1000, TimeZone::Fixed(480));
    const int64_t systemNow = engine::UtcNowMs();
    EXPECT_GT(systemNow, 1'600'000'000'000);  // the system clock until replaced
    {
        engine::ScopedClock use(manual);
        EXPECT_EQ(engine::UtcNowMs(), 1000);
        manual->AdvanceMs(250);
        EXPECT_EQ(engine::WallClock().UtcNowMs(), 1250);
        EXPECT_EQ(engine::DeviceZone().OffsetMinutesAt(0), 480);
        manual->SetZone(TimeZone::Utc());
        EXPECT_EQ(engine::DeviceZone().Name(), "UTC");
        {
            auto inner = std::make_shared<engine::ManualClock>(5);
            engine::ScopedClock nested(inner);
            EXPECT_EQ(engine::UtcNowMs(), 5);
        }
        // The inner scope restores the manual clock, including its earlier 250 ms advance, not the
        // system clock.
        EXPECT_EQ(engine::UtcNowMs(), 1250);
    }
    // Equality is allowed because the whole test may finish within one millisecond.
    EXPECT_GE(engine::UtcNowMs(), systemNow);
}

}  // namespace

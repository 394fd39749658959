#pragma once
// Wall-clock dates and times: DateTime counts 100-nanosecond ticks from 0001-01-01 00:00:00 and
// carries no zone; TimeSpan is a signed length of time in the same ticks.
//
//   auto d = engine::DateTime::FromParts(2024, 2, 29, 23, 30);
//   d.AddDays(1).Format("yyyy-MM-dd HH:mm");                  // "2024-03-01 23:30"
//   (later - earlier).Days();                                  // whole days, toward zero
//   d.ToIsoString(480);                                        // "2024-02-29T23:30:00.0000000+08:00"
//   engine::DateTime::ParseIso("2024-02-29T23:30:00.0000000+08:00");
//   engine::DateTime::FromUnixMsDeviceZone(ms);   // 1970-01-01 00:00 UTC in the device zone (its
//                                                 // offset at the epoch) plus ms
//   engine::DateTime::FromUnixMsAtOffset(ms, 480); // 1970-01-01 08:00:00 plus ms
//
// Format patterns: yyyy yy MM M dd d HH H hh h mm m ss s f…fffffff (1 to 7 fraction digits)
// tt (AM/PM) zzz (the offset as ±hh:mm, needs an offset) 'literal' and \c; any other character
// is copied.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class TimeZone;

// Days from 1970-01-01 to a proleptic Gregorian date (negative before it).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;

class TimeSpan {
public:
    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}
    static TimeSpan FromDays(double d);
    static TimeSpan FromHours(double h);
    static TimeSpan FromMinutes(double m);
    static TimeSpan FromSeconds(double s);
    static TimeSpan FromMilliseconds(double ms);

    constexpr int64_t Ticks() const { return ticks_; }
    // Whole parts, each truncated toward zero (−25 h: Days −1, Hours −1).
    constexpr int32_t Days() const { return static_cast<int32_t>(ticks_ / kTicksPerDay); }
    constexpr int Hours() const { return static_cast<int>((ticks_ / kTicksPerHour) % 24); }
    constexpr int Minutes() const { return static_cast<int>((ticks_ / kTicksPerMinute) % 60); }
    constexpr int Seconds() const { return static_cast<int>((ticks_ / kTicksPerSecond) % 60); }
    constexpr int Milliseconds() const { return static_cast<int>((ticks_ / kTicksPerMillisecond) % 1000); }
    double TotalDays() const { return static_cast<double>(ticks_) / kTicksPerDay; }
    double TotalHours() const { return static_cast<double>(ticks_) / kTicksPerHour; }
    double TotalMinutes() const { return static_cast<double>(ticks_) / kTicksPerMinute; }
    double TotalSeconds() const { return static_cast<double>(ticks_) / kTicksPerSecond; }
    double TotalMilliseconds() const { return static_cast<double>(ticks_) / kTicksPerMillisecond; }

    constexpr TimeSpan operator+(TimeSpan o) const { return TimeSpan(ticks_ + o.ticks_); }
    constexpr TimeSpan operator-(TimeSpan o) const { return TimeSpan(ticks_ - o.ticks_); }
    constexpr TimeSpan operator-() const { return TimeSpan(-ticks_); }
    constexpr auto operator<=>(const TimeSpan&) const = default;

private:
    int64_t ticks_ = 0;
};

class DateTime {
public:
    static constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 00:00:00
    static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;      // 9999-12-31 23:59:59.9999999

    constexpr DateTime() = default;
    static constexpr DateTime FromTicks(int64_t ticks) { return DateTime(ticks); }
    // Throws std::invalid_argument for parts that name no moment (month 13, 30 February...).
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0);
    static std::optional<DateTime> TryFromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                                int second = 0, int millisecond = 0);

    // Unix milliseconds seen on a wall clock that is `offsetMinutes` east of UTC.
    static DateTime FromUnixMsAtOffset(int64_t unixMs, int offsetMinutes);
    // The epoch converted to the device zone with that zone's offset at the epoch, plus unixMs.
    static DateTime FromUnixMsDeviceZone(int64_t unixMs);
    static DateTime FromUnixMsInZone(int64_t unixMs, const TimeZone& zone);  // same, explicit zone
    // The device's wall clock now, and UTC now (both from engine::WallClock()).
    static DateTime Now();
    static DateTime UtcNow();
    // The device zone's offset now, in minutes (for ISO texts of Now()).
    static int NowOffsetMinutes();

    constexpr int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>((ticks_ / kTicksPerHour) % 24); }
    int Minute() const { return static_cast<int>((ticks_ / kTicksPerMinute) % 60); }
    int Second() const { return static_cast<int>((ticks_ / kTicksPerSecond) % 60); }
    int Millisecond() const { return static_cast<int>((ticks_ / kTicksPerMillisecond) % 1000); }
    int DayOfWeek() const;  // 0 = Sunday
    int DayOfYear() const;  // 1-based
    DateTime Date() const { return DateTime(ticks_ - ticks_ % kTicksPerDay); }
    TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % kTicksPerDay); }

    DateTime AddTicks(int64_t t) const { return DateTime(ticks_ + t); }
    DateTime AddMilliseconds(double ms) const;
    DateTime AddSeconds(double s) const;
    DateTime AddMinutes(double m) const;
    DateTime AddHours(double h) const;
    DateTime AddDays(double d) const;
    // Milliseconds from the epoch of a wall clock `offsetMinutes` east of UTC.
    int64_t ToUnixMs(int offsetMinutes = 0) const;

    DateTime operator+(TimeSpan s) const { return DateTime(ticks_ + s.Ticks()); }
    DateTime operator-(TimeSpan s) const { return DateTime(ticks_ - s.Ticks()); }
    TimeSpan operator-(DateTime o) const { return TimeSpan(ticks_ - o.ticks_); }
    constexpr auto operator<=>(const DateTime&) const = default;

    std::string Format(std::string_view pattern, std::optional<int> offsetMinutes = std::nullopt) const;
    // yyyy-MM-ddTHH:mm:ss.fffffff±hh:mm
    std::string ToIsoString(int offsetMinutes) const;

    struct Parsed;
    // Reads yyyy-MM-ddTHH:mm:ss[.f…](±hh:mm|Z)? (1 to 7 fraction digits, a space allowed for T).
    static std::optional<Parsed> ParseIso(std::string_view text);

private:
    constexpr explicit DateTime(int64_t ticks) : ticks_(ticks) {}
    int64_t ticks_ = 0;
};

struct DateTime::Parsed {
    DateTime local;                     // the wall-clock value as written
    std::optional<int> offsetMinutes;   // the written offset, if any
};

}  // namespace engine

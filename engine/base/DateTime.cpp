/*
 * Converts tick counts to and from calendar parts, Unix milliseconds and text. Calendar work goes
 * through day numbers: parts become days and then ticks, while the date getters and Format floor
 * the ticks to a day and turn that back into a date. The values hold no zone, so callers pass an
 * offset or a zone where Unix time or an offset text is involved. The current time and the device
 * zone come from WallClock, so replacing that clock changes them here too.
 */
#include "engine/base/DateTime.h"

#include "engine/base/Clock.h"

#include <cmath>
#include <stdexcept>

namespace engine {

// Counts years from 1 March, so that a leap day comes last and one formula fits the month lengths.
// Years are grouped in 400-year eras of 146097 days, and 719468 days lie between 0000-03-01 and
// 1970-01-01. For 2024-02-29, y becomes 2023, era 5, yoe 23, doy 365 and doe 8765, which gives day
// 19782.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are first lowered by 399 to round down;
    // this keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

namespace {

// Days since 0001-01-01 of a proleptic Gregorian date.
int64_t DaysFromYearOne(int64_t y, unsigned m, unsigned d) {
    return DaysFromCivil(y, m, d) + 719162;  // 719162 days from 0001-01-01 to 1970-01-01
}

struct Civil { int64_t y; unsigned m, d; };
// The inverse of DaysFromYearOne, again with years that start in March. The corrections to doe
// remove the leap days before the division by 365. Day 738944 gives z 739250, era 5, doe 8765, yoe
// 23 and mp 11, which is 29 February; January and February then add one to the year, making it
// 2024.
Civil CivilFromDays(int64_t days) {
    int64_t z = days - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table, so it must be 1 to 12; TryFromParts checks it before calling.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

// Rounds down where plain division rounds toward zero, so times before an epoch fall in the right
// unit: -1 ms belongs to second -1, not second 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t RoundTicks(double v) { return static_cast<int64_t>(std::llround(v)); }

// The width counts digits only: a minus sign is extra, and a longer number is never cut.
void Pad(std::string& out, int64_t v, int width) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (v < 0) out += '-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
    out += digits;
}

std::string OffsetText(int minutes) {
    std::string s(1, minutes < 0 ? '-' : '+');
    const int a = minutes < 0 ? -minutes : minutes;
    Pad(s, a / 60, 2);
    s += ':';
    Pad(s, a % 60, 2);
    return s;
}

}  // namespace

// The product is rounded to the nearest tick, halves away from zero, rather than truncated; the
// fractional Add methods below do the same.
TimeSpan TimeSpan::FromDays(double d) { return TimeSpan(RoundTicks(d * kTicksPerDay)); }
TimeSpan TimeSpan::FromHours(double h) { return TimeSpan(RoundTicks(h * kTicksPerHour)); }
TimeSpan TimeSpan::FromMinutes(double m) { return TimeSpan(RoundTicks(m * kTicksPerMinute)); }
TimeSpan TimeSpan::FromSeconds(double s) { return TimeSpan(RoundTicks(s * kTicksPerSecond)); }
TimeSpan TimeSpan::FromMilliseconds(double ms) { return TimeSpan(RoundTicks(ms * kTicksPerMillisecond)); }

std::optional<DateTime> DateTime::TryFromParts(int year, int month, int day, int hour, int minute, int second,
                                               int millisecond) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return std::nullopt;
    const int64_t days = DaysFromYearOne(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The tick constants are 64-bit, which keeps these products out of int arithmetic; one hour is
    // already 36,000,000,000 ticks.
    return DateTime(days * kTicksPerDay + hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond +
                    millisecond * kTicksPerMillisecond);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    auto d = TryFromParts(year, month, day, hour, minute, second, millisecond);
    if (!d) throw std::invalid_argument("date-time parts out of range");
    return *d;
}

DateTime DateTime::FromUnixMsAtOffset(int64_t unixMs, int offsetMinutes) {
    return DateTime(kUnixEpochTicks + offsetMinutes * kTicksPerMinute + unixMs * kTicksPerMillisecond);
}

DateTime DateTime::FromUnixMsInZone(int64_t unixMs, const TimeZone& zone) {
    // The offset is the one in effect at instant 0, not at unixMs, so later daylight saving
    // changes do not move the result. Now, by contrast, uses the offset of the moment itself.
    return FromUnixMsAtOffset(unixMs, zone.OffsetMinutesAt(0));
}

DateTime DateTime::FromUnixMsDeviceZone(int64_t unixMs) { return FromUnixMsInZone(unixMs, WallClock().Zone()); }

DateTime DateTime::Now() {
    // The clock is read once, so the time shown and the offset chosen for it belong to the same
    // instant.
    const int64_t ms = WallClock().UtcNowMs();
    return FromUnixMsAtOffset(ms, WallClock().Zone().OffsetMinutesAt(FloorDiv(ms, 1000)));
}

DateTime DateTime::UtcNow() { return FromUnixMsAtOffset(WallClock().UtcNowMs(), 0); }

int DateTime::NowOffsetMinutes() { return WallClock().Zone().OffsetMinutesAt(FloorDiv(WallClock().UtcNowMs(), 1000)); }

int DateTime::Year() const { return static_cast<int>(CivilFromDays(FloorDiv(ticks_, kTicksPerDay)).y); }
int DateTime::Month() const { return static_cast<int>(CivilFromDays(FloorDiv(ticks_, kTicksPerDay)).m); }
int DateTime::Day() const { return static_cast<int>(CivilFromDays(FloorDiv(ticks_, kTicksPerDay)).d); }
int DateTime::DayOfWeek() const { return static_cast<int>((FloorDiv(ticks_, kTicksPerDay) + 1) % 7); }  // 0001-01-01 was a Monday
int DateTime::DayOfYear() const {
    const int64_t days = FloorDiv(ticks_, kTicksPerDay);
    const Civil c = CivilFromDays(days);
    return static_cast<int>(days - DaysFromYearOne(c.y, 1, 1)) + 1;
}

DateTime DateTime::AddMilliseconds(double ms) const { return DateTime(ticks_ + RoundTicks(ms * kTicksPerMillisecond)); }
DateTime DateTime::AddSeconds(double s) const { return DateTime(ticks_ + RoundTicks(s * kTicksPerSecond)); }
DateTime DateTime::AddMinutes(double m) const { return DateTime(ticks_ + RoundTicks(m * kTicksPerMinute)); }
DateTime DateTime::AddHours(double h) const { return DateTime(ticks_ + RoundTicks(h * kTicksPerHour)); }
// A day is exactly 24 hours of ticks. With no zone there is no daylight saving shift, so whole
// days keep the time of day.
DateTime DateTime::AddDays(double d) const { return DateTime(ticks_ + RoundTicks(d * kTicksPerDay)); }

int64_t DateTime::ToUnixMs(int offsetMinutes) const {
    // Rounds down, so one tick before the epoch gives -1 ms and not 0.
    return FloorDiv(ticks_ - kUnixEpochTicks - offsetMinutes * kTicksPerMinute, kTicksPerMillisecond);
}

// Walks the pattern one run of equal characters at a time; the run's length picks the width, and
// the whole run is then skipped.
std::string DateTime::Format(std::string_view p, std::optional<int> offsetMinutes) const {
    const int64_t days = FloorDiv(ticks_, kTicksPerDay);
    const Civil c = CivilFromDays(days);
    const int64_t tod = ticks_ - days * kTicksPerDay;
    const int hour = static_cast<int>(tod / kTicksPerHour);
    const int minute = static_cast<int>(tod / kTicksPerMinute % 60);
    const int second = static_cast<int>(tod / kTicksPerSecond % 60);
    const int64_t fraction = tod % kTicksPerSecond;
    std::string out;
    size_t i = 0;
    auto run = [&](char ch) {
        size_t n = 0;
        while (i + n < p.size() && p[i + n] == ch) ++n;
        return n;
    };
    while (i < p.size()) {
        const char ch = p[i];
        if (ch == '\'' || ch == '"') {
            size_t end = p.find(ch, i + 1);
            // A quote without its partner takes the rest of the pattern as literal text.
            if (end == std::string_view::npos) end = p.size();
            out.append(p.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A backslash at the very end has nothing to escape and is copied by the default case.
        if (ch == '\\' && i + 1 < p.size()) {
            out += p[i + 1];
            i += 2;
            continue;
        }
        const size_t n = run(ch);
        switch (ch) {
            // One or two letters give the last two digits of the year, so 2024 becomes 24; longer
            // runs pad the full year to their length.
            case 'y': Pad(out, n <= 2 ? c.y % 100 : c.y, n <= 2 ? 2 : static_cast<int>(n)); break;
            case 'M': Pad(out, c.m, n >= 2 ? 2 : 1); break;
            case 'd': Pad(out, c.d, n >= 2 ? 2 : 1); break;
            case 'H': Pad(out, hour, n >= 2 ? 2 : 1); break;
            // Hours 0 and 12 both show as 12.
            case 'h': Pad(out, hour % 12 == 0 ? 12 : hour % 12, n >= 2 ? 2 : 1); break;
            case 'm': Pad(out, minute, n >= 2 ? 2 : 1); break;
            case 's': Pad(out, second, n >= 2 ? 2 : 1); break;
            case 't': out += hour < 12 ? (n >= 2 ? "AM" : "A") : (n >= 2 ? "PM" : "P"); break;
            case 'f': {
                const size_t digits = n > 7 ? 7 : n;
                int64_t v = fraction;
                // The fraction has seven digits, and dropping the last ones truncates: 1234567
                // with fff gives 123.
                for (size_t k = digits; k < 7; ++k) v /= 10;
                Pad(out, v, static_cast<int>(digits));
                break;
            }
            case 'z':
                // Without an offset the run prints nothing.
                if (offsetMinutes) {
                    if (n >= 3) out += OffsetText(*offsetMinutes);
                    else {
                        const int h = *offsetMinutes / 60;
                        // The sign comes from the whole offset, because h is 0 for -30 minutes and
                        // would lose it.
                        out += *offsetMinutes < 0 ? '-' : '+';
                        Pad(out, h < 0 ? -h : h, n == 2 ? 2 : 1);
                    }
                }
                break;
            default: out.append(n, ch); break;
        }
        i += n;
    }
    return out;
}

std::string DateTime::ToIsoString(int offsetMinutes) const {
    // ParseIso reads this text back to the same ticks and offset for years 1 to 9999 and offsets
    // under 15 hours either way.
    return Format("yyyy-MM-dd'T'HH:mm:ss.fffffffzzz", offsetMinutes);
}

std::optional<DateTime::Parsed> DateTime::ParseIso(std::string_view t) {
    size_t i = 0;
    // Reads exactly that many digits and moves i only on success.
    auto num = [&](size_t digits, int& out) {
        if (i + digits > t.size()) return false;
        out = 0;
        for (size_t k = 0; k < digits; ++k) {
            const char ch = t[i + k];
            if (ch < '0' || ch > '9') return false;
            out = out * 10 + (ch - '0');
        }
        i += digits;
        return true;
    };
    auto eat = [&](char ch) {
        if (i < t.size() && t[i] == ch) { ++i; return true; }
        return false;
    };
    int y, mo, d, h, mi, s;
    if (!num(4, y) || !eat('-') || !num(2, mo) || !eat('-') || !num(2, d)) return std::nullopt;
    if (!eat('T') && !eat(' ')) return std::nullopt;
    if (!num(2, h) || !eat(':') || !num(2, mi) || !eat(':') || !num(2, s)) return std::nullopt;
    auto date = TryFromParts(y, mo, d, h, mi, s);
    if (!date) return std::nullopt;
    int64_t fraction = 0;
    if (eat('.')) {
        size_t digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // An eighth digit rejects the text, since a tick cannot hold it.
            if (++digits > 7) return std::nullopt;
            fraction = fraction * 10 + (t[i] - '0');
            ++i;
        }
        if (digits == 0) return std::nullopt;
        // Scales the digits to ticks: .5 is read as 5 and becomes 5000000, half a second.
        for (size_t k = digits; k < 7; ++k) fraction *= 10;
    }
    Parsed result{date->AddTicks(fraction), std::nullopt};
    if (eat('Z')) {
        // Z is a written offset of zero, unlike a text with no offset, which leaves this empty.
        result.offsetMinutes = 0;
    } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        const int sign = t[i] == '-' ? -1 : 1;
        ++i;
        int oh, om;
        if (!num(2, oh) || !eat(':') || !num(2, om) || oh > 14 || om > 59) return std::nullopt;
        // The sign covers hours and minutes alike, so -05:30 is -330. The local value is not
        // shifted by it.
        result.offsetMinutes = sign * (oh * 60 + om);
    }
    // Anything left over makes the whole text invalid.
    if (i != t.size()) return std::nullopt;
    return result;
}

}  // namespace engine
